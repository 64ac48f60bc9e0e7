#include "support/LinkTestSupport.h"

#include "cli/LinkSession.h"
#include "cli/Output.h"
#include "cli/WatchPrinter.h"

#include "support/CliRun.h"
#include "support/FullDisk.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Defaults with changes, saved where the command line will load it.
QString parameterFile(const std::function<void(CBLDCParameters&)>& change = [](CBLDCParameters&) {})
{
    // The change runs on top of the defaults and before Save. The path is the same for each call,
    // so a later call replaces the file an earlier one wrote.
    CBLDCParameters set;
    LoadDefaults(set);
    change(set);
    const QString path = TestEnv::WorkDir() + QStringLiteral("/bench.parameters");
    set.Save(path);
    return path;
}

class LinkCommands : public ::testing::Test {
protected:
    CSimBoard board;
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(board.Open(&error)) << error.toStdString();
    }
};

} // namespace

TEST_F(LinkCommands, StartSendsTheStartUpMessageThenEverything)
{
    const QString file = parameterFile();
    const QStringList expected = QStringList{QStringLiteral("60")} + GoldenFrames("start-defaults");
    const CliRun run = RunCli({QStringLiteral("start"), file, QStringLiteral("--port"), board.DevicePath()});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // What it leaves behind, and how to stop it.
    EXPECT_EQ(run.out, QStringLiteral("The motor runs on %1 and keeps running. To stop it: torquell-cli stop --port %1\n")
                           .arg(board.DevicePath()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.Frames().size() >= size_t(expected.size()); }, 5000));
    EXPECT_EQ(BoardFrames(board), expected);
}

TEST_F(LinkCommands, StartWatchesAndAnswersTheBoardAsTheToolDoes)
{
    // Through COM2 as the profile names it; Hall sensors recording 20 step times.
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM2"), board.DevicePath());
    // The point count is set before ResizeTable, so that the resize sees the new number. The same
    // 20 comes back twice below: in the line about the recorded run and as the number of CRLF line
    // ends in DebugBuffer.txt.
    const QString file = parameterFile([](CBLDCParameters& set) {
        set.m_nBldcMode = 0;
        set.m_bRecordMode = true;
        set.m_acceleratingRamp.m_nNbPoints = 20;
        set.m_acceleratingRamp.ResizeTable();
    });
    const CliRun run = RunCli({QStringLiteral("start"), file, QStringLiteral("-p"), QStringLiteral("COM2"),
                            QStringLiteral("--watch"), QStringLiteral("3.5")});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // Named lines with the seconds since the start, in the order the board spoke.
    QStringList said;
    double last = 0;
    for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line such as "1.250 s  Running: Locked" splits into 1.250 and "Running: Locked".
        // Exactly three decimals and two spaces after the s are required; anything else ends the
        // test.
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^(\\d+\\.\\d{3}) s  (.+)$")).match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        EXPECT_GE(match.captured(1).toDouble(), last);
        last = match.captured(1).toDouble();
        said << match.captured(2);
    }
    // indexOf gives the first occurrence, or -1 for a line that was not printed. Positioning is
    // therefore held to at least 0: were it absent, a later state that was printed would still
    // pass the greater-than check against it.
    const auto position = [&said](const QString& text) { return said.indexOf(text); };
    EXPECT_GE(position(QStringLiteral("Running: Positioning")), 0) << run.out.toStdString();
    EXPECT_GT(position(QStringLiteral("Running: Accelerating")), position(QStringLiteral("Running: Positioning")));
    EXPECT_GT(position(QStringLiteral("Running: Locked")), position(QStringLiteral("Running: Accelerating")));
    EXPECT_TRUE(said.contains(QStringLiteral("Record log ended: asking for the record buffer"))) << run.out.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Recorded run: 20 step times (DebugBuffer.txt)"))) << run.out.toStdString();
    // The values are left open and only the form is matched: an optional minus sign and one
    // decimal for the duty, whole rpm for the speed.
    EXPECT_FALSE(said.filter(QRegularExpression(QStringLiteral("^Duty cycle -?\\d+\\.\\d %$"))).isEmpty()) << run.out.toStdString();
    EXPECT_FALSE(said.filter(QRegularExpression(QStringLiteral("^Speed \\d+ rpm, duty -?\\d+\\.\\d %$"))).isEmpty())
        << run.out.toStdString();
    // The record request and the locked motor's control-value request went out.
    const QStringList sent = BoardFrames(board);
    EXPECT_TRUE(sent.contains(QStringLiteral("f0")));
    EXPECT_TRUE(sent.contains(QStringLiteral("50 00 00")));
    // The traces are the tool's.
    EXPECT_EQ(ReadFile(QStringLiteral("DebugBuffer.txt")).count("\r\n"), 20);
    EXPECT_TRUE(ReadFile(QStringLiteral("debug.txt")).startsWith("Motor Status : 0 0\r\n"));
}

TEST_F(LinkCommands, StopPrintsTheStatusTheBoardConfirmsOrExitsWithThree)
{
    const struct {
        const char* what;
        bool running; // the motor turns when the stop comes
        bool silent;  // a pseudo-terminal on which nobody answers
        int code;
        QString out;
        QString err;
    } rows[] = {
        {"stopped", false, false, 0, QStringLiteral("Motor stopped (user stop)\n"), QString()},
        {"running", true, false, 0, QStringLiteral("Motor stopped (user stop)\n"), QString()},
        {"silent", false, true, 3, QString(),
         QStringLiteral("torquell-cli: error: the board did not confirm the stop on %1\ntorquell-cli: hint: %2\n")
             .arg(board.DevicePath(), Cli::Hint::NoAnswer())},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.running) {
            const CliRun start = RunCli({QStringLiteral("start"), parameterFile(), QStringLiteral("--port"), board.DevicePath()});
            ASSERT_EQ(start.code, 0) << start.err.toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return board.WithFirmware([](const CLinkFirmware& firmware) { return firmware.Status(); }) == 1;
            }, 5000));
        }
        board.SetSilent(row.silent);
        board.ClearReceived();
        QElapsedTimer timer;
        timer.start();
        const CliRun run = RunCli({QStringLiteral("stop"), QStringLiteral("--port"), board.DevicePath()});
        EXPECT_EQ(run.code, row.code) << run.err.toStdString();
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, row.err);
        if (row.silent) {
            EXPECT_GE(timer.elapsed(), Cli::CLinkSession::kStopConfirmMs); // it waited its second
        }
        ASSERT_TRUE(FenceBoard(board));
        EXPECT_EQ(ToolFrames(board), QStringList{QStringLiteral("00")});
        EXPECT_EQ(board.WithFirmware([](const CLinkFirmware& firmware) { return firmware.Status(); }), 0);
        board.SetSilent(false);
    }
    // A stop leaves no traces behind.
    EXPECT_FALSE(QFile::exists(TestEnv::WorkDir() + QStringLiteral("/rs232.txt")));
}

TEST(StopCommandText, EachStatusIsNamedAsTheMainPageAndTheWatchLinesNameIt)
{
    // The meaning of a state depends on the status: state 1 is a hardware stop under status 0 and
    // positioning under status 1. State 2 has a name under status 1 but not under 0. A pair
    // without a name shows its numbers, as in "Running (state 9)", instead of borrowing a wrong
    // name.
    const struct {
        int status;
        int state;
        const char* watchLine;
        const char* report;
    } rows[] = {
        {0, 0, "Stopped: User Stop", "Motor stopped (user stop)"},
        {0, 1, "Stopped: Hardware Stop", "Motor stopped (hardware stop)"},
        {0, 3, "Stopped: TimeOut", "Motor stopped (timeout)"},
        {0, 2, "Stopped (state 2)", "Motor stopped (state 2)"},
        {1, 1, "Running: Positioning", "Motor running (positioning)"},
        {1, 2, "Running: Accelerating", "Motor running (accelerating)"},
        {1, 4, "Running: Locked", "Motor running (locked)"},
        {1, 9, "Running (state 9)", "Motor running (state 9)"},
        {2, 5, "Status 2 (state 5)", "Motor status 2 (state 5)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.report);
        EXPECT_EQ(Cli::CWatchPrinter::StatusName(row.status, row.state), QLatin1String(row.watchLine));
        EXPECT_EQ(Cli::CWatchPrinter::MotorReport(row.status, row.state), QLatin1String(row.report));
    }
}

TEST_F(LinkCommands, PortErrorsGoToStderrWithAFailingExitCode)
{
    const QString file = parameterFile();
    const QString missing = TestEnv::WorkDir() + QStringLiteral("/no-tty");
    for (const QString& command : {QStringLiteral("start"), QStringLiteral("stop")}) {
        SCOPED_TRACE(command.toStdString());
        const QStringList args = command == QLatin1String("start") ? QStringList{command, file, QStringLiteral("--port"), missing}
                                                                 : QStringList{command, QStringLiteral("--port"), missing};
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("torquell-cli: error: Cannot open ") + missing)) << run.err.toStdString();
    }

    // The cable pulled while the sequence goes out.
    board.PullCableAfter(300);
    const CliRun pulled = RunCli({QStringLiteral("start"), file, QStringLiteral("--port"), board.DevicePath()});
    EXPECT_EQ(pulled.code, 1);
    EXPECT_TRUE(pulled.err.contains(QStringLiteral("Lost the connection on ") + board.DevicePath())) << pulled.err.toStdString();
}

TEST_F(LinkCommands, PortNumbersOutOfRangeAreRefusedNeverWrapped)
{
    // COM65537 cut to 16 bits would be COM1, which leads to the board here.
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), board.DevicePath());
    const QString file = parameterFile([](CBLDCParameters& set) { set.m_nComPort = 65537; });
    // Makes sure that Save kept the whole number: 65537 is 0x00010001. With a value already cut to
    // 1 in the file, the run below would test nothing about the range.
    ASSERT_TRUE(ReadFile(QStringLiteral("bench.parameters")).contains("\r\n[Serial Link][COM Port][0x00010001]\r\n"));

    const CliRun fromFile = RunCli({QStringLiteral("start"), file});
    EXPECT_EQ(fromFile.code, 1);
    EXPECT_TRUE(fromFile.err.contains(QStringLiteral("COM65537 is not a port this tool can open: COM ports go from COM1 to COM32767.")))
        << fromFile.err.toStdString();

    // Cut to fit, these numbers would turn into others: 65537 leaves 1 in 16 bits, 99999 becomes
    // -31073 as a signed 16-bit number, and 18446744073709551617, which is 2 to the power 64 plus
    // 1, leaves 1 in 64 bits. COM0 lies just below the range.
    const QStringList wrong[] = {
        {QStringLiteral("start"), file, QStringLiteral("--port"), QStringLiteral("COM65537")},
        {QStringLiteral("start"), file, QStringLiteral("--port"), QStringLiteral("65537")},
        {QStringLiteral("stop"), QStringLiteral("--port"), QStringLiteral("COM99999")},
        {QStringLiteral("stop"), QStringLiteral("--port"), QStringLiteral("COM0")},
        {QStringLiteral("stop"), QStringLiteral("--port"), QStringLiteral("COM18446744073709551617")},
    };
    for (const QStringList& args : wrong) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.code, 2);
        // The message has to repeat the argument as it was typed, with or without COM in front. A
        // negative number such as COM-31073 would show that the text was built from a wrapped
        // value.
        EXPECT_TRUE(run.err.contains(args.last() + QStringLiteral(" is not a port this tool can open"))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("COM-"))) << run.err.toStdString();
    }
    ASSERT_TRUE(FenceBoard(board)); // whatever the refused runs might have sent has arrived
    EXPECT_EQ(ToolFrames(board), QStringList()); // nothing went to COM1

    // A device named in its place is used whatever number the file holds.
    const CliRun device = RunCli({QStringLiteral("start"), file, QStringLiteral("--port"), board.DevicePath()});
    EXPECT_EQ(device.code, 0) << device.err.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !board.Frames().empty(); }, 5000));
}

TEST_F(LinkCommands, TracesOnAFullDiskAreToldOnceAndTheWatchGoesOn)
{
    const QString file = parameterFile();
    CFullDisk disk;
    // The limit must be in force when the child is created, since the child inherits it. The
    // parameter file is saved earlier, outside the limit.
    disk.Refuse();
    QProcess process;
    process.setWorkingDirectory(disk.Path()); // where the traces go
    process.start(QStringLiteral(TORQUELL_CLI), {QStringLiteral("start"), file, QStringLiteral("--port"), board.DevicePath(),
                                                 QStringLiteral("--watch"), QStringLiteral("3")});
    ASSERT_TRUE(process.waitForStarted());
    disk.Allow(); // a limit of this process's own, once the program has its copy
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    // The link went on: the motor was watched to its locked state, every line printed.
    EXPECT_TRUE(out.contains(QStringLiteral("Running: Locked"))) << out.toStdString();
    EXPECT_EQ(err.count(QStringLiteral("cannot be written")), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith(QStringLiteral("torquell-cli: warning: The trace "))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("\nThe link goes on without it.\n"))) << err.toStdString();
}

TEST(LinkCommandLine, WrongCommandLinesAreRefused)
{
    // a.parameters and b.parameters are not created here. Exit code 2 instead of 1 shows that the
    // command line is judged before a missing file is reported.
    const QStringList wrong[] = {
        {QStringLiteral("start")},
        {QStringLiteral("start"), QStringLiteral("a.parameters"), QStringLiteral("--watch"), QStringLiteral("soon")},
        {QStringLiteral("start"), QStringLiteral("a.parameters"), QStringLiteral("--watch"), QStringLiteral("-1")},
        {QStringLiteral("start"), QStringLiteral("a.parameters"), QStringLiteral("--port")},
        {QStringLiteral("start"), QStringLiteral("a.parameters"), QStringLiteral("b.parameters")},
        {QStringLiteral("stop"), QStringLiteral("extra")},
    };
    for (const QStringList& args : wrong) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.code, 2);
        EXPECT_TRUE(run.err.contains(QStringLiteral("--help"))) << run.err.toStdString();
    }
    const CliRun missing = RunCli({QStringLiteral("start"), TestEnv::WorkDir() + QStringLiteral("/missing.parameters")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("missing.parameters"))) << missing.err.toStdString();
}

TEST(PortsCommand, ListsTheMappingOfEveryComPort)
{
    CSimBoard board;
    ASSERT_TRUE(board.Open());
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), board.DevicePath());
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM2"), QString());
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM3"), TestEnv::WorkDir() + QStringLiteral("/ttyUSB5"));
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM4"), QString());

    const CliRun run = RunCli({QStringLiteral("ports")});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 8) << run.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Serial devices present:"));
    const qsizetype com = lines.indexOf(QStringLiteral("COM ports:"));
    ASSERT_GT(com, 0) << run.out.toStdString();
    const QStringList mapping = lines.mid(com + 1, 4);
    auto row = [](const QString& line) { return line.simplified().split(QLatin1Char(' ')); };
    EXPECT_EQ(row(mapping[0]), (QStringList{QStringLiteral("COM1"), board.DevicePath(), QStringLiteral("profile"), QStringLiteral("Ports/COM1")}));
    // The default device; "missing" too on a machine without that serial port.
    EXPECT_EQ(row(mapping[1]).mid(0, 2), (QStringList{QStringLiteral("COM2"), QStringLiteral("/dev/ttyS1")}));
    EXPECT_EQ(row(mapping[1]).mid(2).join(QLatin1Char(' ')),
              QFile::exists(QStringLiteral("/dev/ttyS1")) ? QStringLiteral("default") : QStringLiteral("default, missing"));
    EXPECT_EQ(row(mapping[2]), (QStringList{QStringLiteral("COM3"), TestEnv::WorkDir() + QStringLiteral("/ttyUSB5"), QStringLiteral("profile"),
                                            QStringLiteral("Ports/COM3,"), QStringLiteral("missing")}));
    EXPECT_TRUE(mapping[3].contains(QStringLiteral("/dev/ttyS3")));
    // The columns line up.
    EXPECT_EQ(mapping[0].indexOf(QStringLiteral("/")), mapping[2].indexOf(QStringLiteral("/")));
}

#ifdef TORQUELL_BOARDSIM
TEST(PortsCommand, ListsARunningSimulatedBoardAndWarnsOfTwoPortsOnOneDevice)
{
    // The board program as a person runs it; it tells where its terminal is and goes on exit.
    QProcess boardsim;
    boardsim.setWorkingDirectory(TestEnv::WorkDir());
    boardsim.start(QStringLiteral(TORQUELL_BOARDSIM), QStringList());
    ASSERT_TRUE(boardsim.waitForStarted());
    QString said;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        said += QString::fromLocal8Bit(boardsim.readAllStandardOutput());
        return said.contains(QStringLiteral("Stop with Ctrl+C."));
    }, 10000)) << said.toStdString();
    const QRegularExpression on(QStringLiteral("board on (\\S+)"));
    const QString device = on.match(said).captured(1);
    ASSERT_FALSE(device.isEmpty()) << said.toStdString();
    const QString announcement = QStringLiteral("%1/torquell/boardsim-%2").arg(qEnvironmentVariable("XDG_RUNTIME_DIR")).arg(boardsim.processId());
    EXPECT_TRUE(said.contains(QStringLiteral("Listed as \"simulated board\" by the tool's Ports dialog and torquell-cli ports (%1).")
                                  .arg(announcement)))
        << said.toStdString();
    EXPECT_TRUE(QFileInfo::exists(announcement));

    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), device);
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM2"), device);
    const CliRun run = RunCli({QStringLiteral("ports")});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    bool listed = false;
    for (const QString& line : lines)
        listed |= line.simplified() == device + QStringLiteral(" simulated board - - - -");
    EXPECT_TRUE(listed) << run.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Warning: COM1 and COM2 open the same device, %1.").arg(device)))
        << run.out.toStdString();

    boardsim.terminate();
    ASSERT_TRUE(boardsim.waitForFinished(10000));
    EXPECT_EQ(boardsim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(announcement));
    EXPECT_FALSE(RunCli({QStringLiteral("ports")}).out.contains(QStringLiteral("simulated board")));
}
#endif

TEST(PortsCommand, HelpNamesTheProfileKeysAndExtraArgumentsAreRefused)
{
    const CliRun help = RunCli({QStringLiteral("ports"), QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("Ports/COMn"))) << help.out.toStdString();
    EXPECT_EQ(RunCli({QStringLiteral("ports"), QStringLiteral("extra")}).code, 2);
    // With a line break on both sides, ports must stand on a line of its own in the general help,
    // so a mention inside a sentence does not count.
    EXPECT_TRUE(RunCli({QStringLiteral("--help")}).out.contains(QStringLiteral("\n  ports\n")));
}
