#include "support/LinkTestSupport.h"

#include "support/CliRun.h"

// start tells what the desktop tool tells after a Load: each value out of its range, on
// stderr; the Start goes on as the tool's does.
TEST(CliStart, WarnsOfValuesOutOfRangeAsTheToolDoesAfterALoad)
{
    CSimBoard board;
    QString error;
    ASSERT_TRUE(board.Open(&error)) << error.toStdString();
    CBLDCParameters set;
    LoadDefaults(set);
    set.m_nLockingEvents = 300;
    const QString file = TestEnv::WorkDir() + QStringLiteral("/bench.parameters");
    set.Save(file);

    const CliRun run = RunCli({QStringLiteral("start"), file, QStringLiteral("--port"), board.DevicePath()});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QStringLiteral("torquell-cli: warning: Number of events before locking is 300, out of its range "
                                      "0 to 255\n"));
    // The start frame went out after everything else.
    EXPECT_TRUE(QTest::qWaitFor([&] { return BoardFrames(board).contains(QStringLiteral("10")); }, 5000));
}
