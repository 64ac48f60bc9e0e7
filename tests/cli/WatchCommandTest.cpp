#include "support/LinkTestSupport.h"

#include "cli/Output.h"
#include "cli/WatchPrinter.h"
#include "support/CliRun.h"
#include "support/TextCapture.h"

#include <QProcess>
#include <QRegularExpression>

#include <csignal>

namespace {

QString parameterFile()
{
    return SaveDefaults(QStringLiteral("watch.parameters"));
}

// Asks the simulated firmware itself, so the answer does not depend on what the tool printed. The
// tests expect 1 while the motor runs and 0 once it has stopped.
int firmwareStatus(const CSimBoard& board)
{
    return board.WithFirmware([](const CLinkFirmware& firmware) { return firmware.Status(); });
}

// The frames the board received after the start frame (the test's fences left out).
QStringList framesAfterStart(const CSimBoard& board)
{
    const QStringList frames = ToolFrames(board);
    // Searching from the end picks the latest start: 10, 00, 10, 05 gives just 05. Without a start
    // the result is a one-entry placeholder, so last() still has an element and a failed
    // comparison prints a readable reason.
    const qsizetype start = frames.lastIndexOf(QStringLiteral("10"));
    return start < 0 ? QStringList{QStringLiteral("<no start>")} : frames.mid(start + 1);
}

class WatchCommand : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so silence or received frames set up in one
    // test do not reach the next.
    CSimBoard board;
    void SetUp() override
    {
        QString error;
        // A fatal failure in SetUp keeps the test body from running, so no test works on a board
        // that did not open.
        ASSERT_TRUE(board.Open(&error)) << error.toStdString();
    }
};

} // namespace

// A watch that is interrupted stops the motor first, unless asked to leave it running.
TEST_F(WatchCommand, AnInterruptedWatchSendsStopUnlessKeepRunning)
{
    const QString file = parameterFile();
    const struct {
        const char* what;
        int signal;
        bool keepRunning;
        // 128 plus the signal number: SIGINT is 2 and gives 130, SIGTERM 15 gives 143, SIGHUP 1
        // gives 129.
        int code;
    } rows[] = {
        {"Ctrl+C", SIGINT, false, 130},
        {"SIGTERM", SIGTERM, false, 143},
        {"SIGHUP", SIGHUP, false, 129},
        {"Ctrl+C, --keep-running", SIGINT, true, 130},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Without this, a pass that sent no start would be judged by the start frame of the pass
        // before.
        board.ClearReceived();
        // Sixty seconds outlast the two 20-second waits below taken together, so a command that
        // finishes in time was ended by the signal and not by its own clock.
        QStringList args{QStringLiteral("start"), file, QStringLiteral("--port"), board.DevicePath(), QStringLiteral("--watch"),
                         QStringLiteral("60")};
        if (row.keepRunning)
            args << QStringLiteral("--keep-running");
        // Started directly and not through RunCli, because the test needs the process id while the
        // command is still running.
        QProcess cli;
        cli.setWorkingDirectory(TestEnv::WorkDir());
        cli.start(QStringLiteral(TORQUELL_CLI), args);
        ASSERT_TRUE(cli.waitForStarted());
        // Interrupted once the motor runs and the watch has said so.
        QByteArray out;
        // Reading drains the pipe, so the output is collected in out; the phrase may arrive split
        // over two reads. Both conditions are needed: the printed line shows that the watch is
        // reporting, the status that the motor runs.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            out += cli.readAllStandardOutput();
            return out.contains("Running: Positioning") && firmwareStatus(board) == 1;
        }, 20000)) << out.toStdString();
        ASSERT_EQ(::kill(pid_t(cli.processId()), row.signal), 0);
        ASSERT_TRUE(cli.waitForFinished(20000));
        // Qt reports CrashExit for a process killed by a signal. NormalExit shows that the command
        // handled the signal and returned the code itself.
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli.exitCode(), row.code);
        const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
        ASSERT_TRUE(FenceBoard(board)); // everything the command sent has arrived
        if (row.keepRunning) {
            EXPECT_EQ(err, QStringLiteral("torquell-cli: interrupted: the motor keeps running (--keep-running)\n"));
            EXPECT_FALSE(framesAfterStart(board).contains(QStringLiteral("00")));
            // The process has ended by now, so the motor runs on without it.
            EXPECT_EQ(firmwareStatus(board), 1);
        } else {
            EXPECT_EQ(err, QStringLiteral("torquell-cli: interrupted: stopping the motor\n"));
            // FF 00 is the last thing the board received.
            EXPECT_EQ(framesAfterStart(board).last(), QStringLiteral("00"));
            EXPECT_EQ(firmwareStatus(board), 0);
        }
    }
}

TEST_F(WatchCommand, ABoardThatNeverAnswersEndsTheWatchWithItsOwnCode)
{
    const QString file = parameterFile();
    board.SetSilent(true);
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM2"), board.DevicePath());
    const CliRun run = RunCli({QStringLiteral("start"), file, QStringLiteral("--port"), QStringLiteral("COM2"),
                               QStringLiteral("--watch"), QStringLiteral("1")});
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.err, QStringLiteral("torquell-cli: error: no answer from the board on COM2 (%1)\ntorquell-cli: hint: %2\n")
                           .arg(board.DevicePath(), Cli::Hint::NoAnswer()));
    EXPECT_EQ(run.out, QString());
    // Everything went out all the same.
    EXPECT_TRUE(BoardFrames(board).contains(QStringLiteral("10")));

    // Without a watch nobody listens, and nobody asks.
    const CliRun started = RunCli({QStringLiteral("start"), file, QStringLiteral("--port"), board.DevicePath()});
    EXPECT_EQ(started.code, 0) << started.err.toStdString();
}

TEST_F(WatchCommand, WithStopTheMotorStopsWhenTheSecondsEndAndWithoutItKeepsRunning)
{
    const QString file = parameterFile();
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "--stop" : "without --stop");
        board.ClearReceived();
        QStringList args{QStringLiteral("start"), file, QStringLiteral("--port"), board.DevicePath(), QStringLiteral("--watch"),
                         QStringLiteral("2")};
        if (stop)
            args << QStringLiteral("--stop");
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        ASSERT_TRUE(FenceBoard(board));
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        if (stop) {
            // The stop is the last thing sent, and the board's answer the last line.
            EXPECT_EQ(framesAfterStart(board).last(), QStringLiteral("00"));
            EXPECT_TRUE(lines.last().endsWith(QStringLiteral("  Stopped: User Stop"))) << run.out.toStdString();
            EXPECT_EQ(firmwareStatus(board), 0);
        } else {
            EXPECT_FALSE(framesAfterStart(board).contains(QStringLiteral("00")));
            EXPECT_EQ(firmwareStatus(board), 1);
        }
    }
    // A board that does not confirm the stop: exit code 3, after the stop went out.
    board.ClearReceived();
    board.SetSilent(true);
    // The motor of the run before still ran: what it reported meanwhile is no answer to this run.
    ASSERT_TRUE(DiscardUnread(board));
    const CliRun silent = RunCli({QStringLiteral("start"), file, QStringLiteral("--port"), board.DevicePath(),
                                  QStringLiteral("--watch"), QStringLiteral("1"), QStringLiteral("--stop")});
    board.SetSilent(false);
    EXPECT_EQ(silent.code, 3);
    EXPECT_TRUE(silent.err.contains(QStringLiteral("no answer from the board on %1").arg(board.DevicePath())))
        << silent.err.toStdString();
    ASSERT_TRUE(FenceBoard(board));
    EXPECT_EQ(framesAfterStart(board).last(), QStringLiteral("00"));
    EXPECT_EQ(firmwareStatus(board), 0);
}

TEST_F(WatchCommand, CsvKeepsTimeStatusSpeedAndDuty)
{
    const QString file = parameterFile();
    const QString csv = TestEnv::WorkDir() + QStringLiteral("/run.csv");
    QFile::remove(csv);
    const CliRun run = RunCli({QStringLiteral("start"), file, QStringLiteral("--port"), board.DevicePath(),
                               QStringLiteral("--watch"), QStringLiteral("2.5"), QStringLiteral("--csv"), csv});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    const QList<QByteArray> rows = ReadWorkFileLines(csv);
    ASSERT_GT(rows.size(), 10);
    EXPECT_EQ(rows[0], "time_s,status,speed_rpm,duty_percent");
    const QRegularExpression row(QStringLiteral("^\\d+\\.\\d{3},(Stopped|Running)[^,]*,(\\d+\\.\\d\\d)?,(-?\\d+\\.\\d\\d)?$"));
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_TRUE(row.match(QString::fromLatin1(rows[i])).hasMatch()) << rows[i].toStdString();
    // Locked, with the speed and the duty cycle the board reported.
    const QByteArray last = rows.last();
    EXPECT_TRUE(last.contains(",Running: Locked,")) << last.toStdString();
    EXPECT_FALSE(last.endsWith(",")) << last.toStdString();

    // A CSV that cannot be written (a file has its folder's name) stops the command before the
    // motor starts.
    board.ClearReceived();
    const CliRun blocked = RunCli({QStringLiteral("start"), file, QStringLiteral("--port"), board.DevicePath(), QStringLiteral("--watch"),
                                   QStringLiteral("1"), QStringLiteral("--csv"), file + QStringLiteral("/run.csv")});
    EXPECT_EQ(blocked.code, 1);
    EXPECT_TRUE(blocked.err.startsWith(QStringLiteral("torquell-cli: error: cannot write %1/run.csv: %1 is there and is no folder").arg(file)))
        << blocked.err.toStdString();
    ASSERT_TRUE(FenceBoard(board)); // whatever the command might have sent has arrived
    EXPECT_EQ(ToolFrames(board), QStringList());
}

TEST(WatchCommandLine, HelpNamesTheExitCodesAndTheOptions)
{
    const CliRun help = RunCli({QStringLiteral("start"), QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    for (const char* text : {"--keep-running", "--csv FILE", "--stop", "Ctrl+C", "3    the watch ended and the board never answered",
                             "no answer from the board on", "128+N", "130"})
        EXPECT_TRUE(help.out.contains(QLatin1String(text))) << text;
    for (const char* option : {"--csv", "--stop"}) {
        QStringList args{QStringLiteral("start"), QStringLiteral("a.parameters"), QLatin1String(option)};
        // --csv takes a value. It gets one here so that the missing --watch is the only thing to
        // complain about.
        if (QLatin1String(option) == QLatin1String("--csv"))
            args << QStringLiteral("x.csv");
        const CliRun alone = RunCli(args);
        EXPECT_EQ(alone.code, 2);
        EXPECT_TRUE(alone.err.contains(QLatin1String(option) + QStringLiteral(" needs --watch"))) << alone.err.toStdString();
    }
}

// A speed or a duty cycle that cannot be real (a step of no time, a compare value past the
// timer's period) reads "invalid" in the watch lines and leaves its CSV column empty; a real
// one beside it still shows.
TEST(WatchPrinter, ImpossibleSpeedAndDutyReadInvalidAndStayOutOfTheCsv)
{
    CBLDCParameters set;
    LoadDefaults(set);
    CMotorLink link(nullptr, set, nullptr);
    Cli::CWatchPrinter printer(link);
    const QString csv = TestEnv::WorkDir() + QStringLiteral("/impossible.csv");
    // Opened before the first frame, so that each of the five frames leaves a row.
    ASSERT_TRUE(printer.OpenCsv(csv, nullptr));
    // The last frame's compare value, 0x0010, counts as real only while it lies below the timer's
    // period.
    ASSERT_GT(set.m_nTimer13Period, 0x10);

    const auto feed = [&](std::initializer_list<int> frame) {
        QByteArray bytes;
        // The cast keeps the bit pattern: 0xFF becomes one byte with all bits set.
        for (int b : frame)
            bytes.append(char(b));
        link.ProcessLinkBytes(bytes);
    };
    testing::internal::CaptureStdout();
    feed({0xFF, 0x02, 0x01, 0x04});       // running, locked
    feed({0xFF, 0x13, 0x00, 0x00, 0x00}); // a period of 0
    feed({0xFF, 0x22, 0xFF, 0xFF});       // a control value of 0xFFFF
    feed({0xFF, 0x13, 0x10, 0x00, 0x00}); // a real speed
    feed({0xFF, 0x22, 0x00, 0x10});       // a real duty cycle
    const QStringList lines = QString::fromLocal8Bit(testing::internal::GetCapturedStdout()).split('\n', Qt::SkipEmptyParts);

    const QRegularExpression time(QStringLiteral("^\\d+\\.\\d{3} s  "));
    QStringList texts;
    for (const QString& line : lines) {
        EXPECT_TRUE(time.match(line).hasMatch()) << line.toStdString();
        texts << QString(line).remove(time);
    }
    ASSERT_EQ(texts.size(), 5) << texts.join('|').toStdString();
    EXPECT_EQ(texts[0], QStringLiteral("Running: Locked"));
    EXPECT_EQ(texts[1], QStringLiteral("Speed invalid"));
    EXPECT_EQ(texts[2], QStringLiteral("Duty cycle invalid"));
    // A speed line also carries the duty known so far, which is still the invalid one from the
    // third frame.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Speed \\d+ rpm, duty invalid$")).match(texts[3]).hasMatch()) << texts[3].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Duty cycle \\d+\\.\\d %$")).match(texts[4]).hasMatch()) << texts[4].toStdString();

    const QList<QByteArray> rows = ReadWorkFileLines(csv);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0], "time_s,status,speed_rpm,duty_percent");
    // Each row repeats the latest status, speed and duty, with an empty column for an invalid
    // value. The speed appears in the fourth row and is still there in the fifth, when the duty
    // joins it.
    const char* const shapes[] = {
        "^\\d+\\.\\d{3},Running: Locked,,$",
        "^\\d+\\.\\d{3},Running: Locked,,$",
        "^\\d+\\.\\d{3},Running: Locked,,$",
        "^\\d+\\.\\d{3},Running: Locked,\\d+\\.\\d\\d,$",
        "^\\d+\\.\\d{3},Running: Locked,\\d+\\.\\d\\d,\\d+\\.\\d\\d$",
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(QRegularExpression(QLatin1String(shapes[i])).match(QString::fromLatin1(rows[i + 1])).hasMatch())
            << rows[i + 1].toStdString();
}
