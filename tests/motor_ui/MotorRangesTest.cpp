#include "motor_ui/MotorPageFixture.h"

#include "platform/Message.h"
#include "platform/ui/HeldEdit.h"
#include "platform/ui/MessageBoxHandler.h"
#include "res/Resource.h"

#include <QClipboard>
#include <QLabel>
#include <QMessageBox>

#include <functional>

namespace {

// Puts a text into an edit as one change, as a paste does (typing would pass through the
// numbers its first digits make), then leaves the edit with Tab.
void PasteInto(QLineEdit* edit, const QString& text)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(edit->text(), text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

// A Hall-sensor record buffer as the board sends it: FF, F with the length, big-endian steps.
QByteArray stepTimes(std::initializer_list<int> values)
{
    QByteArray frame("\xff", 1);
    frame.append(char(0xF0 | (2 * values.size())));
    for (int v : values) {
        frame.append(char(v >> 8));
        frame.append(char(v & 0xFF));
    }
    return frame;
}

} // namespace

// Every edit of the page takes a value in its range and refuses one outside with a message
// that names the field and its range: the value it held stays, in the set and in the edit.
TEST_F(MotorPageTest, EveryEditTakesValuesInRangeAndRefusesTheOthers)
{
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    const struct {
        const char* field;
        QLineEdit* edit;
        std::function<double()> value;
        std::vector<QString> taken;
        std::vector<QString> refused;
        const char* range;
    } rows[] = {
        {"Settling time (s)", page.m_editSettlingTime, [this] { return m_set.m_positioningRamp.m_fSettlingTime; },
         {"0.05", "12.79", "2"}, {"0", "12.8", "-3", "nan"}, "more than 0 and less than 12.8"},
        {"End duty cycle (%)", page.m_editEndDutyCycle, [this] { return m_set.m_positioningRamp.m_fMaxDutyCycle; },
         {"0", "100", "55.5"}, {"100.5", "-1", "150"}, "0 to 100"},
        {"Number of events before locking", page.m_editLockingEvents, [this] { return m_set.m_nLockingEvents; },
         {"0", "255", "7"}, {"256", "-1", "300"}, "0 to 255"},
        {"Number of events non sampled", page.m_editNonSampledEvents, [this] { return m_set.m_nNonSamplingEvents; },
         {"0", "255", "12"}, {"256", "-3"}, "0 to 255"},
        {"Ramp-Up Start Duty-Cycle (%)", page.m_editRampUpStart, [this] { return m_set.m_rampUp.m_fDutyCycleStart; },
         {"0", "100", "12.5"}, {"-0.5", "101"}, "0 to 100"},
        {"Ramp-Up End Duty-Cycle (%)", page.m_editRampUpEnd, [this] { return m_set.m_rampUp.m_fDutyCycleEnd; },
         {"100", "0", "55"}, {"200", "-10"}, "0 to 100"},
        {"Ramp-Up Time (s)", page.m_editRampUpTime, [this] { return m_set.m_rampUp.m_fEndTime; },
         {"12.75", "0.5", "2.5"}, {"13", "-1"}, "more than 0 and less than 12.8"},
        // sensorless: the firmware compiles the table, which needs a point
        {"Number of points in table", page.m_editNbPoints, [this] { return m_set.m_acceleratingRamp.m_nNbPoints; },
         {"1", "1000", "64"}, {"0"}, "1 to 1000 in sensorless mode"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        for (const QString& text : row.taken) {
            SCOPED_TRACE(text.toStdString());
            TestEnv::Messages().Clear();
            PasteInto(row.edit, text);
            EXPECT_FLOAT_EQ(row.value(), text.toFloat());
            EXPECT_EQ(row.edit->text(), text);
            EXPECT_TRUE(TestEnv::Messages().messages.empty());
        }
        const double held = row.value();
        for (const QString& text : row.refused) {
            SCOPED_TRACE(text.toStdString());
            TestEnv::Messages().Clear();
            m_set.m_bModified = false;
            PasteInto(row.edit, text);
            EXPECT_EQ(row.value(), held);
            ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
            const RecordedMessage& message = TestEnv::Messages().messages[0];
            EXPECT_EQ(message.text, QStringLiteral("%1 takes %2.\n%3 is out of that range and was not taken: the value stays %4.")
                                        .arg(QLatin1String(row.field), QLatin1String(row.range), text,
                                             QString::number(held)));
            EXPECT_EQ(message.caption, QStringLiteral("Out of range"));
            EXPECT_EQ(message.type, unsigned(Msg::Ok | Msg::IconWarning));
            // The edit shows the value kept, as the page writes it.
            EXPECT_EQ(row.edit->text().toDouble(), held) << row.edit->text().toStdString();
            EXPECT_NE(row.edit->text(), text);
        }
    }
    // The table kept its points through the refused count.
    EXPECT_EQ(m_set.m_acceleratingRamp.m_table.size(), 64u);
}

// In Hall-sensor mode the firmware leaves the table out: no point is a count like any other.
TEST_F(MotorPageTest, NoPointIsTakenInHallSensorMode)
{
    m_set.m_nBldcMode = 0;
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    PasteInto(page.m_editNbPoints, QStringLiteral("0"));
    EXPECT_EQ(m_set.m_acceleratingRamp.m_nNbPoints, 0);
    EXPECT_TRUE(m_set.m_acceleratingRamp.m_table.empty());
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}

// A value out of range that a file brought is shown as it is, and leaving its edit untouched
// says nothing: the Load told of it.
TEST_F(MotorPageTest, ALoadedValueOutOfRangeStaysUntilTheUserChangesIt)
{
    m_set.LoadContent("[Motor Properties\\Positionning Ramp][Maximum Duty Cycle][150.0]\r\n");
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    EXPECT_EQ(page.m_editEndDutyCycle->text(), QStringLiteral("150.000000"));
    QTest::mouseClick(page.m_editEndDutyCycle, Qt::LeftButton);
    QTest::keyClick(page.m_editEndDutyCycle, Qt::Key_Tab);
    EXPECT_EQ(m_set.m_positioningRamp.m_fMaxDutyCycle, 150.0f);
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    PasteInto(page.m_editEndDutyCycle, QStringLiteral("40"));
    EXPECT_EQ(m_set.m_positioningRamp.m_fMaxDutyCycle, 40.0f);
}

// The refusal as the user sees it: a warning box over the page.
TEST_F(MotorPageTest, TheRefusalIsAWarningBox)
{
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    const Msg::Handler recorder = Msg::SetHandler(nullptr);
    InstallMessageBoxHandler();
    QString shownText;
    m_driver.AnswerModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Out of range"));
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        SaveScreenshot(box, QStringLiteral("motor-page-refusal.png"));
        box->accept();
    });
    PasteInto(page.m_editEndDutyCycle, QStringLiteral("150"));
    EXPECT_TRUE(WaitFor([&] { return m_driver.AllAnswered(); }));
    Msg::SetHandler(recorder);
    EXPECT_EQ(shownText, QStringLiteral("End duty cycle (%) takes 0 to 100.\n150 is out of that range and was not taken: "
                                        "the value stays 25."));
    EXPECT_EQ(page.m_editEndDutyCycle->text(), QStringLiteral("25.000000"));
    EXPECT_EQ(m_set.m_positioningRamp.m_fMaxDutyCycle, 25.0f);
}

// A run recorded before a file is loaded replaces the file's table: the page says so beside the
// speed plot, naming the run's pole pairs and clock and warning when the file's differ; the set
// is no longer the file (the title's marker, the save question on closing), and Generate's
// message carries the same lines.
TEST_F(MotorPageTest, ATableFromARecordedRunSaysSoBesideThePlotAndInTheGenerateMessage)
{
    m_set.m_nBldcMode = 0;
    m_set.m_nPolePairs = 4;
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    QLabel* line = page.m_recordedRun;
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible());
    m_board.Inject(stepTimes({3000, 2500, 2000, 1500}));
    m_board.Inject(stepTimes({2800, 2300, 1900, 1400, 1100}));
    ASSERT_TRUE(WaitFor([&] { return m_set.m_acceleratingRamp.m_recordings.size() == 2; }));
    EXPECT_FALSE(line->isVisible()); // recording alone replaces nothing

    const QString hex = WorkPath(QStringLiteral("hex"));
    const QString file = WriteWorkFile(QStringLiteral("motor.parameters"),
                                       "[][Hex Files Location][" + hex.toUtf8() + "]\r\n"
                                           "[Motor Properties][Number of Pole-Pairs][0x00000002]\r\n"
                                           + TableFile(5, {900, 800, 700, 600, 500}));
    LoadThroughSheet(file);
    ASSERT_TRUE(WaitFor([&] { return line->isVisible(); }));
    const QString notice = QStringLiteral("Table from recorded run 2 (the file's table was replaced)\n"
                                          "Recorded with 4 pole pairs at 10MHz.\n"
                                          "Warning: the set has 2 pole pairs at 10MHz; Start and Generate use the run's table.");
    EXPECT_EQ(line->text(), notice);
    EXPECT_EQ(m_set.m_acceleratingRamp.m_table, (std::vector<uint16_t>{2800, 2300, 1900, 1400, 1100}));
    // Beside the plot, within the "Accelerating ramp" group, in no other control's way.
    const QRect plot = page.m_plotSpeed.geometry();
    const QRect place = line->geometry();
    EXPECT_LT(place.right(), plot.left());
    EXPECT_GE(place.top(), plot.top());
    EXPECT_LE(place.bottom(), plot.bottom());
    EXPECT_FALSE(place.intersects(page.m_exportButton->geometry()));
    EXPECT_LE(line->heightForWidth(place.width()), place.height()); // the whole notice shows
    // The set in memory is not the file: the marker, and closing asks (Cancel stays).
    EXPECT_TRUE(m_set.m_bModified);
    EXPECT_TRUE(WaitFor([&] { return ShownTitle(*m_sheet) == QStringLiteral("motor.parameters*"); }));
    SaveScreenshot(m_sheet.get(), QStringLiteral("motor-page-recorded-run-line.png"));
    EXPECT_TRUE(AsksToSaveOnClose(*m_sheet));

    TestEnv::Messages().Clear();
    QTest::mouseClick(m_sheet->m_pGenerateButton, Qt::LeftButton);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    const QString generated = TestEnv::Messages().messages[0].text;
    EXPECT_TRUE(generated.startsWith(QStringLiteral("Code Generated\n"))) << generated.toStdString();
    EXPECT_TRUE(generated.endsWith(QStringLiteral("\n\n") + notice)) << generated.toStdString();

    // "Clear Table" makes the table the user's again.
    Click(Res::IDC_CLEAR_TABLE, page);
    EXPECT_FALSE(line->isVisible());
    m_set.m_bModified = false;
}

// The same motor and clock: the notice names them and warns of nothing.
TEST_F(MotorPageTest, ARunOfTheFilesMotorIsNamedWithoutAWarning)
{
    m_set.m_nBldcMode = 0;
    m_set.m_nPolePairs = 2;
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    m_board.Inject(stepTimes({3000, 2500, 2000}));
    ASSERT_TRUE(WaitFor([&] { return m_set.m_acceleratingRamp.m_recordings.size() == 1; }));
    LoadThroughSheet(WriteWorkFile(QStringLiteral("same.parameters"),
                                   "[Motor Properties][Number of Pole-Pairs][0x00000002]\r\n" + TableFile(3, {9, 8, 7})));
    ASSERT_TRUE(WaitFor([&] { return page.m_recordedRun->isVisible(); }));
    EXPECT_EQ(page.m_recordedRun->text(), QStringLiteral("Table from recorded run 1 (the file's table was replaced)\n"
                                                         "Recorded with 2 pole pairs at 10MHz."));
    EXPECT_TRUE(m_set.m_bModified);
    m_set.m_bModified = false;
}

// Typing "20" over 0.8 passes through 2, which is in range and taken. At the "0" the field holds
// a number it cannot take: it shows so (colour, tooltip) and says nothing until it is left.
// Then the message comes, and the field goes back to 0.8, the value before the edit, not the 2
// that the first digit gave.
TEST_F(MotorPageTest, AnEditIsJudgedWhenItIsLeftAndARefusalGoesBackToTheValueBeforeIt)
{
    m_set.m_positioningRamp.m_fSettlingTime = 0.8f;
    CBLDCMotorPropertiesPage& page = ShowMotorPage();
    QLineEdit* edit = page.m_editSettlingTime;
    const QString ownTip = edit->toolTip();
    const QColor ownBase = edit->palette().color(QPalette::Base);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("2"));
    EXPECT_FLOAT_EQ(m_set.m_positioningRamp.m_fSettlingTime, 2.0f);
    EXPECT_FALSE(HeldEdit::IsMarked(edit));
    QTest::keyClicks(edit, QStringLiteral("0"));
    EXPECT_EQ(edit->text(), QStringLiteral("20"));
    EXPECT_FLOAT_EQ(m_set.m_positioningRamp.m_fSettlingTime, 2.0f);
    EXPECT_TRUE(HeldEdit::IsMarked(edit));
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor::fromRgb(HeldEdit::kHeldColor));
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Settling time (s) takes more than 0 and less than 12.8.\n20 is out of that "
                                              "range: it is not taken, and leaving the field puts back 0.8."));
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    SaveScreenshot(m_sheet.get(), QStringLiteral("motor-page-held-edit.png"));

    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_EQ(TestEnv::Messages().messages[0].text,
              QStringLiteral("Settling time (s) takes more than 0 and less than 12.8.\n20 is out of that range and was not "
                             "taken: the value stays 0.8."));
    EXPECT_FLOAT_EQ(m_set.m_positioningRamp.m_fSettlingTime, 0.8f);
    EXPECT_FLOAT_EQ(edit->text().toFloat(), 0.8f);
    EXPECT_FALSE(HeldEdit::IsMarked(edit));
    EXPECT_EQ(edit->toolTip(), ownTip);
    EXPECT_EQ(edit->palette().color(QPalette::Base), ownBase);

    // An edit that ends in range keeps what was typed, through a held number on the way.
    TestEnv::Messages().Clear();
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("15"));
    EXPECT_TRUE(HeldEdit::IsMarked(edit));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_FALSE(HeldEdit::IsMarked(edit));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    EXPECT_FLOAT_EQ(m_set.m_positioningRamp.m_fSettlingTime, 1.0f);
}
