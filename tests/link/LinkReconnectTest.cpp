#include "support/LinkTestSupport.h"

#include "link/LinkReconnect.h"

#include <QSignalSpy>

#include <functional>

namespace {

// The tool's link with a clock of the test's own, on a board that keeps its path when its
// cable is pulled and plugged back.
class LinkReconnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        link.Connect(true);
    }

    // Lets time pass, and the health and the reconnection look at it as their ticks do.
    void Pass(int ms)
    {
        clock.Advance(ms);
        link.boardLink.Reconnect().Check();
        link.health.Check();
    }

    bool WaitForState(CLinkHealth::State state)
    {
        return QTest::qWaitFor([&] { return link.health.Current() == state; }, 5000);
    }

    // The board's cable is pulled; the link notices.
    void PullTheCable(CLinkHealth::State shown)
    {
        const size_t told = TestEnv::Messages().messages.size();
        link.board.Close();
        ASSERT_TRUE(WaitForState(shown));
        ASSERT_TRUE(QTest::qWaitFor([&] { return TestEnv::Messages().messages.size() > told; }, 5000));
        EXPECT_EQ(TestEnv::Messages().messages.size(), told + 1);
        EXPECT_TRUE(TestEnv::Messages().messages.back().text.startsWith(QStringLiteral("Lost the connection on COM1")));
    }

    CManualClock clock; // outlives the link that reads it
    CLinkBench link{{}, &clock};
};

} // namespace

TEST_F(LinkReconnect, ALostPortIsTriedEverySecondOnTheSameDeviceAndTheBoardIsAskedWhereItStands)
{
    link.boardLink.ReconnectWhenLost(true);
    QSignalSpy reconnected(&link.boardLink.Reconnect(), &CLinkReconnect::Reconnected);
    for (int loss = 0; loss < 2; ++loss) {
        SCOPED_TRACE(loss == 0 ? "first loss" : "second loss");
        PullTheCable(CLinkHealth::Reconnecting);
        EXPECT_TRUE(link.boardLink.Reconnect().Active());
        // While the device is away every try fails, and says nothing.
        Pass(CLinkReconnect::kRetryMs);
        EXPECT_FALSE(link.comm.GetPortOpen());
        EXPECT_EQ(link.health.Current(), CLinkHealth::Reconnecting);

        // Back on the same path: the next try, a second after the last, opens it.
        link.board.ClearReceived();
        ASSERT_TRUE(link.board.Open());
        Pass(CLinkReconnect::kRetryMs - 1);
        EXPECT_FALSE(link.comm.GetPortOpen());
        Pass(1);
        ASSERT_TRUE(link.comm.GetPortOpen());
        EXPECT_FALSE(link.boardLink.Reconnect().Active());
        EXPECT_EQ(reconnected.count(), loss + 1);
        EXPECT_EQ(link.health.Current(), CLinkHealth::Waiting);
        ASSERT_TRUE(link.WaitForCall(QStringLiteral("SetMotorStatus(0,0)")));
        EXPECT_EQ(link.Frames(), QStringList{QStringLiteral("60")});
        Pass(0);
        EXPECT_EQ(link.health.Current(), CLinkHealth::Answering);
        link.calls.clear();
    }
    // Each loss told once, nothing for the tries; and what the board may have missed is pending.
    EXPECT_EQ(TestEnv::Messages().messages.size(), 2u);
    EXPECT_TRUE(link.set.m_bSendScalars && link.set.m_rampUp.m_bChanged);
}

TEST_F(LinkReconnect, WithoutItALostPortStaysLost)
{
    // The command line's link: a loss ends its work.
    PullTheCable(CLinkHealth::PortLost);
    ASSERT_TRUE(link.board.Open());
    Pass(3 * CLinkReconnect::kRetryMs);
    EXPECT_FALSE(link.comm.GetPortOpen());
    EXPECT_EQ(link.health.Current(), CLinkHealth::PortLost);
}

TEST_F(LinkReconnect, ClosingOrChoosingAnotherDeviceEndsTheTries)
{
    link.boardLink.ReconnectWhenLost(true);
    const struct {
        const char* what;
        std::function<void()> change;
    } rows[] = {
        {"another COM port", [&] { link.set.m_nComPort = 2; }},
        {"COM1 pointed at another device",
         [&] { Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), TestEnv::WorkDir() + QStringLiteral("/other")); }},
        {"the link closes", [&] { link.boardLink.DrainAndClose(0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        PullTheCable(CLinkHealth::Reconnecting);
        row.change();
        Pass(CLinkReconnect::kRetryMs);
        EXPECT_FALSE(link.boardLink.Reconnect().Active());
        EXPECT_EQ(link.health.Current(), CLinkHealth::PortClosed);
        ASSERT_TRUE(link.board.Open());
        Pass(CLinkReconnect::kRetryMs);
        EXPECT_FALSE(link.comm.GetPortOpen());
        // Back to the board for the next row.
        link.set.m_nComPort = 1;
        Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), link.board.StablePath());
        link.Commands().OpenCommPort();
        ASSERT_TRUE(link.comm.GetPortOpen());
    }
}
