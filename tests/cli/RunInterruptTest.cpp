#include "cli/RunCommandSupport.h"

TEST(RunCommand, CtrlCStopsEveryMotorAndEachReportSaysSo)
{
    std::array<CSimBoard, 2> boards;
    const QStringList devices = openAll(boards);
    ASSERT_EQ(devices.size(), 2);
    QProcess process;
    process.setWorkingDirectory(TestEnv::WorkDir());
    process.start(QStringLiteral(TORQUELL_CLI), {QStringLiteral("run"), parameterFile(), QStringLiteral("--ports"),
                                                 devices.join(QLatin1Char(',')), QStringLiteral("--hold"), QStringLiteral("60"),
                                                 QStringLiteral("--json"), TestEnv::WorkDir() + QStringLiteral("/run.json")});
    ASSERT_TRUE(process.waitForStarted());
    // Both held: the command asked each locked motor for its control value.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(boards.begin(), boards.end(), [](const CSimBoard& board) {
            return BoardFrames(board).contains(QStringLiteral("50 00 00"));
        });
    }, 10000));
    ::kill(pid_t(process.processId()), SIGINT);
    const CliRun run = FinishCli(process);
    EXPECT_EQ(run.code, 130) << run.out.toStdString() << run.err.toStdString();
    expectInterruptedAndStopped(boards, devices);
    for (const QString& device : devices)
        EXPECT_TRUE(run.out.contains(QStringLiteral("%1: interrupted: motor stopped\n").arg(device))) << run.out.toStdString();
}

// A Ctrl+C taken on the main thread just after a board's worker looked for one and before its
// hold's event loop runs: seen at once, not at the end of a 60 s hold.
TEST(RunCommand, ACtrlCJustAfterTheLookEndsTheHoldAtOnce)
{
    std::array<CSimBoard, 2> boards;
    const QStringList devices = openAll(boards);
    ASSERT_EQ(devices.size(), 2);
    static std::atomic<bool> raised{false};
    static QElapsedTimer sinceRaised;
    raised = false;
    // The signal is raised and taken (the main thread has emitted Interrupted) before the
    // worker's event loop runs.
    Cli::CInterrupts::SetWaitHook([](const char* what, const Cli::CInterrupts& interrupts) {
        if (std::strcmp(what, "hold") != 0 || raised.exchange(true))
            return;
        sinceRaised.start();
        ::raise(SIGINT);
        QDeadlineTimer taken(10000);
        while (interrupts.Received() == 0 && !taken.hasExpired())
            std::this_thread::yield();
    });
    const int code = Cli::RunRun({parameterFile(), QStringLiteral("--ports"), devices.join(QLatin1Char(',')), QStringLiteral("--hold"),
                                  QStringLiteral("60"), QStringLiteral("--json"), TestEnv::WorkDir() + QStringLiteral("/run.json")});
    const qint64 endedMs = raised ? sinceRaised.elapsed() : -1;
    Cli::CInterrupts::SetWaitHook(nullptr);
    ASSERT_TRUE(raised);
    EXPECT_EQ(code, 130);
    // Far sooner than the hold's end (the stop and its confirmation take well under a second
    // here); the bound is only a deadline for a loaded machine.
    EXPECT_LT(endedMs, 20000);
    RecordProperty("ms_from_signal_to_every_motor_stopped", std::to_string(endedMs));
    expectInterruptedAndStopped(boards, devices);
}
