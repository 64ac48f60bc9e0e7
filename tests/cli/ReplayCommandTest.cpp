#include "support/LinkTestSupport.h"

#include "support/CliRun.h"
#include "support/TextCapture.h"

#include <QDir>
#include <QProcess>

namespace {

// A Hall-sensor motor in record mode: the board records its acceleration, the tool asks for
// the record and dumps it into DebugBuffer.txt.
QString hallRecordFile()
{
    CBLDCParameters set;
    LoadDefaults(set);
    set.m_nBldcMode = 0;
    set.m_bRecordMode = true;
    const QString path = TestEnv::WorkDir() + QStringLiteral("/hall-record.parameters");
    set.Save(path);
    return path;
}

QString folder(const char* name)
{
    const QString path = TestEnv::WorkDir() + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(path);
    return path;
}

CliRun runIn(const QString& workingFolder, const QStringList& args)
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(QStringLiteral(TORQUELL_CLI), args);
    return FinishCli(process);
}

} // namespace

// A run recorded live by the watch, replayed: the four traces are the live run's, byte for byte,
// and the frames both ways are printed in words.
TEST(ReplayCommand, AReplayWritesTheTracesOfTheLiveRunByteForByte)
{
    CSimBoard board;
    ASSERT_TRUE(board.Open());
    const QString live = folder("live");
    // The traces' folder is made, parents and all, as an output folder should be.
    const QString replayed = TestEnv::WorkDir() + QStringLiteral("/replays/hall");
    ASSERT_FALSE(QFileInfo::exists(replayed));
    const QString run = TestEnv::WorkDir() + QStringLiteral("/hall.tqrun");
    const CliRun watch = runIn(live, {QStringLiteral("start"), hallRecordFile(), QStringLiteral("--port"), board.DevicePath(),
                                      QStringLiteral("--watch"), QStringLiteral("3"), QStringLiteral("--record"), run});
    ASSERT_EQ(watch.code, 0) << watch.err.toStdString();
    ASSERT_TRUE(watch.out.contains(QStringLiteral("Recorded run: "))) << watch.out.toStdString();

    const CliRun replay = runIn(TestEnv::WorkDir(), {QStringLiteral("replay"), run, QStringLiteral("--traces"), replayed});
    ASSERT_EQ(replay.code, 0) << replay.err.toStdString();
    EXPECT_EQ(replay.err, QString());
    for (const char* name : {"debug.txt", "rs232.txt", "test.txt", "DebugBuffer.txt"}) {
        SCOPED_TRACE(name);
        const QByteArray recorded = ReadWorkFile(live + QLatin1Char('/') + QLatin1String(name));
        EXPECT_GT(recorded.size(), 20);
        EXPECT_NE(recorded, "<missing>");
        EXPECT_EQ(ReadWorkFile(replayed + QLatin1Char('/') + QLatin1String(name)), recorded);
    }

    // Every frame both ways, in words; what the tool answered the board among them.
    const QStringList lines = replay.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 50);
    EXPECT_TRUE(lines[0].simplified().startsWith(QStringLiteral("0.000 -- Port opened: ")));
    for (const char* text : {"tx  Start-up", "tx  Stop", "tx  Modes: Hall sensors, record on, diagnosis off, comparators off",
                             "tx  Parameter write: index 14 = 0x", "tx  Start ", "rx  Status: Running, Positioning",
                             "rx  Speed ", "rx  End of record log", "tx  Record request", "rx  Record buffer, ", "rx  Status: Running, Locked"})
        EXPECT_TRUE(replay.out.contains(QLatin1String(text))) << text;
    // In the order they crossed: the answer follows the end of the record log.
    EXPECT_LT(replay.out.indexOf(QStringLiteral("End of record log")), replay.out.indexOf(QStringLiteral("Record request")));
}

TEST(ReplayCommand, WhatCannotBePlayedOrRecordedIsToldWithItsExitCode)
{
    CSimBoard board;
    ASSERT_TRUE(board.Open());
    const QString work = TestEnv::WorkDir();
    const QString valid = WriteWorkFile(QStringLiteral("valid.tqrun"), "torquell-run 1\nrx 0.1 ff020000\nend 0.2\n");
    const QString parameters = hallRecordFile();
    const struct {
        QStringList args;
        int code;
        QString inError;
    } rows[] = {
        {{QStringLiteral("replay")}, 2, QStringLiteral("torquell-cli replay: no run file given")},
        {{QStringLiteral("replay"), valid, valid}, 2, QStringLiteral("one run file only")},
        {{QStringLiteral("replay"), work + QStringLiteral("/absent.tqrun")}, 1,
         QStringLiteral("torquell-cli: error: cannot read %1/absent.tqrun: ").arg(work)},
        {{QStringLiteral("replay"), parameters}, 1,
         QStringLiteral("torquell-cli: error: %1: line 1: not a run file").arg(parameters)},
        {{QStringLiteral("replay"), valid, QStringLiteral("--traces"), parameters}, 1,
         QStringLiteral("cannot write the traces into %1: %1 is there and is no folder").arg(parameters)},
        {{QStringLiteral("start"), parameters, QStringLiteral("--record"), QStringLiteral("run.tqrun")}, 2,
         QStringLiteral("--record needs --watch SECONDS")},
        // Before the motor starts: a watch that cannot keep its record does not begin.
        {{QStringLiteral("start"), parameters, QStringLiteral("--port"), board.DevicePath(), QStringLiteral("--watch"),
          QStringLiteral("1"), QStringLiteral("--record"), parameters + QStringLiteral("/run.tqrun")},
         1, QStringLiteral("torquell-cli: error: cannot write %1/run.tqrun: %1 is there and is no folder").arg(parameters)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.join(QLatin1Char(' ')).toStdString());
        const CliRun run = RunCli(row.args);
        EXPECT_EQ(run.code, row.code) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(row.inError)) << run.err.toStdString();
    }
    ASSERT_TRUE(FenceBoard(board));
    EXPECT_EQ(ToolFrames(board), QStringList());

    const QString plain = folder("plain");
    const CliRun played = runIn(plain, {QStringLiteral("replay"), valid});
    EXPECT_EQ(played.code, 0) << played.err.toStdString();
    EXPECT_EQ(played.out.simplified(), QStringLiteral("0.100 rx Status: Stopped, User Stop ff 02 00 00"));
    EXPECT_EQ(QDir(plain).entryList(QDir::Files), QStringList()) << "traces only with --traces";
}

// The file is read as it plays: a recording cut short, or a line that is wrong further on, is
// told after the frames before it, with exit code 1 instead of a silent 0.
TEST(ReplayCommand, ARunCutShortOrWrongFurtherOnPlaysWhatCameBeforeAndFails)
{
    const QByteArray frames = "torquell-run 1\nrx 0.1 ff020000\nrx 0.2 ff020101\n";
    const struct {
        const char* what;
        QByteArray content;
        QString error; // empty: it plays whole
    } rows[] = {
        {"whole", frames + "end 0.3\n", QString()},
        {"no end line", frames, QStringLiteral(": the file ends without its \"end\" line: the recording was cut short")},
        {"cut in the middle of a line", frames + "rx 0.3 ff0", QStringLiteral(": line 4: the bytes are not pairs of hex digits")},
        {"a wrong line further on", frames + "rx later ff020000\nend 0.4\n", QStringLiteral(": line 4: \"later\" is no time in seconds")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = WriteWorkFile(QStringLiteral("run.tqrun"), row.content);
        const CliRun run = RunCli({QStringLiteral("replay"), path});
        EXPECT_EQ(run.code, row.error.isEmpty() ? 0 : 1) << run.err.toStdString();
        EXPECT_EQ(run.out.count(QStringLiteral(" rx ")), 2) << run.out.toStdString();
        if (row.error.isEmpty()) {
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        } else {
            EXPECT_EQ(run.err.trimmed(), QStringLiteral("torquell-cli: error: ") + path + row.error
                                             + QStringLiteral("\ntorquell-cli: hint: give RUNFILE a whole run file, as "
                                                              "'torquell-cli start --watch SECONDS --record FILE' or the "
                                                              "link monitor's Record writes it"));
        }
    }
}
