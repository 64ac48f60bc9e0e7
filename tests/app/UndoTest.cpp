#include "app/BLDCSheet.h"
#include "app/SheetUndo.h"
#include "link/ui/MainPage.h"
#include "motor/ui/MotorPropertiesPage.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "system/ui/SystemPropertiesPage.h"

#include "app/GuiDriver.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The sheet of the test's own parameter set at the defaults, loaded from a file of its own so
// that the set starts as the file's; COM ports point nowhere.
class UndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        TestEnv::PointComPortsNowhere();
        CBLDCParameters writer;
        writer.LoadContent(QByteArray());
        m_file = WorkPath(QStringLiteral("undo.parameters"));
        writer.Save(m_file);
        m_set.Load(m_file);
        ASSERT_FALSE(m_set.m_bModified);
        m_sheet = std::make_unique<CBLDCSheet>(m_set);
        m_sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
        TestEnv::Messages().Clear(); // the port errors of the nowhere ports
    }

    void TearDown() override
    {
        m_set.m_bModified = false; // closing asks nothing
        m_sheet.reset();
    }

    void ClickTab(int index)
    {
        QTabBar* bar = m_sheet->Tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(m_sheet->Tabs()->currentIndex(), index);
    }

    // The keys as the user presses them, on the page that shows.
    void Press(const QKeySequence& key)
    {
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != m_sheet.get())
            target = m_sheet->Tabs()->currentWidget();
        const QKeyCombination combination = key[0];
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }

    int Entries() const { return m_sheet->EditHistory().Stack().count(); }
    bool Shows(const char* title) const { return ShownTitle(*m_sheet) == QLatin1String(title); }

    QString m_file;
    CBLDCParameters m_set; // outlives the sheet that edits it
    std::unique_ptr<CBLDCSheet> m_sheet;
};

} // namespace

// An edit on each page is one entry, however many keys it took; Ctrl+Z takes them back newest
// first, each page showing the value again, until the set is the file's and the title's marker
// goes; Ctrl+Shift+Z brings them back.
TEST_F(UndoTest, EachPageEditIsOneEntryThatUndoAndRedoTakeBackAndBring)
{
    EXPECT_TRUE(Shows("undo.parameters"));
    ASSERT_TRUE(m_set.m_bMotorDirection);
    QTest::mouseClick(m_sheet->m_pMainPage->m_counterClockwise, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Entries() == 1; }));
    EXPECT_FALSE(m_set.m_bMotorDirection);

    ClickTab(1);
    CBLDCSystemPropertiesPage& system = *m_sheet->m_pSystemPage;
    ASSERT_EQ(m_set.m_nBridgeModulation, 0);
    QTest::mouseClick(system.m_modulationHigh, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Entries() == 2; }));
    EXPECT_EQ(m_set.m_nBridgeModulation, 1);

    ClickTab(2);
    CBLDCMotorPropertiesPage& motor = *m_sheet->m_pMotorPage;
    const float settling = m_set.m_positioningRamp.m_fSettlingTime;
    QLineEdit* edit = motor.m_editSettlingTime;
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("3.25"));
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return Entries() == 3; }));
    EXPECT_FLOAT_EQ(m_set.m_positioningRamp.m_fSettlingTime, 3.25f);
    ASSERT_TRUE(WaitFor([&] { return Shows("undo.parameters*"); }));

    Press(CBLDCSheet::UndoKey());
    EXPECT_FLOAT_EQ(m_set.m_positioningRamp.m_fSettlingTime, settling);
    EXPECT_FLOAT_EQ(edit->text().toFloat(), settling);
    EXPECT_EQ(m_set.m_nBridgeModulation, 1);
    Press(CBLDCSheet::UndoKey());
    EXPECT_EQ(m_set.m_nBridgeModulation, 0);
    EXPECT_FALSE(system.m_modulationHigh->isChecked());
    EXPECT_TRUE(system.m_modulationLow->isChecked());
    EXPECT_FALSE(m_set.m_bMotorDirection);
    Press(CBLDCSheet::UndoKey());
    EXPECT_TRUE(m_set.m_bMotorDirection);
    EXPECT_TRUE(m_sheet->m_pMainPage->m_clockwise->isChecked());
    // Back at the file: nothing to save, no marker; a further undo does nothing.
    EXPECT_FALSE(m_set.m_bModified);
    EXPECT_TRUE(WaitFor([&] { return Shows("undo.parameters"); }));
    Press(CBLDCSheet::UndoKey());
    EXPECT_TRUE(m_set.m_bMotorDirection);
    EXPECT_EQ(Entries(), 3);

    Press(CBLDCSheet::RedoKey());
    EXPECT_FALSE(m_set.m_bMotorDirection);
    Press(CBLDCSheet::RedoKey());
    EXPECT_EQ(m_set.m_nBridgeModulation, 1);
    EXPECT_TRUE(system.m_modulationHigh->isChecked());
    Press(CBLDCSheet::RedoKey());
    EXPECT_FLOAT_EQ(m_set.m_positioningRamp.m_fSettlingTime, 3.25f);
    EXPECT_EQ(edit->text().toFloat(), 3.25f);
    EXPECT_TRUE(m_set.m_bModified);
    EXPECT_TRUE(WaitFor([&] { return Shows("undo.parameters*"); }));
    // What was undone and redone goes to the board at the next Start.
    EXPECT_TRUE(m_set.m_positioningRamp.m_bChanged);
    EXPECT_TRUE(m_set.m_bSendScalars);
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}

// While an edit is typed, Ctrl+Z acts on its text as in any field; a refused value makes no
// entry (the set is as before the edit); Load starts afresh.
TEST_F(UndoTest, TypingUndoesInTheFieldARefusalMakesNoEntryAndLoadClearsTheHistory)
{
    ClickTab(2);
    CBLDCMotorPropertiesPage& motor = *m_sheet->m_pMotorPage;
    QLineEdit* edit = motor.m_editLockingEvents;
    const QString before = edit->text();
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, QStringLiteral("0"));
    Press(CBLDCSheet::UndoKey());
    EXPECT_EQ(edit->text(), before);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("999"));
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u); // the refusal
    QCoreApplication::processEvents(); // the queued look at the set
    EXPECT_EQ(Entries(), 0);

    ClickTab(1);
    QTest::mouseClick(m_sheet->m_pSystemPage->m_modulationHigh, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Entries() == 1; }));
    CGuiDriver driver;
    TestEnv::Messages().answers.push_back(Msg::IdNo); // do not save
    driver.AnswerFileDialog(m_file);
    QTest::mouseClick(m_sheet->m_pLoadButton, Qt::LeftButton);
    EXPECT_TRUE(driver.AllAnswered());
    QCoreApplication::processEvents();
    EXPECT_EQ(Entries(), 0);
    EXPECT_FALSE(m_sheet->EditHistory().Stack().canUndo());
}

// An edit on the System page before the Motor page is first shown stays an unsaved change:
// showing that page for the first time takes back nothing (closing still asks).
TEST_F(UndoTest, TheMotorPagesFirstShowKeepsAChangeMadeBefore)
{
    ClickTab(1);
    QTest::mouseClick(m_sheet->m_pSystemPage->m_modulationHigh, Qt::LeftButton);
    ASSERT_TRUE(m_set.m_bModified);
    ASSERT_FALSE(m_sheet->m_pMotorPage->IsInitialized());
    ClickTab(2);
    ASSERT_TRUE(m_sheet->m_pMotorPage->IsInitialized());
    EXPECT_TRUE(m_set.m_bModified);
    EXPECT_TRUE(AsksToSaveOnClose(*m_sheet));
}
