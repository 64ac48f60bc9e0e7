#include "app/BLDCApp.h"
#include "app/BLDCSheet.h"
#include "app/FoldersDialog.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "platform/ui/MessageBoxHandler.h"

#include "app/GuiDriver.h"
#include "support/EndedProcess.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTabWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>

namespace {

const QString kCodeGenerated = QStringLiteral("Code Generated\n");

// Writes a parameter file of the defaults with this many pole pairs, by a set of its own.
void saveWith(const QString& path, int polePairs)
{
    CBLDCParameters writer;
    writer.LoadContent(QByteArray());
    writer.m_nPolePairs = polePairs;
    writer.Save(path);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names a file dialog lists in its folder, once its (asynchronous) listing equals `expected`
// or the time is up.
std::set<QString> listedNames(QFileDialog* dialog, const std::set<QString>& expected)
{
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    std::set<QString> names;
    if (!view)
        return names;
    WaitFor([&] {
        names.clear();
        const QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            names.insert(model->index(row, 0, root).data().toString());
        return names == expected;
    }, 5000);
    return names;
}

// The sheet's title as a window manager draws it, above the sheet: the offscreen platform draws
// no frame of its own.
QImage withTitleBar(QWidget* window)
{
    const QPixmap content = window->grab();
    QStyleOptionTitleBar bar;
    bar.initFrom(window);
    const QString title = ShownTitle(*window);
    bar.text = title.isEmpty() ? QStringLiteral("Torquell") : title + QStringLiteral(" \u2014 Torquell");
    bar.icon = window->windowIcon();
    bar.titleBarState = Qt::WindowActive;
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    bar.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarSysMenu | QStyle::SC_TitleBarCloseButton;
    bar.state |= QStyle::State_Active;
    const int height = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, window);
    bar.rect = QRect(0, 0, content.width(), height);
    QImage image(content.width(), content.height() + height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    window->style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &painter, window);
    painter.drawPixmap(0, height, content);
    return image;
}

// The sheet of the test's own parameter set at the defaults, COM ports pointing nowhere.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        TestEnv::PointComPortsNowhere();
        m_set.Load(QString());
        m_set.m_bModified = false;
        m_folder = WorkPath(QStringLiteral("files"));
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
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

    QString InFolder(const QString& name) const { return QDir(m_folder).filePath(name); }

    static int CountStartingWith(const QString& text)
    {
        int count = 0;
        for (const RecordedMessage& message : TestEnv::Messages().messages)
            count += message.text.startsWith(text);
        return count;
    }

    CBLDCParameters m_set; // outlives the sheet that edits it
    std::unique_ptr<CBLDCSheet> m_sheet;
    CGuiDriver m_driver;
    QString m_folder;
};

} // namespace

TEST_F(FilesTest, SaveAddsTheExtensionToANameTypedWithoutOneAndLoadListsTheFile)
{
    const struct {
        const char* typed;
        const char* saved;
    } rows[] = {
        {"mymotor", "mymotor.parameters"},
        {"bench.parameters", "bench.parameters"},
        {"notes.txt", "notes.txt"}, // an extension of the user's own is kept
    };
    CBLDCSheet& sheet = ShowSheet();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        m_driver.AnswerFileDialog(InFolder(QLatin1String(row.typed)));
        QTest::mouseClick(sheet.m_pSaveButton, Qt::LeftButton);
        EXPECT_TRUE(QFile::exists(InFolder(QLatin1String(row.saved))));
        EXPECT_EQ(m_set.m_strFileName, InFolder(QLatin1String(row.saved)));
        if (QLatin1String(row.typed) != QLatin1String(row.saved)) {
            EXPECT_FALSE(QFile::exists(InFolder(QLatin1String(row.typed))));
        }
    }
    // A file named without the extension some other way stays out of Load's list, as before.
    saveWith(InFolder(QStringLiteral("plain")), 2);
    m_set.m_strFileName = InFolder(QStringLiteral("mymotor.parameters"));

    std::set<QString> listed;
    m_driver.AnswerFileDialogWith([&](QFileDialog* dialog) {
        listed = listedNames(dialog, {QStringLiteral("mymotor.parameters"), QStringLiteral("bench.parameters")});
        SaveScreenshot(dialog, QStringLiteral("load-lists-saved-file.png"));
        dialog->reject();
    });
    QTest::mouseClick(sheet.m_pLoadButton, Qt::LeftButton);
    EXPECT_EQ(listed, (std::set<QString>{QStringLiteral("mymotor.parameters"), QStringLiteral("bench.parameters")}));
    EXPECT_TRUE(m_driver.AllAnswered());
}

TEST_F(FilesTest, SaveStartsAtTheCurrentFilesFolderAndName)
{
    const QString current = InFolder(QStringLiteral("motor.parameters"));
    saveWith(current, 4);
    m_set.Load(current);
    CBLDCSheet& sheet = ShowSheet();

    QString folder;
    QString name;
    m_driver.AnswerFileDialogWith([&](QFileDialog* dialog) {
        folder = dialog->directory().absolutePath();
        name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        SaveScreenshot(dialog, QStringLiteral("save-suggests-current-file.png"));
        // Accepted as suggested: the same file again, after the question to overwrite it.
        m_driver.AnswerModal([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            box->button(QMessageBox::Yes)->click();
        });
        QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
    });
    m_set.m_nPolePairs = 9;
    QTest::mouseClick(sheet.m_pSaveButton, Qt::LeftButton);
    EXPECT_EQ(folder, m_folder);
    EXPECT_EQ(name, QStringLiteral("motor.parameters"));
    EXPECT_TRUE(readAll(current).contains("[Motor Properties][Number of Pole-Pairs][0x00000009]"));
    EXPECT_TRUE(m_driver.AllAnswered());
}

TEST_F(FilesTest, TheTitleNamesTheFileAfterLoadAndSaveAndModifiedStaysAsItWas)
{
    const QString loaded = InFolder(QStringLiteral("loaded.parameters"));
    saveWith(loaded, 3);
    CBLDCSheet& sheet = ShowSheet();
    EXPECT_EQ(ShownTitle(sheet), QString()); // no file: the platform shows the program's name
    QImage image = withTitleBar(&sheet);
    image.save(QDir(TestEnv::ScreenshotDir()).filePath(QStringLiteral("title-no-file.png")));

    m_driver.AnswerFileDialog(loaded);
    QTest::mouseClick(sheet.m_pLoadButton, Qt::LeftButton);
    EXPECT_EQ(ShownTitle(sheet), QStringLiteral("loaded.parameters"));
    EXPECT_EQ(sheet.windowFilePath(), loaded);
    EXPECT_FALSE(m_set.m_bModified);

    // A change, then Save under another name: the title follows; the set still counts as
    // modified after Save, so closing asks again.
    m_set.m_nPolePairs = 6;
    m_set.m_bModified = true;
    m_driver.AnswerFileDialog(InFolder(QStringLiteral("saved")));
    QTest::mouseClick(sheet.m_pSaveButton, Qt::LeftButton);
    // The marker stays with the flag: closing still asks.
    EXPECT_EQ(ShownTitle(sheet), QStringLiteral("saved.parameters*"));
    EXPECT_TRUE(m_set.m_bModified);
    image = withTitleBar(&sheet);
    image.save(QDir(TestEnv::ScreenshotDir()).filePath(QStringLiteral("title-after-save.png")));

    // A cancelled Save keeps the title of the file in use.
    m_driver.AnswerFileDialog(QString());
    QTest::mouseClick(sheet.m_pSaveButton, Qt::LeftButton);
    EXPECT_EQ(ShownTitle(sheet), QStringLiteral("saved.parameters*"));
    EXPECT_TRUE(m_driver.AllAnswered());
    m_set.m_bModified = false;
}

TEST_F(FilesTest, KeysLoadSaveAndGenerateFromEveryPageAndTheTooltipsNameThem)
{
    const struct {
        int id;
        QKeySequence key;
        const char* portable;
    } keys[] = {
        {CBLDCSheet::ID_LOAD, CBLDCSheet::LoadKey(), "Ctrl+O"},
        {CBLDCSheet::ID_SAVE, CBLDCSheet::SaveKey(), "Ctrl+S"},
        {CBLDCSheet::ID_GENERATE_CODE, CBLDCSheet::GenerateKey(), "Ctrl+G"},
    };
    m_set.m_strHexFolder = InFolder(QStringLiteral("hex/"));
    const QString loaded = InFolder(QStringLiteral("keys.parameters"));
    saveWith(loaded, 5);
    CBLDCSheet& sheet = ShowSheet();
    for (const auto& key : keys) {
        EXPECT_EQ(key.key.toString(QKeySequence::PortableText), QLatin1String(key.portable));
        EXPECT_TRUE(sheet.Button(key.id)->toolTip().contains(key.key.toString(QKeySequence::NativeText)))
            << sheet.Button(key.id)->toolTip().toStdString();
    }
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        sheet.Tabs()->setCurrentIndex(page);
        // A control of the page, as the keyboard would be on it.
        QWidget* where = sheet.Tabs()->currentWidget()->nextInFocusChain();
        ASSERT_EQ(where->window(), &sheet);

        TestEnv::Messages().Clear();
        QTest::keyClick(where, Qt::Key_G, Qt::ControlModifier);
        EXPECT_EQ(CountStartingWith(kCodeGenerated), 1);

        const QString saved = InFolder(QStringLiteral("page%1.parameters").arg(page));
        m_driver.AnswerFileDialog(saved);
        QTest::keyClick(where, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(QFile::exists(saved));

        m_set.m_nPolePairs = 1;
        m_driver.AnswerFileDialog(loaded);
        QTest::keyClick(where, Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(m_set.m_nPolePairs, 5);
        EXPECT_EQ(m_driver.FileDialogsShown(), 2 * (page + 1));
    }
    // Over a dialog of the program the keys do nothing: no command starts inside another.
    bool asked = false;
    m_driver.AnswerModal([&](QWidget* modal) {
        asked = true;
        TestEnv::Messages().Clear();
        QTest::keyClick(modal, Qt::Key_G, Qt::ControlModifier);
        EXPECT_EQ(CountStartingWith(kCodeGenerated), 0);
        modal->close();
    });
    QTest::mouseClick(sheet.m_pAboutButton, Qt::LeftButton);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(m_driver.AllAnswered());
}

// At start-up the trace folder (here the working folder) is set right before the traces go
// there: a pair a killed Generate left split is completed, and a journal that is not the user's
// own (one naming a file elsewhere) is left alone. Both are told in boxes over the sheet.
TEST_F(FilesTest, StartUpCompletesAKilledReplaceAndLeavesAStrangeJournalAlone)
{
    const qint64 dead = EndedProcessId();
    const QDir work(TestEnv::WorkDir());
    const auto write = [&work](const QString& name, const QByteArray& bytes) {
        QFile file(work.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    // Killed between its renames: the header is new, the source waits beside its old one.
    const QString newSource = QStringLiteral(".BLDC_Params.c.tq%1-00000002.new").arg(dead);
    write(QStringLiteral("BLDC_Params.h"), "new header\n");
    write(QStringLiteral("BLDC_Params.c"), "old source\n");
    write(newSource, "new source\n");
    write(QStringLiteral(".torquell-replace.tq%1-00000003.journal").arg(dead),
          "torquell replace\nBLDC_Params.h\n.BLDC_Params.h.tq" + QByteArray::number(dead) + "-00000001.new\n\nBLDC_Params.c\n"
              + newSource.toLatin1() + "\n\nend\n");
    const QString decoy = InFolder(QStringLiteral("thesis.txt"));
    {
        QFile thesis(decoy);
        ASSERT_TRUE(thesis.open(QIODevice::WriteOnly));
        thesis.write("two years of work\n");
    }
    const QString strange = work.filePath(QStringLiteral(".torquell-replace.tq%1-00000004.journal").arg(dead));
    write(QFileInfo(strange).fileName(), "torquell replace\n" + QUrl::toPercentEncoding(decoy) + "\n.thesis.txt.tq"
                                             + QByteArray::number(dead) + "-00000005.new\n\nend\nundo\n");

    const Msg::Handler recorder = Msg::SetHandler(nullptr);
    InstallMessageBoxHandler();
    QStringList texts;
    bool overTheSheet = true;
    m_driver.AnswerModal([&](QWidget* modal) {
        auto* sheet = qobject_cast<CBLDCSheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        const auto answer = [&, sheet](const char* screenshot) {
            return [&, sheet, screenshot](QWidget* box) {
                auto* message = qobject_cast<QMessageBox*>(box);
                ASSERT_NE(message, nullptr);
                texts << message->text();
                overTheSheet = overTheSheet && sheet->isVisible();
                QTest::qWait(50);
                SaveScreenshot(message, QLatin1String(screenshot));
                message->accept();
            };
        };
        m_driver.AnswerModal(answer("startup-replace-completed.png"));
        m_driver.AnswerModal(answer("startup-journal-left-alone.png"));
        // Then the port of the set, which leads nowhere here.
        m_driver.AnswerModal([&, sheet](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(message, nullptr);
            EXPECT_TRUE(message->text().startsWith(QStringLiteral("Cannot open COM1"))) << message->text().toStdString();
            message->accept();
            QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
        });
    });
    EXPECT_EQ(CBLDCApp::Run(m_set), QDialog::Rejected);
    Msg::SetHandler(recorder);
    EXPECT_TRUE(m_driver.AllAnswered());
    EXPECT_TRUE(overTheSheet);
    ASSERT_EQ(texts.size(), 2) << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("it has been completed: all hold their new content."))) << texts[0].toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("The replace journal %1 was left alone: it names a path (%2), not a file in its own folder. "
                                       "Nothing it names was changed.")
                            .arg(strange, decoy));
    EXPECT_EQ(readAll(work.filePath(QStringLiteral("BLDC_Params.c"))), QByteArray("new source\n"));
    EXPECT_EQ(readAll(decoy), QByteArray("two years of work\n"));
    EXPECT_TRUE(QFile::exists(strange));
    EXPECT_FALSE(QFile::exists(work.filePath(newSource)));
}

TEST_F(FilesTest, AMissingLastFileStartsFromTheDefaultsAndSaysSo)
{
    const QString moved = InFolder(QStringLiteral("moved-away.parameters"));
    Profile::WriteString(QString(), QStringLiteral("Last Filename"), moved);
    CBLDCParameters defaults;
    defaults.LoadContent(QByteArray());

    // The real box, as the user sees it over the sheet.
    const Msg::Handler recorder = Msg::SetHandler(nullptr);
    InstallMessageBoxHandler();
    QString boxText;
    bool generated = false;
    m_driver.AnswerModal([&](QWidget* modal) {
        auto* sheet = qobject_cast<CBLDCSheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        m_driver.AnswerModal([&, sheet](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(message, nullptr);
            boxText = message->text();
            QTest::qWait(50);
            SaveScreenshot(message, QStringLiteral("startup-missing-last-file.png"));
            message->accept();
            // The set is of use at once: the folder is there to generate into.
            Msg::SetHandler(recorder);
            TestEnv::Messages().Clear();
            m_set.m_strHexFolder = InFolder(QStringLiteral("hex/"));
            QTest::mouseClick(sheet->m_pGenerateButton, Qt::LeftButton);
            generated = CountStartingWith(kCodeGenerated) == 1;
            QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
        });
    });
    EXPECT_EQ(CBLDCApp::Run(m_set), QDialog::Rejected);
    Msg::SetHandler(recorder);
    EXPECT_TRUE(m_driver.AllAnswered());
    EXPECT_EQ(boxText, QStringLiteral("Cannot open %1 file for reading !\nNo such file or directory.\n"
                                      "The parameters start from the built-in defaults; Save keeps them in a file.")
                           .arg(moved))
        << boxText.toStdString();
    EXPECT_TRUE(generated);

    // Every setting as `torquell-cli generate --defaults` has it, and no file named.
    EXPECT_EQ(m_set.m_strFileName, QString());
    EXPECT_EQ(m_set.m_nComPort, defaults.m_nComPort);
    EXPECT_EQ(m_set.m_nComPort, 1);
    EXPECT_EQ(m_set.m_nPwmFrequency, 20);
    EXPECT_EQ(m_set.m_strClock, QStringLiteral("10MHz"));
    EXPECT_EQ(m_set.m_nPolePairs, 1);
    EXPECT_TRUE(m_set.m_bMotorDirection);
    EXPECT_EQ(m_set.m_states.GetNbStates(), defaults.m_states.GetNbStates());
    EXPECT_GT(m_set.m_states.GetNbStates(), 0);
    EXPECT_EQ(m_set.m_nTimer13Period, defaults.m_nTimer13Period);
    EXPECT_EQ(m_set.m_acceleratingRamp.m_nNbPoints, defaults.m_acceleratingRamp.m_nNbPoints);
    EXPECT_FALSE(m_set.m_bModified);
}

TEST_F(FilesTest, TheFoldersDialogChangesWhereGenerateWritesAndSavesTheSetting)
{
    const QString chosen = InFolder(QStringLiteral("firmware"));
    QDir().mkpath(chosen);
    m_set.m_strHexFolder = QStringLiteral("C:\\BLDC\\T452\\");
    CBLDCSheet& sheet = ShowSheet();
    ASSERT_NE(sheet.FoldersButton(), nullptr);
    EXPECT_EQ(sheet.FoldersButton()->text(), QStringLiteral("Folders..."));
    EXPECT_TRUE(sheet.FoldersButton()->isVisible());
    // In free space: it overlaps neither the tabs nor OK and Cancel.
    EXPECT_FALSE(sheet.FoldersButton()->geometry().intersects(sheet.Tabs()->geometry()));
    EXPECT_FALSE(sheet.FoldersButton()->geometry().intersects(sheet.OkButton()->geometry()));
    EXPECT_TRUE(QRect(QPoint(0, 0), sheet.SheetSize()).contains(sheet.FoldersButton()->geometry()));

    // Untouched, OK keeps the stored text as it was and the set unmodified.
    bool seen = false;
    m_driver.AnswerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<CFoldersDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->HexFolderEdit()->text(), QStringLiteral("C:\\BLDC\\T452\\"));
        EXPECT_TRUE(dialog->HexFolderNote()->text().contains(QDir::homePath() + QStringLiteral("/BLDC/T452")))
            << dialog->HexFolderNote()->text().toStdString();
        EXPECT_TRUE(dialog->HexFolderNote()->text().contains(QStringLiteral("BLDC_Sensorless_10MHZ.hex")));
        EXPECT_EQ(dialog->TraceFolderEdit()->text(), TestEnv::WorkDir());
        EXPECT_EQ(dialog->ParameterFileEdit()->text(), QString());
        dialog->OkButton()->click();
    });
    QTest::mouseClick(sheet.FoldersButton(), Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(m_set.m_strHexFolder, QStringLiteral("C:\\BLDC\\T452\\"));
    EXPECT_FALSE(m_set.m_bModified);

    // Browse to a folder, OK: Generate writes there.
    seen = false;
    m_driver.AnswerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<CFoldersDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        seen = true;
        m_driver.AnswerFileDialog(chosen);
        dialog->BrowseButton()->click();
        EXPECT_EQ(dialog->HexFolderEdit()->text(), chosen + QLatin1Char('/'));
        EXPECT_TRUE(dialog->HexFolderNote()->text().startsWith(QStringLiteral("Used as %1.").arg(chosen)))
            << dialog->HexFolderNote()->text().toStdString();
        QTest::qWait(50);
        SaveScreenshot(dialog, QStringLiteral("folders-dialog.png"));
        // An empty folder cannot be taken: Generate would have nowhere to write.
        dialog->HexFolderEdit()->setText(QString());
        EXPECT_FALSE(dialog->OkButton()->isEnabled());
        dialog->HexFolderEdit()->setText(chosen + QLatin1Char('/'));
        dialog->OkButton()->click();
    });
    QTest::mouseClick(sheet.FoldersButton(), Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(m_set.m_strHexFolder, chosen + QLatin1Char('/'));
    EXPECT_TRUE(m_set.m_bModified);
    TestEnv::Messages().Clear();
    QTest::mouseClick(sheet.m_pGenerateButton, Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(chosen + QStringLiteral("/BLDC_Params.h")));
    EXPECT_TRUE(QFile::exists(chosen + QStringLiteral("/BLDC_Params.c")));
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    // Clean paths: no doubled separator where the folder's own met the name.
    EXPECT_EQ(TestEnv::Messages().messages[0].text,
              QStringLiteral("Code Generated\n%1/BLDC_Params.h, %1/BLDC_Params.c").arg(chosen));

    // Kept in the parameter file, in the line it always had.
    const QString saved = InFolder(QStringLiteral("with-folder.parameters"));
    m_driver.AnswerFileDialog(saved);
    QTest::mouseClick(sheet.m_pSaveButton, Qt::LeftButton);
    EXPECT_TRUE(readAll(saved).contains(QStringLiteral("\r\n[][Hex Files Location][%1/]\r\n").arg(chosen).toLocal8Bit()));
    m_set.m_bModified = false;
}

TEST_F(FilesTest, ARightClickOnFreeSpaceOfAnyPageOffersFolders)
{
    CBLDCSheet& sheet = ShowSheet();
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        sheet.Tabs()->setCurrentIndex(page);
        QWidget* where = sheet.Tabs()->currentWidget();
        bool opened = false;
        m_driver.AnswerModal([&](QWidget* modal) {
            opened = qobject_cast<CFoldersDialog*>(modal) != nullptr;
            modal->close();
        });
        // The menu is a popup, not a modal dialog: chosen when it shows.
        QTimer::singleShot(0, &sheet, [&] {
            ASSERT_TRUE(WaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_EQ(menu->actions().size(), 1);
            EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Folders..."));
            if (page == 0) {
                // The menu is a window of its own: drawn over the sheet where it shows.
                QTest::qWait(50);
                QImage image = sheet.grab().toImage();
                QPainter painter(&image);
                painter.drawPixmap(sheet.mapFromGlobal(menu->pos()), menu->grab());
                painter.end();
                image.save(QDir(TestEnv::ScreenshotDir()).filePath(QStringLiteral("sheet-context-menu.png")));
            }
            menu->actions()[0]->trigger();
            menu->close();
        });
        // A spot of the page that no control covers.
        const QPoint spot(where->width() - 3, where->height() - 3);
        ASSERT_EQ(where->childAt(spot), nullptr);
        QContextMenuEvent event(QContextMenuEvent::Mouse, spot, where->mapToGlobal(spot));
        QApplication::sendEvent(where, &event);
        EXPECT_TRUE(WaitFor([&] { return opened; }));
    }
    EXPECT_TRUE(m_driver.AllAnswered());
}
