#include "serial/SimulatedBoards.h"

#include "support/ScopedEnv.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(SimulatedBoards, TheFolderIsTheUsersRuntimeFolderElseAPrivateOneOfTheirOwn)
{
#ifndef Q_OS_WIN
    const QString runtime = TestEnv::WorkDir() + QStringLiteral("/runtime");
    const QString temp = TestEnv::WorkDir() + QStringLiteral("/tmp");
    QDir().mkpath(runtime);
    QDir().mkpath(temp);
    const ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temp));
    const QString fallback = temp + QStringLiteral("/torquell-%1").arg(getuid());
    struct Case {
        const char* what;
        QByteArray value;
        bool set;
        QString folder;
    };
    const Case cases[] = {
        {"set", QFile::encodeName(runtime), true, runtime + QStringLiteral("/torquell")},
        {"unset", {}, false, fallback},
        {"relative, which the rules make invalid", "relative/run", true, fallback},
        {"not there", QFile::encodeName(runtime + QStringLiteral("/gone")), true, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv env("XDG_RUNTIME_DIR", c.value, c.set);
        EXPECT_EQ(SimulatedBoards::Folder(), c.folder);
        const QFileInfo info(c.folder);
        ASSERT_TRUE(info.isDir());
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions());
    }
    // A folder of that name that others may write into is not taken: nothing is announced.
    const ScopedEnv env("XDG_RUNTIME_DIR", QByteArray(), false);
    ASSERT_TRUE(QFile::setPermissions(fallback, QFile::Permissions(0x7777)));
    EXPECT_EQ(SimulatedBoards::Folder(), QString());
    const SimulatedBoards::CAnnouncement refused(QStringLiteral("/dev/null"), QCoreApplication::applicationPid());
    EXPECT_EQ(refused.Path(), QString());
    EXPECT_FALSE(refused.Error().isEmpty());
    EXPECT_TRUE(SimulatedBoards::Running().isEmpty());
#endif
}

TEST(SimulatedBoards, OnlyABoardThatRunsAndWhoseDeviceIsThereIsListed)
{
#ifndef Q_OS_WIN
    const QString device = TestEnv::WorkDir() + QStringLiteral("/ttyBoard");
    QFile(device).open(QIODevice::WriteOnly);
    const QString folder = SimulatedBoards::Folder();
    ASSERT_FALSE(folder.isEmpty());
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    // Left by a board that was killed (no process has this number), one whose device went, and
    // a file that is not an announcement.
    write(QStringLiteral("boardsim-2147483646"), QFile::encodeName(device) + '\n');
    write(QStringLiteral("boardsim-%1").arg(getppid()), "/dev/pts/no-such-terminal\n");
    write(QStringLiteral("boardsim-notanumber"), QFile::encodeName(device) + '\n');
    EXPECT_TRUE(SimulatedBoards::Running().isEmpty());

    QString path;
    {
        const SimulatedBoards::CAnnouncement announcement(device, QCoreApplication::applicationPid());
        path = announcement.Path();
        EXPECT_EQ(path, QDir(folder).filePath(QStringLiteral("boardsim-%1").arg(QCoreApplication::applicationPid())));
        EXPECT_EQ(readAll(path), QFile::encodeName(device) + '\n');
        const QList<SimulatedBoards::CBoard> running = SimulatedBoards::Running();
        ASSERT_EQ(running.size(), 1);
        EXPECT_EQ(running[0].device, device);
        EXPECT_EQ(running[0].pid, QCoreApplication::applicationPid());
    }
    // Gone with the board.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(SimulatedBoards::Running().isEmpty());
#endif
}
