#include "download_ui/DownloadDialogSupport.h"

TEST_F(DownloadDialogTest, TheDialogIsTemplate140AndShowsTheWorkersReports)
{
    CDownloadThread::Settings settings;
    const char* const lines[] = {":00000001FF"};
    settings.image = CFirmwareImage::FromLines(lines);
    CDownloadDialog dialog(settings);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Download"));
    const auto* group = dialog.findChild<QGroupBox*>();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->title(), QStringLiteral("Status"));
    EXPECT_EQ(dialog.m_status, dialog.GetDlgItem(1097));
    EXPECT_EQ(dialog.m_progress, dialog.GetDlgItem(1095));
    EXPECT_EQ(dialog.m_abortButton, dialog.GetDlgItem(2));
    EXPECT_TRUE(dialog.m_status->text().isEmpty()); // "Static" emptied at start
    EXPECT_EQ(dialog.m_abortButton->text(), QStringLiteral("Abort"));
    EXPECT_EQ(dialog.m_progress->minimum(), 0);
    EXPECT_EQ(dialog.m_progress->maximum(), 100);
    // The image's line sits in the free band between the bar and the button, inside the dialog.
    EXPECT_EQ(dialog.m_image->text(), QStringLiteral("Image: built-in image"));
    EXPECT_GT(dialog.m_image->geometry().top(), dialog.m_progress->geometry().bottom());
    EXPECT_LT(dialog.m_image->geometry().bottom(), dialog.m_abortButton->geometry().top());
    EXPECT_TRUE(dialog.rect().contains(dialog.m_image->geometry()));

    struct Step {
        int message;
        int wParam;
        const char* status;
        const char* button;
    };
    const Step steps[] = {
        {ID_DOWNLOAD_STATUS, 5, "Trying to synchronize... 1", "Abort"},
        {ID_DOWNLOAD_STATUS, 5, "Trying to synchronize... 2", "Abort"},
        {ID_DOWNLOAD_STATUS, 7, "Trying to synchronize... 2", "Abort"}, // unknown: left alone
        {ID_DOWNLOAD_STATUS, 4, "Downloading...", "Abort"},
        {ID_SET_DOWNLOAD_PROGRESS, 100, "Downloading...", "Abort"},
        {1234, 1, "Downloading...", "Abort"}, // not a worker's message
        {ID_DOWNLOAD_STATUS, 1, "Couldn't find board, try reset !", "OK"},
        {ID_DOWNLOAD_STATUS, 2, "Error while configuring port...", "OK"},
        {ID_DOWNLOAD_STATUS, 3, "Error reading HEX File...", "OK"},
        {ID_DOWNLOAD_STATUS, 9, "Connection to the board lost, check the cable !", "OK"},
        {ID_DOWNLOAD_STATUS, 0, "Download complete !", "OK"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.message << " " << step.wParam);
        dialog.OnDownloadMessage(step.message, step.wParam);
        EXPECT_EQ(dialog.m_status->text(), QLatin1String(step.status));
        EXPECT_EQ(dialog.m_abortButton->text(), QLatin1String(step.button));
    }
    EXPECT_EQ(dialog.m_progress->value(), dialog.m_progress->maximum()); // a full bar

    // Every final status alone, on a dialog of its own, leaves nothing to abort.
    for (const int status : {0, 1, 2, 3, 8, 9}) {
        SCOPED_TRACE(status);
        CDownloadDialog ended(settings);
        ended.OnDownloadMessage(ID_DOWNLOAD_STATUS, 5);
        EXPECT_EQ(ended.m_abortButton->text(), QStringLiteral("Abort"));
        ended.OnDownloadMessage(ID_DOWNLOAD_STATUS, status);
        EXPECT_EQ(ended.m_abortButton->text(), QStringLiteral("OK"));
    }

    // A new dialog counts its attempts from 1 again.
    CDownloadDialog again(settings);
    again.OnDownloadMessage(ID_DOWNLOAD_STATUS, 5);
    EXPECT_EQ(again.m_status->text(), QStringLiteral("Trying to synchronize... 1"));
}

TEST_F(DownloadDialogTest, WithoutAnImageTheStatusLineSaysWhatWasLookedForAndWhere)
{
    CDownloadThread::Settings settings;
    settings.image = CFirmwareImage::Choose(QStringLiteral("BLDC_SensorLess_Comparators_Record_10667MHZ.hex"),
                                            QStringLiteral("/home/u/BLDC/T452/"), {});
    CDownloadDialog dialog(settings);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.m_image->text(), QStringLiteral("Image: none"));
    dialog.OnDownloadMessage(ID_DOWNLOAD_STATUS, 8);
    const QString expected = QStringLiteral("No firmware file BLDC_SensorLess_Comparators_Record_10667MHZ.hex in /home/u/BLDC/T452/");
    EXPECT_EQ(dialog.StatusText(), expected);
    EXPECT_EQ(dialog.m_abortButton->text(), QStringLiteral("OK"));
    // The line grows into the group's free room; what still does not fit is shortened, whole
    // in the tooltip, and never runs past the group's frame.
    EXPECT_TRUE(dialog.m_status->text() == expected || dialog.m_status->toolTip() == expected);
    EXPECT_LE(dialog.m_status->geometry().right(), dialog.m_progress->geometry().right());
    SaveScreenshot(&dialog, QStringLiteral("download-no-image.png"));
}

TEST_F(DownloadDialogTest, WithNoFirmwareFileTheBoardIsLeftAloneAndTheButtonReadsOk)
{
    QFile::remove(m_variant);
    ShowSheet();
    m_board.ClearReceived();
    Reload([&](CDownloadDialog& dialog) {
        const QString missing = QStringLiteral("No firmware file %1 in %2").arg(QFileInfo(m_variant).fileName(), m_folder);
        if (CFirmwareImage::BuiltIn().empty()) {
            ASSERT_TRUE(WaitForStatus(dialog, missing, 5000));
            EXPECT_EQ(dialog.m_abortButton->text(), QStringLiteral("OK"));
        } else {
            ASSERT_TRUE(WaitForStatus(dialog, QStringLiteral("Download complete !")));
        }
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    if (CFirmwareImage::BuiltIn().empty()) {
        // The link's stop before the hand-over, its start-up message after it, and nothing for
        // the loader between them.
        ASSERT_TRUE(WaitFor([&] { return m_board.Received().size() >= 4; }));
        EXPECT_EQ(m_board.Received(), QByteArray::fromHex("ff00ff60"));
    }
    ExpectLinkBackAndEverythingPending();
}

TEST_F(DownloadDialogTest, ChooseFileLoadsAChosenHexIntoTheBoardAndTheChoiceIsRemembered)
{
    // The variant file is missing; the user has the firmware under another name elsewhere.
    QFile::remove(m_variant);
    const QString variant = QFileInfo(m_variant).fileName();
    const QString chosen = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("builds/motor-fw.hex"));
    const QString broken = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("builds/broken.hex"));
    ASSERT_TRUE(WriteFile(chosen, FixtureContent()));
    ASSERT_TRUE(WriteFile(broken, FixtureContent().left(200)));
    ShowSheet();
    m_board.ClearReceived();

    Reload([&](CDownloadDialog& dialog) {
        ASSERT_NE(dialog.m_chooseButton, nullptr);
        EXPECT_EQ(dialog.m_chooseButton->text(), QStringLiteral("Choose file..."));
        EXPECT_TRUE(dialog.m_chooseButton->isVisible());
        // Beside the button, inside the dialog, over nothing else.
        EXPECT_FALSE(dialog.m_chooseButton->geometry().intersects(dialog.m_abortButton->geometry()));
        EXPECT_FALSE(dialog.m_chooseButton->geometry().intersects(dialog.m_image->geometry()));
        EXPECT_TRUE(dialog.rect().contains(dialog.m_chooseButton->geometry()));
        // Offered once the first attempt has ended (nothing to send, or the built-in image sent).
        ASSERT_TRUE(WaitFor([&] { return dialog.m_chooseButton->isEnabled(); }, 30000));
        QTest::qWait(50);
        SaveScreenshot(&dialog, QStringLiteral("download-choose-offered.png"));
        const QByteArray before = m_board.Received();

        // A file that fails the checks is not sent and not remembered.
        m_driver.AnswerFileDialog(broken);
        QTest::mouseClick(dialog.m_chooseButton, Qt::LeftButton);
        // Its line and what is wrong there, as the command line says it.
        ASSERT_TRUE(WaitFor([&] { return dialog.StatusText().startsWith(QStringLiteral("Error reading HEX File...")); }, 5000));
        EXPECT_EQ(dialog.StatusText(), QStringLiteral("Error reading HEX File... (line 5: not a valid hex record)"));
        EXPECT_EQ(dialog.m_status->text(), dialog.StatusText()); // whole, not shortened
        QTest::qWait(50);
        SaveScreenshot(&dialog, QStringLiteral("download-broken-file.png"));
        EXPECT_EQ(dialog.m_image->toolTip(), QStringLiteral("Image: %1 (chosen for %2)").arg(broken, variant));
        EXPECT_EQ(CFirmwareImage::ChosenFile(variant), QString());
        ASSERT_TRUE(WaitFor([&] { return dialog.m_chooseButton->isEnabled(); }));
        EXPECT_EQ(m_board.Received(), before);

        // The good one goes to the board, named on the image line.
        m_driver.AnswerFileDialog(chosen);
        QTest::mouseClick(dialog.m_chooseButton, Qt::LeftButton);
        EXPECT_EQ(dialog.m_image->toolTip(), QStringLiteral("Image: %1 (chosen for %2)").arg(chosen, variant));
        EXPECT_FALSE(dialog.m_chooseButton->isEnabled()); // while the download runs
        ASSERT_TRUE(WaitForStatus(dialog, QStringLiteral("Download complete !")));
        EXPECT_EQ(dialog.m_abortButton->text(), QStringLiteral("OK"));
        EXPECT_EQ(dialog.m_progress->value(), 100);
        QTest::qWait(50);
        SaveScreenshot(&dialog, QStringLiteral("download-chosen-file.png"));
        QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton);
    });
    EXPECT_TRUE(m_driver.AllAnswered());
    EXPECT_TRUE(m_driver.FileDialogFilters().contains(QStringLiteral("Intel HEX Files (*.hex *.ihx)")));
    EXPECT_TRUE(MemoryEquals(m_board, CExpectedMemory(FixtureContent())));
    EXPECT_EQ(CFirmwareImage::ChosenFile(variant), chosen);
    ExpectLinkBackAndEverythingPending();

    // The next Reload of the same variant loads the remembered file at once.
    m_board.Reset();
    Reload([&](CDownloadDialog& dialog) {
        EXPECT_EQ(dialog.m_image->toolTip(), QStringLiteral("Image: %1 (chosen for %2)").arg(chosen, variant));
        ASSERT_TRUE(WaitForStatus(dialog, QStringLiteral("Download complete !")));
        QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton);
    });
    EXPECT_TRUE(MemoryEquals(m_board, CExpectedMemory(FixtureContent())));

    // Once the variant file is there, it is the one sent, and nothing is offered.
    ASSERT_TRUE(WriteFile(m_variant, FixtureContent()));
    Reload([&](CDownloadDialog& dialog) {
        EXPECT_EQ(dialog.m_chooseButton, nullptr);
        EXPECT_EQ(dialog.m_image->toolTip(), QStringLiteral("Image: ") + m_variant);
        ASSERT_TRUE(WaitForStatus(dialog, QStringLiteral("Download complete !")));
        QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton);
    });
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}

// A long image path gives way in its folder: the file's name always shows whole.
TEST_F(DownloadDialogTest, ALongImagePathIsShortenedInItsFolderNeverInTheFilesName)
{
    const QString folder = QDir(TestEnv::WorkDir()).filePath(QString(20, QLatin1Char('d')) + QStringLiteral("/")
                                                             + QString(60, QLatin1Char('e')) + QStringLiteral("/builds"));
    const struct {
        const char* name;
    } rows[] = {{"motor-fw.hex"}, {"a-rather-long-firmware-name-of-the-sensorless-10MHz-build.hex"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CDownloadThread::Settings settings;
        const QString path = QDir(folder).filePath(QLatin1String(row.name));
        settings.image = CFirmwareImage::FromFile(path);
        CDownloadDialog dialog(settings);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QString shown = dialog.m_image->text();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Image: "))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("/") + QLatin1String(row.name))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_LE(dialog.m_image->fontMetrics().horizontalAdvance(shown), dialog.m_image->width());
        EXPECT_EQ(dialog.m_image->toolTip(), QStringLiteral("Image: ") + path);
    }
}
