#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/TextFile.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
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
    EXPECT_EQ(Paths::NativePath(QStringLiteral("\\BLDC_Params.h")), QStringLiteral("/BLDC_Params.h"));
    EXPECT_EQ(Paths::NativePath(QStringLiteral("/tmp/x")), QStringLiteral("/tmp/x"));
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

TEST(Profile, LastFilenameRoundTripsInTheTestProfile)
{
    EXPECT_EQ(Profile::GetString(QString(), QStringLiteral("Last Filename")), QString());
    Profile::WriteString(QString(), QStringLiteral("Last Filename"), QStringLiteral("/x/a.parameters"));
    EXPECT_EQ(Profile::GetString(QString(), QStringLiteral("Last Filename")), QStringLiteral("/x/a.parameters"));
    EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Aldrevo/Torquell.conf")));
}

namespace {
// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv final {
public:
    ScopedEnv(const char* name, const QByteArray& value, bool set = true)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};
} // namespace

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
