#include "platform/Message.h"
#include "platform/ui/SpinButton.h"
#include "platform/ui/WindowMessages.h"

#include "system_ui/SystemPageFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include <functional>

namespace {

// Clicks with the mouse, so it suits the spins that are shown; the hidden states spin is worked
// through click() instead. A failed ASSERT returns from here, and the calling test goes on.
void clickArrow(CSpinButton* spin, bool up)
{
    ASSERT_NE(spin, nullptr);
    QTest::mouseClick(up ? spin->UpButton() : spin->DownButton(), Qt::LeftButton);
}

} // namespace

TEST_F(SystemPageTest, TheControlsShowTheLoadedSettings)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    // The defaults: low-side modulation, both inactive levels High, sensorless, 10 MHz,
    // standard driver, normal bridge, 20 kHz, one pole pair.
    for (QRadioButton* on : {page.m_modulationLow, page.m_inactiveHighSideHigh, page.m_inactiveLowSideHigh,
                             page.m_sensorless, page.m_clock10, page.m_driverStandard, page.m_bridgeNormal})
        EXPECT_TRUE(on->isChecked()) << on->text().toStdString();
    for (QRadioButton* off : {page.m_modulationHigh, page.m_inactiveHighSideLow, page.m_inactiveLowSideLow,
                              page.m_hallSensors, page.m_clock10667, page.m_driverZelgate, page.m_bridgeInverted})
        EXPECT_FALSE(off->isChecked()) << off->text().toStdString();
    EXPECT_EQ(page.m_pwmFrequency->text(), QStringLiteral("20"));
    EXPECT_EQ(page.m_polePairs->text(), QStringLiteral("1"));
    EXPECT_EQ(page.m_nbStates->text(), QStringLiteral("6"));
    EXPECT_FALSE(page.m_nbStates->isVisible());
    EXPECT_FALSE(page.m_nbStatesSpin->isVisible());
    EXPECT_TRUE(page.m_comparators->isVisible());
    EXPECT_FALSE(page.m_diagnosis->isVisible());
    // Only showing the page changes nothing.
    EXPECT_FALSE(m_set.m_bModified);
    SaveScreenshot(m_sheet.get(), QStringLiteral("system-page-defaults.png"));
}

// Counts pixels instead of comparing with a stored picture, so fonts and styles may differ.
TEST_F(SystemPageTest, TheStatesListPaintsItsCellsOnItsWhiteGround)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    QCoreApplication::processEvents();
    // The list paints itself on the sheet: mostly its white ground, with the cells' text on it.
    QWidget* viewport = page.m_statesList.viewport();
    // The picture is taken from the sheet and not from the list, so anything painted over the list
    // would show. For that the viewport's corner has to be mapped into the sheet's coordinates.
    const QRect place(viewport->mapTo(m_sheet.get(), QPoint(0, 0)), viewport->size());
    const QImage list = m_sheet->grab(place).toImage();
    const QColor ground = page.m_statesList.palette().color(QPalette::Base);
    int groundPixels = 0;
    for (int y = 0; y < list.height(); ++y)
        for (int x = 0; x < list.width(); ++x)
            groundPixels += list.pixelColor(x, y) == ground;
    EXPECT_GT(groundPixels, list.width() * list.height() / 2);
    // Fewer than all pixels proves that something is drawn; a list painted blank would pass the
    // first check.
    EXPECT_LT(groundPixels, list.width() * list.height());
}

// The radios show stored values as they are. A driver of 2 matches neither radio, and "10mhz"
// isn't "10MHz", because the clock text is compared with its case.
TEST_F(SystemPageTest, AStoredValueOtherThan0And1LeavesBothRadiosOfItsPairUnticked)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    m_set.m_nBridgeDriver = 2;
    m_set.m_strClock = QStringLiteral("10mhz");
    WindowMessage::Post(&page, WM_REFRESH_PAGE);
    // Waits on a radio that was ticked by default, so its change proves the refresh ran. The
    // partner was unticked from the start and could not show that.
    ASSERT_TRUE(WaitFor([&] { return !page.m_driverStandard->isChecked(); }));
    EXPECT_FALSE(page.m_driverZelgate->isChecked());
    EXPECT_FALSE(page.m_clock10->isChecked());
    EXPECT_FALSE(page.m_clock10667->isChecked());
}

// The rows come in pairs that first leave the default and then return to it, so the first click of
// each row changes the setting. Modulation and inactive levels ask for the scalars to be sent, the
// mode marks the accelerating ramp, and clock, driver and bridge do neither.
TEST_F(SystemPageTest, EveryRadioTicksItselfUnticksItsPartnerAndSetsItsFlags)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    auto& set = m_set;
    const struct {
        QRadioButton* radio;
        QRadioButton* partner;
        // Holds its setting by reference, so it reads the value at the time of the check, not when
        // the table was built.
        std::function<bool()> holds; // the setting the click must leave
        bool scalars;                // sets m_bSendScalars
        bool ramp;                   // sets the accelerating ramp's m_bChanged
    } rows[] = {
        {page.m_modulationHigh, page.m_modulationLow, [&] { return set.m_nBridgeModulation == 1; }, true, false},
        {page.m_modulationLow, page.m_modulationHigh, [&] { return set.m_nBridgeModulation == 0; }, true, false},
        {page.m_inactiveHighSideLow, page.m_inactiveHighSideHigh, [&] { return set.m_nInactiveHighSide == 0; }, true,
         false},
        {page.m_inactiveHighSideHigh, page.m_inactiveHighSideLow, [&] { return set.m_nInactiveHighSide == 1; }, true,
         false},
        {page.m_inactiveLowSideLow, page.m_inactiveLowSideHigh, [&] { return set.m_nInactiveLowSide == 0; }, true,
         false},
        {page.m_inactiveLowSideHigh, page.m_inactiveLowSideLow, [&] { return set.m_nInactiveLowSide == 1; }, true,
         false},
        {page.m_hallSensors, page.m_sensorless, [&] { return set.m_nBldcMode == 0; }, false, true},
        {page.m_sensorless, page.m_hallSensors, [&] { return set.m_nBldcMode == 1; }, false, true},
        {page.m_clock10667, page.m_clock10, [&] { return set.m_strClock == QStringLiteral("10.667MHz"); }, false,
         false},
        {page.m_clock10, page.m_clock10667, [&] { return set.m_strClock == QStringLiteral("10MHz"); }, false, false},
        {page.m_driverZelgate, page.m_driverStandard, [&] { return set.m_nBridgeDriver == 1; }, false, false},
        {page.m_driverStandard, page.m_driverZelgate, [&] { return set.m_nBridgeDriver == 0; }, false, false},
        {page.m_bridgeInverted, page.m_bridgeNormal, [&] { return set.m_nBridgeConfiguration == 1; }, false, false},
        {page.m_bridgeNormal, page.m_bridgeInverted, [&] { return set.m_nBridgeConfiguration == 0; }, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.radio->text().toStdString());
        // The flags are lowered before each click, so the second pass also shows that a click on a
        // ticked radio raises them again although the value stays.
        for (int click = 0; click < 2; ++click) { // a second click on a ticked radio keeps it
            set.m_bModified = false;
            set.m_bSendScalars = false;
            set.m_acceleratingRamp.m_bChanged = false;
            Click(row.radio);
            EXPECT_TRUE(row.radio->isChecked());
            EXPECT_FALSE(row.partner->isChecked());
            EXPECT_TRUE(row.holds());
            EXPECT_TRUE(set.m_bModified);
            EXPECT_EQ(set.m_bSendScalars, row.scalars);
            EXPECT_EQ(set.m_acceleratingRamp.m_bChanged, row.ramp);
        }
    }
}

// Connects an edit to the question on closing. One changed radio is enough to raise it, and
// answering No closes the sheet without saving.
TEST_F(SystemPageTest, AnEditOnThePageMakesCancelAskToSave)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    Click(page.m_driverZelgate);
    TestEnv::Messages().Clear();
    // Queued before the click, since the question is asked and answered within it.
    TestEnv::Messages().answers.push_back(Msg::IdNo);
    QTest::mouseClick(m_sheet->CancelButton(), Qt::LeftButton);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Save Parameters Change"));
    EXPECT_FALSE(m_sheet->isVisible());
}

TEST_F(SystemPageTest, HallSensorsSwapsComparatorsForDiagnosis)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    ASSERT_EQ(m_set.m_nBldcMode, 1);
    EXPECT_TRUE(page.m_comparators->isVisible());
    EXPECT_FALSE(page.m_diagnosis->isVisible());
    EXPECT_EQ(page.m_comparators->pos(), page.m_diagnosis->pos()); // one place for both

    Click(page.m_comparators);
    EXPECT_TRUE(m_set.m_bComparatorsMode);
    EXPECT_TRUE(page.m_comparators->isChecked());

    m_set.m_acceleratingRamp.m_bChanged = false;
    Click(page.m_hallSensors);
    EXPECT_FALSE(page.m_comparators->isVisible());
    EXPECT_TRUE(page.m_diagnosis->isVisible());
    EXPECT_TRUE(m_set.m_acceleratingRamp.m_bChanged);
    SaveScreenshot(m_sheet.get(), QStringLiteral("system-page-hall-sensors.png"));

    Click(page.m_sensorless);
    EXPECT_TRUE(page.m_comparators->isVisible());
    EXPECT_TRUE(page.m_comparators->isChecked()); // the setting stayed while hidden
    EXPECT_FALSE(page.m_diagnosis->isVisible());
}

// Record and Diagnosis exclude each other, and Diagnosis also withdraws scalars that were waiting
// to be sent. The test follows that from the flags to the frames of two Starts.
TEST_F(SystemPageTest, DiagnosisClearsRecordAndHoldsBackTheScalarsUntilTheNextScalarEdit)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    Click(page.m_hallSensors);
    // The Hall sensors click has raised this flag already; without lowering it the check on Record
    // would pass by itself.
    m_set.m_acceleratingRamp.m_bChanged = false;
    Click(page.m_record);
    EXPECT_TRUE(page.m_record->isChecked());
    EXPECT_TRUE(m_set.m_bRecordMode);
    EXPECT_TRUE(m_set.m_acceleratingRamp.m_bChanged);
    // A precondition: the flag must be up here, or finding it down after the Diagnosis click would
    // show nothing.
    ASSERT_TRUE(m_set.m_bSendScalars);

    m_set.m_bModified = false;
    Click(page.m_diagnosis);
    EXPECT_TRUE(page.m_diagnosis->isChecked());
    EXPECT_FALSE(page.m_record->isChecked());
    EXPECT_FALSE(m_set.m_bRecordMode);
    EXPECT_TRUE(m_set.m_bDiagnosisMode);
    EXPECT_FALSE(m_set.m_bSendScalars);
    EXPECT_TRUE(m_set.m_bModified);

    // The next Start sends the modes with Diagnosis and none of the six scalars.
    StartAndWait();
    // Hall sensors is mode 0 and Record was cleared, so the third byte, for Diagnosis, is the one
    // that is not 0.
    EXPECT_EQ(WaitForFrame(kModes), (std::vector<uint8_t>{0, 0, 1, 0}));
    for (int index = 6; index <= 11; ++index)
        EXPECT_TRUE(WritesOf(index).empty()) << index;
    // Shows that the Start did write parameters, so the silence on 6 to 11 concerns the scalars
    // and not the link.
    EXPECT_EQ(WritesOf(17).size(), 1u);

    // Another edit of a scalar brings them back.
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    // Modulation is one of the scalars, so this click raises m_bSendScalars again.
    Click(page.m_modulationHigh);
    StartAndWait();
    ASSERT_EQ(WritesOf(7).size(), 1u);
    EXPECT_EQ(WritesOf(7)[0].value, 1);
    // The scalars go as a group: index 6 is sent too, although the edit concerned index 7.
    EXPECT_EQ(WritesOf(6).size(), 1u);
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    WaitForFrame(kStop);
}

// The reverse direction of the exclusion: the later click wins, both in the boxes and in the set.
TEST_F(SystemPageTest, RecordClearsDiagnosis)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    Click(page.m_hallSensors);
    Click(page.m_diagnosis);
    ASSERT_TRUE(m_set.m_bDiagnosisMode);
    Click(page.m_record);
    EXPECT_TRUE(page.m_record->isChecked());
    EXPECT_FALSE(page.m_diagnosis->isChecked());
    EXPECT_FALSE(m_set.m_bDiagnosisMode);
    EXPECT_TRUE(m_set.m_bRecordMode);
}

// Runs both visible spins through the same steps: down to 1 and no lower, then up to their limit
// and no higher.
TEST_F(SystemPageTest, SpinsStopAtOneAndRiseToTheirLimit)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    const struct {
        const char* what;
        CSpinButton* spin;
        QLineEdit* edit;
        // Points into the parameter set, so a row can put a value there without going through the
        // page.
        int* value;
        int limit; // the pole pairs rise without limit (short of the integer's own)
    } rows[] = {
        {"pole pairs", page.m_polePairsSpin, page.m_polePairs, &m_set.m_nPolePairs, INT_MAX},
        {"PWM frequency", page.m_pwmFrequencySpin, page.m_pwmFrequency, &m_set.m_nPwmFrequency, 37500},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        *row.value = 2;
        // The set was changed behind the page's back, so the edit shows the 2 only after a
        // refresh. Neither default is 2, so the wait can't end before it.
        WindowMessage::Post(&page, WM_REFRESH_PAGE);
        ASSERT_TRUE(WaitFor([&] { return row.edit->text() == QStringLiteral("2"); }));
        m_set.m_bModified = false;
        clickArrow(row.spin, false);
        EXPECT_EQ(*row.value, 1);
        EXPECT_EQ(row.edit->text(), QStringLiteral("1"));
        EXPECT_TRUE(m_set.m_bModified);
        clickArrow(row.spin, false); // stops at 1
        EXPECT_EQ(*row.value, 1);
        EXPECT_EQ(row.edit->text(), QStringLiteral("1"));
        clickArrow(row.spin, true);
        EXPECT_EQ(*row.value, 2);

        // Up to the limit and no further: the PWM frequency's is the clock's in kHz.
        *row.value = row.limit - 1;
        // No refresh was posted for the new value and the edit still shows 2. Reaching the limit
        // with one click proves that the spin counts from the set and not from the text.
        clickArrow(row.spin, true);
        EXPECT_EQ(*row.value, row.limit);
        EXPECT_EQ(row.edit->text(), QString::number(row.limit));
        // For the pole pairs the limit is INT_MAX, where one more step would overflow the integer.
        clickArrow(row.spin, true);
        EXPECT_EQ(*row.value, row.limit);
    }
}

TEST_F(SystemPageTest, PwmFrequencyEditTakesNumbersAndRefusesZero)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    QLineEdit* edit = page.m_pwmFrequency;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("25"));
    EXPECT_EQ(m_set.m_nPwmFrequency, 25);
    EXPECT_TRUE(m_set.m_bModified);
    // Leaving the edit ends it: 25 is what the next edit goes back to.
    QTest::keyClick(edit, Qt::Key_Tab);
    edit->setFocus();

    // 0 keeps the frequency; letters never reach the edit.
    m_set.m_bModified = false;
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("0"));
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    EXPECT_EQ(m_set.m_nPwmFrequency, 25);
    EXPECT_FALSE(m_set.m_bModified);
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    // Leaving the edit shows the frequency kept.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->text(), QStringLiteral("25"));

    // An empty edit keeps it too; typing on from there works as usual ("0" then "07").
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(m_set.m_nPwmFrequency, 25);
    QTest::keyClicks(edit, QStringLiteral("07"));
    EXPECT_EQ(m_set.m_nPwmFrequency, 7);
    // A number beyond the clock's range is refused: the last one typed in range stays.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("99999999999"));
    EXPECT_EQ(m_set.m_nPwmFrequency, 9999);
}

// The same click is tried with the motor running and stopped. The status comes back from the
// board, so each half waits for it before clicking.
TEST_F(SystemPageTest, PwmSpinWhileTheMotorRunsSendsTheTimerValuesAtOnceAndNothingWhileStopped)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    StartAndWait();
    ASSERT_TRUE(WaitFor([this] { return m_set.m_nMotorStatus == 1; }, 10000));

    // Running: one click sends the new Timer13 values (20 -> 21 kHz at 10 MHz: 1784).
    m_board.ClearReceived();
    clickArrow(page.m_pwmFrequencySpin, true);
    EXPECT_EQ(m_set.m_nPwmFrequency, 21);
    // Waits for index 19 because 17 and 18 are checked right after it with no wait of their own.
    ASSERT_TRUE(WaitFor([&] { return WritesOf(19).size() == 1; }));
    // 37500 / 21 is 1785 in whole numbers, and one less is 1784.
    EXPECT_EQ(WritesOf(17), (std::vector<BoardWrite>{{17, 0, 1784}}));
    EXPECT_EQ(WritesOf(18), (std::vector<BoardWrite>{{18, 0, 0}}));
    EXPECT_EQ(m_board.WithFirmware([](const CLinkFirmware& firmware) { return firmware.Parameter(17, 0); }), 1784);
    // The edit's read-back of the refresh the click posted sends nothing a second time: the
    // stop frame sent behind the refresh marks how far the link got.
    QCoreApplication::sendPostedEvents();
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    WaitForFrame(kStop);
    // The frames were not cleared since the click, so a repeated write would make this 2.
    EXPECT_EQ(WritesOf(17).size(), 1u);

    // Stopped: a click changes the setting only.
    ASSERT_TRUE(WaitFor([this] { return m_set.m_nMotorStatus == 0; }, 10000));
    m_board.ClearReceived();
    clickArrow(page.m_pwmFrequencySpin, true);
    EXPECT_EQ(m_set.m_nPwmFrequency, 22);
    // A stop frame sent behind the click marks how far the link got.
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    WaitForFrame(kStop);
    EXPECT_TRUE(Writes().empty());
    // A message box would mean that the link or a setting complained on the way; its text becomes
    // the failure.
    for (const RecordedMessage& message : TestEnv::Messages().messages)
        ADD_FAILURE() << message.text.toStdString();
}

// The spin is hidden, so its buttons are worked with click(). List and table change within each
// click, which is why no wait is needed.
TEST_F(SystemPageTest, HiddenStatesSpinAddsUpTo32StatesAndKeepsOne)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    QToolButton* up = page.m_nbStatesSpin->UpButton();
    QToolButton* down = page.m_nbStatesSpin->DownButton();
    // A reference, so the sizes below are those of the live table.
    auto& table = m_set.m_states.m_stateTable;
    // From the six default states, 26 clicks lead to 32.
    for (int n = 7; n <= 32; ++n)
        up->click();
    ASSERT_EQ(table.size(), 32u);
    EXPECT_EQ(Columns(page.m_statesList), 33);
    EXPECT_EQ(Title(page.m_statesList, 32), QStringLiteral("31"));
    // An added state starts with its Hall inputs at 0 and its outputs inactive.
    EXPECT_EQ(Cell(page.m_statesList, 0, 32), QStringLiteral("0"));
    EXPECT_EQ(Cell(page.m_statesList, 5, 32), QStringLiteral("Inactive"));
    EXPECT_EQ(page.m_nbStates->text(), QStringLiteral("32"));
    up->click(); // a 33rd state would not survive saving
    EXPECT_EQ(table.size(), 32u);
    EXPECT_EQ(Columns(page.m_statesList), 33);

    // Removing deletes the columns from the right and never goes below one state.
    for (int n = 31; n >= 1; --n)
        down->click();
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(Columns(page.m_statesList), 2);
    down->click();
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(Title(page.m_statesList, 1), QStringLiteral("0"));
    EXPECT_EQ(Cell(page.m_statesList, 0, 1), QStringLiteral("1")); // state 0's Hall2 kept
    EXPECT_TRUE(m_set.m_bModified);
}
