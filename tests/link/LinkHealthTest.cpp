#include "LinkTestSupport.h"

#include "link/LinkHealth.h"

#include <QSignalSpy>
#include <QTimer>

namespace {
constexpr int kSilenceMs = 300;

// The link's state, looked at every 20 ms as a page's tick would.
class CWatchedLink {
public:
    CLinkBench bench;
    CLinkHealth health{bench.comm, bench.link, theParameters};
    QTimer tick;

    CWatchedLink()
    {
        health.SetSilenceMs(kSilenceMs);
        QObject::connect(&tick, &QTimer::timeout, &health, &CLinkHealth::Check);
        tick.start(20);
    }
    bool WaitFor(CLinkHealth::State state, int msecs = 5000)
    {
        return QTest::qWaitFor([&] { return health.Current() == state; }, msecs);
    }
};
} // namespace

TEST(LinkHealth, FollowsTheBoardFromOpeningToTheCablePulled)
{
    CWatchedLink watched;
    CLinkHealth& health = watched.health;
    EXPECT_EQ(health.Current(), CLinkHealth::PortClosed);
    QSignalSpy resets(&health, &CLinkHealth::LinkReset);

    watched.bench.Connect();
    EXPECT_EQ(health.Current(), CLinkHealth::Waiting);
    EXPECT_FALSE(health.Answered());
    // Opened, and nothing asked of a stopped board: it stays silent, which after a while is
    // no answer, since it never said anything.
    ASSERT_TRUE(watched.WaitFor(CLinkHealth::NoAnswer));

    theParameters.SendStartupCommand();
    ASSERT_TRUE(watched.WaitFor(CLinkHealth::Answering));
    EXPECT_TRUE(health.Answered());
    ASSERT_TRUE(watched.WaitFor(CLinkHealth::Quiet));

    // A request the board does not answer.
    watched.bench.board.SetSilent(true);
    theParameters.SendStartupCommand();
    QTest::qWait(kSilenceMs / 2);
    EXPECT_EQ(health.Current(), CLinkHealth::Quiet);
    ASSERT_TRUE(watched.WaitFor(CLinkHealth::NoAnswer));
    watched.bench.board.SetSilent(false);

    // Running, the board reports all the time; silent, it is no answer without being asked.
    theParameters.StartMotor();
    ASSERT_TRUE(QTest::qWaitFor([] { return theParameters.m_nMotorStatus == 1; }, 10000));
    ASSERT_TRUE(watched.WaitFor(CLinkHealth::Answering));
    QTest::qWait(2 * kSilenceMs);
    EXPECT_EQ(health.Current(), CLinkHealth::Answering);
    watched.bench.board.SetSilent(true);
    ASSERT_TRUE(watched.WaitFor(CLinkHealth::NoAnswer));
    watched.bench.board.SetSilent(false);
    ASSERT_TRUE(watched.WaitFor(CLinkHealth::Answering));
    EXPECT_EQ(resets.count(), 0);

    watched.bench.board.Close();
    ASSERT_TRUE(watched.WaitFor(CLinkHealth::PortLost));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_TRUE(health.LostText().startsWith(QStringLiteral("Lost the connection on COM1"))) << health.LostText().toStdString();
    EXPECT_FALSE(health.Answered());
    // It stays lost until a port is opened again, whatever the ticks say.
    QTest::qWait(3 * kSilenceMs);
    EXPECT_EQ(health.Current(), CLinkHealth::PortLost);
}

TEST(LinkHealth, ClosingThePortIsAResetAndNotALoss)
{
    CWatchedLink watched;
    watched.bench.Connect();
    QSignalSpy resets(&watched.health, &CLinkHealth::LinkReset);
    watched.bench.comm.SetPortOpen(false);
    EXPECT_EQ(watched.health.Current(), CLinkHealth::PortClosed);
    EXPECT_EQ(resets.count(), 1);
    watched.bench.comm.SetPortOpen(false); // closing a closed port changes nothing
    EXPECT_EQ(resets.count(), 1);
    theParameters.OpenCommPort();
    EXPECT_EQ(watched.health.Current(), CLinkHealth::Waiting);
    EXPECT_EQ(resets.count(), 1);
}
