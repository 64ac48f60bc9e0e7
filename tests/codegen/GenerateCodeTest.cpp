#include "codegen/Golden.h"

#include "codegen/GenerateCode.h"
#include "files/TextFile.h"
#include "params/BLDCParameters.h"

#include "support/FullDisk.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {
// Generates into a fresh folder of the working directory; the .c file's bytes.
QByteArray generateSource(CBLDCParameters& set)
{
    const QString folder = TestEnv::WorkDir() + QStringLiteral("/out");
    QDir().mkpath(folder);
    set.m_strHexFolder = folder + QLatin1Char('/');
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_TRUE(CodeGen::GenerateCode(set));
    return ReadFileBytes(CodeGen::SourcePathIn(set.m_strHexFolder));
}

// The .c file's bytes as the formats write them, without Generate's checks.
QByteArray formattedSource(CBLDCParameters& set)
{
    CTextFile file;
    file.OpenInMemory();
    // GenerateCode derives these values before it writes, so the same step is needed here to get
    // the same text.
    CodeGen::Derive(set);
    CodeGen::WriteSource(set, file);
    return file.Content();
}

// The Generate command on a parameter set of the test's own, loaded as the tool loads its set.
class GenerateCode : public ::testing::Test {
protected:
    // The reference is to the fixture's own m_set: a second call loads over the same object, and
    // references from earlier calls then see the new values.
    CBLDCParameters& loadFile(const QByteArray& content)
    {
        const QString path = TestEnv::WorkDir() + QStringLiteral("/in.parameters");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        // Closing flushes the buffered bytes, which must be on disk before Load opens the path.
        file.close();
        m_set.Load(path);
        return m_set;
    }

    CBLDCParameters m_set;
};
} // namespace

TEST_F(GenerateCode, DefaultsGiveTheGoldenFilesInTheDefaultFolder)
{
    m_set.Load(QString());
    // Drops whatever loading reported, so that the empty list expected further down speaks for
    // generation alone.
    TestEnv::Messages().Clear();
    ASSERT_EQ(m_set.m_strHexFolder, QStringLiteral("C:\\BLDC\\T452\\"));
    const QString folder = TestEnv::HomeDir() + QStringLiteral("/BLDC/T452");
    QDir().mkpath(folder);
    const QString header = CodeGen::HeaderPathIn(m_set.m_strHexFolder);
    const QString source = CodeGen::SourcePathIn(m_set.m_strHexFolder);
    // The stored folder ends in a separator and the file name brings another, hence the double
    // slash, which the system reads as one.
    EXPECT_EQ(header, folder + QStringLiteral("//BLDC_Params.h")); // "C:\BLDC\T452\\BLDC_Params.h"
    EXPECT_EQ(source, folder + QStringLiteral("//BLDC_Params.c"));
    for (const QString& path : {header, source}) { // existing files are replaced
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Filler that the generator does not write: if any of it survived the replacement, the
        // comparison with the golden file would show it.
        old.write(QByteArray(100000, 'x'));
    }

    EXPECT_TRUE(CodeGen::GenerateCode(m_set));
    EXPECT_EQ(FirstDifference(ReadFileBytes(header), GoldenFile("defaults.BLDC_Params.h")), "");
    EXPECT_EQ(FirstDifference(ReadFileBytes(source), GoldenFile("defaults.BLDC_Params.c")), "");
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    // Hidden entries are counted too, since a temporary file may have a name that starts with a
    // dot.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left
}

TEST_F(GenerateCode, HandMadeFiles)
{
    // The text of each value as the formats write it. Values their C type cannot hold are
    // written so by the formats, and Generate refuses them: nothing reaches a file.
    const struct {
        const char* why;
        QByteArray content;
        // Whole lines of the source. 0x12c is 300 and does not fit a ubyte, so its low byte 0x2c
        // appears; 0x100 likewise leaves 0x00. In the period row 0x927d asks for 37501 kHz, more
        // than the timer clock of about 37.5 MHz, so the integer quotient is 0 and the period 0 -
        // 1 = -1, printed as 0xffffffff.
        std::vector<QByteArray> lines;
        bool refused;
    } rows[] = {
        {"low bytes of the event counts",
         "[Motor Properties][Number of Locking Events][0x0000012c]\n"
         "[Motor Properties][Number of Non Sampling Events][0x00000100]\n",
         {"ubyte code BLDC_Nb_Locking_Events = 0x2c;", "unsigned short code BLDC_NonSamplingPeriod = 0x00;"}, true},
        {"negative event count", "[Motor Properties][Number of Locking Events][0xffffffff]\n",
         {"ubyte code BLDC_Nb_Locking_Events = 0xff;"}, true},
        {"other clock", "[System Properties][Clock Frequency][10.667MHz]\n",
         {"unsigned short code Timer13_PeriodValue = 0x07cf;", "ubyte code Timer13_ClockDivider = 0;"}, false},
        {"period -1 prints as a full int", "[System Properties][PWM Frequency][0x0000927d]\n",
         {"unsigned short code Timer13_PeriodValue = 0xffffffff;"}, true},
        {"passive state", "[System Properties\\Inactive State][High Side][0x00000000]\n",
         {"ubyte code BLDC_PassiveState = 0x15;"}, false},
        {"bridge settings as full signed ints",
         "[System Properties][Bridge Modulation][0x00000001]\n[System Properties][Bridge Driver][0xfffffffe]\n",
         {"ubyte code BridgeModulation = 1;", "ubyte code BridgeDriver = -2;", "ubyte code BridgeConfiguration = 0;"},
         true},
        // the state table was loaded before the configuration was read; the generator derives
        // its back-EMF directions afresh
        {"configuration 1", "[System Properties][Bridge Configuration][0x00000001]\n",
         {"ubyte code BridgeConfiguration = 1;", "ubyte code BLDC_PassiveState = 0x3f;",
          "ubyte code BEMFDirection[BLDC_STATES_NUMBER] =\r\n\t{\r\n\t   0,1,0,1,0,1\r\n\t};"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        CBLDCParameters& set = loadFile(row.content);
        TestEnv::Messages().Clear();
        // A refused set yields no file to read, so its text comes from the in-memory writer; the
        // others go through the full command.
        const QByteArray source = row.refused ? formattedSource(set) : generateSource(set);
        // The line breaks on both sides make each entry match complete lines, not the tail of a
        // longer one.
        for (const QByteArray& line : row.lines)
            EXPECT_TRUE(source.contains("\r\n" + line + "\r\n")) << line.toStdString();
        if (!row.refused)
            continue;
        const QString folder = TestEnv::WorkDir() + QStringLiteral("/refused");
        set.m_strHexFolder = folder;
        EXPECT_FALSE(CodeGen::GenerateCode(set));
        // The set is refused before the output folder is made, so a refusal leaves no trace on
        // disk.
        EXPECT_FALSE(QFileInfo::exists(folder));
        ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
        EXPECT_TRUE(TestEnv::Messages().messages[0].text.startsWith(QStringLiteral("Code not generated: ")));
        EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Error !"));
    }
}

TEST_F(GenerateCode, DerivesTheTimerValuesAfresh)
{
    CBLDCParameters& set = loadFile(QByteArray());
    set.m_nPwmFrequency = 25; // as a page edit leaves it: no ComputeTimer13 yet
    const QByteArray source = generateSource(set);
    // 37.5 MHz divided by 25 kHz is 1500 counts, less one is 1499, or 0x05db.
    EXPECT_TRUE(source.contains("\r\nunsigned short code Timer13_PeriodValue = 0x05db;\r\n"));
    // the ramp tables are computed from the same period
    EXPECT_TRUE(source.contains("PositioningTable[POSITIONING_RAMP_NB_POINTS]=\r\n\t{\r\n\t\t0x05db,"));
    // GenerateCode writes the derived period back into the caller's set and does not work on a
    // copy.
    EXPECT_EQ(set.m_nTimer13Period, 1499);
}

TEST_F(GenerateCode, AMissingFolderIsMadeWithItsParents)
{
    m_set.Load(QString());
    TestEnv::Messages().Clear();
    // Removes what an earlier run may have left, so that all three levels are really missing.
    QDir(TestEnv::WorkDir() + QStringLiteral("/made")).removeRecursively();
    m_set.m_strHexFolder = TestEnv::WorkDir() + QStringLiteral("/made/for/you/");
    EXPECT_TRUE(CodeGen::GenerateCode(m_set));
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    EXPECT_EQ(FirstDifference(ReadFileBytes(CodeGen::HeaderPathIn(m_set.m_strHexFolder)), GoldenFile("defaults.BLDC_Params.h")), "");
    EXPECT_TRUE(QFile::exists(CodeGen::SourcePathIn(m_set.m_strHexFolder)));
}

TEST_F(GenerateCode, AFolderThatCannotBeMadeWritesNothingAndSaysWhy)
{
    m_set.Load(QString());
    TestEnv::Messages().Clear();
    // A plain file stands where a folder is needed. No folder can be made below it, and the
    // system's reason for that is the "Not a directory" expected in the message.
    const QString file = TestEnv::WorkDir() + QStringLiteral("/in-the-way");
    QFile blocker(file);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_set.m_strHexFolder = file + QStringLiteral("/no/such/");
    EXPECT_FALSE(CodeGen::GenerateCode(m_set));
    const QString header = CodeGen::HeaderPathIn(m_set.m_strHexFolder);
    // One message for the pair: the header's failure ends the attempt, and the source is not
    // reported as well.
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    // The message of old, and the system's reason on a line of its own.
    EXPECT_EQ(TestEnv::Messages().messages[0].text,
              QStringLiteral("Cannot open %1 file for writing !\nNot a directory").arg(header));
    EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Error !"));
    EXPECT_FALSE(QFile::exists(header));
    EXPECT_FALSE(QFile::exists(CodeGen::SourcePathIn(m_set.m_strHexFolder)));
}

TEST_F(GenerateCode, AFailureLeavesBothOldFilesAsTheyWere)
{
    // The old pair, then what keeps one of the new files from being written; the message names
    // the file that failed, and both old files stay byte for byte with their permission bits.
    enum Fails { Header, Source };
    // ASSERT needs a function returning void, which this lambda is; a failure ends the lambda and
    // not the test around it.
    const auto chmodTo = [](const QString& path, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    // Puts a folder in the file's place. The subfolder keeps it from being empty, so a plain rmdir
    // cannot clear it away.
    const auto intoFolder = [](const QString& path) {
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/old")));
    };
    // Declared before the rows because their lambdas hold a reference to it.
    CFullDisk disk;
    const struct {
        const char* why;
        Fails fails;
        // Runs after the old pair is written and before its state is recorded, so the damage
        // itself belongs to the state that must survive.
        std::function<void(const QString& header, const QString& source)> spoil;
        bool full;
    } rows[] = {
        {"BLDC_Params.c read-only", Source, [&](const QString&, const QString& c) { chmodTo(c, 0444); }, false},
        {"BLDC_Params.h read-only", Header, [&](const QString& h, const QString&) { chmodTo(h, 0444); }, false},
        {"BLDC_Params.c a folder", Source, [&](const QString&, const QString& c) { intoFolder(c); }, false},
        {"BLDC_Params.h a folder", Header, [&](const QString& h, const QString&) { intoFolder(h); }, false},
        {"a full file system", Header, [&](const QString&, const QString&) { disk.Refuse(); }, true},
    };
    m_set.Load(QString());
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // Each ordinary row gets its own folder, pair1 to pair4, so a read-only file or a folder
        // left by one row cannot disturb the next. Only the last row works on the disk that can
        // refuse writes.
        const QString folder = row.full ? disk.Path() : TestEnv::WorkDir() + QStringLiteral("/pair%1").arg(++n);
        QDir().mkpath(folder);
        m_set.m_strHexFolder = folder + QLatin1Char('/');
        const QString header = CodeGen::HeaderPathIn(m_set.m_strHexFolder);
        const QString source = CodeGen::SourcePathIn(m_set.m_strHexFolder);
        for (const QString& path : {header, source}) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            // Each old file contains its own name, so a mix-up of the two would show as well as a
            // change.
            old.write("old " + QFileInfo(path).fileName().toLatin1() + "\r\n");
        }
        row.spoil(header, source);
        // Hidden entries and folders are listed too; a leftover temporary file would make the list
        // after the attempt differ from this one.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QByteArray headerBytes = ReadFileBytes(header);
        const QByteArray sourceBytes = ReadFileBytes(source);
        const auto headerMode = QFileInfo(header).permissions();
        const auto sourceMode = QFileInfo(source).permissions();

        TestEnv::Messages().Clear();
        EXPECT_FALSE(CodeGen::GenerateCode(m_set));
        // Lifted before the first ASSERT that could leave the test, so the disk does not stay in
        // its refusing state.
        disk.Allow();
        ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
        // The text as it always was, then the system's reason on a line of its own.
        const QStringList lines = TestEnv::Messages().messages[0].text.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << TestEnv::Messages().messages[0].text.toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("Cannot open %1 file for writing !").arg(row.fails == Header ? header : source));
        // The reason differs from row to row, so it only has to be there.
        EXPECT_FALSE(lines[1].isEmpty());
        // In the rows where the source fails, nothing stands in the way of the header. It must
        // still keep its old bytes: neither file may be replaced unless both can be.
        EXPECT_EQ(ReadFileBytes(header), headerBytes);
        EXPECT_EQ(ReadFileBytes(source), sourceBytes);
        EXPECT_EQ(QFileInfo(header).permissions(), headerMode);
        EXPECT_EQ(QFileInfo(source).permissions(), sourceMode);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
}

TEST_F(GenerateCode, ReplacedFilesKeepTheirPermissionBits)
{
    m_set.Load(QString());
    const QString folder = TestEnv::WorkDir() + QStringLiteral("/modes/");
    QDir().mkpath(folder);
    m_set.m_strHexFolder = folder;
    const QString header = CodeGen::HeaderPathIn(folder);
    const QString source = CodeGen::SourcePathIn(folder);
    ASSERT_TRUE(CodeGen::GenerateCode(m_set));
    ASSERT_EQ(::chmod(QFile::encodeName(header).constData(), 0600), 0);
    // The two modes differ, so one applied to the wrong file is noticed. With the common umask of
    // 022 a newly created file would lose the group's write bit, so 0664 survives only if the old
    // mode is carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0664), 0);
    ASSERT_TRUE(CodeGen::GenerateCode(m_set));
    struct stat h {}, c {};
    ASSERT_EQ(::stat(QFile::encodeName(header).constData(), &h), 0);
    ASSERT_EQ(::stat(QFile::encodeName(source).constData(), &c), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(h.st_mode & 07777, 0600u);
    EXPECT_EQ(c.st_mode & 07777, 0664u);
    EXPECT_EQ(FirstDifference(ReadFileBytes(source), GoldenFile("defaults.BLDC_Params.c")), "");
}

TEST_F(GenerateCode, StoredFoldersBecomePathsOfThisSystem)
{
#ifndef Q_OS_WIN
    const QString home = TestEnv::HomeDir();
    // The drive letter is dropped, not turned into a folder: C: and D: both lead to the home
    // directory. Without a trailing backslash there is a single slash before the file name.
    EXPECT_EQ(CodeGen::HeaderPathIn(QStringLiteral("C:\\BLDC\\T452")), home + QStringLiteral("/BLDC/T452/BLDC_Params.h"));
    EXPECT_EQ(CodeGen::SourcePathIn(QStringLiteral("D:\\fw\\")), home + QStringLiteral("/fw//BLDC_Params.c"));
    // The root of a drive is the home folder too ("\BLDC_Params.h" for an empty folder).
    EXPECT_EQ(CodeGen::HeaderPathIn(QStringLiteral("\\")), home + QStringLiteral("/BLDC_Params.h"));
    // This holds for the path functions alone; GenerateCode refuses an empty folder before it
    // writes anything.
    EXPECT_EQ(CodeGen::HeaderPathIn(QString()), home + QStringLiteral("/BLDC_Params.h"));

    // A folder typed in UTF-8 into a parameter file: its bytes are the file name's bytes.
    const QString folder = TestEnv::WorkDir() + QStringLiteral("/j\u00fcrgen");
    // The folder exists under its correct name before generation. Were the two UTF-8 bytes of the
    // accented letter read as two characters, the files would land in another folder and the
    // checks below would fail.
    QDir().mkpath(folder);
    CBLDCParameters& set = loadFile("[][Hex Files Location][" + folder.toUtf8() + "]\n");
    EXPECT_TRUE(CodeGen::GenerateCode(set));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/BLDC_Params.h")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/BLDC_Params.c")));
#endif
}

TEST_F(GenerateCode, ARootFolderLandsInHomeAndAnEmptyOneIsRefused)
{
#ifndef Q_OS_WIN
    const QString home = TestEnv::HomeDir();
    m_set.Load(QString());
    for (const char* root : {"\\", "X:\\", "\\\\"}) {
        SCOPED_TRACE(root);
        TestEnv::Messages().Clear();
        // The pair is removed before each root, so files written for the previous one cannot pass
        // for new ones.
        QFile::remove(home + QStringLiteral("/BLDC_Params.h"));
        QFile::remove(home + QStringLiteral("/BLDC_Params.c"));
        m_set.m_strHexFolder = QString::fromLatin1(root);
        EXPECT_TRUE(CodeGen::GenerateCode(m_set));
        EXPECT_TRUE(TestEnv::Messages().messages.empty());
        EXPECT_EQ(FirstDifference(ReadFileBytes(home + QStringLiteral("/BLDC_Params.h")), GoldenFile("defaults.BLDC_Params.h")), "");
        EXPECT_EQ(FirstDifference(ReadFileBytes(home + QStringLiteral("/BLDC_Params.c")), GoldenFile("defaults.BLDC_Params.c")), "");
    }

    // An empty location (what a start-up whose file could not be read leaves) names the setting.
    for (const QString& empty : {QString(), QStringLiteral("  ")}) {
        TestEnv::Messages().Clear();
        QFile::remove(home + QStringLiteral("/BLDC_Params.h"));
        m_set.m_strHexFolder = empty;
        EXPECT_FALSE(CodeGen::GenerateCode(m_set));
        ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
        EXPECT_EQ(TestEnv::Messages().messages[0].text,
                  QStringLiteral("The \"Hex Files Location\" is empty: there is no folder to write BLDC_Params.h and "
                                 "BLDC_Params.c into."));
        EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Error !"));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/BLDC_Params.h")));
    }
    // A lone backslash turned straight into a slash would point at the root of the file system;
    // nothing may have been written there.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/BLDC_Params.h")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/BLDC_Params.c")));
#endif
}
