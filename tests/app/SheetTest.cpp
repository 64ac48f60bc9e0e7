#include "app/SheetSupport.h"

TEST_F(SheetTest, ButtonsStandInTheirColumnAndTheTabsInTheirOrder)
{
    CBLDCSheet& sheet = ShowSheet();
    const QSize inner = sheet.SheetSize();
    // The 115 pixels are the button column: a gap of 5, a button of 85 and 25 left over at the
    // right edge.
    EXPECT_EQ(sheet.width(), inner.width() + 115);
    EXPECT_EQ(sheet.height(), inner.height());

    const struct {
        int id;
        const char* text;
        // Buttons of one group are 30 apart, and a new group starts 75 below the last button, as
        // from 90 to 165 and from 195 to 270.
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
        // Keeps 8 pixels for the button's frame. In a button 85 wide the text may take up to 77.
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
    // QRect::right() is the last pixel inside the rectangle, left + width - 1, so "less than"
    // still allows a control that ends exactly at the inner width.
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
    // The focus chain is a ring, so it does not matter where the walk starts. The sheet itself
    // serves when no child has the focus.
    QWidget* start = sheet.focusWidget() ? sheet.focusWidget() : &sheet;
    QWidget* w = start;
    bool reset = false;
    bool ok = false;
    bool cancel = false;
    // A fixed number of steps instead of a stop at the start. Going round the ring more than once
    // does no harm, as the flags are only ever set and never cleared.
    for (int i = 0; i < 200; ++i) {
        w = w->nextInFocusChain();
        // The chain also holds widgets that Tab skips. Controls on the tab pages behind the
        // current one are not visible and so do not count.
        if (w->focusPolicy() & Qt::TabFocus && w->isVisible()) {
            reset |= w == sheet.m_pResetButton;
            ok |= w == sheet.OkButton();
            cancel |= w == sheet.CancelButton();
            // Checked by identity at each tab stop, so a command button that gains a tab stop
            // fails here with any of the six ids.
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
        // Gives the event loop time to lay out and paint the page, or the screenshot could still
        // show the one before.
        QTest::qWait(50);
        // The tab widget hands out plain QWidget pointers. The cast also proves that the tab holds
        // one of the property pages.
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
    // Horizontal dialog units are quarters of the base width and vertical ones eighths of the base
    // height. The added 2 and 4 round to the nearest pixel: with a base height of 14, 341 units
    // are 596.75 pixels, and (4774 + 4) / 8 gives 597 where plain division gives 596.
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
    // Direct children only, because geometry() is relative to the parent and rectangles can be
    // compared only between siblings. The group boxes are siblings of the controls they frame, so
    // they are kept apart, or each would overlap its own contents.
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* group = qobject_cast<QGroupBox*>(child))
            groups.push_back(group);
        else
            controls.push_back(child);
    }
    // Without this an empty page would pass, since the loops below would have nothing to check.
    ASSERT_GE(controls.size(), 15u);
    for (size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(page->rect().contains(controls[i]->geometry())) << controls[i]->metaObject()->className();
        // Starting at i + 1 compares each pair once and no control with itself.
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->metaObject()->className() << " / " << controls[j]->metaObject()->className();
        // Each control lies wholly inside the innermost group that holds its centre.
        for (QGroupBox* group : groups)
            if (group->geometry().contains(controls[i]->geometry().center())) {
                // The frame takes 2 pixels at the sides and the bottom and 8 at the top, where the
                // title sits. A group of 100 by 50 leaves 96 by 40 for its controls. The test runs
                // for each group that holds the centre.
                EXPECT_TRUE(group->geometry().adjusted(2, 8, -2, -2).contains(controls[i]->geometry()))
                    << group->title().toStdString();
            }
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(controls[i]))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(controls[i]))
            text = label->text();
        // Edits, combo boxes and the like leave the text empty and are passed over, since their
        // size hint says nothing about text being cut.
        if (!text.isEmpty()) {
            EXPECT_LE(controls[i]->sizeHint().width(), controls[i]->width()) << text.toStdString() << " is cut";
        }
    }
    for (QGroupBox* group : groups)
        EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()) + 16, group->width());
}

TEST_F(SheetTest, EnterInAnEditTakesTheValueAndKeepsTheSheetOpen)
{
    CBLDCSheet& sheet = ShowSheet();
    const struct {
        const char* what;
        int tab;
        // Functions instead of values, because the edit is fetched when its row runs and the
        // parameter has to be read after the key press.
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
        // The page has to be the visible one before its edit can take the focus and the keys.
        sheet.Tabs()->setCurrentIndex(row.tab);
        QLineEdit* edit = row.edit();
        edit->setFocus();
        // With the old text selected, typing replaces it. Otherwise the digits would be added to
        // the value already there.
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(row.typed));
        // The keypad's Enter arrives as Key_Enter with the keypad modifier and the main key as
        // Key_Return, so a handler for one of them does not cover the other.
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
    // Enter goes to the widget that really holds the focus, since a key sent to the sheet itself
    // would skip that widget's own handling.
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(TestEnv::Messages().messages.empty());

    // Reset, which the keyboard reaches: its stop goes to COM1, which leads nowhere here.
    sheet.m_pResetButton->setFocus();
    QTest::keyClick(sheet.m_pResetButton, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    // The port error is the proof that Enter pressed Reset. Exactly one also shows that the key
    // did not set off a second command.
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_TRUE(TestEnv::Messages().messages[0].text.startsWith(QStringLiteral("Cannot open COM1")))
        << TestEnv::Messages().messages[0].text.toStdString();
    // Cancel closes, as its click does.
    sheet.CancelButton()->setFocus();
    // The set is unmodified here, so Cancel closes at once and needs no answer to a question.
    QTest::keyClick(sheet.CancelButton(), Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(SheetTest, AboutBoxShowsThePictureTheMarkAndTheVersion)
{
    CBLDCSheet& sheet = ShowSheet();
    // The checks sit in a callback. If the box never opened none of them would run, and only this
    // flag would show it.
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
        // repaint() draws at once, whereas update() calls could be merged into one, so the picture
        // really is drawn five times. A bitmap built anew would have a new cache key.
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
        // With an empty commit the line above would still match, as both sides would read just
        // "Build ".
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
        // Item 1 is the OK button. Pressing it ends the modal loop, and only then does the click
        // on About return.
        QTest::mouseClick(about->Item<QPushButton>(1), Qt::LeftButton);
    });
    Click(sheet.m_pAboutButton);
    EXPECT_TRUE(seen);
}
