#include "app/BLDCSheet.h"
#include "boardsim/SimBoard.h"
#include "link/LinkHealth.h"
#include "link/ui/MainPage.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"
#include "platform/ui/SpinButton.h"

#include "app/GuiDriver.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

void pointPort(int n, const QString& device)
{
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), device);
}

// The sheet on COM1, which leads to a simulated board; the silence that counts as no answer is
// short, so that the test need not wait two seconds each time.
class LinkIndicatorTest : public ::testing::Test {
protected:
    static constexpr int kSilenceMs = 400;

    void SetUp() override
    {
        TestEnv::Messages().Clear();
        for (int n = 1; n <= 4; ++n)
            pointPort(n, QStringLiteral("/nonexistent/ttyCOM%1").arg(n));
        ASSERT_TRUE(m_board.Open());
        pointPort(1, m_board.DevicePath());
        theParameters.Load(QString());
        theParameters.m_nComPort = 1;
        theParameters.m_nMotorStatus = 0;
        theParameters.m_bModified = false;
        m_sheet = std::make_unique<CBLDCSheet>();
        page().m_health.SetSilenceMs(kSilenceMs);
        m_sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
    }
    void TearDown() override
    {
        theParameters.m_nMotorStatus = 0;
        m_sheet.reset();
    }

    CBLDCMainPage& page() { return *m_sheet->m_pMainPage; }
    QString shownState() { return page().m_linkState->text(); }
    bool WaitForState(CLinkHealth::State state, int msecs = 5000)
    {
        return WaitFor([&] { return page().m_health.Current() == state && shownState() == CLinkHealth::Describe(state); }, msecs);
    }
    void Screenshot(const char* name)
    {
        QTest::qWait(30);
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

    CSimBoard m_board;
    std::unique_ptr<CBLDCSheet> m_sheet;
};

} // namespace

TEST_F(LinkIndicatorTest, ShowsEachStateOfTheLinkAndClearsWhatTheBoardSaidWhenTheCableGoes)
{
    CBLDCMainPage& p = page();
    // The board answers the start-up message with its status.
    ASSERT_TRUE(WaitForState(CLinkHealth::Answering));
    EXPECT_EQ(p.m_linkDevice->text(), QStringLiteral("COM1: %1").arg(m_board.DevicePath()));
    ASSERT_TRUE(WaitFor([&] { return p.m_userStop->isChecked(); }));
    Screenshot("main-link-answering.png");

    // Stopped and asked nothing, the board has nothing to say: quiet, not a fault.
    ASSERT_TRUE(WaitForState(CLinkHealth::Quiet));
    Screenshot("main-link-quiet.png");

    // Asked something, the board stays silent: no answer.
    m_board.SetSilent(true);
    QTest::mouseClick(p.m_spinFine->UpButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForState(CLinkHealth::NoAnswer));
    EXPECT_FALSE(p.m_linkState->toolTip().isEmpty());
    Screenshot("main-link-no-answer.png");
    m_board.SetSilent(false);

    // Running: speed reports keep it answering.
    QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return p.m_locked->isChecked() && !p.m_actualSpeed->text().isEmpty(); }, 20000));
    ASSERT_TRUE(WaitFor([&] { return !p.m_dutyCycle->text().isEmpty(); }));
    QTest::qWait(2 * kSilenceMs);
    EXPECT_EQ(p.m_health.Current(), CLinkHealth::Answering);
    Screenshot("main-link-running.png");

    // A running motor that goes silent is no answer, whatever was asked.
    m_board.SetSilent(true);
    ASSERT_TRUE(WaitForState(CLinkHealth::NoAnswer));
    m_board.SetSilent(false);
    ASSERT_TRUE(WaitForState(CLinkHealth::Answering));

    // The cable is pulled while the motor runs: nothing of the board stays on the page.
    m_board.Close();
    ASSERT_TRUE(WaitForState(CLinkHealth::PortLost));
    EXPECT_TRUE(p.m_linkState->toolTip().startsWith(QStringLiteral("Lost the connection on COM1"))) << p.m_linkState->toolTip().toStdString();
    EXPECT_FALSE(boardStatusShown());
    EXPECT_TRUE(p.m_actualSpeed->text().isEmpty());
    EXPECT_TRUE(p.m_dutyCycle->text().isEmpty());
    // The chart goes on scrolling, with nothing new to show: gaps, not the last speed.
    const int mark = p.m_speedPlot.Samples().front().nMark;
    ASSERT_TRUE(WaitFor([&] {
        const auto& samples = p.m_speedPlot.Samples();
        return samples.size() > 3 && samples[0].bGap && samples[1].bGap && samples[2].bGap;
    }, 3000));
    EXPECT_NE(p.m_speedPlot.Samples().front().nMark, mark);
    // A click on a box does not bring the old status back.
    QTest::mouseClick(p.m_locked, Qt::LeftButton);
    EXPECT_FALSE(boardStatusShown());
    Screenshot("main-link-lost.png");
    // The loss was told once, in a message box as well.
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_EQ(TestEnv::Messages().messages[0].text, p.m_linkState->toolTip());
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
    ASSERT_EQ(theParameters.m_nComPort, 2);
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
    ASSERT_EQ(theParameters.m_nComPort, 1);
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
