// The single-file replace: the target untouched until the commit, its permission bits kept, a
// symbolic link followed, and what must not be replaced refused.
#include "files/TextFile.h"

#include "FileTestSupport.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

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
