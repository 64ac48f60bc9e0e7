#include "app/LinkMonitorSupport.h"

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
    // Qt matches a shortcut against the active window, so the key press has to wait until
    // activation has taken effect. The same holds for the monitor below, where the second Ctrl+D
    // hides it again.
    ASSERT_TRUE(WaitFor([&] { return m_sheet->isActiveWindow(); }));
    QTest::keyClick(m_sheet.get(), Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return monitor.isVisible(); }));
    // The sheet still takes the user's clicks.
    m_set.m_bMotorDirection = true;
    // The direction was set to true just before, so false proves that this click got through while
    // the monitor was open.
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
    // The list is emptied here and the board's frames just below, so that both begin at the click
    // on Start. Otherwise the start-up messages would stand at the head of the lists compared.
    QTest::mouseClick(Monitor().m_clearButton, Qt::LeftButton);
    EXPECT_EQ(Monitor().Model()->rowCount(), 0);
    m_board.ClearReceived();
    QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return BoardHasFrame(0x10); }, 10000));

    // The frames the tool sent, as the list shows them and as the board took them, up to Start.
    QStringList listed;
    QStringList names;
    for (const LinkFrame& frame : Rows()) {
        // Start itself is still added, because its name is not in the list when it is looked at;
        // whatever follows it is skipped. The loop over the board's frames stops at the same
        // place, after adding type 0x10.
        if (frame.direction != LinkDirection::Sent || names.contains(QStringLiteral("Start")))
            continue;
        const FrameText::Parts parts = FrameText::Split(frame.bytes);
        // Type byte, then data, without the framing around them: the same form as the board's
        // decoded frames get below, so the two lists compare line by line.
        listed << QString::fromLatin1((QByteArray(1, char(parts.type)) + parts.data.toByteArray()).toHex(' '));
        names << FrameText::Meaning(frame);
    }
    QStringList decoded;
    for (const CBoardFrame& frame : m_board.Frames()) {
        decoded << QString::fromLatin1((QByteArray(1, char(frame.type)) + QByteArray(reinterpret_cast<const char*>(frame.data.data()), qsizetype(frame.data.size()))).toHex(' '));
        if (frame.type == 0x10)
            break;
    }
    // Two empty or cut-off lists would also be equal. The check also comes before the fixed
    // positions in names are read.
    ASSERT_GT(listed.size(), 100);
    EXPECT_EQ(listed, decoded);
    EXPECT_EQ(names.first(), QStringLiteral("Stop"));
    EXPECT_EQ(names[1], QStringLiteral("Modes: sensorless, record off, diagnosis off, comparators off"));
    EXPECT_EQ(names[2], QStringLiteral("Stop"));
    EXPECT_EQ(names.last(), QStringLiteral("Start"));
    EXPECT_EQ(names[names.size() - 2], QStringLiteral("Parameter write: index 19 = 0x0000"));
    // Start is last and index 19 stands before it, so index 17 is fourth from the end. The value
    // is padded to four lower-case hex digits: a period of 1000 reads 0x03e8.
    EXPECT_EQ(names[names.size() - 4], QStringLiteral("Parameter write: index 17 = 0x%1").arg(m_set.m_nTimer13Period, 4, 16, QLatin1Char('0')));
    // From the fourth name to the one before Start, the sequence holds nothing but parameter
    // writes.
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
    // The link's count is a running total, so the waits below are measured from here: 9 bytes for
    // the first injection, 13 with the 4 of the second.
    const qint64 before = BoardSent().size();
    m_board.Inject(bytes({0x12, 0x34, 0x56, 0xFF, 0x02, 0x00, 0x03, 0xAB, 0xCD}));
    ASSERT_TRUE(WaitFor([&] { return m_sheet->m_pMainPage->m_link.ReceivedCount() == before + 9; }));

    // Bytes outside frames, however the port cut them into deliveries, around the frame.
    QStringList seen;
    QByteArray outside;
    for (const LinkFrame& frame : Rows()) {
        EXPECT_EQ(frame.direction, LinkDirection::Received);
        const QString kind = frame.kind == FrameKind::Outside ? QStringLiteral("outside") : FrameText::Meaning(frame);
        // Repeated kinds count once. If the port delivers 12 and then 34 56, the list has two rows
        // of outside bytes but seen gets one entry, while outside still joins all three bytes. The
        // frame FF 02 00 03 separates them from AB CD.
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
    // This loop would also pass on an empty list; the check that the saved text has lines rules
    // that out.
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
    // Taken with every filter on again, so that the status frame injected next would show if the
    // list were not paused.
    const size_t shown = Rows().size();
    QTest::mouseClick(monitor.m_pauseButton, Qt::LeftButton);
    m_board.Inject(bytes({0xFF, 0x02, 0x00, 0x01}));
    // The link must have taken the bytes before the rows are counted, or an unchanged list would
    // prove only that they were still on their way.
    ASSERT_TRUE(WaitFor([&] { return m_sheet->m_pMainPage->m_link.ReceivedCount() == before + 13; }));
    EXPECT_EQ(Rows().size(), shown);
    QTest::mouseClick(monitor.m_pauseButton, Qt::LeftButton);
    const std::vector<LinkFrame> after = Rows();
    ASSERT_EQ(after.size(), shown + 1);
    EXPECT_EQ(FrameText::Meaning(after.back()), QStringLiteral("Status: Stopped, Hardware Stop"));
}
