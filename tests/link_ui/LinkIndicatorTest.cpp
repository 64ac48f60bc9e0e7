#include "app/BLDCSheet.h"
#include "boardsim/SimBoard.h"
#include "link/LinkHealth.h"
#include "link/LinkReconnect.h"
#include "link/ui/LinkIndicator.h"
#include "link/ui/LinkLostNotice.h"
#include "link/ui/MainPage.h"
#include "params/BLDCParameters.h"
#include "platform/Clock.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "platform/ui/SpinButton.h"
#include "platform/ui/WindowMessages.h"

#include "app/GuiDriver.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

void pointPort(int n, const QString& device)
{
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), device);
}

// The sheet of the test's own parameter set on COM1, which leads to a simulated board. The
// link's health and its reconnection read the time on a clock the test moves on, so no test
// waits out a silence.
class LinkIndicatorTest : public ::testing::Test {
protected:
    static constexpr int kSilenceMs = CLinkHealth::kSilenceMs;

    void SetUp() override
    {
        TestEnv::Messages().Clear();
        for (int n = 1; n <= 4; ++n)
            pointPort(n, QStringLiteral("/nonexistent/ttyCOM%1").arg(n));
        // COM1 names the board as a USB adapter's fixed name does: the same path whenever the
        // board is plugged in, none while it is out.
        if (m_bStablePath)
            m_board.SetStablePath(QDir(TestEnv::WorkDir()).filePath(QStringLiteral("ttyBoard")));
        ASSERT_TRUE(m_board.Open());
        pointPort(1, m_bStablePath ? m_board.StablePath() : m_board.DevicePath());
        m_set.Load(QString());
        m_set.m_nComPort = 1;
        m_set.m_bModified = false;
        m_sheet = std::make_unique<CBLDCSheet>(m_set);
        UseClock(page().m_health);
        m_sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
    }
    void TearDown() override
    {
        m_set.m_nMotorStatus = 0;
        m_sheet.reset();
    }

    virtual void UseClock(CLinkHealth& health)
    {
        (void)health;
        page().BoardLink().UseClock(m_clock); // the health's and the reconnection's
    }

    // Lets time pass on the link's clock, and the health and the reconnection look at it as
    // their ticks do.
    void Pass(int ms)
    {
        m_clock.Advance(ms);
        page().m_health.Check();
        page().BoardLink().Reconnect().Check();
    }

    CBLDCMainPage& page() { return *m_sheet->m_pMainPage; }
    // The loss is told beside the sheet, never in a box that holds the tool.
    bool NoticeShown() { return page().m_lossNotice && page().m_lossNotice->isVisible(); }
    bool NoModalBox() { return QApplication::activeModalWidget() == nullptr; }
    QString shownState() { return page().m_linkIndicator->m_state->text(); }
    bool Shows(CLinkHealth::State state) { return page().m_health.Current() == state && shownState() == CLinkHealth::Describe(state); }
    bool WaitForState(CLinkHealth::State state, int msecs = 5000)
    {
        return WaitFor([&] { return Shows(state); }, msecs);
    }
    void Screenshot(const char* name)
    {
        SaveScreenshot(m_sheet.get(), QString::fromLatin1(name));
    }
    std::vector<QCheckBox*> boxes()
    {
        CBLDCMainPage& p = page();
        return {p.m_userStop, p.m_hardwareStop, p.m_timeOut, p.m_positioning, p.m_accelerating, p.m_locked};
    }
    bool boardStatusShown()
    {
        for (QCheckBox* box : boxes())
            if (box->isChecked())
                return true;
        return false;
    }
    // The board has answered the start-up message with its status.
    void WaitForTheBoardsStatus()
    {
        ASSERT_TRUE(WaitForState(CLinkHealth::Answering));
        ASSERT_TRUE(WaitFor([&] { return page().m_userStop->isChecked(); }));
    }
    // Start, and wait until the board reports the locked motor's speed and duty cycle.
    void StartTheMotor()
    {
        QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
        CBLDCMainPage& p = page();
        ASSERT_TRUE(WaitFor([&] { return p.m_locked->isChecked() && !p.m_actualSpeed->text().isEmpty(); }, 20000));
        ASSERT_TRUE(WaitFor([&] { return !p.m_dutyCycle->text().isEmpty(); }));
    }

    CBLDCParameters m_set; // outlives the sheet that edits it
    CManualClock m_clock;  // outlives the health that reads it
    CSimBoard m_board;
    std::unique_ptr<CBLDCSheet> m_sheet;
    bool m_bStablePath = false;
};

// The same sheet with the health on the system's clock and a short silence: the lamp as it goes
// in real time, end to end.
class LinkIndicatorRealTimeTest : public LinkIndicatorTest {
protected:
    static constexpr int kShortSilenceMs = 400;

    void UseClock(CLinkHealth& health) override { health.SetSilenceMs(kShortSilenceMs); }
};

// The board on a path of its own that outlives its pseudo-terminal.
class LinkReconnectTest : public LinkIndicatorTest {
protected:
    LinkReconnectTest() { m_bStablePath = true; }

};

// The same end to end, on the system's clock.
class LinkReconnectRealTimeTest : public LinkIndicatorRealTimeTest {
protected:
    LinkReconnectRealTimeTest() { m_bStablePath = true; }
};

} // namespace

TEST_F(LinkIndicatorRealTimeTest, TheLampGoesFromAnsweringToQuietToNoAnswerAsTheBoardFallsSilent)
{
    CBLDCMainPage& p = page();
    WaitForTheBoardsStatus();
    // Stopped and asked nothing, the board has nothing to say: quiet, not a fault.
    ASSERT_TRUE(WaitForState(CLinkHealth::Quiet));
    // Asked something, the board stays silent: no answer.
    m_board.SetSilent(true);
    QTest::mouseClick(p.m_spinFine->UpButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForState(CLinkHealth::NoAnswer));
    m_board.SetSilent(false);
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}

TEST_F(LinkIndicatorTest, TheBoardsAnswerShowsAnsweringBesideTheDevice)
{
    WaitForTheBoardsStatus();
    EXPECT_EQ(page().m_linkIndicator->m_device->text(), QStringLiteral("COM1: %1").arg(m_board.DevicePath()));
    Screenshot("main-link-answering.png");
}

TEST_F(LinkIndicatorTest, AStoppedBoardAskedNothingIsQuietNotAFault)
{
    WaitForTheBoardsStatus();
    Pass(kSilenceMs - 1);
    EXPECT_TRUE(Shows(CLinkHealth::Answering));
    Pass(1);
    EXPECT_TRUE(Shows(CLinkHealth::Quiet));
    // However long it stays quiet.
    Pass(10 * kSilenceMs);
    EXPECT_TRUE(Shows(CLinkHealth::Quiet));
    Screenshot("main-link-quiet.png");
}

TEST_F(LinkIndicatorTest, ABoardAskedSomethingThatStaysSilentIsNoAnswer)
{
    CBLDCMainPage& p = page();
    WaitForTheBoardsStatus();
    m_board.SetSilent(true);
    Pass(100);
    QTest::mouseClick(p.m_spinFine->UpButton(), Qt::LeftButton);
    Pass(0); // the health notes what was handed to the port at its next look
    Pass(kSilenceMs - 1);
    EXPECT_FALSE(Shows(CLinkHealth::NoAnswer));
    Pass(1);
    EXPECT_TRUE(Shows(CLinkHealth::NoAnswer));
    EXPECT_FALSE(p.m_linkIndicator->m_state->toolTip().isEmpty());
    Screenshot("main-link-no-answer.png");
    m_board.SetSilent(false);
}

TEST_F(LinkIndicatorTest, SpeedReportsKeepARunningMotorAnswering)
{
    CBLDCMainPage& p = page();
    WaitForTheBoardsStatus();
    StartTheMotor();
    ASSERT_TRUE(Shows(CLinkHealth::Answering));
    QSignalSpy changes(&p.m_health, &CLinkHealth::StateChanged);
    QSignalSpy messages(&p.m_link, &CMotorLink::MessageReceived);
    // Three times almost the silence passes, each time with a report from the board in it:
    // three silences in all, and never a moment without an answer.
    for (int i = 0; i < 3; ++i) {
        Pass(kSilenceMs - 1);
        EXPECT_TRUE(Shows(CLinkHealth::Answering)) << i;
        const qsizetype heard = messages.count();
        ASSERT_TRUE(WaitFor([&] { return messages.count() > heard; })) << i;
    }
    EXPECT_TRUE(changes.isEmpty());
    Screenshot("main-link-running.png");
}

TEST_F(LinkIndicatorTest, ARunningMotorThatFallsSilentIsNoAnswerUntilItSpeaksAgain)
{
    CBLDCMainPage& p = page();
    WaitForTheBoardsStatus();
    StartTheMotor();
    m_board.SetSilent(true);
    // What the board sent before it fell silent has all arrived.
    ASSERT_TRUE(WaitFor([&] { return p.m_link.ReceivedCount() == m_board.SentCount(); }));
    Pass(kSilenceMs - 1);
    EXPECT_TRUE(Shows(CLinkHealth::Answering));
    Pass(1);
    EXPECT_TRUE(Shows(CLinkHealth::NoAnswer));
    m_board.SetSilent(false);
    ASSERT_TRUE(WaitForState(CLinkHealth::Answering));
}

TEST_F(LinkIndicatorTest, APulledCableClearsWhatTheBoardSaidAndIsToldOnce)
{
    CBLDCMainPage& p = page();
    WaitForTheBoardsStatus();
    StartTheMotor();

    // The cable is pulled while the motor runs: nothing of the board stays on the page, and the
    // link tries the port again.
    m_board.Close();
    ASSERT_TRUE(WaitForState(CLinkHealth::Reconnecting));
    EXPECT_TRUE(p.m_linkIndicator->m_state->toolTip().startsWith(QStringLiteral("Lost the connection on COM1"))) << p.m_linkIndicator->m_state->toolTip().toStdString();
    EXPECT_FALSE(boardStatusShown());
    EXPECT_TRUE(p.m_actualSpeed->text().isEmpty());
    EXPECT_TRUE(p.m_dutyCycle->text().isEmpty());
    // The chart goes on scrolling, with nothing new to show: gaps, not the last speed.
    const int mark = p.m_speedPlot.Samples().front().nMark;
    for (int i = 0; i < 3; ++i)
        WindowMessage::Post(&p, WM_MAIN_TICK);
    QCoreApplication::sendPostedEvents(&p, WindowMessage::EventType(WM_MAIN_TICK));
    const auto& samples = p.m_speedPlot.Samples();
    ASSERT_GT(samples.size(), 3u);
    EXPECT_TRUE(samples[0].bGap && samples[1].bGap && samples[2].bGap);
    EXPECT_NE(samples.front().nMark, mark);
    // A click on a box does not bring the old status back.
    QTest::mouseClick(p.m_locked, Qt::LeftButton);
    EXPECT_FALSE(boardStatusShown());
    Screenshot("main-link-lost.png");
    // The loss is told in a notice that does not hold the tool: what to check, and the link's
    // own report (the tooltip's first line) in its details. No message box.
    ASSERT_TRUE(WaitFor([&] { return NoticeShown(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(NoModalBox());
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    EXPECT_EQ(p.m_lossNotice->text(), CLinkLostNotice::Text(p.m_comm.PortLabel()));
    EXPECT_TRUE(p.m_lossNotice->text().contains(QStringLiteral("Check the cable, the USB adapter and the board's power")));
    EXPECT_EQ(p.m_lossNotice->detailedText(), p.m_linkIndicator->m_state->toolTip().section(QLatin1Char('\n'), 0, 0));
    SaveScreenshot(p.m_lossNotice, QStringLiteral("link-lost-notice.png"));
}

TEST_F(LinkIndicatorTest, APortChangeClearsTheBoardAndAsksItWhereTheMotorStands)
{
    CBLDCMainPage& p = page();
    ASSERT_TRUE(WaitFor([&] { return p.m_userStop->isChecked(); }));
    p.SetSpeed(1780.0f);
    p.SetDutyCycle(29.7f);

    // Another port that leads nowhere: the page says so and shows nothing of the old board.
    p.m_portList->setFocus();
    QTest::keyClick(p.m_portList, Qt::Key_Down);
    ASSERT_EQ(m_set.m_nComPort, 2);
    ASSERT_TRUE(WaitForState(CLinkHealth::PortClosed));
    EXPECT_FALSE(boardStatusShown());
    EXPECT_TRUE(p.m_actualSpeed->text().isEmpty());
    EXPECT_TRUE(p.m_dutyCycle->text().isEmpty());
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u); // the port's error
    TestEnv::Messages().Clear();
    Screenshot("main-link-closed.png");

    // Back to the board, which is silent for a moment: waiting, then its status.
    m_board.SetSilent(true);
    m_board.ClearReceived();
    QTest::keyClick(p.m_portList, Qt::Key_Up);
    ASSERT_EQ(m_set.m_nComPort, 1);
    EXPECT_EQ(p.m_health.Current(), CLinkHealth::Waiting);
    EXPECT_EQ(shownState(), CLinkHealth::Describe(CLinkHealth::Waiting));
    Screenshot("main-link-waiting.png");
    ASSERT_TRUE(WaitFor([&] { return !m_board.Frames().empty(); }));
    EXPECT_EQ(m_board.Frames().front().type, 0x60); // where does the motor stand?
    m_board.SetSilent(false);
    m_board.Inject(QByteArray::fromHex("ff020000"));
    ASSERT_TRUE(WaitFor([&] { return p.m_userStop->isChecked(); }));
    EXPECT_EQ(p.m_health.Current(), CLinkHealth::Answering);
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}

TEST_F(LinkReconnectTest, ALostPortComesBackOnItsOwnAndTheBoardAnswersAgain)
{
    CBLDCMainPage& p = page();
    WaitForTheBoardsStatus();
    StartTheMotor();
    // Some history on the chart: the locked motor's speed.
    for (int i = 0; i < 20; ++i)
        WindowMessage::Post(&p, WM_MAIN_TICK);
    QCoreApplication::sendPostedEvents(&p, WindowMessage::EventType(WM_MAIN_TICK));
    std::vector<float> history;
    for (const SpeedSample& sample : p.m_speedPlot.Samples())
        history.push_back(sample.fSpeed);
    ASSERT_GT(history.front(), 0.0f);
    m_board.Close();
    ASSERT_TRUE(WaitForState(CLinkHealth::Reconnecting));
    EXPECT_EQ(shownState(), QStringLiteral("Port lost, reconnecting..."));
    // The loss is told in the notice, over a page that shows nothing of the board any more.
    ASSERT_TRUE(WaitFor([&] { return NoticeShown(); }));
    EXPECT_TRUE(p.m_lossNotice->detailedText().startsWith(QStringLiteral("Lost the connection on COM1")))
        << p.m_lossNotice->detailedText().toStdString();
    EXPECT_FALSE(boardStatusShown());
    EXPECT_TRUE(p.m_actualSpeed->text().isEmpty());
    EXPECT_TRUE(p.m_dutyCycle->text().isEmpty());
    EXPECT_TRUE(NoModalBox());
    SaveScreenshot(p.m_linkIndicator, QStringLiteral("link-box-reconnecting.png"));
    Screenshot("main-link-reconnecting.png");

    // However long the board stays away, the chart draws one gap and keeps the history in view.
    for (int i = 0; i < 3 * 20; ++i)
        WindowMessage::Post(&p, WM_MAIN_TICK);
    QCoreApplication::sendPostedEvents(&p, WindowMessage::EventType(WM_MAIN_TICK));
    EXPECT_EQ(std::count_if(p.m_speedPlot.Samples().begin(), p.m_speedPlot.Samples().end(),
                            [](const SpeedSample& s) { return s.bGap; }),
              20);

    // Tried every second; nothing while the device is away, and no message.
    Pass(CLinkReconnect::kRetryMs);
    EXPECT_TRUE(Shows(CLinkHealth::Reconnecting));
    EXPECT_FALSE(p.m_comm.GetPortOpen());
    // The device is back on the same path: at the next try the port opens and the board,
    // asked where its motor stands, answers. Nobody clicked anything.
    m_board.ClearReceived();
    ASSERT_TRUE(m_board.Open());
    Pass(CLinkReconnect::kRetryMs - 1);
    EXPECT_FALSE(p.m_comm.GetPortOpen());
    Pass(1);
    EXPECT_TRUE(p.m_comm.GetPortOpen());
    EXPECT_EQ(p.m_health.Current(), CLinkHealth::Waiting);
    ASSERT_TRUE(WaitFor([&] { return !m_board.Frames().empty(); }));
    EXPECT_EQ(m_board.Frames().front().type, 0x60);
    ASSERT_TRUE(WaitForState(CLinkHealth::Answering));
    ASSERT_TRUE(WaitFor([&] { return p.m_locked->isChecked(); })); // the motor ran on meanwhile
    // The notice went with the loss; nothing is left for the user to close.
    EXPECT_FALSE(NoticeShown());
    EXPECT_TRUE(NoModalBox());
    EXPECT_TRUE(TestEnv::Messages().messages.empty());

    // The chart kept what it showed up to the loss, with a gap after it.
    for (int i = 0; i < 5; ++i)
        WindowMessage::Post(&p, WM_MAIN_TICK);
    QCoreApplication::sendPostedEvents(&p, WindowMessage::EventType(WM_MAIN_TICK));
    // Newest first: the samples since the board answered again, the gap, then the history.
    const auto& samples = p.m_speedPlot.Samples();
    const auto gap = std::find_if(samples.begin(), samples.end(), [](const SpeedSample& s) { return s.bGap; });
    ASSERT_NE(gap, samples.end()) << "no gap after the loss";
    const auto before = std::find_if(gap, samples.end(), [](const SpeedSample& s) { return !s.bGap; });
    std::vector<float> kept;
    for (auto it = before; it != samples.end(); ++it)
        kept.push_back(it->fSpeed);
    ASSERT_GE(kept.size(), 10u);
    const auto found = std::search(kept.begin(), kept.end(), history.begin(), history.begin() + 10);
    EXPECT_NE(found, kept.end()) << "the history before the loss is gone";
    EXPECT_GT(kept.front(), 0.0f);
    Screenshot("main-link-reconnected.png");
}

TEST_F(LinkReconnectTest, StartAfterALossOpensThePortFirst)
{
    CBLDCMainPage& p = page();
    WaitForTheBoardsStatus();
    m_board.Close();
    ASSERT_TRUE(WaitForState(CLinkHealth::Reconnecting));
    ASSERT_TRUE(WaitFor([&] { return NoticeShown(); }));
    ASSERT_TRUE(m_board.Open());
    m_board.ClearReceived();
    // Before the link tried again: Start opens the port and asks the board, then starts.
    StartTheMotor();
    EXPECT_TRUE(p.m_comm.GetPortOpen());
    ASSERT_FALSE(m_board.Frames().empty());
    EXPECT_EQ(m_board.Frames().front().type, 0x60);
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    EXPECT_FALSE(NoticeShown());
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return p.m_userStop->isChecked(); }));
}

TEST_F(LinkReconnectTest, ChoosingAnotherPortEndsTheRetries)
{
    CBLDCMainPage& p = page();
    WaitForTheBoardsStatus();
    m_board.Close();
    ASSERT_TRUE(WaitForState(CLinkHealth::Reconnecting));
    ASSERT_TRUE(WaitFor([&] { return NoticeShown(); }));
    // COM2 leads nowhere: its error is told, and the link gives up the port that was lost.
    p.m_portList->setFocus();
    QTest::keyClick(p.m_portList, Qt::Key_Down);
    ASSERT_EQ(m_set.m_nComPort, 2);
    EXPECT_EQ(TestEnv::Messages().messages.size(), 1u);
    Pass(CLinkReconnect::kRetryMs);
    EXPECT_FALSE(p.BoardLink().Reconnect().Active());
    EXPECT_TRUE(Shows(CLinkHealth::PortClosed));
    EXPECT_FALSE(NoticeShown()); // the loss of COM1's device no longer matters
    // The board comes back on COM1's device: nobody opens it.
    ASSERT_TRUE(m_board.Open());
    Pass(CLinkReconnect::kRetryMs);
    EXPECT_FALSE(p.m_comm.GetPortOpen());
    EXPECT_EQ(TestEnv::Messages().messages.size(), 1u);
}

// On the real clock, end to end; how soon each retry comes is shown on the test's clock above.
TEST_F(LinkReconnectRealTimeTest, APseudoTerminalClosedAndReopenedOnTheSamePathAnswersAgain)
{
    WaitForTheBoardsStatus();
    m_board.Close();
    ASSERT_TRUE(WaitForState(CLinkHealth::Reconnecting));
    ASSERT_TRUE(m_board.Open());
    ASSERT_TRUE(WaitForState(CLinkHealth::Answering, 30000));
    EXPECT_TRUE(page().m_userStop->isChecked());
    // The loss was told in the notice, which is gone now; no box waits for the user.
    EXPECT_FALSE(NoticeShown());
    EXPECT_TRUE(NoModalBox());
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}
