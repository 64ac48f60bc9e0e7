#include "link/LinkTestSupport.h"

#include "support/CliRun.h"
#include "support/FullDisk.h"

#include <QProcess>

namespace {

// Defaults with changes, saved where the command line will load it.
QString parameterFile(const std::function<void()>& change = [] {})
{
    LoadDefaults();
    change();
    const QString path = TestEnv::WorkDir() + QStringLiteral("/bench.parameters");
    theParameters.Save(path);
    theParameters.Load(path);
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
    EXPECT_EQ(run.out, QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.Frames().size() >= size_t(expected.size()); }, 5000));
    EXPECT_EQ(BoardFrames(board), expected);
}

TEST_F(LinkCommands, StartWatchesAndAnswersTheBoardAsTheToolDoes)
{
    // Through COM2 as the profile names it; Hall sensors recording 20 step times.
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM2"), board.DevicePath());
    const QString file = parameterFile([] {
        theParameters.m_nBldcMode = 0;
        theParameters.m_bRecordMode = true;
        theParameters.m_acceleratingRamp.m_nNbPoints = 20;
        theParameters.m_acceleratingRamp.ResizeTable();
    });
    const CliRun run = RunCli({QStringLiteral("start"), file, QStringLiteral("-p"), QStringLiteral("COM2"),
                            QStringLiteral("--watch"), QStringLiteral("3.5")});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("Motor Status : 1 1"))) << run.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Motor Status : 1 3"))) << run.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("End hall log "))) << run.out.toStdString();
    EXPECT_FALSE(lines.filter(QStringLiteral("Record buffer : 40 ")).isEmpty()) << run.out.toStdString();
    EXPECT_FALSE(lines.filter(QStringLiteral("Control Value : ")).isEmpty()) << run.out.toStdString();
    // The record request and the locked motor's control-value request went out.
    const QStringList sent = BoardFrames(board);
    EXPECT_TRUE(sent.contains(QStringLiteral("f0")));
    EXPECT_TRUE(sent.contains(QStringLiteral("50 00 00")));
    // The traces are the tool's.
    EXPECT_EQ(ReadFile(QStringLiteral("DebugBuffer.txt")).count("\r\n"), 20);
    EXPECT_TRUE(ReadFile(QStringLiteral("debug.txt")).startsWith("Motor Status : 0 0\r\n"));
}

TEST_F(LinkCommands, StopSendsTheStopFrame)
{
    const CliRun run = RunCli({QStringLiteral("stop"), QStringLiteral("--port"), board.DevicePath()});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board.Frames().empty(); }, 5000));
    EXPECT_EQ(BoardFrames(board), QStringList{QStringLiteral("00")});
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
    const QString file = parameterFile([] { theParameters.m_nComPort = 65537; });
    ASSERT_TRUE(ReadFile(QStringLiteral("bench.parameters")).contains("\r\n[Serial Link][COM Port][0x00010001]\r\n"));

    const CliRun fromFile = RunCli({QStringLiteral("start"), file});
    EXPECT_EQ(fromFile.code, 1);
    EXPECT_TRUE(fromFile.err.contains(QStringLiteral("COM65537 is not a port this tool can open: COM ports go from COM1 to COM32767.")))
        << fromFile.err.toStdString();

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
        EXPECT_TRUE(run.err.contains(args.last() + QStringLiteral(" is not a port this tool can open"))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("COM-"))) << run.err.toStdString();
    }
    QTest::qWait(200);
    EXPECT_TRUE(board.Frames().empty()); // nothing went to COM1

    // A device named in its place is used whatever number the file holds.
    const CliRun device = RunCli({QStringLiteral("start"), file, QStringLiteral("--port"), board.DevicePath()});
    EXPECT_EQ(device.code, 0) << device.err.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !board.Frames().empty(); }, 5000));
}

TEST_F(LinkCommands, TracesOnAFullDiskAreToldOnceAndTheWatchGoesOn)
{
    const QString file = parameterFile();
    CFullDisk disk;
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
    EXPECT_TRUE(out.contains(QStringLiteral("Motor Status : 1 3"))) << out.toStdString();
    EXPECT_EQ(err.count(QStringLiteral("cannot be written")), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith(QStringLiteral("torquell-cli: warning: The trace "))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("\nThe link goes on without it.\n"))) << err.toStdString();
}

TEST(LinkCommandLine, WrongCommandLinesAreRefused)
{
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
