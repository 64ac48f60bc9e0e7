#include "files/TextFile.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

#include "support/EndedProcess.h"
#include "support/FullDisk.h"
#include "support/ScopedEnv.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QByteArray readAll(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return QByteArray("<not a file>"); // never wait on a pipe
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString workPath(const QString& name)
{
    return QDir(TestEnv::WorkDir()).filePath(name);
}

void writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The permission bits of a file, -1 when it does not exist.
int modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Everything in the folder, hidden files too: a temporary file left behind shows here.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool replaceWith(const QString& path, const char* text)
{
    CTextFile file;
    if (!file.Open(path, CTextFile::Replace))
        return false;
    file.Printf("%s\n", text);
    return file.Commit();
}
} // namespace

TEST(TextFile, WritesEveryLineBreakAsCrLf)
{
    const QString path = TestEnv::WorkDir() + QStringLiteral("/out.txt");
    CTextFile file;
    ASSERT_TRUE(file.Open(path));
    file.Printf("[%s][%s][0x%.8x]\n", "System Properties", "PWM Frequency", 20u);
    file.Write("a\n\nb");
    file.Close();
    EXPECT_EQ(readAll(path), QByteArray("[System Properties][PWM Frequency][0x00000014]\r\na\r\n\r\nb"));
}

TEST(TextFile, ReplaceLeavesTheTargetAloneUntilCommitted)
{
    const QString path = TestEnv::WorkDir() + QStringLiteral("/keep.txt");
    {
        CTextFile first;
        ASSERT_TRUE(first.Open(path));
        first.Write("old\n");
    }
    CTextFile replace;
    ASSERT_TRUE(replace.Open(path, CTextFile::Replace));
    replace.Printf("%s\n", "new");
    replace.Close(); // no commit: the old content stays
    EXPECT_EQ(readAll(path), QByteArray("old\r\n"));

    ASSERT_TRUE(replace.Open(path, CTextFile::Replace));
    replace.Printf("%s\n", "new");
    EXPECT_TRUE(replace.Commit());
    EXPECT_EQ(readAll(path), QByteArray("new\r\n"));

    CTextFile nowhere;
    EXPECT_FALSE(nowhere.Open(TestEnv::WorkDir() + QStringLiteral("/no/such/folder/x.txt"), CTextFile::Replace));
}

TEST(TextFile, ReplaceKeepsThePermissionBitsOfTheReplacedFile)
{
    for (const mode_t mode : {0600, 0640, 0660, 0755, 0604}) {
        const QString path = workPath(QStringLiteral("mode-%1.txt").arg(mode, 0, 8));
        writeFile(path, "old\r\n", mode);
        ASSERT_TRUE(replaceWith(path, "new")) << std::oct << mode;
        EXPECT_EQ(readAll(path), QByteArray("new\r\n"));
        EXPECT_EQ(modeOf(path), int(mode)) << std::oct << mode;
    }
    // A new file gets what the umask leaves, as any newly created file.
    const mode_t old = ::umask(027);
    const bool created = replaceWith(workPath(QStringLiteral("new.txt")), "new");
    ::umask(old);
    ASSERT_TRUE(created);
    EXPECT_EQ(modeOf(workPath(QStringLiteral("new.txt"))), 0640);
    // Nothing else beside them: no new file left over.
    EXPECT_EQ(entries(TestEnv::WorkDir()),
              QStringList({QStringLiteral("mode-600.txt"), QStringLiteral("mode-604.txt"), QStringLiteral("mode-640.txt"),
                           QStringLiteral("mode-660.txt"), QStringLiteral("mode-755.txt"), QStringLiteral("new.txt")}));
}

TEST(TextFile, ReplaceRefusesWhatItMustNotReplace)
{
    const QString folder = workPath(QStringLiteral("refuse"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("target"));
    const struct {
        const char* what;
        std::function<void()> make;
    } rows[] = {
        // read-only for everyone: refused also for an administrator
        {"a read-only file", [&] { writeFile(path, "old\r\n", 0444); }},
        {"a file nobody may write", [&] { writeFile(path, "old\r\n", 0400); }},
        {"a folder", [&] { QDir().mkpath(path + QStringLiteral("/inside")); }},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); }},
        {"a link that leads to a link that leads nowhere",
         [&] {
             ASSERT_TRUE(QFile::link(QStringLiteral("nowhere"), QDir(folder).filePath(QStringLiteral("middle"))));
             ASSERT_TRUE(QFile::link(QStringLiteral("middle"), path));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        row.make();
        const QStringList before = entries(folder);
        const int mode = modeOf(path);
        const QByteArray content = readAll(path);

        CTextFile file;
        EXPECT_FALSE(file.Open(path, CTextFile::Replace));
        EXPECT_FALSE(file.ErrorString().isEmpty());
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(entries(folder), before);
        EXPECT_EQ(modeOf(path), mode);
        EXPECT_EQ(readAll(path), content);
    }
}

TEST(TextFile, ReplaceFollowsASymbolicLinkAndGivesAHardLinkAFileOfItsOwn)
{
    const QString real = workPath(QStringLiteral("real.txt"));
    const QString link = workPath(QStringLiteral("link.txt"));
    const QString second = workPath(QStringLiteral("second-name.txt"));
    writeFile(real, "old\r\n", 0640);
    ASSERT_TRUE(QFile::link(QStringLiteral("real.txt"), link));
    ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(second).constData()), 0);

    ASSERT_TRUE(replaceWith(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink()); // still a link, to the new content
    EXPECT_EQ(readAll(link), QByteArray("new\r\n"));
    EXPECT_EQ(modeOf(real), 0640);
    // The price of never leaving a half-written file: the other name keeps the old file.
    EXPECT_EQ(readAll(second), QByteArray("old\r\n"));

    // A link to a file not yet there creates that file.
    const QString dangling = workPath(QStringLiteral("to-be.txt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("created.txt"), dangling));
    ASSERT_TRUE(replaceWith(dangling, "made"));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(readAll(workPath(QStringLiteral("created.txt"))), QByteArray("made\r\n"));
}

TEST(TextFile, CommitAllReplacesEveryFileOrNone)
{
    const QString first = workPath(QStringLiteral("first.txt"));
    const QString second = workPath(QStringLiteral("second.txt"));
    const QString third = workPath(QStringLiteral("third.txt"));
    writeFile(first, "old first\r\n", 0600);
    writeFile(second, "old second\r\n");
    const QStringList before = entries(TestEnv::WorkDir());

    // The last rename fails (its target became a folder after the files were opened): the
    // first two are put back as they were, and the third, which did not exist, stays away.
    CTextFile a, b, c;
    ASSERT_TRUE(a.Open(first, CTextFile::Replace));
    ASSERT_TRUE(b.Open(second, CTextFile::Replace));
    ASSERT_TRUE(c.Open(third, CTextFile::Replace));
    for (CTextFile* file : {&a, &b, &c})
        file->Printf("%s\n", "new");
    QDir().mkpath(third + QStringLiteral("/busy"));
    EXPECT_EQ(CTextFile::CommitAll({&a, &b, &c}), 2);
    EXPECT_EQ(readAll(first), QByteArray("old first\r\n"));
    EXPECT_EQ(readAll(second), QByteArray("old second\r\n"));
    EXPECT_EQ(modeOf(first), 0600);
    EXPECT_TRUE(QFileInfo(third).isDir());
    QDir(third).removeRecursively();
    EXPECT_EQ(entries(TestEnv::WorkDir()), before);

    // And when all can go, all go.
    ASSERT_TRUE(a.Open(first, CTextFile::Replace));
    ASSERT_TRUE(c.Open(third, CTextFile::Replace));
    a.Printf("%s\n", "new first");
    c.Printf("%s\n", "new third");
    EXPECT_EQ(CTextFile::CommitAll({&a, &c}), -1);
    EXPECT_EQ(readAll(first), QByteArray("new first\r\n"));
    EXPECT_EQ(readAll(third), QByteArray("new third\r\n"));
    EXPECT_EQ(modeOf(first), 0600);
    EXPECT_EQ(entries(TestEnv::WorkDir()), QStringList(before) << QStringLiteral("third.txt"));
}

namespace {
// Every file this process writes stops growing at `bytes` (for root too) while this lives.
class CFileSizeLimit final {
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~CFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit m_old {};
};
} // namespace

TEST(TextFile, APairFailingAtItsSecondFileLeavesBothTargetsAsTheyWere)
{
    // The first target as it may be, then what keeps the second from taking its target's place:
    // a folder that appeared there after the files were opened (its rename fails, after the
    // first one's succeeded), or a disk that takes only part of it (nothing is renamed).
    enum First { Existing, Missing, Link };
    enum Spoil { FolderAppears, TooLarge };
    const struct {
        const char* what;
        First first;
        Spoil spoil;
    } rows[] = {
        {"the first replaced, the second's target a folder", Existing, FolderAppears},
        {"the first new, the second's target a folder", Missing, FolderAppears},
        {"the first through a symbolic link, the second's target a folder", Link, FolderAppears},
        {"the second written only in part", Existing, TooLarge},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString folder = workPath(QStringLiteral("pair%1").arg(++n));
        QDir().mkpath(folder);
        const QString first = QDir(folder).filePath(QStringLiteral("first.h"));
        const QString real = QDir(folder).filePath(QStringLiteral("real.h"));
        const QString second = QDir(folder).filePath(QStringLiteral("second.c"));
        if (row.first == Existing)
            writeFile(first, "old first\r\n", 0600);
        if (row.first == Link) {
            writeFile(real, "old real\r\n", 0640);
            ASSERT_TRUE(QFile::link(QStringLiteral("real.h"), first));
        }
        writeFile(second, "old second\r\n", 0644);
        const QStringList before = entries(folder);
        const QByteArray firstBytes = readAll(first);
        const int firstMode = modeOf(row.first == Link ? real : first);
        const QByteArray secondBytes = readAll(second);

        CTextFile a, b;
        ASSERT_TRUE(a.Open(first, CTextFile::Replace));
        ASSERT_TRUE(b.Open(second, CTextFile::Replace));
        std::optional<CFileSizeLimit> limit;
        if (row.spoil == TooLarge)
            limit.emplace(65536);
        a.Printf("%s\n", "new first");
        b.Write(QByteArray(100000, 'x'));
        if (row.spoil == FolderAppears) {
            ASSERT_TRUE(QFile::remove(second));
            ASSERT_TRUE(QDir().mkpath(second + QStringLiteral("/busy")));
        }
        EXPECT_EQ(CTextFile::CommitAll({&a, &b}), 1);
        limit.reset();
        EXPECT_FALSE(b.ErrorString().isEmpty());

        EXPECT_EQ(readAll(first), firstBytes);
        EXPECT_EQ(modeOf(row.first == Link ? real : first), firstMode);
        EXPECT_EQ(QFileInfo(first).isSymLink(), row.first == Link);
        if (row.spoil == FolderAppears)
            EXPECT_TRUE(QFileInfo(second).isDir());
        else
            EXPECT_EQ(readAll(second), secondBytes);
        EXPECT_EQ(entries(folder), before); // nothing kept or new left beside them
    }
}

TEST(TextFile, InMemoryTheSameBytesAsInAFile)
{
    const struct {
        const char* what;
        std::function<void(CTextFile&)> write;
        QByteArray bytes;
    } rows[] = {
        {"a fixed line", [](CTextFile& f) { f.Printf("[Version][0.9]\n"); }, "[Version][0.9]\r\n"},
        {"a formatted line", [](CTextFile& f) { f.Printf("[%s][0x%.8x]\n", "PWM Frequency", 20u); },
         "[PWM Frequency][0x00000014]\r\n"},
        {"no line break", [](CTextFile& f) { f.Write("0x01 "); }, "0x01 "},
        {"breaks first, last, doubled and CR LF given", [](CTextFile& f) { f.Write("\na\n\nb\r\nc"); },
         "\r\na\r\n\r\nb\r\r\nc"},
        {"texts one after the other", [](CTextFile& f) { f.Write("a"); f.Write(""); f.Write("b\n"); f.Write("\n"); },
         "ab\r\n\r\n"},
        {"a format longer than the small buffer",
         [](CTextFile& f) { f.Printf("%s|%d\n", std::string(600, 'x').c_str(), -1); },
         QByteArray(600, 'x') + "|-1\r\n"},
        {"a table in one text",
         [](CTextFile& f) {
             QByteArray text;
             for (const uint32_t value : {0x0u, 0x1au, 0x12345u, 0xffffffffu}) {
                 text += "\t0x";
                 CTextFile::AppendHex(text, value, 4);
                 text += ",\n";
             }
             f.Write(text);
         },
         "\t0x0000,\r\n\t0x001a,\r\n\t0x12345,\r\n\t0xffffffff,\r\n"},
        {"more than the writer holds back at once",
         [](CTextFile& f) {
             for (int i = 0; i < 70000; ++i)
                 f.Write("ab\n");
             f.Write(QByteArray(100000, 'c'));
         },
         QByteArray("ab\r\n").repeated(70000) + QByteArray(100000, 'c')},
    };
    const QString path = workPath(QStringLiteral("same.txt"));
    CTextFile memory;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        memory.OpenInMemory(); // starts empty every time
        row.write(memory);
        EXPECT_EQ(memory.Content(), row.bytes); // all of it, also before the end
        EXPECT_TRUE(memory.Flush());
        EXPECT_TRUE(memory.Commit());
        EXPECT_EQ(memory.Content(), row.bytes); // kept after the commit
        EXPECT_FALSE(memory.Failed());

        CTextFile file;
        ASSERT_TRUE(file.Open(path));
        row.write(file);
        EXPECT_TRUE(file.Commit());
        EXPECT_EQ(readAll(path), row.bytes);
    }
}

TEST(TextFile, AFullDiskFailsTheWritesAndReplacesNothing)
{
    CFullDisk disk;
    const QString path = disk.FilePath(QStringLiteral("kept.txt"));
    writeFile(path, "old\r\n");
    disk.Refuse();
    const QStringList before = entries(disk.Path());

    CTextFile replace;
    if (replace.Open(path, CTextFile::Replace)) {
        replace.Write(QByteArray(100000, 'x'));
        EXPECT_FALSE(replace.Commit());
    }
    CTextFile trace;
    if (trace.Open(disk.FilePath(QStringLiteral("trace.txt")))) {
        trace.Write("0x01 ");
        EXPECT_FALSE(trace.Flush());
        EXPECT_TRUE(trace.Failed());
        EXPECT_FALSE(trace.ErrorString().isEmpty());
    }
    disk.Allow();
    EXPECT_EQ(readAll(path), QByteArray("old\r\n"));
    QStringList after = entries(disk.Path());
    after.removeAll(QStringLiteral("trace.txt"));
    EXPECT_EQ(after, before);
}

TEST(TextFile, FormatsLongerThanTheSmallBuffer)
{
    const QString path = TestEnv::WorkDir() + QStringLiteral("/long.txt");
    const std::string text(5000, 'x');
    CTextFile file;
    ASSERT_TRUE(file.Open(path));
    file.Printf("%s\n", text.c_str());
    file.Close();
    EXPECT_EQ(readAll(path).size(), 5002);
}

TEST(Paths, StoredWindowsPathsMapIntoHome)
{
#ifndef Q_OS_WIN
    const QString home = QDir::homePath();
    EXPECT_EQ(home, TestEnv::HomeDir());
    EXPECT_EQ(Paths::NativePath(QStringLiteral("C:\\BLDC\\T452\\")), home + QStringLiteral("/BLDC/T452/"));
    EXPECT_EQ(Paths::NativePath(QStringLiteral("C:\\BLDC\\T452\\\\BLDC_Params.h")),
              home + QStringLiteral("/BLDC/T452//BLDC_Params.h"));
    // The root of a drive or a network share is no place on this system either.
    EXPECT_EQ(Paths::NativePath(QStringLiteral("\\BLDC_Params.h")), home + QStringLiteral("/BLDC_Params.h"));
    EXPECT_EQ(Paths::NativePath(QStringLiteral("\\")), home + QStringLiteral("/"));
    EXPECT_EQ(Paths::NativePath(QStringLiteral("\\\\BLDC_Params.h")), home + QStringLiteral("/BLDC_Params.h"));
    EXPECT_EQ(Paths::NativePath(QStringLiteral("\\BLDC\\\\BLDC_Params.c")), home + QStringLiteral("/BLDC//BLDC_Params.c"));
    EXPECT_EQ(Paths::NativePath(QStringLiteral("\\\\server\\share\\fw")), home + QStringLiteral("/server/share/fw"));
    EXPECT_EQ(Paths::NativePath(QStringLiteral("X:\\")), home + QStringLiteral("/"));
    // Paths of this system and relative ones stay.
    EXPECT_EQ(Paths::NativePath(QStringLiteral("/tmp/x")), QStringLiteral("/tmp/x"));
    EXPECT_EQ(Paths::NativePath(QStringLiteral("fw\\out")), QStringLiteral("fw/out"));
#endif
}

TEST(Paths, ComPortsResolveThroughTheProfile)
{
#ifndef Q_OS_WIN
    EXPECT_EQ(Paths::ResolveComPort(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(Paths::ResolvePortName(QStringLiteral("COM4")), QStringLiteral("/dev/ttyS3"));
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM2"), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(Paths::ResolveComPort(2), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(Paths::ResolvePortName(QStringLiteral("com2")), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(Paths::ResolvePortName(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
#endif
}

TEST(Paths, PortNumbersOutsideTheRangeAreNeverWrapped)
{
    const struct {
        const char* text;
        Paths::PortName kind;
        int number;
    } rows[] = {
        {"COM1", Paths::PortName::Com, 1},
        {"com4", Paths::PortName::Com, 4},
        {"7", Paths::PortName::Com, 7},
        {"COM32767", Paths::PortName::Com, 32767},
        {"COM32768", Paths::PortName::OutOfRange, 0},
        {"COM65537", Paths::PortName::OutOfRange, 0},
        {"COM99999", Paths::PortName::OutOfRange, 0},
        {"COM0", Paths::PortName::OutOfRange, 0},
        {"COM4294967297", Paths::PortName::OutOfRange, 0},
        {"COM18446744073709551617", Paths::PortName::OutOfRange, 0},
        {"/dev/ttyUSB0", Paths::PortName::Device, 0},
        {"COMX", Paths::PortName::Device, 0},
    };
    for (const auto& row : rows) {
        int number = 0;
        EXPECT_EQ(Paths::ParsePortName(QString::fromLatin1(row.text), number), row.kind) << row.text;
        EXPECT_EQ(number, row.number) << row.text;
    }
#ifndef Q_OS_WIN
    EXPECT_EQ(Paths::ResolvePortName(QStringLiteral("COM65537")), QString());
    EXPECT_EQ(Paths::ResolvePortName(QStringLiteral("COM9")), QStringLiteral("/dev/ttyS8"));
#endif
    EXPECT_EQ(Paths::ComPortRangeError(QStringLiteral("COM65537")),
              QStringLiteral("COM65537 is not a port this tool can open: COM ports go from COM1 to COM32767."));
}

TEST(Profile, LastFilenameRoundTripsInTheTestProfile)
{
    EXPECT_EQ(Profile::GetString(QString(), QStringLiteral("Last Filename")), QString());
    Profile::WriteString(QString(), QStringLiteral("Last Filename"), QStringLiteral("/x/a.parameters"));
    EXPECT_EQ(Profile::GetString(QString(), QStringLiteral("Last Filename")), QStringLiteral("/x/a.parameters"));
    EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Aldrevo/Torquell.conf")));
}

TEST(Paths, StateFolderFollowsXdgStateHomeAndIsTheUsersOwn)
{
#ifndef Q_OS_WIN
    const QString fallback = TestEnv::HomeDir() + QStringLiteral("/.local/state/torquell");
    const QString own = TestEnv::WorkDir() + QStringLiteral("/state-home/nested");
    struct Case {
        const char* what;
        QByteArray value;
        bool set;
        QString folder;
    };
    const Case cases[] = {
        {"set", QFile::encodeName(own), true, own + QStringLiteral("/torquell")},
        {"unset", {}, false, fallback},
        {"empty", "", true, fallback},
        {"relative, which the rules make invalid", "relative/state", true, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(c.folder).removeRecursively();
        ScopedEnv env("XDG_STATE_HOME", c.value, c.set);
        EXPECT_EQ(Paths::StateFolder(), c.folder);
        const QFileInfo info(c.folder);
        ASSERT_TRUE(info.isDir());
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions());
        // Once made, the same folder again.
        EXPECT_EQ(Paths::StateFolder(), c.folder);
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative")));
#endif
}

TEST(Paths, TracesGoToTheChosenFolderElseTheCurrentOne)
{
    EXPECT_EQ(Paths::TracePath(QStringLiteral("rs232.txt")), QStringLiteral("rs232.txt"));
    Paths::SetTraceFolder(QStringLiteral("/var/tmp/traces"));
    EXPECT_EQ(Paths::TracePath(QStringLiteral("debug.txt")), QStringLiteral("/var/tmp/traces/debug.txt"));
    Paths::SetTraceFolder(QString());
    EXPECT_EQ(Paths::TracePath(QStringLiteral("debug.txt")), QStringLiteral("debug.txt"));
}

namespace {

QByteArray journalName(const QString& path)
{
    return QUrl::toPercentEncoding(QFileInfo(path).fileName()) + '\n';
}

} // namespace

// What a killed replace left is set right by the next run in the folder: a pair whose renames
// had begun is completed, one whose journal was cut short keeps its old content, the new files
// and kept contents of killed runs go, and a running program's files stay.
TEST(TextFile, RecoverCompletesOrUndoesWhatAKilledReplaceLeft)
{
    const qint64 dead = EndedProcessId();
    const struct {
        const char* what;
        bool journalEnds;     // the journal was written whole
        bool firstRenamed;    // the first new file had taken its target's place
        QByteArray expectedA; // what the targets hold afterwards
        QByteArray expectedB;
        const char* told;
    } rows[] = {
        {"killed between the renames", true, true, "new a", "new b", "it has been completed"},
        {"killed before the first rename", true, false, "new a", "new b", "it has been completed"},
        {"killed while the journal was written", false, false, "old a", "old b", "it has been undone"},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString folder = workPath(QStringLiteral("recover%1").arg(++n));
        QDir().mkpath(folder);
        const QString a = folder + QStringLiteral("/a.h");
        const QString b = folder + QStringLiteral("/b.c");
        const QString tag = QStringLiteral("tq%1-0000000%2").arg(dead).arg(n);
        const QString newA = folder + QStringLiteral("/.a.h.%1.new").arg(tag);
        const QString newB = folder + QStringLiteral("/.b.c.%1.new").arg(tag);
        const QString keptA = folder + QStringLiteral("/.a.h.%1.old").arg(tag);
        writeFile(a, "old a");
        writeFile(b, "old b");
        ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(keptA).constData()), 0);
        writeFile(newA, "new a");
        writeFile(newB, "new b");
        QByteArray journal = "torquell replace\n" + journalName(a) + journalName(newA) + journalName(keptA) + journalName(b)
                             + journalName(newB) + "\n";
        if (row.journalEnds)
            journal += "end\n";
        writeFile(folder + QStringLiteral("/.torquell-replace.%1.journal").arg(tag), journal, 0600);
        if (row.firstRenamed) {
            ASSERT_EQ(::rename(QFile::encodeName(newA).constData(), QFile::encodeName(a).constData()), 0);
        }
        // A leftover of a killed Save, and a file a running program is writing.
        writeFile(folder + QStringLiteral("/.x.parameters.tq%1-00000abc.new").arg(dead), "half");
        const QString running = folder + QStringLiteral("/.y.parameters.tq%1-00000abc.new").arg(::getpid());
        writeFile(running, "being written");

        const QStringList told = CTextFile::Recover(folder);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains(QLatin1String(row.told))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(a)) && told[0].contains(QDir::toNativeSeparators(b))) << told[0].toStdString();
        EXPECT_EQ(readAll(a), row.expectedA);
        EXPECT_EQ(readAll(b), row.expectedB);
        EXPECT_EQ(entries(folder), (QStringList{QStringLiteral(".y.parameters.tq%1-00000abc.new").arg(::getpid()), QStringLiteral("a.h"),
                                                QStringLiteral("b.c")}));
        // Nothing more to do the next time.
        EXPECT_EQ(CTextFile::Recover(folder), QStringList());
        QFile::remove(running);
    }
}

// Recovery removes only the user's own side files of killed runs: a journal it left alone keeps
// its run's files (they may hold the only old content), another user's file stays, and a name
// no replace makes stays. The journal left alone is named once.
TEST(TextFile, RecoverLeavesAloneWhatIsNotTheUsersOwn)
{
    const qint64 refused = EndedProcessId();
    const qint64 other = EndedProcessId();
    const QString folder = workPath(QStringLiteral("strangers"));
    QDir().mkpath(folder);
    const QString journal = QStringLiteral(".torquell-replace.tq%1-00000001.journal").arg(refused);
    const QString keptOfRefused = QStringLiteral(".a.h.tq%1-00000002.old").arg(refused);
    const QString unknownKind = QStringLiteral(".notes.tq%1-00000003.journal").arg(other);
    const QString ownLeftover = QStringLiteral(".b.c.tq%1-00000004.new").arg(other);
    const QString foreignLeftover = QStringLiteral(".c.c.tq%1-00000005.new").arg(other);
    writeFile(folder + QLatin1Char('/') + journal, "torquell replace\n%2Fa.h\n.a.h.tq1-00000001.new\n\nend\n", 0600);
    writeFile(folder + QLatin1Char('/') + keptOfRefused, "the only old content");
    writeFile(folder + QLatin1Char('/') + unknownKind, "notes");
    writeFile(folder + QLatin1Char('/') + ownLeftover, "half");
    writeFile(folder + QLatin1Char('/') + foreignLeftover, "someone else's");
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::lchown(QFile::encodeName(folder + QLatin1Char('/') + foreignLeftover).constData(), 65534, 65534), 0);
    }

    QStringList warnings;
    EXPECT_EQ(CTextFile::Recover(folder, &warnings), QStringList());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], QStringLiteral("The replace journal %1/%2 was left alone: it names a path (/a.h), not a file in its own "
                                          "folder. Nothing it names was changed.")
                               .arg(folder, journal));
    QStringList expected{journal, foreignLeftover, keptOfRefused, unknownKind};
    if (!asRoot)
        expected.removeAll(foreignLeftover); // not another user's here: it goes as the user's own
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(folder), expected);
    warnings.clear();
    EXPECT_EQ(CTextFile::Recover(folder, &warnings), QStringList());
    EXPECT_EQ(warnings, QStringList()); // told once
}

// A journal is acted on only when every line is what a replace of ours writes: plain names in
// its own folder, of the forms that replace makes, with the journal's own process id. Anything
// else is refused as a whole.
TEST(ReplaceJournal, ActsOnlyOnPlainNamesOfTheFormsAReplaceMakes)
{
    using ReplaceJournal::Verdict;
    const QByteArray pair = "torquell replace\n"
                            "BLDC_Params.h\n.BLDC_Params.h.tq4242-0badf00d.new\n.BLDC_Params.h.tq4242-0000abcd.old\n"
                            "BLDC_Params.c\n.BLDC_Params.c.tq4242-12345678.new\n\n";
    const struct {
        const char* what;
        QByteArray bytes;
        Verdict verdict;
        const char* reason; // part of the reason for a refusal
    } rows[] = {
        {"a pair whose renames had begun", pair + "end\n", Verdict::Complete, ""},
        {"a pair being undone", pair + "end\nundo\n", Verdict::Undo, ""},
        {"a pair cut off while its undo line was written", pair + "end\nun", Verdict::Undo, ""},
        {"a journal cut short in a name", pair.left(60), Verdict::Forget, ""},
        {"a journal cut short at a line end", pair, Verdict::Forget, ""},
        {"an empty journal (a power cut as it was made)", "", Verdict::Forget, ""},
        {"an absolute path", "torquell replace\n%2Fhome%2Fu%2Fthesis.txt\n.thesis.txt.tq4242-00000001.new\n\nend\nundo\n",
         Verdict::Refuse, "names a path"},
        {"a path up and out", "torquell replace\n..%2F.bashrc\n.bashrc.tq4242-00000001.new\n\nend\n", Verdict::Refuse, "names a path"},
        {"a slash left as it is", "torquell replace\n../.bashrc\n..bashrc.tq4242-00000001.new\n\nend\n", Verdict::Refuse,
         "not a name as this program writes one"},
        {"the parent folder", "torquell replace\n..\n....tq4242-00000001.new\n\nend\n", Verdict::Refuse, "names a folder"},
        {"a new file of another name", "torquell replace\nnotes.txt\npayload.txt\n\nend\n", Verdict::Refuse, "does not make"},
        {"a new file of another target", "torquell replace\nnotes.txt\n.other.tq4242-00000001.new\n\nend\n", Verdict::Refuse,
         "does not make"},
        {"a side file of another process", "torquell replace\nnotes.txt\n.notes.txt.tq4243-00000001.new\n\nend\n",
         Verdict::Refuse, "does not make"},
        {"a kept file of the wrong kind", "torquell replace\nnotes.txt\n.notes.txt.tq4242-00000001.new\n"
                                          ".notes.txt.tq4242-00000002.new\nend\n", Verdict::Refuse, "does not make"},
        {"a side file as the target", "torquell replace\n.a.tq1-00000001.old\n..a.tq1-00000001.old.tq4242-00000001.new\n\nend\n",
         Verdict::Refuse, "cannot be the target"},
        {"one target twice", "torquell replace\na\n.a.tq4242-00000001.new\n\na\n.a.tq4242-00000002.new\n\nend\n",
         Verdict::Refuse, "cannot be the target"},
        {"an empty target", "torquell replace\n\n.tq4242-00000001.new\n\nend\n", Verdict::Refuse, "empty target"},
        {"another header", "torquell-replace\n" + pair.mid(17) + "end\n", Verdict::Refuse, "not a journal"},
        {"lines after the end", pair + "end\nundo\nBLDC_Params.h\n", Verdict::Refuse, "after its end"},
        {"the end in the wrong place", "torquell replace\nBLDC_Params.h\nend\n", Verdict::Refuse, "wrong place"},
        {"no file at all", "torquell replace\nend\n", Verdict::Refuse, "names no file"},
        {"more than a kilobyte or four", pair + QByteArray(5000, 'x') + "\nend\n", Verdict::Refuse, "larger than"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const ReplaceJournal::Decision decision = ReplaceJournal::Read(row.bytes, 4242);
        EXPECT_EQ(int(decision.verdict), int(row.verdict)) << decision.reason.toStdString();
        EXPECT_TRUE(decision.reason.contains(QLatin1String(row.reason))) << decision.reason.toStdString();
        if (row.verdict == Verdict::Refuse) {
            EXPECT_TRUE(decision.entries.empty());
        }
    }
    // What is acted on is exactly what the journal names.
    const ReplaceJournal::Decision decision = ReplaceJournal::Read(pair + "end\n", 4242);
    ASSERT_EQ(decision.entries.size(), 2u);
    EXPECT_EQ(decision.entries[0].kept, QStringLiteral(".BLDC_Params.h.tq4242-0000abcd.old"));
    EXPECT_EQ(decision.entries[1].newFile, QStringLiteral(".BLDC_Params.c.tq4242-12345678.new"));
    EXPECT_TRUE(decision.entries[1].kept.isEmpty());
    EXPECT_EQ(ReplaceJournal::Text(decision.entries), pair + "end\n");
}

// A replace leaves nothing beside its targets, whether it is committed or dropped.
TEST(TextFile, AReplaceLeavesNoFileOfItsOwnBehind)
{
    const QString folder = workPath(QStringLiteral("tidy"));
    QDir().mkpath(folder);
    CTextFile a, b;
    ASSERT_TRUE(a.Open(folder + QStringLiteral("/a.h"), CTextFile::Replace));
    ASSERT_TRUE(b.Open(folder + QStringLiteral("/b.c"), CTextFile::Replace));
    a.Write("a\n");
    b.Write("b\n");
    EXPECT_EQ(entries(folder).size(), 2); // the new files, under names of their own
    EXPECT_EQ(CTextFile::CommitAll({&a, &b}), -1);
    EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("a.h"), QStringLiteral("b.c")}));
    ASSERT_TRUE(a.Open(folder + QStringLiteral("/a.h"), CTextFile::Replace));
    a.Write("dropped\n");
    a.Close();
    EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("a.h"), QStringLiteral("b.c")}));
    EXPECT_EQ(readAll(folder + QStringLiteral("/a.h")), QByteArray("a\r\n"));
}
