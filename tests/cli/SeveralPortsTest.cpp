#include "cli/RunCommandSupport.h"

TEST(SeveralPorts, StartAndStopReachEveryBoardAndAMissingOneFailsAlone)
{
    std::array<CSimBoard, 2> boards;
    for (CSimBoard& board : boards)
        ASSERT_TRUE(board.Open());
    const QString missing = TestEnv::WorkDir() + QStringLiteral("/no-tty");
    const QStringList ports{QStringLiteral("--port"), boards[0].DevicePath(), QStringLiteral("--ports"),
                            missing + QLatin1Char(',') + boards[1].DevicePath()};

    const CliRun start = RunCli(QStringList{QStringLiteral("start"), parameterFile()} + ports);
    EXPECT_EQ(start.code, 1) << start.out.toStdString() << start.err.toStdString();
    EXPECT_TRUE(start.err.contains(QStringLiteral("Cannot open ") + missing)) << start.err.toStdString();
    for (const CSimBoard& board : boards)
        EXPECT_TRUE(QTest::qWaitFor([&] { return status(board) == 1; }, 5000));

    const CliRun stop = RunCli(QStringList{QStringLiteral("stop")} + ports);
    EXPECT_EQ(stop.code, 1) << stop.out.toStdString() << stop.err.toStdString();
    for (const CSimBoard& board : boards)
        EXPECT_EQ(status(board), 0);
    // The tables, in the order the ports were given.
    const struct {
        const CliRun& run;
        const char* done;
    } tables[] = {{start, "started"}, {stop, "Motor stopped (user stop)"}};
    for (const auto& table : tables) {
        // Each board's end on a line of its own as it comes, then the tool's version and the
        // table.
        const QStringList out = table.run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_TRUE(out.contains(QStringLiteral("%1: port error").arg(missing))) << table.run.out.toStdString();
        EXPECT_TRUE(out.contains(boards[1].DevicePath() + QStringLiteral(": ") + QLatin1String(table.done)))
            << table.run.out.toStdString();
        const qsizetype heading = out.indexOf(QRegularExpression(QStringLiteral("^Port +Device +Result +Bytes +Time$")));
        ASSERT_GT(heading, 0) << table.run.out.toStdString();
        EXPECT_TRUE(out[heading - 1].startsWith(QStringLiteral("torquell-cli "))) << out[heading - 1].toStdString();
        QStringList lines = out.mid(heading);
        // A start says what it left behind, under its table.
        if (&table.run == &start) {
            ASSERT_EQ(lines.size(), 5) << table.run.out.toStdString();
            EXPECT_EQ(lines.takeLast(), QStringLiteral("The motors run on every port that started and keep running. "
                                                       "To stop them: torquell-cli stop --ports ")
                                            + boards[0].DevicePath() + QLatin1Char(',') + ports.last());
        }
        ASSERT_EQ(lines.size(), 4) << table.run.out.toStdString();
        EXPECT_TRUE(lines[1].startsWith(boards[0].DevicePath() + QLatin1Char(' '))) << lines[1].toStdString();
        EXPECT_TRUE(lines[1].contains(QLatin1String(table.done))) << lines[1].toStdString();
        EXPECT_TRUE(lines[2].startsWith(missing + QLatin1Char(' '))) << lines[2].toStdString();
        EXPECT_TRUE(lines[2].contains(QStringLiteral("port error"))) << lines[2].toStdString();
        EXPECT_TRUE(lines[3].contains(QLatin1String(table.done))) << lines[3].toStdString();
    }
}

#ifdef TORQUELL_BOARDSIM
TEST(ManyBoards, TheBoardProgramServesCountBoardsWithTheirOwnFaultsAndPrintsTheMapping)
{
    QProcess boardsim;
    boardsim.setWorkingDirectory(TestEnv::WorkDir());
    boardsim.start(QStringLiteral(TORQUELL_BOARDSIM), {QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--setup"),
                                                       QStringLiteral("COM2"), QStringLiteral("--fault"), QStringLiteral("2:silent"),
                                                       QStringLiteral("--fault"), QStringLiteral("3:no-lock")});
    ASSERT_TRUE(boardsim.waitForStarted());
    QString said;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        said += QString::fromLocal8Bit(boardsim.readAllStandardOutput());
        return said.contains(QStringLiteral("Stop with Ctrl+C."));
    }, 10000)) << said.toStdString();
    // A line per board, with the COM port pointed at it, then the list for --ports.
    const QRegularExpression on(QStringLiteral("^board (\\d) on (\\S+) \\(COM(\\d)\\)$"), QRegularExpression::MultilineOption);
    QStringList devices;
    for (const QRegularExpressionMatch& match : on.globalMatch(said)) {
        EXPECT_EQ(match.captured(1).toInt(), devices.size() + 1);
        EXPECT_EQ(match.captured(3).toInt(), devices.size() + 2);
        devices << match.captured(2);
    }
    ASSERT_EQ(devices.size(), 3) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("All at once: --ports COM2,COM3,COM4\n"))) << said.toStdString();

    const CliRun run = RunCli({QStringLiteral("run"), parameterFile(), QStringLiteral("--ports"), QStringLiteral("COM2,COM3,COM4"),
                               QStringLiteral("--lock-timeout"), QStringLiteral("4"), QStringLiteral("--hold"), QStringLiteral("0.6")});
    // The worst of 0, 3 and 5.
    EXPECT_EQ(run.code, 5) << run.out.toStdString() << run.err.toStdString();
    const struct {
        const char* port;
        const char* result;
    } rows[] = {{"COM2", "pass: "}, {"COM3", "no answer from the board"}, {"COM4", "not locked within 4 s"}};
    const CliTable summary = ReadCliTable(run.out);
    EXPECT_TRUE(summary.linedUp) << run.out.toStdString();
    for (int i = 0; i < 3; ++i) {
        const QStringList row = summary.Row(QLatin1String(rows[i].port));
        EXPECT_EQ(summary.Cell(row, QStringLiteral("Device")), devices[i]) << run.out.toStdString();
        EXPECT_TRUE(summary.Cell(row, QStringLiteral("Result")).startsWith(QLatin1String(rows[i].result))) << run.out.toStdString();
    }

    boardsim.terminate();
    ASSERT_TRUE(boardsim.waitForFinished(10000));
    EXPECT_EQ(boardsim.exitCode(), 0);
    // The profile's ports are put back.
    EXPECT_TRUE(Profile::GetString(QStringLiteral("Ports"), QStringLiteral("COM2")).isEmpty());

    // A fault of a board that is not there is refused.
    QProcess wrong;
    wrong.start(QStringLiteral(TORQUELL_BOARDSIM), {QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--fault"),
                                                    QStringLiteral("3:silent")});
    ASSERT_TRUE(wrong.waitForFinished(10000));
    EXPECT_EQ(wrong.exitCode(), 2);
    EXPECT_TRUE(wrong.readAllStandardError().contains("--fault takes I:FAULT with I from 1 to 2"));
}
#endif

TEST(SeveralPorts, OnATerminalEachPortHasALineRedrawnInPlace)
{
    std::array<CSimBoard, 2> boards;
    for (CSimBoard& board : boards)
        ASSERT_TRUE(board.Open());
    // The command's output goes to a pseudo-terminal of the test's own.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QByteArray slave = ::ptsname(master);
    QProcess process;
    process.setWorkingDirectory(TestEnv::WorkDir());
    process.setChildProcessModifier([slave] {
        const int fd = ::open(slave.constData(), O_RDWR | O_NOCTTY);
        if (fd >= 0)
            ::dup2(fd, STDOUT_FILENO);
    });
    process.start(QStringLiteral(TORQUELL_CLI), {QStringLiteral("run"), parameterFile(), QStringLiteral("--hold"), QStringLiteral("0.6"),
                                                 QStringLiteral("--ports"), boards[0].DevicePath() + QLatin1Char(',') + boards[1].DevicePath()});
    const CliRun run = FinishCli(process);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    QByteArray shown;
    char buffer[4096];
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, qsizetype(n));
    ::close(master);
    // Every drawing goes back up a line (two ports), clears each line and writes the port, then
    // its text in a column of its own two spaces past the longest port name, whatever the names'
    // lengths; the last one shows where each board ended, the table follows.
    const QByteArray up = "\x1b[1A";
    EXPECT_GT(shown.count(up), 4) << shown.toStdString();
    const QByteArray last = shown.mid(shown.lastIndexOf(up));
    const qsizetype column = std::max(boards[0].DevicePath().size(), boards[1].DevicePath().size()) + 2;
    for (const CSimBoard& board : boards) {
        const QByteArray start = "\r\x1b[2K" + board.DevicePath().leftJustified(column).toLocal8Bit();
        EXPECT_TRUE(last.contains(start + "pass: ")) << last.toStdString();
        EXPECT_TRUE(shown.contains(start + "waiting for Locked")) << shown.toStdString();
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nPort +Device +Result +Bytes +Time\r?\n")).match(QString::fromLocal8Bit(last)).hasMatch())
        << last.toStdString();
    // Nothing of it went where plain lines go.
    EXPECT_FALSE(run.out.contains(QStringLiteral("waiting for Locked")));
}
