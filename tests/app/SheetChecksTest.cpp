// What the sheet's Load and Generate say of values the firmware cannot work with, in the boxes
// the user sees.
#include "app/BLDCSheet.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/ui/MessageBoxHandler.h"

#include "app/GuiDriver.h"
#include "support/TestEnvironment.h"
#include "support/TextCapture.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The sheet of a set of the test's own at the defaults, the COM ports pointing nowhere; the
// message boxes are the real ones while a test looks at them.
class SheetChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        TestEnv::PointComPortsNowhere();
        m_set.Load(QString());
        m_set.m_bModified = false;
        m_sheet = std::make_unique<CBLDCSheet>(m_set);
        m_sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
        TestEnv::Messages().Clear(); // the port errors of the nowhere ports
    }

    void TearDown() override
    {
        m_set.m_bModified = false;
        m_sheet.reset();
    }

    // Clicks a button of the sheet with the real message box in place, and hands the box that
    // comes to `look` (which saves its picture); returns its text.
    QString ClickAndLookAtTheBox(QPushButton* button, const QString& screenshot, QMessageBox::Icon icon,
                                 const QString& caption)
    {
        const Msg::Handler recorder = Msg::SetHandler(nullptr);
        InstallMessageBoxHandler();
        QString text;
        m_driver.AnswerModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            EXPECT_EQ(box->icon(), icon);
            EXPECT_EQ(box->windowTitle(), caption);
            SaveScreenshot(box, screenshot);
            box->accept();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return m_driver.AllAnswered(); }));
        Msg::SetHandler(recorder);
        return text;
    }

    CBLDCParameters m_set;
    std::unique_ptr<CBLDCSheet> m_sheet;
    CGuiDriver m_driver;
};

} // namespace

// A loaded file with values out of range is told in one box, each setting with its value and
// range; the file is loaded all the same.
TEST_F(SheetChecksTest, LoadListsEverySettingOutOfRange)
{
    const QString file = WriteWorkFile(QStringLiteral("wrong.parameters"),
                                       "[Motor Properties\\Positionning Ramp][Maximum Duty Cycle][150.000000]\r\n"
                                       "[System Properties][PWM Frequency][0x0001869f]\r\n");
    m_driver.AnswerFileDialog(file);
    const QString text = ClickAndLookAtTheBox(m_sheet->m_pLoadButton, QStringLiteral("load-warning-ranges.png"),
                                              QMessageBox::Warning, QStringLiteral("Warning"));
    EXPECT_EQ(text, QStringLiteral("Settings of %1 to look at:\n"
                                   "- End duty cycle (%) is 150, out of its range 0 to 100\n"
                                   "- PWM Frequency (kHz) is 99999, out of its range 1 to 37500 at 10MHz: Timer13 gets "
                                   "no period from it\n"
                                   "The pages take values in range only; Generate refuses a value that the firmware's "
                                   "C types cannot hold.")
                        .arg(file));
    EXPECT_EQ(m_set.m_strFileName, file);
    EXPECT_EQ(m_set.m_nPwmFrequency, 99999);

    // A Hall-sensor file with a Hall code of 000 is told the same way.
    TestEnv::Messages().Clear();
    m_driver.AnswerFileDialog(WriteWorkFile(QStringLiteral("hall.parameters"),
                                            "[System Properties][BLDC Mode][0x00000000]\r\n"
                                            "[System Properties\\Hall States][Hall2][0x00000022]\r\n"));
    QTest::mouseClick(m_sheet->m_pLoadButton, Qt::LeftButton);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_TRUE(TestEnv::Messages().messages[0].text.endsWith(
        QStringLiteral("\n- Hall code 000 in state 0: Hall sensors never give it")))
        << TestEnv::Messages().messages[0].text.toStdString();
}

// Generate refuses a set whose values the firmware's C types cannot hold, in an error box that
// names the setting, the table and the entry; the files there stay as they were.
TEST_F(SheetChecksTest, GenerateRefusesValuesTheTypesCannotHoldAndLeavesTheFiles)
{
    const QString folder = TestEnv::WorkDir() + QStringLiteral("/hex");
    QDir().mkpath(folder);
    m_set.m_strHexFolder = folder;
    QTest::mouseClick(m_sheet->m_pGenerateButton, Qt::LeftButton);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    ASSERT_TRUE(TestEnv::Messages().messages[0].text.startsWith(QStringLiteral("Code Generated\n")));
    const QByteArray header = ReadWorkFile(folder + QStringLiteral("/BLDC_Params.h"));
    const QByteArray source = ReadWorkFile(folder + QStringLiteral("/BLDC_Params.c"));

    m_set.m_nLockingEvents = 300;
    m_set.m_rampUp.m_fDutyCycleEnd = 250.0f;
    const QString text = ClickAndLookAtTheBox(m_sheet->m_pGenerateButton, QStringLiteral("generate-refusal.png"),
                                              QMessageBox::Critical, QStringLiteral("Error !"));
    EXPECT_EQ(text, QStringLiteral(
        "Code not generated: the firmware's C types cannot hold these values.\n"
        "- Ramp-Up End Duty-Cycle (%) is 250 (range 0 to 100): RampUpTable entry 19 would be -80, which an unsigned "
        "short cannot hold (0 to 65535), and 30 more of its 50 entries would not fit either\n"
        "- Number of events before locking is 300 (range 0 to 255): BLDC_Nb_Locking_Events would be 300, which a "
        "ubyte cannot hold (0 to 255)\n"
        "Nothing was written; BLDC_Params.h and BLDC_Params.c stay as they were."));
    EXPECT_EQ(ReadWorkFile(folder + QStringLiteral("/BLDC_Params.h")), header);
    EXPECT_EQ(ReadWorkFile(folder + QStringLiteral("/BLDC_Params.c")), source);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}
