#include "app/AboutDlg.h"
#include "app/BLDCSheet.h"
#include "link/TraceFailure.h"
#include "link/ui/MainPage.h"
#include "motor/ui/MotorPropertiesPage.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "platform/ui/MessageBoxHandler.h"
#include "platform/Version.h"
#include "platform/ui/PropertyPage.h"
#include "system/ui/SystemPropertiesPage.h"

#include "app/GuiDriver.h"
#include "app/BLDCApp.h"
#include "support/FullDisk.h"
#include "support/SpecialPaths.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>

namespace {

const QString kSaveQuestion = QStringLiteral("You have made changes to the parameters, do you want to save it ?");

// Writes a parameter file of the defaults with this many pole pairs, by a set of its own.
void saveWith(const QString& path, int polePairs)
{
    CBLDCParameters writer;
    writer.LoadContent(QByteArray());
    writer.m_nPolePairs = polePairs;
    writer.Save(path); // also names it in the profile
}

// Every test starts from a parameter set of its own at the defaults, with the four COM ports
// pointing nowhere so that no test touches a real serial port.
class SheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        TestEnv::PointComPortsNowhere();
        m_set.Load(QString());
        m_set.m_bModified = false;
    }

    CBLDCSheet& ShowSheet()
    {
        m_sheet.reset(); // one board link per set at a time
        m_sheet = std::make_unique<CBLDCSheet>(m_set);
        m_sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
        TestEnv::Messages().Clear(); // the port errors of the nowhere ports
        return *m_sheet;
    }

    static int Questions()
    {
        int count = 0;
        for (const RecordedMessage& message : TestEnv::Messages().messages)
            count += message.text == kSaveQuestion && message.caption == QStringLiteral("Save Parameters Change");
        return count;
    }

    static void Click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    CBLDCParameters m_set; // outlives the sheet that edits it
    std::unique_ptr<CBLDCSheet> m_sheet;
    CGuiDriver m_driver;
};

// The desktop tool's message boxes in place of the test's recorder while it lives.
class CRealMessageBoxes final {
public:
    CRealMessageBoxes() { InstallMessageBoxHandler(); }
    ~CRealMessageBoxes() { Msg::SetHandler(m_recorder); }

private:
    Msg::Handler m_recorder = Msg::SetHandler({});
};

} // namespace

TEST_F(SheetTest, ButtonsStandInTheirColumnAndTheTabsInTheirOrder)
{
    CBLDCSheet& sheet = ShowSheet();
    const QSize inner = sheet.SheetSize();
    EXPECT_EQ(sheet.width(), inner.width() + 115);
    EXPECT_EQ(sheet.height(), inner.height());

    const struct {
        int id;
        const char* text;
        int top;
    } buttons[] = {
        {CBLDCSheet::ID_LOAD, "Load", 30},       {CBLDCSheet::ID_SAVE, "Save", 60},
        {CBLDCSheet::ID_GENERATE_CODE, "Generate", 90}, {CBLDCSheet::ID_RESET, "Reset", 165},
        {CBLDCSheet::ID_START, "Start", 195},     {CBLDCSheet::ID_RELOAD_FIRMWARE, "Reload T452", 270},
        {CBLDCSheet::ID_ABOUT, "About", 345},
    };
    for (const auto& row : buttons) {
        SCOPED_TRACE(row.text);
        QPushButton* button = sheet.Button(row.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromLatin1(row.text));
        EXPECT_EQ(button->geometry(), QRect(inner.width() + 5, row.top, 85, 23));
        EXPECT_TRUE(button->isVisible());
        // No tab stop, but for Reset: the keyboard can always reach the stop.
        EXPECT_EQ(bool(button->focusPolicy() & Qt::TabFocus), row.id == CBLDCSheet::ID_RESET);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width()) << "text clipped";
    }

    QTabWidget* tabs = sheet.Tabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Main"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("System Properties"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Motor Properties"));
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The button column lies right of the tabs and of OK and Cancel.
    EXPECT_LT(tabs->geometry().right(), inner.width());
    EXPECT_LT(sheet.CancelButton()->geometry().right(), inner.width());
    // No default button: Enter never closes the tool.
    for (const QPushButton* button : sheet.findChildren<QPushButton*>())
        EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
}

TEST_F(SheetTest, TheKeyboardWalksThePagesOkCancelAndResetButNoOtherCommand)
{
    CBLDCSheet& sheet = ShowSheet();
    const int others[] = {CBLDCSheet::ID_LOAD,  CBLDCSheet::ID_SAVE,           CBLDCSheet::ID_GENERATE_CODE,
                          CBLDCSheet::ID_START, CBLDCSheet::ID_RELOAD_FIRMWARE, CBLDCSheet::ID_ABOUT};
    QWidget* start = sheet.focusWidget() ? sheet.focusWidget() : &sheet;
    QWidget* w = start;
    bool reset = false;
    bool ok = false;
    bool cancel = false;
    for (int i = 0; i < 200; ++i) {
        w = w->nextInFocusChain();
        if (w->focusPolicy() & Qt::TabFocus && w->isVisible()) {
            reset |= w == sheet.m_pResetButton;
            ok |= w == sheet.OkButton();
            cancel |= w == sheet.CancelButton();
            for (const int id : others)
                EXPECT_NE(w, sheet.Button(id));
        }
    }
    EXPECT_TRUE(reset);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(cancel);
}

TEST_F(SheetTest, PagesSitOnTheirTemplatesAndEveryTabGetsAScreenshot)
{
    CBLDCSheet& sheet = ShowSheet();
    const char* names[] = {"sheet-main.png", "sheet-system.png", "sheet-motor.png"};
    for (int index = 0; index < 3; ++index) {
        sheet.Tabs()->tabBar()->setCurrentIndex(index);
        QTest::qWait(50);
        auto* page = qobject_cast<CPropertyPage*>(sheet.Tabs()->widget(index));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->IsInitialized());
        SaveScreenshot(&sheet, QString::fromLatin1(names[index]));
    }
    // Template sizes in dialog units, converted with the pages' base units.
    const QSize units = sheet.m_pMainPage->Builder().Units();
    // The Main page's template is 367 wide; the page reaches over the band beside it, which
    // holds the link's box, to the width of the widest page.
    EXPECT_EQ(sheet.m_pMainPage->size(), QSize((496 * units.width() + 2) / 4, (349 * units.height() + 4) / 8));
    EXPECT_EQ(sheet.m_pSystemPage->size(), QSize((496 * units.width() + 2) / 4, (341 * units.height() + 4) / 8));
    EXPECT_EQ(sheet.m_pMotorPage->size(), sheet.m_pSystemPage->size());
}

// The Main page's layout is ours: nothing overlaps, nothing sticks out of its group, no text is
// cut. The other templates keep the positions they were given.
TEST_F(SheetTest, MainPageControlsNeitherOverlapNorClip)
{
    CBLDCSheet& sheet = ShowSheet();
    CBLDCMainPage* page = sheet.m_pMainPage;
    std::vector<QWidget*> controls;
    std::vector<QGroupBox*> groups;
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* group = qobject_cast<QGroupBox*>(child))
            groups.push_back(group);
        else
            controls.push_back(child);
    }
    ASSERT_GE(controls.size(), 15u);
    for (size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(page->rect().contains(controls[i]->geometry())) << controls[i]->metaObject()->className();
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->metaObject()->className() << " / " << controls[j]->metaObject()->className();
        // Each control lies wholly inside the innermost group that holds its centre.
        for (QGroupBox* group : groups)
            if (group->geometry().contains(controls[i]->geometry().center())) {
                EXPECT_TRUE(group->geometry().adjusted(2, 8, -2, -2).contains(controls[i]->geometry()))
                    << group->title().toStdString();
            }
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(controls[i]))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(controls[i]))
            text = label->text();
        if (!text.isEmpty()) {
            EXPECT_LE(controls[i]->sizeHint().width(), controls[i]->width()) << text.toStdString() << " is cut";
        }
    }
    for (QGroupBox* group : groups)
        EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()) + 16, group->width());
}

TEST_F(SheetTest, ClosingAsksOnceOnlyWhenModified)
{
    enum Way { Ok, Cancel, CloseBox, Escape };
    const struct {
        const char* what;
        Way way;
        bool modified;
        std::vector<int> answers; // to the question
        QString savePath;         // typed into the save dialog; empty cancels it
        int questions;
        bool saved;
    } rows[] = {
        {"OK, unmodified", Ok, false, {}, {}, 0, false},
        {"Cancel, unmodified", Cancel, false, {}, {}, 0, false},
        {"close box, unmodified", CloseBox, false, {}, {}, 0, false},
        {"OK, Yes, saved", Ok, true, {Msg::IdYes}, QStringLiteral("closing.parameters"), 1, true},
        {"Cancel, Yes, saved", Cancel, true, {Msg::IdYes}, QStringLiteral("closing.parameters"), 1, true},
        {"close box, No", CloseBox, true, {Msg::IdNo}, {}, 1, false},
        {"Escape, Yes, dialog cancelled", Escape, true, {Msg::IdYes}, QString(), 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(WorkPath(QStringLiteral("closing.parameters")));
        m_set.m_bModified = row.modified;
        CBLDCSheet& sheet = ShowSheet();
        for (int answer : row.answers)
            TestEnv::Messages().answers.push_back(answer);
        if (!row.answers.empty() && row.answers.front() == Msg::IdYes)
            m_driver.AnswerFileDialog(row.savePath.isEmpty() ? QString() : WorkPath(row.savePath));
        switch (row.way) {
        case Ok: Click(sheet.OkButton()); break;
        case Cancel: Click(sheet.CancelButton()); break;
        case CloseBox: sheet.close(); break;
        case Escape: QTest::keyClick(&sheet, Qt::Key_Escape); break;
        }
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(Questions(), row.questions);
        EXPECT_EQ(QFile::exists(WorkPath(QStringLiteral("closing.parameters"))), row.saved);
        EXPECT_TRUE(m_driver.AllAnswered());
        // The closing sheet asked while it was still whole; destroying it asks nothing more.
        m_sheet.reset();
        EXPECT_EQ(Questions(), row.questions);
    }
}

TEST_F(SheetTest, EnterInAnEditTakesTheValueAndKeepsTheSheetOpen)
{
    CBLDCSheet& sheet = ShowSheet();
    const struct {
        const char* what;
        int tab;
        std::function<QLineEdit*()> edit;
        const char* typed;
        std::function<int()> value;
        int expected;
        Qt::Key key;
    } rows[] = {
        {"Motor Properties, Return", 2, [&] { return sheet.m_pMotorPage->m_editLockingEvents; }, "77",
         [&] { return m_set.m_nLockingEvents; }, 77, Qt::Key_Return},
        {"System Properties, Return", 1, [&] { return sheet.m_pSystemPage->m_pwmFrequency; }, "23",
         [&] { return m_set.m_nPwmFrequency; }, 23, Qt::Key_Return},
        {"Motor Properties, Enter of the keypad", 2, [&] { return sheet.m_pMotorPage->m_editNonSampledEvents; }, "12",
         [&] { return m_set.m_nNonSamplingEvents; }, 12, Qt::Key_Enter},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        sheet.Tabs()->setCurrentIndex(row.tab);
        QLineEdit* edit = row.edit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(row.typed));
        QTest::keyClick(edit, row.key, row.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(row.value(), row.expected);
        EXPECT_EQ(edit->text(), QLatin1String(row.typed));
        EXPECT_TRUE(m_set.m_bModified);
    }
    EXPECT_TRUE(TestEnv::Messages().messages.empty()); // nothing was asked: the sheet never began to close
    SaveScreenshot(&sheet, QStringLiteral("enter-keeps-the-sheet.png"));
}

TEST_F(SheetTest, EnterOnAButtonPressesThatButton)
{
    CBLDCSheet& sheet = ShowSheet();
    // Where the focus is when the sheet opens, Enter does nothing.
    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(qobject_cast<QPushButton*>(first), nullptr) << first->metaObject()->className();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(TestEnv::Messages().messages.empty());

    // Reset, which the keyboard reaches: its stop goes to COM1, which leads nowhere here.
    sheet.m_pResetButton->setFocus();
    QTest::keyClick(sheet.m_pResetButton, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_TRUE(TestEnv::Messages().messages[0].text.startsWith(QStringLiteral("Cannot open COM1")))
        << TestEnv::Messages().messages[0].text.toStdString();
    // Cancel closes, as its click does.
    sheet.CancelButton()->setFocus();
    QTest::keyClick(sheet.CancelButton(), Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(SheetTest, TheSaveQuestionHasAWayBackToTheTool)
{
    enum Answer { Escape, CloseBox, CancelButton };
    const struct {
        const char* what;
        Answer answer;
    } rows[] = {
        {"Escape", Escape},
        {"the question's close box", CloseBox},
        {"its Cancel button", CancelButton},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CBLDCSheet& sheet = ShowSheet();
        m_set.m_bModified = true;
        QString asked;
        m_driver.AnswerModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            asked = box->text();
            EXPECT_NE(box->button(QMessageBox::Yes), nullptr);
            EXPECT_NE(box->button(QMessageBox::No), nullptr);
            switch (row.answer) {
            case Escape: QTest::keyClick(box, Qt::Key_Escape); break;
            case CloseBox: box->close(); break;
            case CancelButton: box->button(QMessageBox::Cancel)->click(); break;
            }
        });
        {
            CRealMessageBoxes boxes;
            Click(sheet.OkButton());
        }
        EXPECT_EQ(asked, kSaveQuestion);
        // Back in the tool with nothing lost.
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_TRUE(m_set.m_bModified);
        EXPECT_EQ(m_driver.FileDialogsShown(), 0);
        EXPECT_TRUE(m_driver.AllAnswered());
    }
    CBLDCSheet& sheet = *m_sheet;
    CRealMessageBoxes boxes;
    // Load keeps the way back too: no open dialog follows.
    m_driver.AnswerModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    Click(sheet.m_pLoadButton);
    EXPECT_EQ(m_driver.FileDialogsShown(), 0);
    EXPECT_TRUE(m_driver.AllAnswered());
    // No still closes without saving.
    m_driver.AnswerModal([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click(); });
    Click(sheet.CancelButton());
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(m_driver.AllAnswered());
}

TEST_F(SheetTest, LoadAsksToSaveFirstAndRetitlesTheSheetEvenWhenCancelled)
{
    // A file to load, written by a parameter set.
    const QString first = WorkPath(QStringLiteral("first.parameters"));
    // Files of an earlier run would make the save dialogs ask to overwrite them.
    for (const char* name : {"second.parameters", "third.parameters"})
        QFile::remove(WorkPath(QLatin1String(name)));
    saveWith(first, 7);
    ASSERT_NE(m_set.m_nPolePairs, 7);

    CBLDCSheet& sheet = ShowSheet();
    EXPECT_EQ(ShownTitle(sheet), QString());

    // Unmodified: no question, straight to the open dialog.
    m_driver.AnswerFileDialog(first);
    Click(sheet.m_pLoadButton);
    EXPECT_EQ(Questions(), 0);
    EXPECT_EQ(m_set.m_nPolePairs, 7);
    EXPECT_EQ(ShownTitle(sheet), QStringLiteral("first.parameters"));
    EXPECT_EQ(m_driver.FileDialogFilters(), QStringList{QStringLiteral("Parameter Files (*.parameters)")});

    // Save under a new name: the title names the file saved to.
    const QString second = WorkPath(QStringLiteral("second.parameters"));
    m_driver.AnswerFileDialog(second);
    Click(sheet.m_pSaveButton);
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_EQ(ShownTitle(sheet), QStringLiteral("second.parameters"));

    // Modified, the question answered Yes and the save dialog used; then Load is cancelled:
    // the title becomes the file name of the moment.
    m_set.m_bModified = true;
    const QString third = WorkPath(QStringLiteral("third.parameters"));
    TestEnv::Messages().answers.push_back(Msg::IdYes);
    m_driver.AnswerFileDialog(third);
    m_driver.AnswerFileDialog(QString());
    Click(sheet.m_pLoadButton);
    EXPECT_EQ(Questions(), 1);
    EXPECT_TRUE(QFile::exists(third));
    EXPECT_EQ(m_set.m_strFileName, third);
    // Saved, and still modified as Save leaves it: the marker says that closing asks.
    EXPECT_EQ(ShownTitle(sheet), QStringLiteral("third.parameters*"));

    // Modified and answered No: nothing saved, the open dialog still follows.
    m_set.m_bModified = true;
    TestEnv::Messages().answers.push_back(Msg::IdNo);
    m_driver.AnswerFileDialog(first);
    Click(sheet.m_pLoadButton);
    EXPECT_EQ(Questions(), 2);
    EXPECT_EQ(ShownTitle(sheet), QStringLiteral("first.parameters"));
    EXPECT_EQ(m_driver.FileDialogsShown(), 5);
    EXPECT_TRUE(m_driver.AllAnswered());
}

TEST_F(SheetTest, GenerateWritesBothFilesAndSaysWhere)
{
    // A folder that is not there yet is made, parents and all.
    const QString folder = TestEnv::WorkDir() + QStringLiteral("/hex/fresh/");
    QDir(TestEnv::WorkDir() + QStringLiteral("/hex")).removeRecursively();
    m_set.m_strHexFolder = folder;
    CBLDCSheet& sheet = ShowSheet();
    Click(sheet.m_pGenerateButton);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("BLDC_Params.h")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("BLDC_Params.c")));
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_EQ(TestEnv::Messages().messages[0].text,
              QStringLiteral("Code Generated\n%1/BLDC_Params.h, %1/BLDC_Params.c").arg(TestEnv::WorkDir() + QStringLiteral("/hex/fresh")));
    EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Torquell"));
}

TEST_F(SheetTest, GenerateIntoAFolderThatCannotBeMadeSaysWhyAndNotThatCodeWasGenerated)
{
    // The generator's own error with the reason, no "Code Generated".
    QDir().mkpath(TestEnv::WorkDir() + QStringLiteral("/hex"));
    QFile blocker(TestEnv::WorkDir() + QStringLiteral("/hex/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_set.m_strHexFolder = blocker.fileName() + QStringLiteral("/folder/");
    CBLDCSheet& sheet = ShowSheet();
    Click(sheet.m_pGenerateButton);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_EQ(TestEnv::Messages().messages[0].text,
              QStringLiteral("Cannot open %1/folder//BLDC_Params.h file for writing !\nNot a directory").arg(blocker.fileName()));
}

TEST_F(SheetTest, AboutBoxShowsThePictureTheMarkAndTheVersion)
{
    CBLDCSheet& sheet = ShowSheet();
    bool seen = false;
    m_driver.AnswerModal([&seen](QWidget* modal) {
        auto* about = qobject_cast<CAboutDlg*>(modal);
        ASSERT_NE(about, nullptr);
        seen = true;
        EXPECT_EQ(about->windowTitle(), QStringLiteral("About Torquell"));
        QTest::qWait(50);
        SaveScreenshot(about, QStringLiteral("about.png"));
        EXPECT_EQ(about->m_picture.Bitmap().size(), QSize(535, 300));
        // Repaints reuse the one bitmap.
        const qint64 key = about->m_picture.Bitmap().cacheKey();
        for (int i = 0; i < 5; ++i)
            about->m_picture.repaint();
        EXPECT_EQ(about->m_picture.Bitmap().cacheKey(), key);
        auto* logo = about->Item<QLabel>(1092);
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(logo->size(), QSize(138, 68));
        bool version = false;
        for (QLabel* label : about->findChildren<QLabel*>())
            version |= label->text() == QStringLiteral("Torquell Version 1.2");
        EXPECT_TRUE(version);
        // The build's commit, in the free corner right of OK.
        ASSERT_NE(about->m_build, nullptr);
        EXPECT_EQ(about->m_build->text(), QStringLiteral("Build ") + Version::Commit());
        EXPECT_FALSE(Version::Commit().isEmpty());
        EXPECT_FALSE(about->m_build->geometry().intersects(about->Item<QPushButton>(1)->geometry()));
        EXPECT_FALSE(about->m_build->geometry().intersects(about->m_picture.geometry()));
        EXPECT_TRUE(about->rect().contains(about->m_build->geometry()));
        EXPECT_LE(about->m_build->sizeHint().width(), about->m_build->width());
        // The mark and the version line do not overlap the picture's control or each other.
        for (QLabel* label : about->findChildren<QLabel*>())
            if (label != logo && !label->text().isEmpty()) {
                EXPECT_FALSE(label->geometry().intersects(logo->geometry()));
            }
        QTest::mouseClick(about->Item<QPushButton>(1), Qt::LeftButton);
    });
    Click(sheet.m_pAboutButton);
    EXPECT_TRUE(seen);
}

TEST_F(SheetTest, StartUpLoadsTheLastFileAndOnlyOkRemembersIt)
{
    const QString before = WorkPath(QStringLiteral("before.parameters"));
    const QString other = WorkPath(QStringLiteral("other.parameters"));
    saveWith(before, 3);
    saveWith(other, 5);
    Profile::WriteString(QString(), QStringLiteral("Last Filename"), before);

    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        m_driver.AnswerModal([&](QWidget* modal) {
            auto* sheet = qobject_cast<CBLDCSheet*>(modal);
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(ShownTitle(*sheet), QStringLiteral("before.parameters"));
            EXPECT_EQ(m_set.m_nPolePairs, 3);
            m_driver.AnswerFileDialog(other);
            QTest::mouseClick(sheet->m_pLoadButton, Qt::LeftButton);
            EXPECT_EQ(m_set.m_nPolePairs, 5);
            QTest::mouseClick(ok ? sheet->OkButton() : sheet->CancelButton(), Qt::LeftButton);
        });
        EXPECT_EQ(CBLDCApp::Run(m_set), ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(Profile::GetString(QString(), QStringLiteral("Last Filename")), ok ? other : before);
        Profile::WriteString(QString(), QStringLiteral("Last Filename"), before);
    }
}

TEST_F(SheetTest, StartUpWithAnUnreadableLastFileShowsTheSheet)
{
    // A pipe as the last file once kept the window from ever showing, at every start.
    alarm(120);
    for (const SpecialPath& bad : MakeSpecialPaths(WorkPath(QStringLiteral("special")))) {
        SCOPED_TRACE(bad.what);
        TestEnv::Messages().Clear();
        Profile::WriteString(QString(), QStringLiteral("Last Filename"), bad.path);
        bool shown = false;
        m_driver.AnswerModal([&](QWidget* modal) {
            auto* sheet = qobject_cast<CBLDCSheet*>(modal);
            ASSERT_NE(sheet, nullptr);
            shown = true;
            if (std::string(bad.what) == "a named pipe")
                SaveScreenshot(sheet, QStringLiteral("startup-unreadable-last-file.png"));
            QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
        });
        EXPECT_EQ(CBLDCApp::Run(m_set), QDialog::Rejected);
        EXPECT_TRUE(shown);
        ASSERT_FALSE(TestEnv::Messages().messages.empty());
        EXPECT_EQ(TestEnv::Messages().messages[0].text,
                  QStringLiteral("Cannot open %1 file for reading !\n%2\nThe parameters start from the built-in defaults; "
                                 "Save keeps them in a file.")
                      .arg(bad.path, bad.reason));
    }
    alarm(0);
}

TEST_F(SheetTest, LoadOfAFileNotInTheExpectedFormSaysSo)
{
    const QString utf16 = WorkPath(QStringLiteral("notepad.parameters"));
    {
        QFile file(utf16);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\xff\xfe[\0]\0[\0", 8)); // "[][" in UTF-16 with its mark
    }
    CBLDCSheet& sheet = ShowSheet();

    // The real box, as the user sees it after the load.
    const Msg::Handler recorder = Msg::SetHandler(nullptr);
    InstallMessageBoxHandler();
    QString shownText;
    m_driver.AnswerFileDialog(utf16);
    m_driver.AnswerModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Warning"));
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        SaveScreenshot(box, QStringLiteral("load-warning-utf16.png"));
        box->accept();
    });
    Click(sheet.m_pLoadButton);
    Msg::SetHandler(recorder);
    EXPECT_TRUE(m_driver.AllAnswered());
    EXPECT_TRUE(shownText.startsWith(QStringLiteral("%1 is not a parameter file in the expected form:\n- it is UTF-16 text").arg(utf16)))
        << shownText.toStdString();
    EXPECT_EQ(ShownTitle(sheet), QStringLiteral("notepad.parameters"));

    // Lines ending in CR alone and a binary file are told the same way.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* why;
    } others[] = {
        {"cr.parameters", "[Motor Properties][Number of Pole-Pairs][0x00000002]\r[][Version][0.9]\r",
         "its lines end with CR alone; they were read as lines"},
        {"picture.parameters", QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11), "it holds NUL bytes, so it is not text"},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        const QString path = WorkPath(QString::fromLatin1(other.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(other.bytes);
        file.close();
        TestEnv::Messages().Clear();
        m_driver.AnswerFileDialog(path);
        Click(sheet.m_pLoadButton);
        ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
        EXPECT_TRUE(TestEnv::Messages().messages[0].text.contains(QLatin1String(other.why)));
        EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Warning"));
    }
    EXPECT_EQ(m_set.m_nPolePairs, 1); // the picture had none: the default
}

TEST_F(SheetTest, LoadOfAWellFormedFileThatLacksMostKeysSaysNothing)
{
    const QString fine = WorkPath(QStringLiteral("few-keys.parameters"));
    {
        QFile file(fine);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Motor Properties][Number of Pole-Pairs][0x00000006]\r\n");
    }
    CBLDCSheet& sheet = ShowSheet();
    m_driver.AnswerFileDialog(fine);
    Click(sheet.m_pLoadButton);
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    EXPECT_EQ(m_set.m_nPolePairs, 6);
}

TEST_F(SheetTest, ATraceOnAFullDiskIsToldInOneBox)
{
    TraceFailure::Rearm();
    CFullDisk disk;
    disk.Refuse();
    ASSERT_TRUE(QDir::setCurrent(disk.Path())); // the sheet opens its traces here
    CBLDCSheet& sheet = ShowSheet();
    for (int i = 0; i < 300; ++i) {
        for (const int byte : {0xFF, 0x02, 0x01, 1 + i % 2})
            sheet.m_pMainPage->m_link.ProcessLinkByte(uint8_t(byte));
        if (i % 30 == 0)
            QTest::qWait(10);
    }
    // The report waits for the event loop; whatever else was posted by then comes with it.
    ASSERT_TRUE(WaitFor([] { return !TestEnv::Messages().messages.empty(); }));
    QCoreApplication::processEvents();
    int boxes = 0;
    for (const RecordedMessage& message : TestEnv::Messages().messages)
        boxes += message.text.contains(QStringLiteral("cannot be written"));
    EXPECT_EQ(boxes, 1);
    ASSERT_FALSE(TestEnv::Messages().messages.empty());
    EXPECT_TRUE(TestEnv::Messages().messages[0].text.startsWith(QStringLiteral("The trace rs232.txt cannot be written: ")))
        << TestEnv::Messages().messages[0].text.toStdString();
    // The link went on: the Main page shows the last status.
    EXPECT_EQ(m_set.m_nMotorStatus, 1);
    m_sheet.reset();
    disk.Allow();
    QDir::setCurrent(TestEnv::WorkDir());
}
