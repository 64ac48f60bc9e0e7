// The single-file replace: the target untouched until the commit, its permission bits kept, a
// symbolic link followed, what must not be replaced refused, and side files named as the
// recovery knows them.
#include "files/FileReplace.h"
#include "files/ReplaceJournal.h"
#include "files/TextFile.h"

#include "FileTestSupport.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

// The names a replace gives its side files are made in one place and recognised in another (the
// journal reader, the recovery): a name they did not know would be left behind for ever, or
// refused in a journal of ours.
TEST(FileReplace, SideFilesCarryNamesTheRecoveryKnows)
{
    const qint64 pid = FileReplace::ProcessId();
    EXPECT_EQ(pid, qint64(::getpid()));
    for (const QString& target : {QStringLiteral("BLDC_Params.h"), QStringLiteral("my motor.parameters"),
                                  QStringLiteral("50%.tq1-00000001.new"), QStringLiteral("Drehzahl \u00fcber 3000.parameters")}) {
        SCOPED_TRACE(target.toStdString());
        for (const char* kind : {"new", "old"}) {
            const QFileInfo made(FileReplace::SideName(TestEnv::WorkDir(), target, kind));
            EXPECT_EQ(made.absolutePath(), QFileInfo(TestEnv::WorkDir()).absoluteFilePath());
            const QRegularExpressionMatch match = ReplaceJournal::SideNamePattern().match(made.fileName());
            ASSERT_TRUE(match.hasMatch()) << made.fileName().toStdString();
            EXPECT_EQ(match.captured(1), target);
            EXPECT_EQ(match.captured(2).toLongLong(), pid);
            EXPECT_EQ(match.captured(3), QLatin1String(kind));
            EXPECT_TRUE(ReplaceJournal::IsSideName(made.fileName(), target, pid, QLatin1StringView(kind)));
            EXPECT_FALSE(ReplaceJournal::IsSideName(made.fileName(), target, pid + 1, QLatin1StringView(kind)));
        }
    }
    const QRegularExpressionMatch journal = ReplaceJournal::SideNamePattern().match(
        QFileInfo(FileReplace::SideName(TestEnv::WorkDir(), QLatin1String(ReplaceJournal::kName), "journal")).fileName());
    ASSERT_TRUE(journal.hasMatch());
    EXPECT_EQ(journal.captured(1), QLatin1String(ReplaceJournal::kName));
    EXPECT_EQ(journal.captured(3), QLatin1String("journal"));

    // And the new file an open replace writes is one of them.
    const QString path = workPath(QStringLiteral("target.txt"));
    CTextFile file;
    ASSERT_TRUE(file.Open(path, CTextFile::Replace));
    const QStringList beside = entries(TestEnv::WorkDir());
    ASSERT_EQ(beside.size(), 1);
    EXPECT_TRUE(ReplaceJournal::IsSideName(beside[0], QStringLiteral("target.txt"), pid, QLatin1StringView("new")))
        << beside[0].toStdString();
    file.Close();
    EXPECT_EQ(entries(TestEnv::WorkDir()), QStringList());
}
