#include "app/SheetSupport.h"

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
