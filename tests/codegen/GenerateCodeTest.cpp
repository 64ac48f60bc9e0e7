#include "codegen/Golden.h"

#include "codegen/GenerateCode.h"
#include "params/BLDCParameters.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
// The settings objects take their values and the timer period from the global set, so the
// generator is tested on it (every test runs in its own process).
CBLDCParameters& loadFile(const QByteArray& content)
{
    const QString path = TestEnv::WorkDir() + QStringLiteral("/in.parameters");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    file.close();
    theParameters.Load(path);
    return theParameters;
}

// Generates into a fresh folder of the working directory; the .c file's bytes.
QByteArray generateSource(CBLDCParameters& set)
{
    const QString folder = TestEnv::WorkDir() + QStringLiteral("/out");
    QDir().mkpath(folder);
    set.m_strHexFolder = folder + QLatin1Char('/');
    EXPECT_TRUE(set.GenerateCode());
    return ReadFileBytes(CodeGen::SourcePathIn(set.m_strHexFolder));
}
} // namespace

TEST(GenerateCode, DefaultsGiveTheGoldenFilesInTheDefaultFolder)
{
    theParameters.Load(QString());
    TestEnv::Messages().Clear();
    ASSERT_EQ(theParameters.m_strHexFolder, QStringLiteral("C:\\BLDC\\T452\\"));
    const QString folder = TestEnv::HomeDir() + QStringLiteral("/BLDC/T452");
    QDir().mkpath(folder);
    const QString header = CodeGen::HeaderPathIn(theParameters.m_strHexFolder);
    const QString source = CodeGen::SourcePathIn(theParameters.m_strHexFolder);
    EXPECT_EQ(header, folder + QStringLiteral("//BLDC_Params.h")); // "C:\BLDC\T452\\BLDC_Params.h"
    EXPECT_EQ(source, folder + QStringLiteral("//BLDC_Params.c"));
    for (const QString& path : {header, source}) { // existing files are replaced
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }

    EXPECT_TRUE(theParameters.GenerateCode());
    EXPECT_EQ(FirstDifference(ReadFileBytes(header), GoldenFile("defaults.BLDC_Params.h")), "");
    EXPECT_EQ(FirstDifference(ReadFileBytes(source), GoldenFile("defaults.BLDC_Params.c")), "");
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left
}

TEST(GenerateCode, HandMadeFiles)
{
    const struct {
        const char* why;
        QByteArray content;
        std::vector<QByteArray> lines;
    } rows[] = {
        {"low bytes of the event counts",
         "[Motor Properties][Number of Locking Events][0x0000012c]\n"
         "[Motor Properties][Number of Non Sampling Events][0x00000100]\n",
         {"ubyte code BLDC_Nb_Locking_Events = 0x2c;", "unsigned short code BLDC_NonSamplingPeriod = 0x00;"}},
        {"negative event count", "[Motor Properties][Number of Locking Events][0xffffffff]\n",
         {"ubyte code BLDC_Nb_Locking_Events = 0xff;"}},
        {"other clock", "[System Properties][Clock Frequency][10.667MHz]\n",
         {"unsigned short code Timer13_PeriodValue = 0x07cf;", "ubyte code Timer13_ClockDivider = 0;"}},
        {"period -1 prints as a full int", "[System Properties][PWM Frequency][0x0000927d]\n",
         {"unsigned short code Timer13_PeriodValue = 0xffffffff;"}},
        {"passive state", "[System Properties\\Inactive State][High Side][0x00000000]\n",
         {"ubyte code BLDC_PassiveState = 0x15;"}},
        {"bridge settings as full signed ints",
         "[System Properties][Bridge Modulation][0x00000001]\n[System Properties][Bridge Driver][0xfffffffe]\n",
         {"ubyte code BridgeModulation = 1;", "ubyte code BridgeDriver = -2;", "ubyte code BridgeConfiguration = 0;"}},
        // the state table was loaded before the configuration was read; the generator derives
        // its back-EMF directions afresh
        {"configuration 1", "[System Properties][Bridge Configuration][0x00000001]\n",
         {"ubyte code BridgeConfiguration = 1;", "ubyte code BLDC_PassiveState = 0x3f;",
          "ubyte code BEMFDirection[BLDC_STATES_NUMBER] =\r\n\t{\r\n\t   0,1,0,1,0,1\r\n\t};"}},
    };
    for (const auto& row : rows) {
        const QByteArray source = generateSource(loadFile(row.content));
        for (const QByteArray& line : row.lines)
            EXPECT_TRUE(source.contains("\r\n" + line + "\r\n")) << row.why << ": " << line.toStdString();
    }
}

TEST(GenerateCode, DerivesTheTimerValuesAfresh)
{
    CBLDCParameters& set = loadFile(QByteArray());
    set.m_nPwmFrequency = 25; // as a page edit leaves it: no ComputeTimer13 yet
    const QByteArray source = generateSource(set);
    EXPECT_TRUE(source.contains("\r\nunsigned short code Timer13_PeriodValue = 0x05db;\r\n"));
    // the ramp tables are computed from the same period
    EXPECT_TRUE(source.contains("PositioningTable[POSITIONING_RAMP_NB_POINTS]=\r\n\t{\r\n\t\t0x05db,"));
    EXPECT_EQ(set.m_nTimer13Period, 1499);
}

TEST(GenerateCode, AMissingFolderIsMadeWithItsParents)
{
    theParameters.Load(QString());
    TestEnv::Messages().Clear();
    QDir(TestEnv::WorkDir() + QStringLiteral("/made")).removeRecursively();
    theParameters.m_strHexFolder = TestEnv::WorkDir() + QStringLiteral("/made/for/you/");
    EXPECT_TRUE(theParameters.GenerateCode());
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    EXPECT_EQ(FirstDifference(ReadFileBytes(CodeGen::HeaderPathIn(theParameters.m_strHexFolder)), GoldenFile("defaults.BLDC_Params.h")), "");
    EXPECT_TRUE(QFile::exists(CodeGen::SourcePathIn(theParameters.m_strHexFolder)));
}

TEST(GenerateCode, AFolderThatCannotBeMadeWritesNothingAndSaysWhy)
{
    theParameters.Load(QString());
    TestEnv::Messages().Clear();
    const QString file = TestEnv::WorkDir() + QStringLiteral("/in-the-way");
    QFile blocker(file);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    theParameters.m_strHexFolder = file + QStringLiteral("/no/such/");
    EXPECT_FALSE(theParameters.GenerateCode());
    const QString header = CodeGen::HeaderPathIn(theParameters.m_strHexFolder);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    // The message of old, and the system's reason on a line of its own.
    EXPECT_EQ(TestEnv::Messages().messages[0].text,
              QStringLiteral("Cannot open %1 file for writing !\nNot a directory").arg(header));
    EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Error !"));
    EXPECT_FALSE(QFile::exists(header));
    EXPECT_FALSE(QFile::exists(CodeGen::SourcePathIn(theParameters.m_strHexFolder)));
}

TEST(GenerateCode, WhenOnlyTheSourceFailsTheHeaderIsComplete)
{
    theParameters.Load(QString());
    TestEnv::Messages().Clear();
    // A folder of its own: the other tests generate into "out".
    const QString folder = TestEnv::WorkDir() + QStringLiteral("/source-blocked/");
    QDir().mkpath(folder + QStringLiteral("BLDC_Params.c")); // a folder where the file should go
    theParameters.m_strHexFolder = folder;
    EXPECT_FALSE(theParameters.GenerateCode());
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_TRUE(TestEnv::Messages().messages[0].text.startsWith(
        QStringLiteral("Cannot open %1 file for writing !\n").arg(CodeGen::SourcePathIn(folder))))
        << TestEnv::Messages().messages[0].text.toStdString();
    EXPECT_EQ(FirstDifference(ReadFileBytes(CodeGen::HeaderPathIn(folder)), GoldenFile("defaults.BLDC_Params.h")), "");
}

TEST(GenerateCode, StoredFoldersBecomePathsOfThisSystem)
{
#ifndef Q_OS_WIN
    const QString home = TestEnv::HomeDir();
    EXPECT_EQ(CodeGen::HeaderPathIn(QStringLiteral("C:\\BLDC\\T452")), home + QStringLiteral("/BLDC/T452/BLDC_Params.h"));
    EXPECT_EQ(CodeGen::SourcePathIn(QStringLiteral("D:\\fw\\")), home + QStringLiteral("/fw//BLDC_Params.c"));
    // An empty folder: the root of the current drive, as the stored path "\BLDC_Params.h" says.
    EXPECT_EQ(CodeGen::HeaderPathIn(QString()), QStringLiteral("/BLDC_Params.h"));

    // A folder typed in UTF-8 into a parameter file: its bytes are the file name's bytes.
    const QString folder = TestEnv::WorkDir() + QStringLiteral("/j\u00fcrgen");
    QDir().mkpath(folder);
    CBLDCParameters& set = loadFile("[][Hex Files Location][" + folder.toUtf8() + "]\n");
    EXPECT_TRUE(set.GenerateCode());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/BLDC_Params.h")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/BLDC_Params.c")));
#endif
}
