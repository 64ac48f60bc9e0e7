#include "app/FilesSupport.h"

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
