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

} // namespace

TEST(HostileJournal, NoPlantedJournalChangesAFileHangsOrGrowsTheTool)
{
    enum Kind { Foreign, Absolute, Upwards, WrongForm, Link, Fifo, DevZero, Huge };
    const struct {
        const char* what;
        Kind kind;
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
        const QString root = TestEnv::WorkDir() + QStringLiteral("/row%1").arg(++n);
        const QString home = root + QStringLiteral("/home");
        const QString shared = root + QStringLiteral("/shared");
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);

        // The user's files outside the shared folder and in it, and what others left there.
        const QString thesis = home + QStringLiteral("/thesis.txt");
        const QString bashrc = home + QStringLiteral("/.bashrc");
        const QString notes = shared + QStringLiteral("/notes.txt");
        const QString elsewhere = home + QStringLiteral("/journal.txt");
        plant(thesis, "two years of work\n", 0644);
        plant(bashrc, "alias ls='ls -F'\n", 0644);
        plant(notes, "my notes\n", 0644);
        const uid_t other = ::geteuid() == 0 ? kOtherUser : ::geteuid();
        const QString payloadName = QStringLiteral(".notes.txt.%1.new").arg(tag);
        plant(shared + QLatin1Char('/') + payloadName, "payload\n", 0644, other);
        plant(shared + QStringLiteral("/payload.txt"), "payload\n", 0644);
        const QByteArray deleteNotes = "torquell replace\n" + name(QStringLiteral("notes.txt"))
                                       + name(QStringLiteral(".notes.txt.%1.new").arg(QStringLiteral("tq%1-00000001").arg(dead))) + "\nend\nundo\n";
        const QString parameters = shared + QStringLiteral("/motor.parameters");
        QFile example(QStringLiteral(TORQUELL_SOURCE_DIR "/examples/sensorless-default.parameters"));
        ASSERT_TRUE(example.open(QIODevice::ReadOnly));
        plant(parameters, example.readAll(), 0644);

        const QString journal = shared + QStringLiteral("/.torquell-replace.%1.journal").arg(tag);
        switch (row.kind) {
        case Foreign:
            plant(journal, "torquell replace\n" + name(QStringLiteral("notes.txt")) + name(payloadName) + "\nend\n", 0644, other);
            break;
        case Absolute:
            plant(journal, "torquell replace\n" + name(thesis) + name(QStringLiteral(".thesis.txt.%1.new").arg(tag)) + "\nend\nundo\n", 0600);
            break;
        case Upwards:
            plant(journal, "torquell replace\n" + name(QStringLiteral("../home/.bashrc")) + name(payloadName) + "\nend\n", 0600);
            break;
        case WrongForm:
            plant(journal, "torquell replace\n" + name(QStringLiteral("notes.txt")) + name(QStringLiteral("payload.txt")) + "\nend\n", 0600);
            break;
        case Link:
            plant(elsewhere, deleteNotes, 0600);
            ASSERT_TRUE(QFile::link(elsewhere, journal));
            break;
        case Fifo:
            ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
            break;
        case DevZero:
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), journal));
            break;
        case Huge:
            plant(journal, deleteNotes + QByteArray(1024 * 1024, ' '), 0600);
            break;
        }
        std::map<QString, QByteArray> before;
        for (const QString& path : {thesis, bashrc, notes, elsewhere, journal, shared + QLatin1Char('/') + payloadName,
                                    shared + QStringLiteral("/payload.txt"), parameters})
            before[path] = stateOf(path);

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

        for (const auto& [path, state] : before)
            EXPECT_EQ(stateOf(path), state) << path.toStdString();
    }
}
