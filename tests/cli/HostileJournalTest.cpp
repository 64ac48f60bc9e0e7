// Replace journals planted in a folder that others may write to (a sticky shared folder): none of
// them may make the tool change a file, hang it or grow it, whatever command runs there.
#include "support/CliRun.h"
#include "support/EndedProcess.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <map>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The user that plants files where it is not root: "nobody".
constexpr uid_t kOtherUser = 65534;

QByteArray name(const QString& text)
{
    return QUrl::toPercentEncoding(text) + '\n';
}

void plant(const QString& path, const QByteArray& bytes, mode_t mode, uid_t owner = ::geteuid())
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::chmod(native.constData(), mode), 0);
    ASSERT_EQ(::lchown(native.constData(), owner, owner), 0);
}

// What a file is, as far as anyone could tell it changed: its type, owner, mode and bytes.
QByteArray stateOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "<missing>";
    QByteArray state = QByteArray::number(info.st_mode, 8) + ' ' + QByteArray::number(info.st_uid) + ' ';
    if (S_ISLNK(info.st_mode))
        return state + QFile::encodeName(QFileInfo(path).symLinkTarget());
    if (!S_ISREG(info.st_mode))
        return state;
    QFile file(path);
    return state + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
}

bool waitFor(const std::function<bool()>& condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

enum JournalKind { Foreign, Absolute, Upwards, WrongForm, Link, Fifo, DevZero, Huge };

// A shared folder of a row's own: the user's files outside it and in it, what others left
// there, and where the planted journal goes.
struct PlantedFolder {
    QString shared;
    QString thesis;
    QString bashrc;
    QString notes;
    QString elsewhere;
    QString payloadName;
    QString parameters;
    QString journal;
    QByteArray deleteNotes; // a journal that would delete notes.txt
};

void plantFolder(const QString& root, qint64 dead, const QString& tag, PlantedFolder& f)
{
    const QString home = root + QStringLiteral("/home");
    f.shared = root + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(f.shared));
    ASSERT_EQ(::chmod(QFile::encodeName(f.shared).constData(), 01777), 0);

    // The user's files outside the shared folder and in it, and what others left there.
    f.thesis = home + QStringLiteral("/thesis.txt");
    f.bashrc = home + QStringLiteral("/.bashrc");
    f.notes = f.shared + QStringLiteral("/notes.txt");
    f.elsewhere = home + QStringLiteral("/journal.txt");
    plant(f.thesis, "two years of work\n", 0644);
    plant(f.bashrc, "alias ls='ls -F'\n", 0644);
    plant(f.notes, "my notes\n", 0644);
    const uid_t other = ::geteuid() == 0 ? kOtherUser : ::geteuid();
    f.payloadName = QStringLiteral(".notes.txt.%1.new").arg(tag);
    plant(f.shared + QLatin1Char('/') + f.payloadName, "payload\n", 0644, other);
    plant(f.shared + QStringLiteral("/payload.txt"), "payload\n", 0644);
    f.deleteNotes = "torquell replace\n" + name(QStringLiteral("notes.txt"))
                    + name(QStringLiteral(".notes.txt.%1.new").arg(QStringLiteral("tq%1-00000001").arg(dead))) + "\nend\nundo\n";
    f.parameters = f.shared + QStringLiteral("/motor.parameters");
    QFile example(QStringLiteral(TORQUELL_SOURCE_DIR "/examples/sensorless-default.parameters"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    plant(f.parameters, example.readAll(), 0644);
    f.journal = f.shared + QStringLiteral("/.torquell-replace.%1.journal").arg(tag);
}

void plantJournal(JournalKind kind, const QString& tag, const PlantedFolder& f)
{
    const uid_t other = ::geteuid() == 0 ? kOtherUser : ::geteuid();
    switch (kind) {
    case Foreign:
        plant(f.journal, "torquell replace\n" + name(QStringLiteral("notes.txt")) + name(f.payloadName) + "\nend\n", 0644, other);
        break;
    case Absolute:
        plant(f.journal, "torquell replace\n" + name(f.thesis) + name(QStringLiteral(".thesis.txt.%1.new").arg(tag)) + "\nend\nundo\n", 0600);
        break;
    case Upwards:
        plant(f.journal, "torquell replace\n" + name(QStringLiteral("../home/.bashrc")) + name(f.payloadName) + "\nend\n", 0600);
        break;
    case WrongForm:
        plant(f.journal, "torquell replace\n" + name(QStringLiteral("notes.txt")) + name(QStringLiteral("payload.txt")) + "\nend\n", 0600);
        break;
    case Link:
        plant(f.elsewhere, f.deleteNotes, 0600);
        ASSERT_TRUE(QFile::link(f.elsewhere, f.journal));
        break;
    case Fifo:
        ASSERT_EQ(::mkfifo(QFile::encodeName(f.journal).constData(), 0600), 0);
        break;
    case DevZero:
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), f.journal));
        break;
    case Huge:
        plant(f.journal, f.deleteNotes + QByteArray(1024 * 1024, ' '), 0600);
        break;
    }
}

// The command line and the desktop tool at work in the shared folder, as a user would run them.
void runToolsIn(const QString& shared, const QString& journal)
{
    const auto runIn = [&shared](const QStringList& args) {
        QProcess process;
        process.setWorkingDirectory(shared);
        process.start(QStringLiteral(TORQUELL_CLI), args);
        return FinishCli(process);
    };
    // Nothing is read there without a write: no word of the journal.
    for (const QStringList& args : {QStringList{QStringLiteral("ports")},
                                    QStringList{QStringLiteral("generate"), QStringLiteral("--check"), QStringLiteral("motor.parameters")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const CliRun run = runIn(args);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("journal"))) << run.err.toStdString();
    }
    // A write there looks, leaves the journal alone and says so, and does its own work.
    const CliRun generate = runIn({QStringLiteral("generate"), QStringLiteral("motor.parameters"), QStringLiteral("--out"), shared});
    EXPECT_EQ(generate.code, 0) << generate.err.toStdString();
    EXPECT_EQ(generate.err.count(QStringLiteral("torquell-cli: warning: The replace journal ")), 1) << generate.err.toStdString();
    EXPECT_TRUE(generate.err.contains(QFileInfo(journal).fileName())) << generate.err.toStdString();
    EXPECT_TRUE(QFile::exists(shared + QStringLiteral("/BLDC_Params.h")));

    // The desktop tool starts there and writes its traces (a box tells of the journal).
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tool.setProcessEnvironment(env);
    tool.setWorkingDirectory(shared);
    tool.start(QStringLiteral(TORQUELL_APP), QStringList());
    ASSERT_TRUE(tool.waitForStarted());
    EXPECT_TRUE(waitFor([&] { return QFile::exists(shared + QStringLiteral("/rs232.txt")) && QFile::exists(shared + QStringLiteral("/debug.txt")); },
                        30000));
    tool.kill();
    tool.waitForFinished();
}

} // namespace

TEST(HostileJournal, NoPlantedJournalChangesAFileHangsOrGrowsTheTool)
{
    const struct {
        const char* what;
        JournalKind kind;
    } rows[] = {
        {"another user's journal of plain names", Foreign},
        {"an own journal naming an absolute path", Absolute},
        {"an own journal naming a path up and out", Upwards},
        {"an own journal naming a file of the wrong form", WrongForm},
        {"a symbolic link to an own journal elsewhere", Link},
        {"a named pipe", Fifo},
        {"a link to /dev/zero", DevZero},
        {"an own journal of 1 MB", Huge},
    };
    TestEnv::PointComPortsNowhere();
    const qint64 dead = EndedProcessId(); // a planted journal claims a killed run's
    const QString tag = QStringLiteral("tq%1-0000beef").arg(dead);
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.kind == Foreign && ::geteuid() != 0) {
            std::cout << "[  SKIPPED ] row \"" << row.what << "\": planting a file of another user needs root\n";
            continue;
        }
        PlantedFolder f;
        ASSERT_NO_FATAL_FAILURE(plantFolder(TestEnv::WorkDir() + QStringLiteral("/row%1").arg(++n), dead, tag, f));
        ASSERT_NO_FATAL_FAILURE(plantJournal(row.kind, tag, f));
        std::map<QString, QByteArray> before;
        for (const QString& path : {f.thesis, f.bashrc, f.notes, f.elsewhere, f.journal, f.shared + QLatin1Char('/') + f.payloadName,
                                    f.shared + QStringLiteral("/payload.txt"), f.parameters})
            before[path] = stateOf(path);

        ASSERT_NO_FATAL_FAILURE(runToolsIn(f.shared, f.journal));

        for (const auto& [path, state] : before)
            EXPECT_EQ(stateOf(path), state) << path.toStdString();
    }
}
