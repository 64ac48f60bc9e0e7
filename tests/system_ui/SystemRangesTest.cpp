#include "platform/Message.h"
#include "platform/ui/HeldEdit.h"
#include "platform/ui/SpinButton.h"
#include "platform/ui/WindowMessages.h"

#include "system_ui/SystemPageFixture.h"

#include <QClipboard>
#include <QRadioButton>
#include <QToolButton>

#include <functional>

namespace {

// A text into an edit as one change, as a paste does, then Tab out of it.
void PasteInto(QLineEdit* edit, const QString& text)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(edit->text(), text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

void DoubleClickCell(CStatesListCtrl& list, int row, int column)
{
    const QRect cell = list.visualRect(list.model()->index(row, column));
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
}

QVariant CellData(const CStatesListCtrl& list, int row, int column, int role)
{
    return list.model()->index(row, column).data(role);
}

} // namespace

// Every way the page changes a number refuses a value out of range with a message naming the
// field and its range; the value it held stays, and so does the page.
TEST_F(SystemPageTest, EveryEditRefusesValuesOutOfRange)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    const struct {
        const char* what;
        std::function<void()> prepare; // the set before, shown by the page
        std::function<void()> act;
        std::function<bool()> kept;
        QString message;
    } rows[] = {
        {"a PWM frequency the 10 MHz clock cannot make",
         [] {}, [&] { PasteInto(page.m_pwmFrequency, QStringLiteral("40000")); },
         [&] { return m_set.m_nPwmFrequency == 20 && page.m_pwmFrequency->text() == QStringLiteral("20"); },
         QStringLiteral("PWM Frequency (kHz) takes 1 to 37500 at 10MHz.\n40000 is out of that range and was not taken: "
                        "the value stays 20.")},
        {"a PWM frequency of 0",
         [] {}, [&] { PasteInto(page.m_pwmFrequency, QStringLiteral("0")); },
         [&] { return m_set.m_nPwmFrequency == 20 && page.m_pwmFrequency->text() == QStringLiteral("20"); },
         QStringLiteral("PWM Frequency (kHz) takes 1 to 37500 at 10MHz.\n0 is out of that range and was not taken: "
                        "the value stays 20.")},
        {"the PWM spin above the clock's limit",
         [this] { m_set.m_nPwmFrequency = 37500; }, [&] { page.m_pwmFrequencySpin->UpButton()->click(); },
         [&] { return m_set.m_nPwmFrequency == 37500 && page.m_pwmFrequency->text() == QStringLiteral("37500"); },
         QStringLiteral("PWM Frequency (kHz) takes 1 to 37500 at 10MHz.\n37501 is out of that range and was not taken: "
                        "the value stays 37500.")},
        {"the pole-pair spin below 1",
         [this] { m_set.m_nPolePairs = 1; }, [&] { page.m_polePairsSpin->DownButton()->click(); },
         [&] { return m_set.m_nPolePairs == 1 && page.m_polePairs->text() == QStringLiteral("1"); },
         QStringLiteral("Number of Pole-Pairs takes 1 or more.\n0 is out of that range and was not taken: the value "
                        "stays 1.")},
        {"a 33rd state (the hidden spin)",
         [this] { m_set.m_states.m_stateTable.resize(32); }, [&] { page.m_nbStatesSpin->UpButton()->click(); },
         [&] { return m_set.m_states.m_stateTable.size() == 32u; },
         QStringLiteral("Number of states takes 1 to 32.\n33 is out of that range and was not taken: the value stays "
                        "32.")},
        {"the 10 MHz clock under a PWM frequency only 10.667 MHz makes",
         [this] {
             m_set.m_strClock = QStringLiteral("10.667MHz");
             m_set.m_nPwmFrequency = 40000;
         },
         [&] { Click(page.m_clock10); },
         [&] { return m_set.m_strClock == QStringLiteral("10.667MHz") && page.m_clock10667->isChecked() && !page.m_clock10->isChecked(); },
         QStringLiteral("At 10MHz the PWM Frequency (kHz) takes 1 to 37500: 40000 kHz needs the faster clock.\nThe "
                        "clock stays 10.667MHz.")},
        {"sensorless mode without an accelerating point",
         [this] {
             m_set.m_nBldcMode = 0;
             m_set.m_acceleratingRamp.m_nNbPoints = 0;
             m_set.m_acceleratingRamp.ResizeTable();
         },
         [&] { Click(page.m_sensorless); },
         [&] { return m_set.m_nBldcMode == 0 && page.m_hallSensors->isChecked() && !page.m_sensorless->isChecked(); },
         QStringLiteral("In sensorless mode the Number of points in table takes 1 to 1000: it is 0.\nSet it on the "
                        "Motor Properties page first; the mode stays as it was.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_set.LoadContent(QByteArray());
        row.prepare();
        WindowMessage::Post(&page, WM_REFRESH_PAGE);
        QCoreApplication::sendPostedEvents();
        m_set.m_bModified = false;
        TestEnv::Messages().Clear();
        row.act();
        EXPECT_TRUE(row.kept());
        EXPECT_FALSE(m_set.m_bModified);
        ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
        EXPECT_EQ(TestEnv::Messages().messages[0].text, row.message);
        EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Out of range"));
        EXPECT_EQ(TestEnv::Messages().messages[0].type, unsigned(Msg::Ok | Msg::IconWarning));
    }
}

// Values in range go through as ever, the limits themselves included.
TEST_F(SystemPageTest, ValuesInRangeAreTaken)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    PasteInto(page.m_pwmFrequency, QStringLiteral("37500"));
    EXPECT_EQ(m_set.m_nPwmFrequency, 37500);
    Click(page.m_clock10667);
    EXPECT_EQ(m_set.m_strClock, QStringLiteral("10.667MHz"));
    PasteInto(page.m_pwmFrequency, QStringLiteral("40000"));
    EXPECT_EQ(m_set.m_nPwmFrequency, 40000);
    PasteInto(page.m_pwmFrequency, QStringLiteral("1"));
    EXPECT_EQ(m_set.m_nPwmFrequency, 1);
    Click(page.m_clock10);
    EXPECT_EQ(m_set.m_strClock, QStringLiteral("10MHz"));
    Click(page.m_hallSensors);
    Click(page.m_sensorless); // the default table has its 100 points
    EXPECT_EQ(m_set.m_nBldcMode, 1);
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}

// A loaded frequency beyond the clock's limit can be brought back with the spin, step by step.
TEST_F(SystemPageTest, ASpinStepsBackIntoTheRangeFromALoadedValue)
{
    m_set.m_nPwmFrequency = 99999;
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    page.m_pwmFrequencySpin->DownButton()->click();
    EXPECT_EQ(m_set.m_nPwmFrequency, 99998);
    page.m_pwmFrequencySpin->UpButton()->click();
    EXPECT_EQ(m_set.m_nPwmFrequency, 99998);
    EXPECT_EQ(TestEnv::Messages().messages.size(), 1u); // the step away from the range
}

// In Hall-sensor mode, the Hall cells of a state whose code the sensors never give (000, 111),
// or that another state shares, are marked, with the reason as their tooltip; the texts stay.
TEST_F(SystemPageTest, HallCodesThatCannotWorkAreMarkedInHallSensorMode)
{
    m_set.m_nBldcMode = 0;
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    CStatesListCtrl& list = page.m_statesList;
    const auto marked = [&](int state) {
        return CellData(list, 0, state + 1, Qt::BackgroundRole).value<QColor>() == CStatesListModel::kHallProblemColor;
    };
    for (int s = 0; s < 6; ++s)
        EXPECT_FALSE(marked(s)) << s; // the default table's codes all differ and all can occur

    // State 0 is 100: its Hall2 cell makes it 000. State 2 is 001: its Hall2 cell makes it 101,
    // the code of state 1.
    DoubleClickCell(list, 0, 1);
    DoubleClickCell(list, 0, 3);
    ASSERT_TRUE(WaitFor([&] { return marked(0) && marked(1) && marked(2); }));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(CellData(list, row, 1, Qt::BackgroundRole).value<QColor>(), CStatesListModel::kHallProblemColor);
        EXPECT_FALSE(CellData(list, row + 3, 1, Qt::BackgroundRole).isValid()); // the outputs are not marked
    }
    for (const int s : {3, 4, 5})
        EXPECT_FALSE(marked(s)) << s;
    EXPECT_EQ(Cell(list, 0, 1), QStringLiteral("0"));
    EXPECT_EQ(CellData(list, 1, 1, Qt::ToolTipRole).toString(), QStringLiteral("Hall sensors never give 000"));
    EXPECT_EQ(CellData(list, 2, 3, Qt::ToolTipRole).toString(),
              QStringLiteral("another state has the same Hall code 101"));
    list.clearSelection(); // the double-clicks selected a row; the marks show without it
    SaveScreenshot(m_sheet.get(), QStringLiteral("system-page-hall-codes-marked.png"));

    // Sensorless, the Hall inputs are not used: nothing is marked.
    Click(page.m_sensorless);
    EXPECT_FALSE(marked(0) || marked(1) || marked(2));
    Click(page.m_hallSensors);
    EXPECT_TRUE(marked(0) && marked(1) && marked(2));
    // Mended, the marks go.
    DoubleClickCell(list, 0, 1);
    DoubleClickCell(list, 0, 3);
    ASSERT_TRUE(WaitFor([&] { return !marked(0) && !marked(1) && !marked(2); }));
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}

// The PWM frequency typed digit by digit: "40000" passes through 4, 40, 400 and 4000, which the
// clock makes; at the last digit the edit holds a frequency it cannot take and shows so. Enter
// judges it: the message, and the frequency of before the edit, 20, in the set and the field.
TEST_F(SystemPageTest, AFrequencyTypedOutOfRangeGoesBackToTheOneBeforeTheEdit)
{
    CBLDCSystemPropertiesPage& page = ShowSystemPage();
    QLineEdit* edit = page.m_pwmFrequency;
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("4000"));
    EXPECT_EQ(m_set.m_nPwmFrequency, 4000);
    EXPECT_FALSE(HeldEdit::IsMarked(edit));
    QTest::keyClicks(edit, QStringLiteral("0"));
    EXPECT_EQ(m_set.m_nPwmFrequency, 4000);
    EXPECT_TRUE(HeldEdit::IsMarked(edit));
    EXPECT_EQ(edit->toolTip(), QStringLiteral("PWM Frequency (kHz) takes 1 to 37500 at 10MHz.\n40000 is out of that "
                                              "range: it is not taken, and leaving the field puts back 20."));
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_EQ(TestEnv::Messages().messages[0].text,
              QStringLiteral("PWM Frequency (kHz) takes 1 to 37500 at 10MHz.\n40000 is out of that range and was not taken: "
                             "the value stays 20."));
    EXPECT_EQ(m_set.m_nPwmFrequency, 20);
    EXPECT_EQ(edit->text(), QStringLiteral("20"));
    EXPECT_FALSE(HeldEdit::IsMarked(edit));
}
