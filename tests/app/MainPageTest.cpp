#include "app/BLDCSheet.h"
#include "boardsim/SimBoard.h"
#include "link/LinkHealth.h"
#include "link/MotorLink.h"
#include "link/ui/LinkIndicator.h"
#include "link/ui/MainPage.h"
#include "params/BLDCParameters.h"
#include "platform/Clock.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "platform/ui/SpinButton.h"
#include "platform/ui/WindowMessages.h"
#include "support/LinkTestSupport.h"

#include "app/GuiDriver.h"
#include "support/TestEnvironment.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

void pointPort(int n, const QString& device)
{
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), device);
}

// The sheet of the test's own parameter set on COM1, which leads to a simulated board over a
// real pseudo-terminal.
class MainPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        for (int n = 1; n <= 4; ++n)
            pointPort(n, QStringLiteral("/nonexistent/ttyCOM%1").arg(n));
        QString error;
        ASSERT_TRUE(m_board.Open(&error)) << error.toStdString();
        pointPort(1, m_board.DevicePath());
        m_set.Load(QString());
        m_set.m_nComPort = 1;
        m_set.m_bModified = false;
    }

    CBLDCMainPage& ShowSheet()
    {
        m_sheet.reset(); // one board link per set at a time
        m_sheet = std::make_unique<CBLDCSheet>(m_set);
        m_sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
        return *m_sheet->m_pMainPage;
    }

    // The mark of the chart's newest sample: it moves on by one with every sample, modulo 20.
    static int NewestMark(const CBLDCMainPage& page) { return page.m_speedPlot.Samples().front().nMark; }
    static int TicksSince(const CBLDCMainPage& page, int mark) { return (NewestMark(page) - mark + 20) % 20; }

    // Delivers the Main page's ticks posted so far, and nothing else: no timer runs meanwhile.
    void DeliverTicks() { QCoreApplication::sendPostedEvents(m_sheet->m_pMainPage, WindowMessage::EventType(WM_MAIN_TICK)); }

    // Waits until the board has decoded a frame of this type; returns its data.
    std::vector<uint8_t> WaitForFrame(CSimBoard& board, uint8_t type)
    {
        std::vector<uint8_t> data;
        const bool seen = WaitFor([&] {
            for (const CBoardFrame& frame : board.Frames())
                if (frame.type == type) {
                    data = frame.data;
                    return true;
                }
            return false;
        });
        EXPECT_TRUE(seen) << "no frame of type " << int(type);
        return data;
    }

    CBLDCParameters m_set; // outlives the sheet that edits it
    CSimBoard m_board;
    std::unique_ptr<CBLDCSheet> m_sheet;
};

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

} // namespace

TEST_F(MainPageTest, StartTicksThroughTheStatesShowsTheSpeedAndResetStops)
{
    CBLDCMainPage& page = ShowSheet();
    WaitForFrame(m_board, 0x60); // the start-up message
    EXPECT_TRUE(TestEnv::Messages().messages.empty());

    // Watch the boxes as a user would, every few milliseconds.
    std::vector<QString> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QCheckBox* box : {page.m_positioning, page.m_accelerating, page.m_locked})
            if (box->isChecked() && (seen.empty() || seen.back() != box->text()))
                seen.push_back(box->text());
    });
    watch.start(5);
    QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return page.m_locked->isChecked(); }, 20000));
    const std::vector<QString> expected = {"Positioning", "Accelerating", "Locked"};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(page.m_stoppedGroup->isEnabled());
    EXPECT_FALSE(page.m_userStop->isEnabled());
    EXPECT_TRUE(page.m_runningGroup->isEnabled());

    // Speed and duty cycle with two decimals; the chart is fed every 100 ms.
    ASSERT_TRUE(WaitFor([&] { return page.m_actualSpeed->text().toDouble() > 100; }, 10000));
    EXPECT_TRUE(page.m_actualSpeed->text().contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d$"))));
    ASSERT_TRUE(WaitFor([&] { return !page.m_dutyCycle->text().isEmpty(); }));
    EXPECT_TRUE(page.m_dutyCycle->text().contains(QRegularExpression(QStringLiteral("^-?\\d+\\.\\d\\d$"))));
    ASSERT_TRUE(WaitFor([&] { return page.m_speedPlot.Samples().front().fSpeed > 100; }, 3000));
    EXPECT_GT(page.m_rxCount->text().toInt(), 10);
    // A few more samples of the running motor on the chart for the picture.
    const int mark = NewestMark(page);
    ASSERT_TRUE(WaitFor([&] { return TicksSince(page, mark) >= 3; }));
    SaveScreenshot(m_sheet.get(), QStringLiteral("sheet-main-running.png"));

    // Every received byte went to "test.txt".
    QFile trace(WorkPath(QStringLiteral("test.txt")));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray traced = trace.readAll();
    EXPECT_TRUE(traced.startsWith("0xff 0x"));
    EXPECT_GE(traced.count("0x"), page.m_rxCount->text().toInt() - 20);

    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return page.m_userStop->isChecked(); }, 5000));
    EXPECT_TRUE(page.m_stoppedGroup->isEnabled());
    EXPECT_FALSE(page.m_locked->isChecked());
    EXPECT_FALSE(page.m_locked->isEnabled());
    EXPECT_TRUE(page.m_actualSpeed->text().isEmpty());
    // Stopped: the chart is fed 0, whatever the last speed was.
    ASSERT_TRUE(WaitFor([&] { return page.m_speedPlot.Samples().front().fSpeed == 0; }, 3000));
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}

TEST_F(MainPageTest, SpinButtonsSendTheirSteps)
{
    CBLDCMainPage& page = ShowSheet();
    WaitForFrame(m_board, 0x60);
    const struct {
        int period;
        int fine;
        int coarse;
    } rows[] = {{1874, 18, 187}, {200, 1, 20}, {50, 1, 5}};
    for (const auto& row : rows) {
        m_set.m_nTimer13Period = row.period;
        const struct {
            CSpinButton* spin;
            bool up;
            uint8_t type; // 0x50 lowers the control value (more duty), 0x40 raises it
            int step;
        } clicks[] = {
            {page.m_spinFine, true, 0x50, row.fine},
            {page.m_spinFine, false, 0x40, row.fine},
            {page.m_spinCoarse, true, 0x50, row.coarse},
            {page.m_spinCoarse, false, 0x40, row.coarse},
        };
        for (const auto& click : clicks) {
            SCOPED_TRACE(QStringLiteral("period %1, %2 arrow, step %3")
                             .arg(row.period)
                             .arg(QLatin1String(click.up ? "up" : "down"))
                             .arg(click.step)
                             .toStdString());
            m_board.ClearReceived();
            QTest::mouseClick(click.up ? click.spin->UpButton() : click.spin->DownButton(), Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return m_board.Received().size() >= 4; }));
            EXPECT_EQ(m_board.Received(), bytes({0xFF, click.type | 2, click.step >> 8, click.step & 0xFF}));
        }
    }
}

TEST_F(MainPageTest, StatusReportsSetTheBoxesAndLockedAsksForTheControlValue)
{
    CBLDCMainPage& page = ShowSheet();
    WaitForFrame(m_board, 0x60);
    // The board answers the start-up message with its status; that comes first.
    ASSERT_TRUE(WaitFor([&] { return page.m_userStop->isChecked(); }));
    const QString speed = QStringLiteral("1234.50");
    page.SetSpeed(1234.5f);

    // Running, state 4: "Locked", the edits stay, and FF 52 00 00 goes to the board.
    m_board.ClearReceived();
    m_board.Inject(bytes({0xFF, 0x02, 0x01, 0x04}));
    ASSERT_TRUE(WaitFor([&] { return page.m_locked->isChecked(); }));
    EXPECT_EQ(page.m_actualSpeed->text(), speed);
    ASSERT_TRUE(WaitFor([&] { return m_board.Received().size() >= 4; }));
    EXPECT_EQ(m_board.Received().left(4), bytes({0xFF, 0x52, 0x00, 0x00}));

    const struct {
        const char* what;
        QByteArray frame;
        std::vector<QCheckBox*> ticked;
        bool stoppedEnabled;
        bool speedEmptied;
    } rows[] = {
        {"running, positioning", bytes({0xFF, 0x02, 0x01, 0x01}), {page.m_positioning}, false, true},
        {"stopped, state 2", bytes({0xFF, 0x02, 0x00, 0x02}), {}, true, true},
        {"stopped by hardware", bytes({0xFF, 0x02, 0x00, 0x01}), {page.m_hardwareStop}, true, true},
        {"time-out", bytes({0xFF, 0x02, 0x00, 0x03}), {page.m_timeOut}, true, true},
    };
    const std::vector<QCheckBox*> all = {page.m_userStop,    page.m_hardwareStop, page.m_timeOut,
                                         page.m_positioning, page.m_accelerating, page.m_locked};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        page.SetSpeed(1234.5f);
        m_set.m_nMotorStatus = -1;
        m_board.Inject(row.frame);
        ASSERT_TRUE(WaitFor([&] {
            return m_set.m_nMotorStatus == row.frame[2] && m_set.m_nMotorState == row.frame[3];
        }));
        for (QCheckBox* box : all) {
            const bool ticked = std::find(row.ticked.begin(), row.ticked.end(), box) != row.ticked.end();
            EXPECT_EQ(box->isChecked(), ticked) << box->text().toStdString();
        }
        EXPECT_EQ(page.m_stoppedGroup->isEnabled(), row.stoppedEnabled);
        EXPECT_EQ(page.m_runningGroup->isEnabled(), !row.stoppedEnabled);
        EXPECT_EQ(page.m_actualSpeed->text().isEmpty(), row.speedEmptied);
    }

    // Status 2 is stored and changes nothing on the page.
    page.SetSpeed(1234.5f);
    m_board.Inject(bytes({0xFF, 0x02, 0x02, 0x00}));
    ASSERT_TRUE(WaitFor([this] { return m_set.m_nMotorStatus == 2; }));
    EXPECT_TRUE(page.m_timeOut->isChecked());
    EXPECT_EQ(page.m_actualSpeed->text(), speed);
}

TEST_F(MainPageTest, AClickOnAStatusBoxIsUndoneAtOnce)
{
    CBLDCMainPage& page = ShowSheet();
    WaitForFrame(m_board, 0x60);
    ASSERT_TRUE(WaitFor([&] { return page.m_userStop->isChecked(); }));
    m_board.Inject(bytes({0xFF, 0x02, 0x01, 0x04}));
    ASSERT_TRUE(WaitFor([&] { return page.m_locked->isChecked(); }));
    QTest::mouseClick(page.m_locked, Qt::LeftButton);
    EXPECT_TRUE(page.m_locked->isChecked());
    QTest::mouseClick(page.m_positioning, Qt::LeftButton);
    EXPECT_FALSE(page.m_positioning->isChecked());
}

TEST_F(MainPageTest, PickingCom3ReopensOnCom3)
{
    CSimBoard third;
    ASSERT_TRUE(third.Open());
    pointPort(3, third.DevicePath());
    CBLDCMainPage& page = ShowSheet();
    WaitForFrame(m_board, 0x60);

    // The user opens the list and picks the third entry with the keyboard.
    page.m_portList->setFocus();
    QTest::keyClick(page.m_portList, Qt::Key_Down);
    QTest::keyClick(page.m_portList, Qt::Key_Down);
    // Each entry shows the device it opens.
    EXPECT_EQ(page.m_portList->currentText(), QStringLiteral("COM3 (%1)").arg(third.DevicePath().mid(5)));
    EXPECT_EQ(m_set.m_nComPort, 3);
    EXPECT_TRUE(m_set.m_bModified);
    EXPECT_EQ(page.m_comm.DevicePath(), third.DevicePath());
    EXPECT_TRUE(page.m_comm.GetPortOpen());
    // The detour over COM2, which leads nowhere, was reported once.
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);

    m_board.ClearReceived();
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    EXPECT_EQ(WaitForFrame(third, 0x00), std::vector<uint8_t>{});
    // The first board's device is free again (a fence opens it), and nothing of the tool's came there.
    ASSERT_TRUE(FenceBoard(m_board));
    EXPECT_EQ(ToolFrames(m_board), QStringList());
}

TEST_F(MainPageTest, APortThatCannotOpenIsReportedAndThePageStillWorks)
{
    pointPort(1, QStringLiteral("/nonexistent/ttyCOM1"));
    pointPort(2, m_board.DevicePath());
    m_set.m_bMotorDirection = true;
    CBLDCMainPage& page = ShowSheet();

    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    const RecordedMessage error = TestEnv::Messages().messages[0];
    TestEnv::Messages().Clear();
    EXPECT_TRUE(error.type & Msg::IconError);
    EXPECT_TRUE(error.text.contains(QStringLiteral("ttyCOM1")) || error.text.contains(QStringLiteral("COM1")))
        << error.text.toStdString();
    EXPECT_EQ(page.m_portList->count(), 4);
    EXPECT_EQ(page.m_portList->currentText(), QStringLiteral("COM1 (/nonexistent/ttyCOM1 missing)"));
    EXPECT_TRUE(page.m_clockwise->isChecked());
    EXPECT_FALSE(page.m_counterClockwise->isChecked());
    EXPECT_EQ(page.m_rxCount->text(), QStringLiteral("0"));

    // Another port brings the link up.
    page.m_portList->setFocus();
    QTest::keyClick(page.m_portList, Qt::Key_Down);
    EXPECT_EQ(m_set.m_nComPort, 2);
    EXPECT_TRUE(page.m_comm.GetPortOpen());
    QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
    WaitForFrame(m_board, 0x10);
    for (const RecordedMessage& message : TestEnv::Messages().messages)
        ADD_FAILURE() << message.text.toStdString();
}

TEST_F(MainPageTest, DirectionRadiosSetTheDirectionAndMarkTheScalars)
{
    m_set.m_bMotorDirection = true;
    CBLDCMainPage& page = ShowSheet();
    QTest::mouseClick(page.m_counterClockwise, Qt::LeftButton);
    EXPECT_FALSE(m_set.m_bMotorDirection);
    EXPECT_TRUE(m_set.m_bSendScalars);
    EXPECT_TRUE(m_set.m_bModified);
    EXPECT_TRUE(page.m_counterClockwise->isChecked());
    EXPECT_FALSE(page.m_clockwise->isChecked());
    // Clicking the ticked radio again keeps it ticked.
    QTest::mouseClick(page.m_counterClockwise, Qt::LeftButton);
    EXPECT_TRUE(page.m_counterClockwise->isChecked());
}

TEST_F(MainPageTest, TheRefreshMessageRewritesTheRadiosFromTheSet)
{
    m_set.m_bMotorDirection = false;
    CBLDCMainPage& page = ShowSheet();
    ASSERT_TRUE(page.m_counterClockwise->isChecked());
    m_set.m_bMotorDirection = true;
    WindowMessage::Post(&page, WM_REFRESH_PAGE);
    ASSERT_TRUE(WaitFor([&] { return page.m_clockwise->isChecked(); }));
    EXPECT_FALSE(page.m_counterClockwise->isChecked());
}

// The sheet's 100 ms timer, run by the event loop's dispatcher; each of its events is one tick
// of the Main page. The events are sent here, so nothing depends on how fast the machine is.
TEST_F(MainPageTest, TheSheetRunsA100MsTimerAndEachOfItsEventsTicksTheMainPageOnce)
{
    CBLDCSheet sheet(m_set);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    EXPECT_TRUE(dispatcher->registeredTimers(&sheet).isEmpty()) << "a timer before the sheet shows";
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(&sheet);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0].interval, 100);

    CBLDCMainPage& page = *sheet.m_pMainPage;
    const auto deliver = [&] { QCoreApplication::sendPostedEvents(&page, WindowMessage::EventType(WM_MAIN_TICK)); };
    deliver(); // a tick the timer posted already
    const int mark = NewestMark(page);
    for (int i = 0; i < 3; ++i) {
        QTimerEvent event(timers[0].timerId);
        QCoreApplication::sendEvent(&sheet, &event);
    }
    // Another timer's event is no tick.
    QTimerEvent other(timers[0].timerId + 1000);
    QCoreApplication::sendEvent(&sheet, &other);
    deliver();
    EXPECT_EQ(TicksSince(page, mark), 3);
}

TEST_F(MainPageTest, EachTickFeedsTheChartZeroWhileStoppedAndTheSpeedWhileRunning)
{
    CBLDCMainPage& page = ShowSheet();
    WaitForFrame(m_board, 0x60);
    ASSERT_TRUE(WaitFor([&] { return page.m_userStop->isChecked(); })); // the board's status came
    // The link stays healthy, however long the test takes: its clock stands still.
    CManualClock clock;
    page.BoardLink().UseClock(clock);
    page.SetSpeed(2000);

    // The chart shows a running mean of what it is fed: a speed fed would show.
    m_set.m_nMotorStatus = 0;
    WindowMessage::Post(&page, WM_MAIN_TICK);
    DeliverTicks();
    EXPECT_EQ(page.m_speedPlot.Samples().front().fSpeed, 0.0f);

    m_set.m_nMotorStatus = 1;
    WindowMessage::Post(&page, WM_MAIN_TICK);
    DeliverTicks();
    EXPECT_GT(page.m_speedPlot.Samples().front().fSpeed, 0.0f);
    m_set.m_nMotorStatus = 0; // no running motor to ask about when the sheet goes
}

// A board lost in the middle of a long frame leaves nothing behind: the next board on COM1 is
// heard from its first frame on, and the frame cut off is counted.
TEST_F(MainPageTest, AFrameCutOffByALostPortIsDroppedAndTheNextBoardIsHeardAtOnce)
{
    CBLDCMainPage& page = ShowSheet();
    WaitForFrame(m_board, 0x60);
    ASSERT_TRUE(WaitFor([&] { return page.m_userStop->isChecked(); }));
    const qint64 before = page.m_link.ReceivedCount();

    // The start of a record buffer frame of 65535 bytes, and 10 of them; then the cable goes.
    m_board.Inject(bytes({0xFF, 0x0F, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_TRUE(WaitFor([&] { return page.m_link.ReceivedCount() >= before + 14; }));
    ASSERT_TRUE(page.m_link.Framer().InFrame());
    m_board.Close();
    ASSERT_TRUE(WaitFor([&] { return page.m_health.Current() == CLinkHealth::Reconnecting; }));
    EXPECT_EQ(page.m_link.CutFrames(), 1);
    EXPECT_FALSE(page.m_link.Framer().InFrame());

    // The user points COM1 at another board, which says nothing until the test makes it.
    CSimBoard next;
    next.SetSilent(true);
    ASSERT_TRUE(next.Open());
    pointPort(1, next.DevicePath());
    // The Link box names the device COM1 leads to now, as Start would open it.
    EXPECT_TRUE(WaitFor([&] { return page.m_linkIndicator->m_device->toolTip() == QStringLiteral("COM1: %1").arg(next.DevicePath()); }))
        << page.m_linkIndicator->m_device->toolTip().toStdString();
    page.m_portList->setFocus();
    QTest::keyClick(page.m_portList, Qt::Key_Down);
    QTest::keyClick(page.m_portList, Qt::Key_Up);
    ASSERT_TRUE(page.m_comm.GetPortOpen());
    EXPECT_EQ(page.m_comm.DevicePath(), next.DevicePath());
    EXPECT_EQ(page.m_linkIndicator->m_device->toolTip(), QStringLiteral("COM1: %1").arg(next.DevicePath()));
    EXPECT_EQ(page.m_portList->currentText(), QStringLiteral("COM1 (%1)").arg(next.DevicePath().mid(5)));

    // Its first status frame ticks "Locked" within a second; its speed shows.
    WaitForFrame(next, 0x60);
    QElapsedTimer timer;
    timer.start();
    next.Inject(bytes({0xFF, 0x02, 0x01, 0x04, 0xFF, 0x13, 0x10, 0x00, 0x00}));
    ASSERT_TRUE(WaitFor([&] { return page.m_locked->isChecked() && !page.m_actualSpeed->text().isEmpty(); }, 1000))
        << "after " << timer.elapsed() << " ms";
    EXPECT_EQ(page.m_link.CutFrames(), 1);
    SaveScreenshot(m_sheet.get(), QStringLiteral("main-page-next-board.png"));
    m_set.m_nMotorStatus = 0; // no running motor to ask about when the sheet goes
    page.m_comm.SetPortOpen(false);
}

// A speed or a duty cycle that cannot be real shows as nothing, and the chart skips it.
TEST_F(MainPageTest, ImpossibleSpeedsAndDutiesShowAsNothingAndTheChartSkipsThem)
{
    CBLDCMainPage& page = ShowSheet();
    WaitForFrame(m_board, 0x60);
    ASSERT_TRUE(WaitFor([&] { return page.m_userStop->isChecked(); }));
    CManualClock clock;
    page.BoardLink().UseClock(clock);
    // Only what the test sends: the firmware, stopped, would answer the nudge of a locked motor.
    m_board.SetSilent(true);

    m_board.Inject(bytes({0xFF, 0x02, 0x01, 0x04, 0xFF, 0x13, 0x10, 0x00, 0x00, 0xFF, 0x22, 0x00, 0x10}));
    ASSERT_TRUE(WaitFor([&] { return !page.m_actualSpeed->text().isEmpty() && !page.m_dutyCycle->text().isEmpty(); }));

    // A period of 0 and a control value of 0xFFFF.
    m_board.Inject(bytes({0xFF, 0x13, 0x00, 0x00, 0x00, 0xFF, 0x22, 0xFF, 0xFF}));
    ASSERT_TRUE(WaitFor([&] { return page.m_actualSpeed->text().isEmpty() && page.m_dutyCycle->text().isEmpty(); }));
    const int mark = NewestMark(page);
    WindowMessage::Post(&page, WM_MAIN_TICK);
    DeliverTicks();
    EXPECT_EQ(TicksSince(page, mark), 0); // no sample for a speed that cannot be real
    for (const auto& sample : page.m_speedPlot.Samples())
        EXPECT_TRUE(std::isfinite(sample.fSpeed));

    // The next real speed shows and is charted again.
    m_board.Inject(bytes({0xFF, 0x13, 0x10, 0x00, 0x00}));
    ASSERT_TRUE(WaitFor([&] { return !page.m_actualSpeed->text().isEmpty(); }));
    WindowMessage::Post(&page, WM_MAIN_TICK);
    DeliverTicks();
    EXPECT_EQ(TicksSince(page, mark), 1);
    m_set.m_nMotorStatus = 0;
}
