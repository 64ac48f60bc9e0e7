// Recovery after a killed replace, on real files in the test's folder.
#include "files/TextFile.h"

#include "FileTestSupport.h"
#include "support/EndedProcess.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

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
