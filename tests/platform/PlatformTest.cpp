#include "platform/Paths.h"
#include "platform/Profile.h"

#include "support/ScopedEnv.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(Paths, StoredWindowsPathsMapIntoHome)
{
#ifndef Q_OS_WIN
    const QString home = QDir::homePath();
    // Guards the rest of the test: the expected paths are built from the home folder, which must
    // be the test's own and not the user's.
    EXPECT_EQ(home, TestEnv::HomeDir());
    EXPECT_EQ(Paths::NativePath(QStringLiteral("C:\\BLDC\\T452\\")), home + QStringLiteral("/BLDC/T452/"));
    // The drive letter goes and each backslash becomes a slash, but a doubled separator inside the
    // path stays doubled. At the start it is different: two backslashes there shrink to a single
    // slash after home, as the cases below show.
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
    // A relative path is not moved into home; just its separators change.
    EXPECT_EQ(Paths::NativePath(QStringLiteral("fw\\out")), QStringLiteral("fw/out"));
#endif
}

TEST(Paths, ComPortsResolveThroughTheProfile)
{
#ifndef Q_OS_WIN
    // Without a profile entry, COM n maps to /dev/ttyS(n-1), as Linux counts serial ports from 0:
    // COM1 gives ttyS0 and COM4 gives ttyS3.
    EXPECT_EQ(Paths::ResolveComPort(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(Paths::ResolvePortName(QStringLiteral("COM4")), QStringLiteral("/dev/ttyS3"));
    // An entry in the Ports group takes the place of the default mapping. It is stored as COM2 but
    // must be found for "com2" too, while a device path is returned unchanged.
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM2"), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(Paths::ResolveComPort(2), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(Paths::ResolvePortName(QStringLiteral("com2")), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(Paths::ResolvePortName(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
#endif
}

TEST(Paths, PortNumbersOutsideTheRangeAreNeverWrapped)
{
    // The large numbers are one above a power of two: 65537 is 2^16 + 1, 4294967297 is 2^32 + 1
    // and 18446744073709551617 is 2^64 + 1. Cut to 16, 32 or 64 bits each would turn into 1 and
    // open COM1, so they must be reported as out of range. A bare number counts as a COM port; COM
    // without digits counts as a device name.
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
        // Starts at 0, the value expected for anything that is not a usable COM port, so a number
        // left over from the row before cannot pass.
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
    // The settings must already be on disk right after WriteString, and under XDG_CONFIG_HOME,
    // which keeps the test away from the user's own profile.
    EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Aldrevo/Torquell.conf")));
}

TEST(Paths, StateFolderFollowsXdgStateHomeAndIsTheUsersOwn)
{
#ifndef Q_OS_WIN
    const QString fallback = TestEnv::HomeDir() + QStringLiteral("/.local/state/torquell");
    // Neither nested nor its parent exists yet, so the whole chain of folders has to be created.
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
        // Three of the cases end in the same fallback folder. Removing it first makes each of them
        // prove that the folder is created, not merely found.
        QDir(c.folder).removeRecursively();
        ScopedEnv env("XDG_STATE_HOME", c.value, c.set);
        EXPECT_EQ(Paths::StateFolder(), c.folder);
        const QFileInfo info(c.folder);
        ASSERT_TRUE(info.isDir());
        // Masks out the read and write bits of group and others and expects none to be left,
        // whatever the umask. The execute bits are not checked.
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions());
        // Once made, the same folder again.
        EXPECT_EQ(Paths::StateFolder(), c.folder);
    }
    // The relative value must be ignored altogether, not used to make a folder below the current
    // one.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative")));
#endif
}

TEST(Paths, TracesGoToTheChosenFolderElseTheCurrentOne)
{
    EXPECT_EQ(Paths::TracePath(QStringLiteral("rs232.txt")), QStringLiteral("rs232.txt"));
    Paths::SetTraceFolder(QStringLiteral("/var/tmp/traces"));
    EXPECT_EQ(Paths::TracePath(QStringLiteral("debug.txt")), QStringLiteral("/var/tmp/traces/debug.txt"));
    // The trace folder is kept between calls, so it is cleared here for the tests that follow.
    // With none chosen, the bare name comes back and leads to the current folder.
    Paths::SetTraceFolder(QString());
    EXPECT_EQ(Paths::TracePath(QStringLiteral("debug.txt")), QStringLiteral("debug.txt"));
}
