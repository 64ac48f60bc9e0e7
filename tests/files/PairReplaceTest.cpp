// The replace of files that belong together: all are replaced or none, whatever keeps one of
// them from taking its target's place, and nothing of the replace is left beside them.
#include "files/TextFile.h"

#include "FileTestSupport.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <sys/resource.h>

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
