#include "support/LinkTestSupport.h"

#include "link/LinkHealth.h"
#include "platform/Clock.h"

#include <QSignalSpy>
#include <QTimer>

namespace {
constexpr int kSilenceMs = CLinkHealth::kSilenceMs;

// The link's health on a clock of the test's own: the board answers as it does, and the time
// between its messages is whatever the test says, so no test waits out a silence.
class LinkHealth : public ::testing::Test {
protected:
    // Moves the clock on and looks again, as the page's tick does.
    CLinkHealth::State After(qint64 ms)
    {
        m_clock.Advance(ms);
        health.Check();
        return health.Current();
    }

    bool WaitFor(CLinkHealth::State state, int msecs = 5000)
    {
        return QTest::qWaitFor([&] { return health.Current() == state; }, msecs);
    }

    // Pumps the event loop until the board has said something more.
    bool NextMessage()
    {
        const qsizetype before = m_messages.count();
        return QTest::qWaitFor([&] { return m_messages.count() > before; }, 5000);
    }

    CManualClock m_clock;
    CLinkBench bench{{}, &m_clock};
    CLinkHealth& health = bench.health;
    QSignalSpy m_messages{&bench.link, &CMotorLink::MessageReceived};
};
} // namespace

TEST_F(LinkHealth, AnOpenedPortWaitsForTheBoardAndAlwaysSilentIsNoAnswer)
{
    EXPECT_EQ(health.Current(), CLinkHealth::PortClosed);
    bench.Connect();
    EXPECT_EQ(health.Current(), CLinkHealth::Waiting);
    EXPECT_FALSE(health.Answered());
    // Nothing asked of a stopped board: it stays silent, which after a while is no answer,
    // since it never said anything.
    EXPECT_EQ(After(kSilenceMs - 1), CLinkHealth::Waiting);
    EXPECT_EQ(After(1), CLinkHealth::NoAnswer);
}

TEST_F(LinkHealth, AStoppedBoardThatAnsweredMayThenBeQuiet)
{
    bench.Connect();
    bench.Commands().SendStartupCommand();
    ASSERT_TRUE(WaitFor(CLinkHealth::Answering));
    EXPECT_TRUE(health.Answered());
    EXPECT_EQ(After(kSilenceMs - 1), CLinkHealth::Answering);
    EXPECT_EQ(After(1), CLinkHealth::Quiet);
    EXPECT_EQ(After(10 * kSilenceMs), CLinkHealth::Quiet);
}

TEST_F(LinkHealth, ARequestLeftUnansweredIsNoAnswerAfterTheSilence)
{
    bench.Connect();
    bench.Commands().SendStartupCommand();
    ASSERT_TRUE(WaitFor(CLinkHealth::Answering));
    ASSERT_EQ(After(kSilenceMs), CLinkHealth::Quiet);

    bench.board.SetSilent(true);
    bench.Commands().SendStartupCommand();
    EXPECT_EQ(After(0), CLinkHealth::Quiet); // the tick that sees the request go out
    EXPECT_EQ(After(kSilenceMs - 1), CLinkHealth::Quiet);
    EXPECT_EQ(After(1), CLinkHealth::NoAnswer);
}

TEST_F(LinkHealth, ARunningBoardReportingAllTheTimeIsAnswering)
{
    bench.Connect();
    bench.Commands().StartMotor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.set.m_nMotorStatus == 1; }, 10000));
    ASSERT_EQ(health.Current(), CLinkHealth::Answering);
    // Twice the silence goes by in halves, with a report in each.
    for (int half = 0; half < 4; ++half) {
        EXPECT_EQ(After(kSilenceMs / 2), CLinkHealth::Answering);
        ASSERT_TRUE(NextMessage());
        EXPECT_EQ(health.Current(), CLinkHealth::Answering);
    }
}

TEST_F(LinkHealth, ARunningBoardFallenSilentIsNoAnswerWithoutBeingAsked)
{
    bench.Connect();
    QSignalSpy resets(&health, &CLinkHealth::LinkReset);
    bench.Commands().StartMotor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.set.m_nMotorStatus == 1; }, 10000));
    ASSERT_EQ(health.Current(), CLinkHealth::Answering);

    bench.board.SetSilent(true);
    EXPECT_EQ(After(kSilenceMs - 1), CLinkHealth::Answering);
    EXPECT_EQ(After(1), CLinkHealth::NoAnswer);
    // and answering again as soon as it reports
    bench.board.SetSilent(false);
    ASSERT_TRUE(WaitFor(CLinkHealth::Answering));
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(LinkHealth, APulledCableIsLostUntilAPortOpensAgain)
{
    bench.Connect();
    bench.Commands().SendStartupCommand();
    ASSERT_TRUE(WaitFor(CLinkHealth::Answering));
    QSignalSpy resets(&health, &CLinkHealth::LinkReset);

    bench.board.Close();
    ASSERT_TRUE(WaitFor(CLinkHealth::PortLost));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_TRUE(health.LostText().startsWith(QStringLiteral("Lost the connection on COM1"))) << health.LostText().toStdString();
    EXPECT_FALSE(health.Answered());
    // It stays lost whatever the ticks say ...
    EXPECT_EQ(After(3 * kSilenceMs), CLinkHealth::PortLost);
    // ... until a port is opened again: the board plugged back in.
    bench.Connect();
    EXPECT_EQ(health.Current(), CLinkHealth::Waiting);
    EXPECT_TRUE(health.LostText().isEmpty());
}

TEST_F(LinkHealth, ClosingThePortIsAResetAndNotALoss)
{
    bench.Connect();
    QSignalSpy resets(&health, &CLinkHealth::LinkReset);
    bench.comm.SetPortOpen(false);
    EXPECT_EQ(health.Current(), CLinkHealth::PortClosed);
    EXPECT_EQ(resets.count(), 1);
    bench.comm.SetPortOpen(false); // closing a closed port changes nothing
    EXPECT_EQ(resets.count(), 1);
    bench.Commands().OpenCommPort();
    EXPECT_EQ(health.Current(), CLinkHealth::Waiting);
    EXPECT_EQ(resets.count(), 1);
}

// The one test on the system's clock: a page's tick every 20 ms and a short silence, from the
// opening to the cable pulled.
TEST(LinkHealthInRealTime, FollowsTheBoardFromOpeningToTheCablePulled)
{
    constexpr int kShortSilenceMs = 300;
    CLinkBench bench;
    CLinkHealth& health = bench.health;
    health.SetSilenceMs(kShortSilenceMs);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &health, &CLinkHealth::Check);
    tick.start(20);
    const auto waitFor = [&](CLinkHealth::State state) {
        return QTest::qWaitFor([&] { return health.Current() == state; }, 5000);
    };

    bench.Connect();
    EXPECT_EQ(health.Current(), CLinkHealth::Waiting);
    ASSERT_TRUE(waitFor(CLinkHealth::NoAnswer));
    bench.Commands().SendStartupCommand();
    ASSERT_TRUE(waitFor(CLinkHealth::Answering));
    ASSERT_TRUE(waitFor(CLinkHealth::Quiet));
    bench.board.SetSilent(true);
    bench.Commands().SendStartupCommand();
    ASSERT_TRUE(waitFor(CLinkHealth::NoAnswer));
    bench.board.Close();
    ASSERT_TRUE(waitFor(CLinkHealth::PortLost));
}
