#include "app/BLDCSheet.h"
#include "app/ReplaySession.h"
#include "boardsim/SimBoard.h"
#include "link/ui/LinkIndicator.h"
#include "link/ui/MainPage.h"
#include "motor/ui/MotorPropertiesPage.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"
#include "platform/ui/WindowMessages.h"
#include "plots/SpeedChartExport.h"
#include "protocol/LinkFramer.h"
#include "record/FrameText.h"
#include "record/RunReplayer.h"
#include "record/ui/DebugPage.h"
#include "record/ui/FrameListModel.h"
#include "record/ui/LinkMonitorWindow.h"
#include "res/Resource.h"
#include "support/LinkTestSupport.h"

#include "app/GuiDriver.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <mutex>

namespace {

void pointPort(int n, const QString& device)
{
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), device);
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The sheet of the test's own parameter set on COM1, which leads to a simulated board over a
// real pseudo-terminal; the test keeps every byte the board sends.
class LinkMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        for (int n = 1; n <= 4; ++n)
            pointPort(n, QStringLiteral("/nonexistent/ttyCOM%1").arg(n));
        m_board.m_onSend = [this](const std::vector<uint8_t>& sent) {
            const std::lock_guard lock(m_mutex);
            m_sent.append(reinterpret_cast<const char*>(sent.data()), qsizetype(sent.size()));
        };
        QString error;
        ASSERT_TRUE(m_board.Open(&error)) << error.toStdString();
        pointPort(1, m_board.DevicePath());
        m_set.Load(QString());
        m_set.m_nComPort = 1;
        m_set.m_bModified = false;
    }

    void TearDown() override
    {
        // No running motor to ask about when the sheet goes.
        m_set.m_nMotorStatus = 0;
    }

    CBLDCMainPage& ShowSheet()
    {
        m_sheet.reset(); // one board link per set at a time
        m_sheet = std::make_unique<CBLDCSheet>(m_set);
        m_sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
        CBLDCMainPage& page = *m_sheet->m_pMainPage;
        // The board answers the start-up message with its status.
        EXPECT_TRUE(WaitFor([&] { return page.m_userStop->isChecked(); }));
        return page;
    }

    CLinkMonitorWindow& Monitor() const { return *m_sheet->LinkMonitor(); }

    QByteArray BoardSent()
    {
        const std::lock_guard lock(m_mutex);
        return m_sent;
    }

    // Once the link has taken every byte the board sent so far.
    bool LinkCaughtUp()
    {
        return WaitFor([&] { return m_sheet->m_pMainPage->m_link.ReceivedCount() == BoardSent().size(); });
    }

    bool BoardHasFrame(uint8_t type) const
    {
        for (const CBoardFrame& frame : m_board.Frames())
            if (frame.type == type)
                return true;
        return false;
    }

    // Start, the motor locks, the Hall-sensor record reaches the Motor Properties page, Reset.
    void RecordedRun(const std::function<void()>& whileLocked = {})
    {
        CBLDCMainPage& page = *m_sheet->m_pMainPage;
        QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return page.m_locked->isChecked(); }, 20000));
        ASSERT_TRUE(WaitFor([&] { return m_sheet->m_pMotorPage->m_speedCurves.size() == 2; }, 20000));
        if (whileLocked)
            whileLocked();
        QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return page.m_userStop->isChecked(); }, 5000));
        ASSERT_TRUE(LinkCaughtUp());
    }

    static QStringList Lines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    // The frames the list shows, in order.
    std::vector<LinkFrame> Rows() const
    {
        Monitor().Refresh();
        std::vector<LinkFrame> rows;
        for (int row = 0; row < Monitor().Model()->rowCount(); ++row)
            if (const LinkFrame* frame = Monitor().Model()->Frame(row))
                rows.push_back(*frame);
        return rows;
    }

    std::mutex m_mutex;
    QByteArray m_sent; // every byte the board sent, in order
    CBLDCParameters m_set; // outlives the sheet that edits it
    CSimBoard m_board;
    std::unique_ptr<CBLDCSheet> m_sheet;
};

// Plays the user at a context menu and the save dialog after it: picks the entry, notes what
// the dialog suggests and accepts it.
class CMenuAnswer final {
public:
    CMenuAnswer(std::function<QMenu*()> menu, const QString& entry)
        : m_menu(std::move(menu))
        , m_entry(entry)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    bool done = false;
    QString suggested;
    QStringList filters;

private:
    void Poll()
    {
        if (!m_clicked) {
            QMenu* menu = m_menu();
            if (!menu || !menu->isVisible())
                return;
            m_clicked = true;
            for (QAction* action : menu->actions())
                if (action->text() == m_entry) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    return;
                }
            menu->close();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (done || !dialog)
            return;
        done = true;
        const QStringList selected = dialog->selectedFiles();
        suggested = selected.isEmpty() ? QString() : selected.front();
        filters = dialog->nameFilters();
        QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
    }

    std::function<QMenu*()> m_menu;
    QString m_entry;
    QTimer m_timer;
    bool m_clicked = false;
};

} // namespace

TEST_F(LinkMonitorTest, CtrlDOrTheMainPageButtonOpensTheMonitorInAWindowOfItsOwn)
{
    CBLDCMainPage& page = ShowSheet();
    CLinkMonitorWindow& monitor = Monitor();
    EXPECT_EQ(m_sheet->Tabs()->count(), 3) << "never a tab of the sheet";
    EXPECT_FALSE(monitor.isVisible());
    EXPECT_TRUE(monitor.isWindow());
    EXPECT_EQ(monitor.windowModality(), Qt::NonModal);
    EXPECT_EQ(CLinkMonitorWindow::Key().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+D"));

    m_sheet->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return m_sheet->isActiveWindow(); }));
    QTest::keyClick(m_sheet.get(), Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return monitor.isVisible(); }));
    // The sheet still takes the user's clicks.
    m_set.m_bMotorDirection = true;
    QTest::mouseClick(page.m_counterClockwise, Qt::LeftButton);
    EXPECT_FALSE(m_set.m_bMotorDirection);

    monitor.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return monitor.isActiveWindow(); }));
    QTest::keyClick(&monitor, Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(monitor.isVisible());

    // The button sits in the band right of the template, below the Link box.
    QPushButton* button = page.m_linkMonitorButton;
    EXPECT_EQ(button->text(), QStringLiteral("Link Monitor..."));
    EXPECT_GT(button->y(), page.m_linkIndicator->geometry().bottom());
    EXPECT_GE(button->x(), page.m_linkIndicator->x());
    EXPECT_TRUE(page.rect().contains(button->geometry()));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(monitor.isVisible());
}

// The Debug page, fed before the link acts on each message: per kind the count of what the
// board sent and the first 12 data bytes of the last one; "Reset Counters" empties it all.
TEST_F(LinkMonitorTest, AfterAStartAndARecordedHallRunTheDebugPageShowsWhatTheBoardSent)
{
    m_set.m_nBldcMode = 0;
    m_set.m_bRecordMode = true;
    ShowSheet();
    m_sheet->OnLinkMonitor();
    CBLDCDebugPage& debug = *Monitor().DebugPage();
    RecordedRun([&] {
        Monitor().Refresh();
        SaveScreenshot(&Monitor(), QStringLiteral("monitor-start.png"));
    });
    Monitor().Refresh(); // the page's edits follow the monitor's steps

    // What the board sent, as a framer of the test's own cuts it.
    struct Expected {
        int count = 0;
        QString text;
    };
    const struct {
        CBLDCDebugPage::Kind kind;
        uint8_t type;
        int countId;
        int textId;
    } kinds[] = {
        {CBLDCDebugPage::Status, 0x00, Res::IDC_STATUS_COUNT, Res::IDC_STATUS_TEXT},
        {CBLDCDebugPage::Speed, 0x10, Res::IDC_SPEED_COUNT, Res::IDC_SPEED_TEXT},
        {CBLDCDebugPage::ControlValue, 0x20, Res::IDC_CONTROL_COUNT, Res::IDC_CONTROL_TEXT},
        {CBLDCDebugPage::DebugBuffer, 0xF0, Res::IDC_BUFFER_COUNT, Res::IDC_BUFFER_TEXT},
    };
    std::map<int, Expected> expected;
    CLinkFramer framer;
    for (const char c : BoardSent()) {
        if (!framer.Push(uint8_t(c)))
            continue;
        Expected& kind = expected[framer.Type()];
        ++kind.count;
        const uint32_t shown = std::min<uint32_t>(framer.Length(), 12);
        kind.text = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(framer.Payload()), qsizetype(framer.Payload() ? shown : 0)).toHex());
    }
    for (const auto& kind : kinds) {
        SCOPED_TRACE(int(kind.type));
        const Expected& sent = expected[kind.type];
        EXPECT_GT(sent.count, 0);
        EXPECT_EQ(debug.Count(kind.kind), sent.count);
        EXPECT_EQ(debug.Text(kind.kind), sent.text);
        EXPECT_EQ(debug.Item<QLineEdit>(kind.countId)->text(), QString::number(sent.count));
        EXPECT_EQ(debug.Item<QLineEdit>(kind.textId)->text(), sent.text);
    }
    EXPECT_EQ(expected[0xF0].count, 1) << "one recorded run";
    EXPECT_EQ(debug.Text(CBLDCDebugPage::DebugBuffer).size(), 24);

    QTest::mouseClick(debug.m_resetButton, Qt::LeftButton);
    for (const auto& kind : kinds) {
        EXPECT_EQ(debug.Count(kind.kind), 0);
        EXPECT_EQ(debug.Item<QLineEdit>(kind.countId)->text(), QStringLiteral("0"));
        EXPECT_EQ(debug.Item<QLineEdit>(kind.textId)->text(), QString());
    }
}

TEST_F(LinkMonitorTest, TheFrameListShowsTheStartSequenceInOrderWithItsNames)
{
    ShowSheet();
    m_sheet->OnLinkMonitor();
    QTest::mouseClick(Monitor().m_clearButton, Qt::LeftButton);
    EXPECT_EQ(Monitor().Model()->rowCount(), 0);
    m_board.ClearReceived();
    QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return BoardHasFrame(0x10); }, 10000));

    // The frames the tool sent, as the list shows them and as the board took them, up to Start.
    QStringList listed;
    QStringList names;
    for (const LinkFrame& frame : Rows()) {
        if (frame.direction != LinkDirection::Sent || names.contains(QStringLiteral("Start")))
            continue;
        const FrameText::Parts parts = FrameText::Split(frame.bytes);
        listed << QString::fromLatin1((QByteArray(1, char(parts.type)) + parts.data.toByteArray()).toHex(' '));
        names << FrameText::Meaning(frame);
    }
    QStringList decoded;
    for (const CBoardFrame& frame : m_board.Frames()) {
        decoded << QString::fromLatin1((QByteArray(1, char(frame.type)) + QByteArray(reinterpret_cast<const char*>(frame.data.data()), qsizetype(frame.data.size()))).toHex(' '));
        if (frame.type == 0x10)
            break;
    }
    ASSERT_GT(listed.size(), 100);
    EXPECT_EQ(listed, decoded);
    EXPECT_EQ(names.first(), QStringLiteral("Stop"));
    EXPECT_EQ(names[1], QStringLiteral("Modes: sensorless, record off, diagnosis off, comparators off"));
    EXPECT_EQ(names[2], QStringLiteral("Stop"));
    EXPECT_EQ(names.last(), QStringLiteral("Start"));
    EXPECT_EQ(names[names.size() - 2], QStringLiteral("Parameter write: index 19 = 0x0000"));
    EXPECT_EQ(names[names.size() - 4], QStringLiteral("Parameter write: index 17 = 0x%1").arg(m_set.m_nTimer13Period, 4, 16, QLatin1Char('0')));
    for (qsizetype i = 3; i < names.size() - 1; ++i)
        EXPECT_TRUE(names[i].startsWith(QStringLiteral("Parameter write: index "))) << names[i].toStdString();
    // The view shows every row.
    EXPECT_EQ(Monitor().View()->model()->rowCount(), int(Rows().size()));
}

TEST_F(LinkMonitorTest, AMalformedByteStreamShowsAsBytesOutsideFrames)
{
    ShowSheet();
    m_sheet->OnLinkMonitor();
    CLinkMonitorWindow& monitor = Monitor();
    QTest::mouseClick(monitor.m_clearButton, Qt::LeftButton);
    const qint64 before = BoardSent().size();
    m_board.Inject(bytes({0x12, 0x34, 0x56, 0xFF, 0x02, 0x00, 0x03, 0xAB, 0xCD}));
    ASSERT_TRUE(WaitFor([&] { return m_sheet->m_pMainPage->m_link.ReceivedCount() == before + 9; }));

    // Bytes outside frames, however the port cut them into deliveries, around the frame.
    QStringList seen;
    QByteArray outside;
    for (const LinkFrame& frame : Rows()) {
        EXPECT_EQ(frame.direction, LinkDirection::Received);
        const QString kind = frame.kind == FrameKind::Outside ? QStringLiteral("outside") : FrameText::Meaning(frame);
        if (seen.isEmpty() || seen.last() != kind)
            seen << kind;
        if (frame.kind == FrameKind::Outside)
            outside += frame.bytes;
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("outside"), QStringLiteral("Status: Stopped, TimeOut"), QStringLiteral("outside")}));
    EXPECT_EQ(outside, bytes({0x12, 0x34, 0x56, 0xAB, 0xCD}));

    // Only the bytes outside frames, saved as text.
    for (QAction* action : monitor.FilterMenu()->actions())
        action->setChecked(action->text() == FrameText::KindName(FrameKind::Outside));
    for (const LinkFrame& frame : Rows())
        EXPECT_EQ(frame.kind, FrameKind::Outside);
    const QString path = WorkPath(QStringLiteral("outside.txt"));
    ASSERT_TRUE(monitor.SaveText(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = Lines(QString::fromUtf8(file.readAll()));
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(QStringLiteral(" rx  Bytes outside frames ("))) << line.toStdString();

    // Paused, the list holds still; going on, it shows what came meanwhile.
    for (QAction* action : monitor.FilterMenu()->actions())
        action->setChecked(true);
    const size_t shown = Rows().size();
    QTest::mouseClick(monitor.m_pauseButton, Qt::LeftButton);
    m_board.Inject(bytes({0xFF, 0x02, 0x00, 0x01}));
    ASSERT_TRUE(WaitFor([&] { return m_sheet->m_pMainPage->m_link.ReceivedCount() == before + 13; }));
    EXPECT_EQ(Rows().size(), shown);
    QTest::mouseClick(monitor.m_pauseButton, Qt::LeftButton);
    const std::vector<LinkFrame> after = Rows();
    ASSERT_EQ(after.size(), shown + 1);
    EXPECT_EQ(FrameText::Meaning(after.back()), QStringLiteral("Status: Stopped, Hardware Stop"));
}

// A run recorded in the monitor, played into a new window: the status boxes, the recorded curve
// and the monitor follow as they did live, a banner says it is a replay, and nothing is sent.
TEST_F(LinkMonitorTest, ARunRecordedInTheMonitorReplaysIntoTheWindowAndSendsNothing)
{
    m_set.m_nBldcMode = 0;
    m_set.m_bRecordMode = true;
    ShowSheet();
    m_sheet->OnLinkMonitor();
    const QString path = WorkPath(QStringLiteral("bench.tqrun"));
    ASSERT_TRUE(Monitor().StartRecording(path));
    EXPECT_TRUE(Monitor().Recording());
    RecordedRun();
    Monitor().StopRecording();
    Monitor().Refresh();
    const QStringList live = Lines(Monitor().ListText());
    const std::vector<uint16_t> liveCurve = m_set.m_acceleratingRamp.m_recordings.back();
    m_sheet.reset();

    CBLDCParameters set;
    RunFile run;
    QString error;
    ASSERT_TRUE(CReplaySession::LoadRun(path, set, run, &error)) << error.toStdString();
    EXPECT_EQ(set.m_nBldcMode, 0) << "the settings the run was recorded with";
    EXPECT_TRUE(set.m_strFileName.isEmpty());
    m_board.ClearReceived();
    CBLDCSheet sheet(set);
    CReplaySession session(sheet, std::move(run), path, 2);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(session.Banner()->isVisible());
    EXPECT_FALSE(session.Banner()->geometry().intersects(sheet.FoldersButton()->geometry())) << "Folders... stays in reach";
    EXPECT_FALSE(session.Banner()->geometry().intersects(sheet.OkButton()->geometry()));
    EXPECT_EQ(session.BannerText(), QStringLiteral("Replay of bench.tqrun, 2 times as fast: nothing is sent to the board."));

    // On the way, to look at; then to its end.
    CRunReplayer& replayer = session.Replayer();
    QSignalSpy finished(&replayer, &CRunReplayer::Finished);
    session.Start();
    CBLDCMainPage& page = *sheet.m_pMainPage;
    CLinkMonitorWindow& monitor = *sheet.LinkMonitor();
    ASSERT_TRUE(WaitFor([&] { return m_set.m_nMotorStatus == 0 && set.m_nMotorStatus == 1 && page.m_speedPlot.Samples().front().fSpeed > 100; }, 10000));
    EXPECT_TRUE(monitor.isVisible());
    monitor.Refresh();
    SaveScreenshot(&sheet, QStringLiteral("sheet-replay.png"));
    SaveScreenshot(&monitor, QStringLiteral("monitor-replay.png"));
    ASSERT_TRUE(finished.count() == 1 || finished.wait(20000));

    EXPECT_TRUE(page.m_userStop->isChecked());
    EXPECT_FALSE(page.m_locked->isChecked());
    ASSERT_EQ(sheet.m_pMotorPage->m_speedCurves.size(), 2u);
    EXPECT_EQ(set.m_acceleratingRamp.m_recordings.back(), liveCurve);
    EXPECT_TRUE(monitor.m_banner->text().startsWith(QStringLiteral("Replay of bench.tqrun ended"))) << monitor.m_banner->text().toStdString();
    // The monitor shows the run as it showed live: the port's opening, then all that was recorded.
    monitor.Refresh();
    const QStringList replayed = Lines(monitor.ListText());
    ASSERT_GT(replayed.size(), 100);
    EXPECT_EQ(replayed.first(), live.first());
    EXPECT_EQ(replayed.mid(1), live.mid(live.size() - replayed.size() + 1));

    // Nothing reached the board: not the link's answers during the replay, nor a Start now.
    QTest::mouseClick(sheet.m_pStartButton, Qt::LeftButton);
    QTest::mouseClick(sheet.m_pResetButton, Qt::LeftButton);
    ASSERT_TRUE(FenceBoard(m_board));
    EXPECT_EQ(ToolFrames(m_board), QStringList());
    set.m_bModified = false;

    // Closing asks nothing about a motor, even where the run last said it turned: no board is
    // there.
    set.m_nMotorStatus = 1;
    TestEnv::Messages().Clear();
    sheet.close();
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    EXPECT_FALSE(sheet.isVisible());
}

// A run file cut short (a crash while recording) plays what it holds, and the banners say that
// it stopped there and why, instead of "ended".
TEST_F(LinkMonitorTest, AReplayOfARunCutShortSaysSoWhenItStops)
{
    const QString path = WorkPath(QStringLiteral("cut.tqrun"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("torquell-run 1\nopen -0.1 COM1 (/dev/ttyS0)\nrx 0.010 ff020102\nrx 0.020 ff1303e807\nrx 0.03");
    file.close();
    m_sheet.reset();

    CBLDCParameters set;
    RunFile run;
    QString error;
    ASSERT_TRUE(CReplaySession::LoadRun(path, set, run, &error)) << error.toStdString();
    CBLDCSheet sheet(set);
    CReplaySession session(sheet, std::move(run), path, 0);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QSignalSpy finished(&session.Replayer(), &CRunReplayer::Finished);
    session.Start();
    ASSERT_TRUE(finished.wait(10000));
    const QString text = QStringLiteral("Replay of cut.tqrun stopped, line 5: the bytes are not pairs of hex digits: "
                                        "nothing was sent to the board.");
    EXPECT_EQ(session.BannerText(), text);
    EXPECT_EQ(session.Banner()->toolTip(), text);
    EXPECT_EQ(sheet.LinkMonitor()->m_banner->text(), text);
    EXPECT_GT(sheet.m_pMainPage->m_speed, 0) << "what came before the cut was played";
    SaveScreenshot(&sheet, QStringLiteral("sheet-replay-cut-short.png"));
    set.m_bModified = false;
}

TEST_F(LinkMonitorTest, ARightClickOnTheSpeedChartSavesItAsPngAndItsHistoryAsCsv)
{
    CBLDCMainPage& page = ShowSheet();
    const QString parameters = WorkPath(QStringLiteral("bench-motor.parameters"));
    m_set.m_strFileName = parameters;
    m_board.Inject(bytes({0xFF, 0x02, 0x01, 0x02, 0xFF, 0x13, 0x03, 0xE8, 0x07}));
    ASSERT_TRUE(WaitFor([&] { return page.m_speed > 0; }));
    const size_t ticks = page.m_speedHistory.Size();
    ASSERT_TRUE(WaitFor([&] { return page.m_speedHistory.Size() >= ticks + 3; }));

    const auto rightClick = [&] {
        const QPoint at = page.m_speedPlot.mapTo(m_sheet.get(), page.m_speedPlot.rect().center());
        QTest::mouseClick(m_sheet->windowHandle(), Qt::RightButton, {}, at);
    };
    {
        CMenuAnswer answer([&] { return page.m_chartExport->ActiveMenu(); }, QStringLiteral("Save Speed History as CSV..."));
        rightClick();
        ASSERT_TRUE(WaitFor([&] { return answer.done; }));
        EXPECT_EQ(answer.suggested, WorkPath(QStringLiteral("bench-motor-speed.csv")));
        EXPECT_EQ(answer.filters, QStringList{QStringLiteral("CSV Files (*.csv)")});
    }
    QFile csv(WorkPath(QStringLiteral("bench-motor-speed.csv")));
    ASSERT_TRUE(WaitFor([&] { return csv.exists(); }));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList rows = Lines(QString::fromUtf8(csv.readAll()).remove(QLatin1Char('\r')));
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows[0], QStringLiteral("time (s),speed (rpm),duty cycle (%),status"));
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("0.0,"))) << rows[1].toStdString();
    const QRegularExpression row(QStringLiteral("^\\d+\\.\\d,([-0-9.e]*|inf),[-0-9.e]*,(\"[^\"]*\"|[^,\"]*)$"));
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_TRUE(row.match(rows[i]).hasMatch()) << rows[i].toStdString();
    EXPECT_TRUE(rows.last().contains(QStringLiteral(",2929.6875,,\"Running, Accelerating\""))) << rows.last().toStdString();

    {
        CMenuAnswer answer([&] { return page.m_chartExport->ActiveMenu(); }, QStringLiteral("Save Chart as PNG..."));
        rightClick();
        ASSERT_TRUE(WaitFor([&] { return answer.done; }));
        EXPECT_EQ(answer.suggested, WorkPath(QStringLiteral("bench-motor-speed.png")));
    }
    const QString png = WorkPath(QStringLiteral("bench-motor-speed.png"));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(png); }));
    EXPECT_EQ(QImage(png).size(), page.m_speedPlot.size() * page.m_speedPlot.devicePixelRatio());
}
