#include "app/FilesSupport.h"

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
        // Queued before the click, because the file dialog runs inside it.
        m_driver.AnswerFileDialog(InFolder(QLatin1String(row.typed)));
        QTest::mouseClick(sheet.m_pSaveButton, Qt::LeftButton);
        EXPECT_TRUE(QFile::exists(InFolder(QLatin1String(row.saved))));
        EXPECT_EQ(m_set.m_strFileName, InFolder(QLatin1String(row.saved)));
        // Only the first row differs: "mymotor" must not exist beside "mymotor.parameters". For
        // the other rows both names are the same file.
        if (QLatin1String(row.typed) != QLatin1String(row.saved)) {
            EXPECT_FALSE(QFile::exists(InFolder(QLatin1String(row.typed))));
        }
    }
    // A file named without the extension some other way stays out of Load's list, as before.
    saveWith(InFolder(QStringLiteral("plain")), 2);
    // The last row left notes.txt as the current file; a parameter file of the same folder takes
    // its place before Load opens.
    m_set.m_strFileName = InFolder(QStringLiteral("mymotor.parameters"));

    std::set<QString> listed;
    m_driver.AnswerFileDialogWith([&](QFileDialog* dialog) {
        // Both "plain" and notes.txt are in the folder too, so the expected set proves that the
        // dialog filters by extension.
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
    // Loaded before the sheet is shown, so the sheet starts out with a current file.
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
        // Return accepts the suggested name. The overwrite question opens during this key press,
        // so its answer has to be queued above.
        QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
    });
    // The file holds 4, so finding 0x00000009 in it afterwards proves that it was rewritten.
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
    // Generate writes here, inside the test's folder, when Ctrl+G is pressed.
    m_set.m_strHexFolder = InFolder(QStringLiteral("hex/"));
    const QString loaded = InFolder(QStringLiteral("keys.parameters"));
    saveWith(loaded, 5);
    CBLDCSheet& sheet = ShowSheet();
    for (const auto& key : keys) {
        // The portable form is the same on every platform and can be compared with a fixed text.
        // The tooltip shows the native form, which may differ.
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

        // Cleared on each page, so the count of 1 belongs to this key press alone.
        TestEnv::Messages().Clear();
        QTest::keyClick(where, Qt::Key_G, Qt::ControlModifier);
        EXPECT_EQ(CountStartingWith(kCodeGenerated), 1);

        // A name per page, so no save meets an existing file and asks about overwriting it.
        const QString saved = InFolder(QStringLiteral("page%1.parameters").arg(page));
        m_driver.AnswerFileDialog(saved);
        QTest::keyClick(where, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(QFile::exists(saved));

        // Set away from the file's 5 on each pass. Otherwise the value loaded on the previous page
        // would still be there and the check would pass without a load.
        m_set.m_nPolePairs = 1;
        m_driver.AnswerFileDialog(loaded);
        QTest::keyClick(where, Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(m_set.m_nPolePairs, 5);
        // Each page adds one save and one load dialog, so the totals are 2, 4 and 6. A key that
        // opened none, or opened two, would show here.
        EXPECT_EQ(m_driver.FileDialogsShown(), 2 * (page + 1));
    }
    // Over a dialog of the program the keys do nothing: no command starts inside another.
    bool asked = false;
    m_driver.AnswerModal([&](QWidget* modal) {
        asked = true;
        // Cleared inside the dialog, so the count of 0 covers only the key sent to it.
        TestEnv::Messages().Clear();
        QTest::keyClick(modal, Qt::Key_G, Qt::ControlModifier);
        EXPECT_EQ(CountStartingWith(kCodeGenerated), 0);
        modal->close();
    });
    QTest::mouseClick(sheet.m_pAboutButton, Qt::LeftButton);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(m_driver.AllAnswered());
}
