#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"

#include "support/SourceFiles.h"
#include "support/SpecialPaths.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <tuple>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QString workPath(const char* name)
{
    return QDir(TestEnv::WorkDir()).filePath(QString::fromLatin1(name));
}

// A fatal assertion returns from the function it stands in, which must therefore return void. It
// ends this helper only; the test that called it goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives a marker and not an empty array, so a comparison can tell it
// from a file without content.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Save puts its path here and Load reads it when it gets no name, so the tests use it to see
// whether a Save counted.
QString lastFilename()
{
    return Profile::GetString(QString(), QLatin1String(Profile::kLastFilename));
}

const QByteArray kPwm = "[System Properties][PWM Frequency]";

// Every scalar that a parameter file stores, in the file's order.
auto storedScalars(const CBLDCParameters& s)
{
    // make_tuple copies the values, so the result is a snapshot that stays as it was when the set
    // is loaded or changed afterwards; the round-trip test relies on this.
    return std::make_tuple(s.m_strHexFolder, s.m_nComPort, s.m_nBridgeModulation, s.m_nInactiveHighSide,
                           s.m_nInactiveLowSide, s.m_nBldcMode, s.m_bRecordMode, s.m_bDiagnosisMode,
                           s.m_bComparatorsMode, s.m_nPwmFrequency, s.m_strClock, s.m_nBridgeConfiguration,
                           s.m_nBridgeDriver, s.m_nPolePairs, s.m_nLockingEvents, s.m_nNonSamplingEvents,
                           s.m_bMotorDirection);
}

// The store of a parameter set of the test's own, which Load and Save tie to the profile as
// the tool's set.
class Store : public ::testing::Test {
protected:
    // Each call overwrites the same file and loads into the same set, so a reference from an
    // earlier call shows the new values.
    CBLDCParameters& loadBytes(const QByteArray& bytes)
    {
        const QString path = workPath("in.parameters");
        writeBytes(path, bytes);
        m_set.Load(path);
        return m_set;
    }

    CBLDCParameters m_set;
};
} // namespace

TEST_F(Store, ReadsTheFirstMatchingLineAsHexadecimal)
{
    // 123456789 has nine hex digits, and only the low 32 bits remain, 0x23456789. The rows with
    // NUL bytes give their length, since a QByteArray built from a plain C string ends at the
    // first NUL. In the first of them the literal is split after \0, as \01 would be read as a
    // single octal character.
    const struct {
        const char* why;
        QByteArray content;
        int pwm;
    } rows[] = {
        {"decimal as typed reads as hex", kPwm + "[20]\n", 32},
        {"prefixed", kPwm + "[0x14]\n", 20},
        {"unprefixed", kPwm + "[14]\n", 20},
        {"upper-case prefix and digits, leading blanks", kPwm + "[ \t0X1A]\n", 26},
        {"digits up to the first other character", kPwm + "[1fz]\n", 31},
        {"a lone 0x converts its 0", kPwm + "[0x]\n", 0},
        {"a sign, as %x takes it", kPwm + "[-0x2]\n", -2},
        {"more than 32 bits: modulo 2^32", kPwm + "[123456789]\n", 0x23456789},
        {"no digit: default", kPwm + "[z12]\n", 20},
        {"empty value: default", kPwm + "[]\n", 20},
        {"missing key: default", "[System Properties][Bridge Driver][0x1]\n", 20},
        {"first line wins", kPwm + "[0x5]\n" + kPwm + "[0x6]\n", 5},
        {"first line wins, even empty", kPwm + "[]\n" + kPwm + "[0x6]\n", 20},
        {"sections are case-sensitive", "[system properties][PWM Frequency][0x5]\n", 20},
        {"keys are case-sensitive", "[System Properties][pwm frequency][0x5]\n", 20},
        {"no final line break", "[][Version][0.9]\n" + kPwm + "[0x7]", 7},
        {"CR LF line breaks", "[][Version][0.9]\r\n" + kPwm + "[0x8]\r\n", 8},
        {"LF line breaks", "[][Version][0.9]\n" + kPwm + "[0x9]\n", 9},
        {"the value's ] missing", kPwm + "[0x30\n", 20},
        {"a NUL ends the line's text", kPwm + QByteArray("[0x3\0" "1]\n", 8), 20},
        {"a NUL ends only its own line", QByteArray("\0\0\n", 3) + kPwm + "[0x31]\n", 0x31},
        // a long line is one line: its tail must not be taken for a line of its own
        {"long line", QByteArray(250, 'x') + kPwm + "[0x30]\n", 20},
        {"long line, then the key", "[Comment][" + QByteArray(5000, 'c') + "][x]\n" + kPwm + "[0x30]\n", 0x30},
        {"long value", kPwm + "[0x" + QByteArray(300, '0') + "21]\n", 0x21},
    };
    for (const auto& row : rows) {
        // The rows load into one set, so those that expect the default also show that nothing of
        // the row before is left: the row without a digit gives 20 right after 0x23456789.
        EXPECT_EQ(loadBytes(row.content).m_nPwmFrequency, row.pwm) << row.why;
    }
}

TEST_F(Store, BooleansAndStrings)
{
    CBLDCParameters& set = loadBytes("[System Properties][BLDC Record Mode][0x00000002]\n"
                                     "[System Properties][BLDC Diagnosis Mode][0x00000001]\n"
                                     "[System Properties][BLDC Comparators Mode][1]\n"
                                     "[Main Properties][Motor Direction][0x00000002]\n"
                                     "[][Hex Files Location][C:\\BLDC\\T452\\]\n"
                                     "[System Properties][Clock Frequency][10.667MHz]\n");
    EXPECT_FALSE(set.m_bRecordMode); // only 1 turns these on
    EXPECT_TRUE(set.m_bDiagnosisMode);
    EXPECT_TRUE(set.m_bComparatorsMode);
    EXPECT_TRUE(set.m_bMotorDirection); // any non-zero value
    EXPECT_EQ(set.m_strHexFolder, QStringLiteral("C:\\BLDC\\T452\\"));
    EXPECT_EQ(set.m_strClock, QStringLiteral("10.667MHz"));
    // The timer clock is 40000 kHz at 10.667MHz, so the default 20 kHz gives 40000 / 20 - 1 =
    // 1999.
    EXPECT_EQ(set.m_nTimer13Period, 1999); // derived after reading

    loadBytes("[Main Properties][Motor Direction][0x00000000]\n[System Properties][Clock Frequency][]\n");
    EXPECT_FALSE(set.m_bMotorDirection);
    EXPECT_EQ(set.m_strClock, QStringLiteral("10MHz"));
}

TEST_F(Store, EveryByteOfAStringReadsBackAndSavesAgain)
{
    // A value of any length and any byte but NUL, LF and "]" survives Load and Save unchanged.
    QByteArray value;
    // 1 + i % 255 runs through 1 to 255 and never gives NUL, which would end the line's text. LF
    // and ] would end the line or the value, so x takes their place and the length stays.
    for (int i = 0; i < 40000; ++i) {
        char c = static_cast<char>(1 + i % 255);
        value += (c == '\n' || c == ']') ? 'x' : c;
    }
    loadBytes("[][Hex Files Location][" + value + "]\r\n");
    EXPECT_EQ(m_set.m_strHexFolder.size(), value.size());
    const QString saved = workPath("saved.parameters");
    m_set.Save(saved);
    // The line breaks on both sides are part of the search, so the value must stand whole on a
    // line of its own, neither cut nor wrapped.
    EXPECT_TRUE(readBytes(saved).contains("\r\n[][Hex Files Location][" + value + "]\r\n"));
}

TEST_F(Store, GarbageLoadsTheDefaults)
{
    QByteArray garbage;
    // A fixed seed makes the garbage the same in each run, so a failure can be repeated. The
    // product wraps modulo 2^32, which is defined for unsigned numbers, and the shift takes the
    // upper bits, as the low bits of such a generator repeat after few steps.
    uint32_t seed = 12345;
    for (int i = 0; i < 100000; ++i) {
        seed = seed * 1103515245u + 12345u;
        garbage += static_cast<char>(seed >> 23);
    }
    TestEnv::Messages().Clear();
    CBLDCParameters& set = loadBytes(garbage);
    EXPECT_EQ(set.m_nPwmFrequency, 20);
    EXPECT_EQ(set.m_strClock, QStringLiteral("10MHz"));
    EXPECT_EQ(set.m_strHexFolder, QStringLiteral("C:\\BLDC\\T452\\"));
    EXPECT_EQ(set.m_nComPort, 1);
    // ... and says so
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Warning"));
}

namespace {
// A small file as the tool writes it, in another encoding or with other line ends.
const QByteArray kWellFormed = "[][Version][0.9]\r\n"
                               "[][Hex Files Location][D:\\fw\\]\r\n"
                               "[System Properties][PWM Frequency][0x00000019]\r\n"
                               "[Motor Properties][Number of Pole-Pairs][0x00000004]\r\n";

// Puts the byte order mark first and widens each byte with a zero byte, before it for big-endian
// and after it for little-endian: [ becomes 00 5b or 5b 00. That is correct for ASCII text such as
// kWellFormed.
QByteArray utf16(const QByteArray& text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xfe\xff") : QByteArray("\xff\xfe");
    for (const char c : text)
        bytes += bigEndian ? QByteArray(1, '\0') + c : QByteArray(1, c) + '\0';
    return bytes;
}
} // namespace

TEST_F(Store, FilesThatAreNotParameterFilesAreReported)
{
    // The bytes hold NULs, so the length comes from sizeof, less 1 for the literal's terminator;
    // counting up to the first NUL would give 4.
    static const char kJpegStart[] = "\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01";
    QByteArray jpeg(kJpegStart, sizeof kJpegStart - 1);
    for (int i = 0; i < 4000; ++i)
        jpeg += char((i * 7919) >> 3);
    QByteArray crOnly = kWellFormed;
    crOnly.replace("\r\n", "\r");
    const QString warned = QStringLiteral("%1 is not a parameter file in the expected form:\n- ").arg(workPath("in.parameters"));
    const QString none = QStringLiteral("not one setting in it was recognised: every setting has its default");
    const QString utf16Text = QStringLiteral("it is UTF-16 text (it begins with a UTF-16 byte order mark), not the 8-bit "
                                             "text of a parameter file");
    // PWM Frequency is 0x19, or 25, in kWellFormed, so it differs from the default 20 and shows
    // whether the lines were read. NUL bytes at the end bring a warning, but the settings still
    // count. UTF-16 text is full of zero bytes too, yet its warning names the encoding only. A
    // version line alone does not count as a recognised setting.
    const struct {
        const char* what;
        QByteArray content;
        QString warning; // empty: none
        int pwm;         // what PWM Frequency loads as
    } rows[] = {
        {"UTF-16, little-endian", utf16(kWellFormed, false), warned + utf16Text + QStringLiteral(";\n- ") + none + QLatin1Char('.'), 20},
        {"UTF-16, big-endian", utf16(kWellFormed, true), warned + utf16Text + QStringLiteral(";\n- ") + none + QLatin1Char('.'), 20},
        {"a JPEG picture", jpeg, warned + QStringLiteral("it holds NUL bytes, so it is not text;\n- ") + none + QLatin1Char('.'), 20},
        {"NUL bytes in a text", kWellFormed + QByteArray("\0\0\0\0", 4),
         warned + QStringLiteral("it holds NUL bytes, so it is not text."), 0x19},
        // read as lines, and still told: the file is not what the tool writes
        {"lines ending in CR alone", crOnly, warned + QStringLiteral("its lines end with CR alone; they were read as lines."), 0x19},
        {"an empty file", QByteArray(), warned + none + QLatin1Char('.'), 20},
        {"settings of another program", "[Window]\nwidth=640\n[Recent][1][a.txt]\n", warned + none + QLatin1Char('.'), 20},
        {"only a version line", "[][Version][0.9]\r\n", warned + none + QLatin1Char('.'), 20},
        // a well-formed file lacking some keys, with LF or CR LF, or a UTF-8 mark first: fine
        {"well formed, keys missing", kWellFormed, QString(), 0x19},
        {"well formed, LF only", QByteArray(kWellFormed).replace("\r\n", "\n"), QString(), 0x19},
        {"a UTF-8 mark first", "\xef\xbb\xbf[System Properties][PWM Frequency][0x0000001a]\r\n", QString(), 0x1a},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TestEnv::Messages().Clear();
        CBLDCParameters& set = loadBytes(row.content);
        EXPECT_EQ(set.m_nPwmFrequency, row.pwm);
        if (row.warning.isEmpty()) {
            EXPECT_TRUE(TestEnv::Messages().messages.empty());
            continue;
        }
        ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
        EXPECT_EQ(TestEnv::Messages().messages[0].text, row.warning);
        EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Warning"));
        EXPECT_EQ(TestEnv::Messages().messages[0].type, unsigned(Msg::Ok | Msg::IconWarning));
        EXPECT_EQ(set.m_strFileName, workPath("in.parameters")); // loaded all the same
    }
    // The CR-only file read every line.
    loadBytes(crOnly);
    // The file was loaded again because the loop's last row left another one in the set. These two
    // settings stand on its second and fourth lines, so the text was split beyond the first CR.
    EXPECT_EQ(m_set.m_strHexFolder, QStringLiteral("D:\\fw\\"));
    EXPECT_EQ(m_set.m_nPolePairs, 4);
}

TEST_F(Store, DefaultsWithoutAFile)
{
    m_set.Load(QString()); // no "Last Filename" in the profile
    const CBLDCParameters& set = m_set;
    EXPECT_EQ(storedScalars(set), std::make_tuple(QStringLiteral("C:\\BLDC\\T452\\"), 1, 0, 1, 1, 1, false, false,
                                                  false, 20, QStringLiteral("10MHz"), 0, 0, 1, 5, 10, true));
    EXPECT_TRUE(set.m_strFileName.isEmpty());
    EXPECT_EQ(set.m_nTimer13Period, 1874);
    EXPECT_EQ(set.m_nTimer13Divider, 0);
    EXPECT_FALSE(set.m_bModified);
    EXPECT_TRUE(set.m_bSendScalars);
    EXPECT_EQ(set.m_pFile, nullptr);
    // untouched by Load
    EXPECT_EQ(set.m_nControlValue, 0);
    EXPECT_EQ(set.m_nMotorStatus, 0);
}

TEST_F(Store, ReadersAndWritersOutsideLoadAndSave)
{
    writeBytes(workPath("a.parameters"), kPwm + "[0x30]\n");
    m_set.Load(workPath("a.parameters"));
    // The file is closed again: the readers answer their defaults, the writers do nothing.
    EXPECT_EQ(m_set.ReadInt(QStringLiteral("System Properties"), QStringLiteral("PWM Frequency"), 7), 7);
    EXPECT_EQ(m_set.ReadString(QStringLiteral("System Properties"), QStringLiteral("PWM Frequency"),
                                       QStringLiteral("d")),
              QStringLiteral("d"));
    m_set.WriteInt(QStringLiteral("a"), QStringLiteral("b"), 1);
    m_set.WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    EXPECT_EQ(readBytes(workPath("a.parameters")), kPwm + "[0x30]\n");
}

TEST_F(Store, SaveThenLoadReturnsEveryScalar)
{
    CBLDCParameters& set = m_set;
    set.Load(QString());
    set.m_strHexFolder = QStringLiteral("D:\\Firmware\\Build 7\\");
    set.m_nComPort = 3;
    set.m_nBridgeModulation = 1;
    set.m_nInactiveHighSide = 0;
    set.m_nInactiveLowSide = 2;
    set.m_nBldcMode = 0;
    set.m_bRecordMode = true;
    set.m_bDiagnosisMode = true;
    set.m_bComparatorsMode = true;
    // This -1 and the 300 locking events below lie outside the ranges of their settings. The store
    // has to bring them back unchanged, not cut to a range or a byte.
    set.m_nPwmFrequency = -1;
    set.m_strClock = QStringLiteral("10.667MHz");
    set.m_nBridgeConfiguration = 1;
    set.m_nBridgeDriver = 1;
    set.m_nPolePairs = 4;
    set.m_nLockingEvents = 300;
    set.m_nNonSamplingEvents = 65536;
    set.m_bMotorDirection = false;
    set.m_bModified = true;
    const auto saved = storedScalars(set);
    const QString path = workPath("round.parameters");
    set.Save(path);
    EXPECT_TRUE(set.m_bModified); // Save leaves it alone
    EXPECT_EQ(set.m_strFileName, path);
    EXPECT_EQ(lastFilename(), path);

    set.LoadContent(QByteArray()); // every default, none of which is the saved value
    // With the name emptied, the check below succeeds only if Load takes the path from the profile
    // and sets it in the set again.
    set.m_strFileName.clear();
    set.Load(QString()); // through the profile, which names the saved file now
    EXPECT_EQ(set.m_strFileName, path);
    EXPECT_EQ(storedScalars(set), saved);
    EXPECT_FALSE(set.m_bModified);
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}

TEST_F(Store, SavedDefaultsHoldEveryKeyInOrder)
{
    const QByteArray expected = ReadTestFixture(QStringLiteral("params/fixtures/saved-defaults.parameters"));
    ASSERT_FALSE(expected.isEmpty());
    m_set.Load(QString());
    const QString path = workPath("defaults.parameters");
    m_set.Save(path);
    const QByteArray saved = readBytes(path);
    EXPECT_EQ(saved, expected);

    // and a file saved by the tool loads back to the same bytes
    m_set.Load(path);
    m_set.Save(workPath("again.parameters"));
    EXPECT_EQ(readBytes(workPath("again.parameters")), saved);
}

TEST_F(Store, SaveOfAFolderThatDoesNotExistShowsTheErrorAndKeepsTheName)
{
    const QString kept = workPath("kept.parameters");
    m_set.Save(kept);
    ASSERT_EQ(lastFilename(), kept);

    const QString path = workPath("no/such/folder/x.parameters");
    m_set.Save(path);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_EQ(TestEnv::Messages().messages[0].text, QStringLiteral("Cannot open %1 file for writing !").arg(path));
    EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Error !"));
    EXPECT_EQ(m_set.m_strFileName, kept);
    EXPECT_EQ(lastFilename(), kept);
    EXPECT_FALSE(QFile::exists(path));

    m_set.Save(QString()); // no name: nothing at all
    EXPECT_EQ(TestEnv::Messages().messages.size(), 1u);
}

TEST_F(Store, ASaveThatFailsHalfWayKeepsTheOldFile)
{
    const QString path = workPath("old.parameters");
    writeBytes(path, "[][Version][0.9]\r\nold content\r\n");
    m_set.Load(QString());
    m_set.m_strHexFolder = QString(100000, QLatin1Char('x')); // more than the limit below

    // Let the file system refuse to grow any file past 64 KiB (works for root, too).
    std::signal(SIGXFSZ, SIG_IGN);
    // A write past the limit raises SIGXFSZ, which ends the process by default; ignored, it lets
    // the write fail with an error instead. Only the soft limit is lowered, so the old one can be
    // set again without special rights.
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    m_set.Save(path);
    // Restored before the checks, since a fatal one would leave the test early and the limit holds
    // for the whole process.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(readBytes(path), QByteArray("[][Version][0.9]\r\nold content\r\n"));
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_EQ(TestEnv::Messages().messages[0].text, QStringLiteral("Cannot open %1 file for writing !").arg(path));
    EXPECT_TRUE(m_set.m_strFileName.isEmpty());
    EXPECT_TRUE(lastFilename().isEmpty());
    // The old file is the only one in the folder, so the failed Save has left no partial or
    // temporary file behind.
    EXPECT_EQ(QDir(TestEnv::WorkDir()).entryList(QDir::Files), QStringList{QStringLiteral("old.parameters")});
}

// A Save killed while it writes (the system kills a process that grows a file past its limit)
// leaves the old file and its own new file beside it. A Load there writes nothing and so leaves
// that alone; the next Save into the folder removes it and saves.
TEST_F(Store, TheSaveAfterAKilledSaveRemovesWhatItLeftAndSaves)
{
    const QString path = workPath("killed.parameters");
    const QByteArray old = "[][Version][0.9]\r\nold content\r\n";
    writeBytes(path, old);
    m_set.Load(QString());
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit none {};
        setrlimit(RLIMIT_CORE, &none);
        rlimit small {16, 16};
        setrlimit(RLIMIT_FSIZE, &small);
        m_set.Save(path);
        ::_exit(0); // not killed: the test fails below
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_EQ(readBytes(path), old);
    const QStringList left = QDir(TestEnv::WorkDir()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 2) << left.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(left[0].startsWith(QStringLiteral(".killed.parameters.tq%1-").arg(child)) && left[0].endsWith(QLatin1String(".new")))
        << left[0].toStdString();
    EXPECT_EQ(left[1], QStringLiteral("killed.parameters"));

    CBLDCParameters reader;
    reader.Load(path);
    EXPECT_EQ(QDir(TestEnv::WorkDir()).entryList(QDir::Files | QDir::Hidden), left);

    m_set.Save(path);
    EXPECT_EQ(QDir(TestEnv::WorkDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("killed.parameters")});
    EXPECT_NE(readBytes(path), old);
    EXPECT_EQ(m_set.m_strFileName, path);
    for (const RecordedMessage& message : TestEnv::Messages().messages)
        EXPECT_NE(message.caption, QStringLiteral("Error !")) << message.text.toStdString();
}

TEST_F(Store, SaveKeepsThePermissionBitsAndLeavesAReadOnlyFileAlone)
{
    TestEnv::Messages().Clear();
    m_set.Load(QString());
    const QString path = workPath("private.parameters");
    const QByteArray mine = "[][Version][0.9]\r\n";
    for (const mode_t mode : {0600, 0640}) {
        writeBytes(path, mine);
        // The bits are set by chmod once the file exists, as the umask could take some of them
        // away at creation.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        m_set.Save(path);
        // Shows that the file was really rewritten; otherwise the unchanged mode would say nothing
        // about Save.
        EXPECT_NE(readBytes(path), mine);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
    EXPECT_TRUE(TestEnv::Messages().messages.empty());

    // Read-only means read-only, for an administrator too.
    const QString kept = lastFilename();
    const QString locked = workPath("locked.parameters");
    writeBytes(locked, mine);
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0444), 0);
    // With mode 0444 an administrator's open for writing would still succeed, so a failing open
    // cannot be the only guard: Save has to go by the permission bits.
    m_set.Save(locked);
    EXPECT_EQ(readBytes(locked), mine);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_EQ(TestEnv::Messages().messages[0].text, QStringLiteral("Cannot open %1 file for writing !").arg(locked));
    EXPECT_EQ(lastFilename(), kept);
}

TEST_F(Store, LoadOfANamedFileThatCannotBeOpenedKeepsEverything)
{
    // Each is refused at once: a hang fails the test here instead of waiting for the harness.
    alarm(30);
    // Gives the set a known value to keep: 0x30 is 48, not the default 20, so a fall back to the
    // defaults would show.
    const QString good = workPath("good.parameters");
    writeBytes(good, kPwm + "[0x30]\n");
    m_set.Load(good);

    for (const SpecialPath& bad : MakeSpecialPaths(workPath("special"))) {
        SCOPED_TRACE(bad.what);
        TestEnv::Messages().Clear();
        // Both flags start opposite to what is expected: even a refused Load clears m_bModified
        // and sets m_bSendScalars, though the settings and the name stay.
        m_set.m_bModified = true;
        m_set.m_bSendScalars = false;
        m_set.Load(bad.path);
        EXPECT_EQ(m_set.m_nPwmFrequency, 0x30);
        EXPECT_EQ(m_set.m_strFileName, good);
        EXPECT_FALSE(m_set.m_bModified);
        EXPECT_TRUE(m_set.m_bSendScalars);
        ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
        EXPECT_EQ(TestEnv::Messages().messages[0].text,
                  QStringLiteral("Cannot open %1 file for reading !\n%2").arg(bad.path, bad.reason));
        EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Error !"));
    }
    alarm(0);
}

TEST_F(Store, StartUpWithTheLastFileUnreadableTakesTheDefaultsSilently)
{
    // SIGALRM ends the process by default, so a Load that blocks on one of these paths cannot hold
    // up the run for longer than 30 s.
    alarm(30);
    for (const SpecialPath& bad : MakeSpecialPaths(workPath("special"))) {
        SCOPED_TRACE(bad.what);
        TestEnv::Messages().Clear();
        // The path goes into the profile directly, as Save records a path only when it could write
        // the file.
        Profile::WriteString(QString(), QLatin1String(Profile::kLastFilename), bad.path);
        // 99 is not the default, so 20 afterwards shows that the defaults were really loaded and
        // the old value was not just kept.
        m_set.m_nPwmFrequency = 99;
        m_set.Load(QString());
        EXPECT_EQ(m_set.m_nPwmFrequency, 20);
        EXPECT_TRUE(m_set.m_strFileName.isEmpty());
        EXPECT_TRUE(TestEnv::Messages().messages.empty());
    }
    alarm(0);
}

TEST_F(Store, StartUpWithTheLastFileGoneTakesTheDefaultsSilently)
{
    const QString gone = workPath("gone.parameters");
    writeBytes(gone, kPwm + "[0x30]\n");
    m_set.Save(gone);
    ASSERT_EQ(lastFilename(), gone);
    QFile::remove(gone);

    m_set.m_nPwmFrequency = 99;
    m_set.Load(QString());
    EXPECT_EQ(m_set.m_nPwmFrequency, 20);
    EXPECT_TRUE(m_set.m_strFileName.isEmpty());
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}
