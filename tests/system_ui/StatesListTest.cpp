#include "platform/Message.h"
#include "platform/ui/SpinButton.h"

#include "system_ui/DiagramPixels.h"
#include "system_ui/SystemPageFixture.h"

#include "support/TextCapture.h"

#include <QRadioButton>
#include <QToolButton>
#include <QCheckBox>
#include <QScrollBar>

namespace {

// Reads one column from top to bottom through the model, so the result doesn't depend on what is
// scrolled into view. Rows 0 to 2 are the Hall inputs, rows 3 to 8 the switch outputs.
QStringList column(const CStatesListCtrl& list, int c)
{
    QStringList cells;
    for (int row = 0; row < Rows(list); ++row)
        cells << Cell(list, row, c);
    return cells;
}

// The order of the captions depends on the bridge configuration, which makes them a sign of the
// configuration the last refill used.
QStringList captions(const CStatesListCtrl& list)
{
    return column(list, 0);
}

// Takes a model column, so state s needs c = s + 1. The click goes to the viewport because an item
// view gets its mouse events there, and visualRect uses the same coordinates. A cell scrolled out
// of sight has its rectangle outside the viewport, so callers must scroll to it first. A failed
// ASSERT leaves this helper, not the calling test.
void doubleClickCell(CStatesListCtrl& list, int row, int c)
{
    const QRect cell = list.visualRect(list.model()->index(row, c));
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
}

// Takes ints because 0xFF in a braced list of char would be a narrowing error where char is
// signed. Appending char by char also keeps zero bytes, at which a plain C string would end.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Splits at the line feed alone, so each line of a CRLF file keeps its carriage return. Text
// compared with these lines has to end in \r.
QList<QByteArray> lines(const QByteArray& text)
{
    return text.split('\n');
}

} // namespace

// The fixture loads empty parameter content, so this is the table of the defaults: six states and
// the caption column make 7 columns.
TEST_F(SystemPageTest, ListShowsTheDefaultTable)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    const CStatesListCtrl& list = page.m_statesList;
    ASSERT_EQ(Columns(list), 7);
    EXPECT_EQ(Title(list, 0), QStringLiteral("State"));
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(Title(list, s + 1), QString::number(s));
    // Starts at 0 because the caption column has the same width as the state columns.
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(list.columnWidth(c), CStatesListCtrl::kColumnWidth);
    EXPECT_EQ(captions(list), QStringList({"Hall2", "Hall1", "Hall0", "COUT62", "COUT61", "COUT60", "CC62", "CC61",
                                           "CC60"}));
    EXPECT_EQ(column(list, 1), QStringList({"1", "0", "0", "Active", "Inactive", "Inactive", "Inactive", "Active",
                                            "Inactive"}));
    // State 3: Hall 0 1 1, CC62 and COUT61 on.
    EXPECT_EQ(column(list, 4), QStringList({"0", "1", "1", "Inactive", "Active", "Inactive", "Active", "Inactive",
                                            "Inactive"}));
}

TEST_F(SystemPageTest, DoubleClickOnHall1OfState2SetsItAndTheNextStartSendsTheHallTables)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    CStatesListCtrl& list = page.m_statesList;
    Click(page.m_hallSensors);
    StartAndWait(); // everything pending goes now
    EXPECT_EQ(WritesOf(0).size(), 12u);
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    StartAndWait();
    EXPECT_TRUE(WritesOf(0).empty()); // nothing pending any more
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);

    m_set.m_bModified = false;
    ASSERT_EQ(Cell(list, 1, 3), QStringLiteral("0"));
    doubleClickCell(list, 1, 3);
    EXPECT_EQ(m_set.m_states.m_stateTable[2].bHall[1], 1);
    EXPECT_TRUE(m_set.m_states.m_bHallPatternsChanged);
    EXPECT_TRUE(m_set.m_bModified);
    // The page refreshes on the message the list posted: the cell and the diagram follow.
    ASSERT_TRUE(WaitFor([&] { return Cell(list, 1, 3) == QStringLiteral("1"); }));
    DeliverPosted();
    const QImage drawn = page.m_statesDiagram.grab().toImage();
    const DiagramGeometry states(drawn.size(), 9, 6, 61);
    EXPECT_TRUE(HasColourNear(drawn, states.Middle(2), states.High(1), CStatesDiagram::kHigh));
    EXPECT_FALSE(HasColourNear(drawn, states.Middle(2), states.Low(1), CStatesDiagram::kLow));
    SaveScreenshot(m_sheet.get(), QStringLiteral("system-page-hall1-state2-set.png"));

    // The next Start sends both Hall tables again, and only them of the state table.
    StartAndWait();
    const std::vector<BoardWrite> hall = WritesOf(0);
    ASSERT_EQ(hall.size(), 12u);
    EXPECT_EQ(hall[2].value, 0x1b); // current 011, expected (state 3) 011
    EXPECT_EQ(hall[1].value, 0x2b); // state 1 now expects 011 next
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(hall[size_t(i)].value, m_set.m_states.GetHallPattern(i, true)) << i;
    EXPECT_TRUE(WritesOf(1).empty());
    EXPECT_EQ(m_board.WithFirmware([](const CLinkFirmware& firmware) { return firmware.Parameter(0, 2); }), 0x1b);
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    WaitForFrame(kStop);
}

// The counterpart of the Hall test: the switch outputs have a pending flag of their own, and an
// edit must raise that one and leave the Hall flag alone.
TEST_F(SystemPageTest, DoubleClickOnASwitchOutputTogglesItAndMarksThePwmTables)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    CStatesListCtrl& list = page.m_statesList;
    // Both flags are lowered first because a freshly loaded set can have its tables pending, and
    // the checks below would then prove nothing.
    m_set.m_states.m_bHallPatternsChanged = false;
    m_set.m_states.m_bPWMPatternsChanged = false;
    m_set.m_bModified = false;
    // Row 8 is CC60, so the index again runs against the rows: rows 6, 7 and 8 are bCC6[2],
    // bCC6[1] and bCC6[0].
    ASSERT_EQ(Cell(list, 8, 1), QStringLiteral("Inactive"));
    doubleClickCell(list, 8, 1); // CC60 of state 0
    EXPECT_EQ(m_set.m_states.m_stateTable[0].bCC6[0], 1);
    EXPECT_TRUE(m_set.m_states.m_bPWMPatternsChanged);
    EXPECT_FALSE(m_set.m_states.m_bHallPatternsChanged);
    EXPECT_TRUE(m_set.m_bModified);
    ASSERT_TRUE(WaitFor([&] { return Cell(list, 8, 1) == QStringLiteral("Active"); }));
}

// Double clicks in two places that hold no state, the caption column and the empty corner of the
// viewport, then compares the whole table with a copy taken before.
TEST_F(SystemPageTest, ADoubleClickBesideTheCellsTogglesNothing)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    CStatesListCtrl& list = page.m_statesList;
    // A copy, not a reference: the double clicks work on the same table, and a reference would
    // compare it with itself.
    const auto before = m_set.m_states.m_stateTable;
    doubleClickCell(list, 0, 0); // the caption column
    // Lowered after the click on the caption, so that the flag checked below was raised by the
    // click in the corner.
    m_set.m_bModified = false;
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(list.viewport()->width() - 2,
                                                                   list.viewport()->height() - 2));
    // A double click marks the set modified wherever it lands; only a cell toggles.
    EXPECT_TRUE(m_set.m_bModified);
    const auto& after = m_set.m_states.m_stateTable;
    // The loop below indexes both tables with the size of one, so unequal sizes must end the test
    // here.
    ASSERT_EQ(after.size(), before.size());
    for (size_t s = 0; s < after.size(); ++s)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(after[s].bHall[j], before[s].bHall[j]);
            EXPECT_EQ(after[s].bCC6[j], before[s].bCC6[j]);
            EXPECT_EQ(after[s].bCOUT6[j], before[s].bCOUT6[j]);
        }
}

// Generates the code twice into the same folder, once per configuration, and compares the two
// results line by line. The exact list of differences also guards the lines that must stay the
// same.
TEST_F(SystemPageTest, BridgeConfigurationSwapsTheCaptionsAndOnlyTheConfigurationAndDirectionLinesOfTheCode)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    CStatesListCtrl& list = page.m_statesList;
    const QString header = m_set.m_strHexFolder + QStringLiteral("/BLDC_Params.h");
    const QString source = m_set.m_strHexFolder + QStringLiteral("/BLDC_Params.c");
    QTest::mouseClick(m_sheet->m_pGenerateButton, Qt::LeftButton);
    // Has to hold before the first message is read by index.
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_TRUE(TestEnv::Messages().messages[0].text.startsWith(QStringLiteral("Code Generated\n")));
    // Both files are read before the second generation, which writes to the same paths.
    const QByteArray normalHeader = ReadWorkFile(header);
    const QByteArray normalSource = ReadWorkFile(source);

    // The switch outputs trade places in blocks of three: rows 3 to 5 now show CC62 to CC60 and
    // rows 6 to 8 COUT62 to COUT60. The Hall rows keep their places.
    Click(page.m_bridgeInverted);
    EXPECT_EQ(captions(list), QStringList({"Hall2", "Hall1", "Hall0", "CC62", "CC61", "CC60", "COUT62", "COUT61",
                                           "COUT60"}));
    // The cells follow their rows: state 0 has CC61 and COUT62 on.
    EXPECT_EQ(column(list, 1), QStringList({"1", "0", "0", "Inactive", "Active", "Inactive", "Active", "Inactive",
                                            "Inactive"}));
    QTest::mouseClick(m_sheet->m_pGenerateButton, Qt::LeftButton);
    EXPECT_EQ(ReadWorkFile(header), normalHeader);
    const QList<QByteArray> normal = lines(normalSource);
    const QList<QByteArray> inverted = lines(ReadWorkFile(source));
    // The comparison goes by line number, so one extra line would shift everything after it and
    // report false differences.
    ASSERT_EQ(normal.size(), inverted.size());
    QList<QByteArray> changed;
    for (qsizetype i = 0; i < normal.size(); ++i)
        if (normal[i] != inverted[i])
            changed << normal[i] + " -> " + inverted[i];
    // In file order: the six directions are each flipped, then the configuration constant goes
    // from 0 to 1.
    const QList<QByteArray> expected = {
        "\t   1,0,1,0,1,0\r -> \t   0,1,0,1,0,1\r",
        "ubyte code BridgeConfiguration = 0;\r -> ubyte code BridgeConfiguration = 1;\r",
    };
    EXPECT_EQ(changed, expected);
    // Ties the first difference to its table. The values stand two lines below the declaration,
    // hence the + 2; indexOf gives -1 when the declaration is not found, which the ASSERT catches
    // before the indexing.
    const qsizetype direction = normal.indexOf("ubyte code BEMFDirection[BLDC_STATES_NUMBER] =\r");
    ASSERT_GT(direction, 0);
    EXPECT_NE(normal[direction + 2], inverted[direction + 2]);
    SaveScreenshot(m_sheet.get(), QStringLiteral("system-page-inverted-bridge.png"));

    // And back: the captions return.
    Click(page.m_bridgeNormal);
    EXPECT_EQ(Cell(list, 3, 0), QStringLiteral("COUT62"));
    EXPECT_EQ(Cell(list, 8, 0), QStringLiteral("CC60"));
    // Still nine rows: switching back and forth replaces rows and doesn't append them.
    EXPECT_EQ(Rows(list), 9);
}

// A report names the current state, but the list marks the one after it, wrapping at the end:
// state 5 of six marks state 0, and state 1 marks state 2. Injected frames make the marker and
// state known; the run at the end uses the board's own reports.
TEST_F(SystemPageTest, DiagnosisReportsFromTheBoardHighlightTheNextState)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    CStatesListCtrl& list = page.m_statesList;
    Click(page.m_hallSensors);
    // Must follow the Hall sensors click, since the Diagnosis box is hidden in sensorless mode and
    // Click refuses a hidden button.
    Click(page.m_diagnosis);

    // Marker 1, state 5: the Hall cells of state 0 (Hall 1 0 0) are marked "**".
    m_board.Inject(bytes({0xFF, 0x43, 0x01, 0x05, 0x7e}));
    ASSERT_TRUE(WaitFor([&] { return Cell(list, 0, 1) == QStringLiteral("**1**"); }));
    // Takes a fourth row along to show that the mark stops at the Hall cells: COUT62 stays a plain
    // "Active".
    EXPECT_EQ(column(list, 1).mid(0, 4), QStringList({"**1**", "**0**", "**0**", "Active"}));
    EXPECT_EQ(column(list, 6).mid(0, 3), QStringList({"1", "1", "0"})); // state 5 unmarked
    EXPECT_EQ(list.m_cHighlightExtra, char(0x7e));
    SaveScreenshot(m_sheet.get(), QStringLiteral("system-page-diagnosis.png"));

    // Any other marker gives the "--" form.
    m_board.Inject(bytes({0xFF, 0x43, 0x00, 0x05, 0x00}));
    ASSERT_TRUE(WaitFor([&] { return Cell(list, 0, 1) == QStringLiteral("--1--"); }));
    EXPECT_EQ(column(list, 1).mid(0, 3), QStringList({"--1--", "--0--", "--0--"}));

    // While the page is hidden the report is kept and shown when it comes back.
    QTabBar* bar = m_sheet->Tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    m_board.Inject(bytes({0xFF, 0x43, 0x01, 0x01, 0x00}));
    // Waits on the stored state because the cells can't announce the report: they keep the old
    // "--" mark of state 0 while the page is hidden.
    ASSERT_TRUE(WaitFor([&] { return list.m_nHighlightState == 2; }));
    EXPECT_EQ(Cell(list, 0, 1), QStringLiteral("--1--"));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(column(list, 3).mid(0, 3), QStringList({"**0**", "**0**", "**1**"}));
    // The new mark replaces the old one, so state 0 is back to its plain digit.
    EXPECT_EQ(Cell(list, 0, 1), QStringLiteral("1"));

    // Reset turns the mark off.
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    EXPECT_EQ(column(list, 3).mid(0, 3), QStringList({"0", "0", "1"}));

    // The running board reports its states in diagnosis mode: a mark appears on the list.
    StartAndWait();
    // Looks through all six states, since the one marked at a given moment depends on how far the
    // motor has turned. It accepts the "**" form alone.
    const auto marked = [&] {
        for (int c = 1; c <= 6; ++c)
            if (Cell(list, 0, c).startsWith(QStringLiteral("**")))
                return true;
        return false;
    };
    EXPECT_TRUE(WaitFor(marked, 10000));
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
}

// Takes two routes to the same settings, clicks and a parameter file, and demands equal generated
// files and equal frames up to the start frame. The first sheet is closed in between, and the set
// is used again.
TEST_F(SystemPageTest, ClickedSettingsGenerateAndStartAsTheSameSettingsLoadedFromAFile)
{
    // Clicked on the page: "High Side", "Hall Sensors", "10.667 MHz".
    CBLDCSystemPropertiesPage& clicked = ShowSystemPage();
    Click(clicked.m_modulationHigh);
    Click(clicked.m_hallSensors);
    Click(clicked.m_clock10667);
    QTest::mouseClick(m_sheet->m_pGenerateButton, Qt::LeftButton);
    const QByteArray clickedHeader = ReadWorkFile(m_set.m_strHexFolder + QStringLiteral("/BLDC_Params.h"));
    const QByteArray clickedSource = ReadWorkFile(m_set.m_strHexFolder + QStringLiteral("/BLDC_Params.c"));
    StartAndWait();
    // Kept before Reset, and before the second run clears what the board received.
    const std::vector<CBoardFrame> clickedFrames = m_board.Frames();
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    WaitForFrame(kStop);
    // Lowered so that closing the sheet raises no question about saving the clicked settings.
    m_set.m_bModified = false;
    m_sheet->reject();
    m_sheet.reset();

    // The same settings from a parameter file.
    const QString folder = Folder(QStringLiteral("hex-loaded"));
    const QString file = WriteWorkFile(QStringLiteral("same.parameters"),
                                       "[][Hex Files Location][" + folder.toLocal8Bit() + "]\r\n"
                                       "[System Properties][Bridge Modulation][0x00000001]\r\n"
                                       "[System Properties][BLDC Mode][0x00000000]\r\n"
                                       "[System Properties][Clock Frequency][10.667MHz]\r\n");
    m_set.Load(file);
    // The set still carries the motor status of the first run; the second has to begin from a
    // stopped motor as well.
    m_set.m_nMotorStatus = 0;
    ASSERT_EQ(m_set.m_strHexFolder, folder);
    // Must come before ShowSystemPage, which waits for a startup frame: WaitForFrame searches all
    // frames held, and an old one would end the wait too early.
    m_board.ClearReceived();
    ShowSystemPage();
    QTest::mouseClick(m_sheet->m_pGenerateButton, Qt::LeftButton);
    EXPECT_EQ(ReadWorkFile(folder + QStringLiteral("/BLDC_Params.h")), clickedHeader);
    EXPECT_EQ(ReadWorkFile(folder + QStringLiteral("/BLDC_Params.c")), clickedSource);
    // Equal files alone would also result if both routes had left the default, so one clicked
    // value is checked by its text.
    EXPECT_TRUE(clickedSource.contains("ubyte code BridgeModulation = 1;"));
    StartAndWait();
    const std::vector<CBoardFrame> loadedFrames = m_board.Frames();

    // Everything up to the start frame, byte for byte (the board's reports may follow it).
    const auto upToStart = [](const std::vector<CBoardFrame>& frames) {
        std::vector<CBoardFrame> head;
        for (const CBoardFrame& frame : frames) {
            head.push_back(frame);
            if (frame.type == kStart)
                break;
        }
        return head;
    };
    const std::vector<CBoardFrame> clickedStart = upToStart(clickedFrames);
    EXPECT_EQ(clickedStart, upToStart(loadedFrames));
    ASSERT_FALSE(clickedStart.empty());
    EXPECT_EQ(clickedStart[1].data, (std::vector<uint8_t>{0, 0, 0, 0})); // Hall sensors
    // Guards the comparison above against passing on two equally short, nearly empty lists.
    EXPECT_GT(clickedStart.size(), 30u); // tables, scalars and timer values all went
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
}

// Tries both sides of the limit. The files name no clock, so the default of 10 MHz applies; there
// 0x927c is 37500, the last usable frequency, and 0x927d is 37501.
TEST_F(SystemPageTest, LoadingAFileWithoutAUsableTimerPeriodWarns)
{
    ShowSystemPage();
    const struct {
        const char* what;
        QByteArray file;
        bool warns;
    } rows[] = {
        {"0 kHz", "[System Properties][PWM Frequency][0x00000000]\r\n", true},
        {"37501 kHz at 10 MHz", "[System Properties][PWM Frequency][0x0000927d]\r\n", true},
        {"37500 kHz at 10 MHz", "[System Properties][PWM Frequency][0x0000927c]\r\n", false},
        {"16 kHz", "[System Properties][PWM Frequency][0x00000010]\r\n", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TestEnv::Messages().Clear();
        // An unsaved change would bring up a save question on loading, and its message would spoil
        // the count below.
        m_set.m_bModified = false;
        // The answer has to be queued before the click, because the file dialog opens within it.
        m_driver.AnswerFileDialog(WriteWorkFile(QStringLiteral("pwm.parameters"), row.file));
        QTest::mouseClick(m_sheet->m_pLoadButton, Qt::LeftButton);
        ASSERT_TRUE(m_driver.AllAnswered());
        const auto& messages = TestEnv::Messages().messages;
        // Also protects the access to the first message in the warning rows.
        ASSERT_EQ(messages.size(), row.warns ? 1u : 0u);
        if (row.warns) {
            EXPECT_EQ(messages[0].caption, QStringLiteral("Warning"));
            EXPECT_EQ(messages[0].type, unsigned(Msg::Ok | Msg::IconWarning));
            EXPECT_TRUE(messages[0].text.contains(QStringLiteral("Timer13"))) << messages[0].text.toStdString();
        }
        // The file loaded all the same and the page shows it.
        ASSERT_TRUE(WaitFor([&] {
            return m_sheet->m_pSystemPage->m_pwmFrequency->text() == QString::number(m_set.m_nPwmFrequency);
        }));
        // Loading doesn't count as an edit, even when the frequency drew a warning.
        EXPECT_FALSE(m_set.m_bModified);
    }
}

// Loads three files in a row into the same sheet. A setting the file doesn't name returns to its
// default, which is why the second row expects the normal captions again after the inverted bridge
// of the first.
TEST_F(SystemPageTest, ALoadedFileRebuildsTheListWhileThePageIsShown)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    CStatesListCtrl& list = page.m_statesList;
    const struct {
        const char* what;
        QByteArray file;
        int columns;
        QStringList captions;
        QStringList state0;
    } rows[] = {
        {"the other bridge configuration", "[System Properties][Bridge Configuration][0x00000001]\r\n", 7,
         {"Hall2", "Hall1", "Hall0", "CC62", "CC61", "CC60", "COUT62", "COUT61", "COUT60"},
         {"1", "0", "0", "Inactive", "Active", "Inactive", "Active", "Inactive", "Inactive"}},
        {"three states", "[System Properties][Number of States][0x00000003]\r\n", 4,
         {"Hall2", "Hall1", "Hall0", "COUT62", "COUT61", "COUT60", "CC62", "CC61", "CC60"},
         {"1", "0", "0", "Active", "Inactive", "Inactive", "Inactive", "Active", "Inactive"}},
        {"forty states", "[System Properties][Number of States][0x00000028]\r\n", 41,
         {"Hall2", "Hall1", "Hall0", "COUT62", "COUT61", "COUT60", "CC62", "CC61", "CC60"},
         {"1", "0", "0", "Active", "Inactive", "Inactive", "Inactive", "Active", "Inactive"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_driver.AnswerFileDialog(WriteWorkFile(QStringLiteral("table.parameters"), row.file));
        QTest::mouseClick(m_sheet->m_pLoadButton, Qt::LeftButton);
        // Needs both conditions. The first file keeps 7 columns, so the captions alone show that
        // the refill ran; from the second to the third the captions stay and the column count
        // tells.
        ASSERT_TRUE(WaitFor([&] { return Columns(list) == row.columns && captions(list) == row.captions; }))
            << Columns(list) << " " << captions(list).join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(column(list, 1), row.state0);
        // The last column has index columns - 1 and holds the state one lower: with 41 columns the
        // title is "39".
        EXPECT_EQ(Title(list, row.columns - 1), QString::number(row.columns - 2));
    }
    // Forty states came from the file; the hidden spin adds none to them, removing works.
    page.m_nbStatesSpin->UpButton()->click();
    EXPECT_EQ(m_set.m_states.m_stateTable.size(), 40u);
    page.m_nbStatesSpin->DownButton()->click();
    EXPECT_EQ(m_set.m_states.m_stateTable.size(), 39u);
    EXPECT_EQ(Columns(list), 40);
}

TEST_F(SystemPageTest, TheLargestTableAFileCanHoldFillsTheListAndTheDiagrams)
{
    // A hand-edited file may ask for tens of thousands of states; the page shows them all
    // rather than freezing (columns come all at once, not one by one).
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    CStatesListCtrl& list = page.m_statesList;
    m_driver.AnswerFileDialog(WriteWorkFile(QStringLiteral("huge.parameters"),
                                            "[System Properties][Number of States][0x00007fff]\r\n"));
    QTest::mouseClick(m_sheet->m_pLoadButton, Qt::LeftButton);
    // 0x7fff is 32767 states, and the caption column makes 32768. The last column is therefore
    // 32767 and its title 32766. The wait gets a long limit because of the size.
    ASSERT_TRUE(WaitFor([&] { return Columns(list) == 32768; }, 60000)) << Columns(list);
    EXPECT_EQ(Title(list, 32767), QStringLiteral("32766"));
    EXPECT_EQ(Cell(list, 8, 32767), QStringLiteral("Inactive"));
    EXPECT_EQ(list.columnWidth(32767), CStatesListCtrl::kColumnWidth);
    EXPECT_EQ(column(list, 1), QStringList({"1", "0", "0", "Active", "Inactive", "Inactive", "Inactive", "Active",
                                            "Inactive"}));
    // repaint draws at once instead of queueing, so both diagrams go through their drawing code
    // with the full table here.
    page.m_statesDiagram.repaint();
    page.m_phaseDiagram.repaint();
    ASSERT_TRUE(WaitFor([&] { return list.horizontalScrollBar()->isVisible(); }));
    SaveScreenshot(m_sheet.get(), QStringLiteral("system-page-largest-table.png"));

    // The last state scrolls into view, and its cells toggle as the first ones do.
    const QModelIndex last = list.model()->index(8, 32767);
    // Needed before the double click, which uses the cell's position in the viewport and would
    // miss a column out of view.
    list.scrollTo(last);
    ASSERT_TRUE(list.viewport()->rect().contains(list.visualRect(last))) << list.visualRect(last).x();
    doubleClickCell(list, 8, 32767); // CC60 of state 32766
    EXPECT_EQ(m_set.m_states.m_stateTable[32766].bCC6[0], 1);
    ASSERT_TRUE(WaitFor([&] { return Cell(list, 8, 32767) == QStringLiteral("Active"); }));
    SaveScreenshot(m_sheet.get(), QStringLiteral("system-page-largest-table-end.png"));

    // Back to a small table: the surplus columns go (the toggled cell is not saved).
    TestEnv::Messages().answers.push_back(Msg::IdNo);
    // An empty file means the defaults: six states, and so 7 columns.
    m_driver.AnswerFileDialog(WriteWorkFile(QStringLiteral("small.parameters"), QByteArray()));
    QTest::mouseClick(m_sheet->m_pLoadButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Columns(list) == 7; }, 60000)) << Columns(list);
    EXPECT_EQ(Title(list, 6), QStringLiteral("5"));
}

// Uses the list without a page. Nobody handles the message a double click posts, which makes
// visible that the list itself changes the set but redraws its texts in Refill alone.
TEST(StatesListTest, ShowsAndTogglesTheSetItWasGivenAtEachRefill)
{
    // Declared before the list that works on it, so it is destroyed after the list.
    CBLDCParameters set;
    set.LoadContent("[System Properties][Number of States][0x00000003]\r\n");
    set.m_bModified = false;
    set.m_states.m_bHallPatternsChanged = false;
    CStatesListCtrl list(set);
    list.resize(400, 200);
    list.show();
    // The double click below needs cells that are laid out in a shown window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.Refill();
    ASSERT_EQ(Columns(list), 4);
    // State 2: Hall 0 0 1, CC62 and COUT60 on.
    EXPECT_EQ(column(list, 3), QStringList({"0", "0", "1", "Inactive", "Inactive", "Active", "Active", "Inactive",
                                            "Inactive"}));

    // Row 0 is bHall[2]. The set changes within the double click, with no event loop in between.
    doubleClickCell(list, 0, 3); // Hall2 of state 2
    EXPECT_EQ(set.m_states.m_stateTable[2].bHall[2], 1);
    EXPECT_TRUE(set.m_states.m_bHallPatternsChanged);
    EXPECT_TRUE(set.m_bModified);
    // The cell shows the table as the last refill found it, until the next one.
    EXPECT_EQ(Cell(list, 0, 3), QStringLiteral("0"));
    list.Refill();
    EXPECT_EQ(Cell(list, 0, 3), QStringLiteral("1"));
}
