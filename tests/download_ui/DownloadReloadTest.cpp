#include "download_ui/DownloadDialogSupport.h"

TEST_F(DownloadDialogTest, ReloadLoadsTheVariantFileAndGivesThePortBackToTheLink)
{
    ShowSheet();
    m_set.m_bSendScalars = false; // Reload marks everything again
    std::vector<int> progress;
    // What the Link box shows once the link has the port again.
    bool downloading = false;
    std::vector<CLinkHealth::State> states;
    QObject::connect(&MainPage().m_health, &CLinkHealth::StateChanged, &MainPage(), [&](CLinkHealth::State state) {
        if (downloading && m_set.m_pComm->GetPortOpen())
            states.push_back(state);
    });
    Reload([&](CDownloadDialog& dialog) {
        downloading = true;
        QObject::connect(dialog.m_progress, &QProgressBar::valueChanged, [&](int value) { progress.push_back(value); });
        EXPECT_EQ(dialog.m_image->toolTip(), QStringLiteral("Image: ") + m_variant);
        EXPECT_FALSE(m_set.m_pComm->GetPortOpen()); // the download has the port
        ASSERT_TRUE(WaitForStatus(dialog, QStringLiteral("Download complete !")));
        EXPECT_EQ(dialog.m_abortButton->text(), QStringLiteral("OK"));
        EXPECT_EQ(dialog.m_progress->value(), 100);
        SaveScreenshot(&dialog, QStringLiteral("download-done.png"));
        // The stop key, while the dialog still shows the end: the new firmware runs, stopped.
        QTest::keyClick(&dialog, Qt::Key_Period, Qt::ControlModifier);
        ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
        EXPECT_EQ(TestEnv::Messages().messages[0].text, CBLDCSheet::DownloadEndedStopText(true));
        TestEnv::Messages().Clear();
        m_board.ClearReceived();
        QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton);
    });
    ExpectLinkBackAndEverythingPending();
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    // The new firmware is asked where its motor stands: the Link box waits for it, then it
    // answers, and nothing red shows on the way.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), CLinkHealth::Waiting);
    EXPECT_EQ(LinkBox().m_state->text(), CLinkHealth::Describe(CLinkHealth::Waiting));
    SaveScreenshot(&LinkBox(), QStringLiteral("link-box-after-download-waiting.png"));
    ASSERT_TRUE(WaitFor([&] { return MainPage().m_health.Current() == CLinkHealth::Answering; }));
    EXPECT_EQ(states, (std::vector<CLinkHealth::State>{CLinkHealth::Waiting, CLinkHealth::Answering}));
    EXPECT_EQ(m_board.Frames().front().type, 0x60);
    EXPECT_TRUE(MainPage().m_userStop->isChecked());
    EXPECT_FALSE(LinkBoxSaysPartialImage());
    SaveScreenshot(&LinkBox(), QStringLiteral("link-box-after-download.png"));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(MemoryEquals(m_board, CExpectedMemory(FixtureContent())));
    m_board.WithLoader([](const CBootLoader& loader) {
        EXPECT_EQ(loader.ConfigurationByte(), std::optional<uint8_t>(0)); // the defaults' "10MHz"
        return 0;
    });

    // The new firmware runs: Start sends every setting and the motor turns; Reset stops it.
    m_board.ClearReceived();
    QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return motorStatus(m_board, 1); }, 10000));
    EXPECT_FALSE(m_set.m_bSendScalars);
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return motorStatus(m_board, 0); }));
}

TEST_F(DownloadDialogTest, ReloadWithTheMotorRunningAsksAndStopsItBeforeTheLoaderSynchronises)
{
    ShowSheet();
    StartTheMotor();
    m_set.m_bSendScalars = false;

    // No: nothing happens, the motor runs on.
    m_board.ClearReceived();
    TestEnv::Messages().answers.push_back(Msg::IdNo);
    QTest::mouseClick(m_sheet->m_pReloadButton, Qt::LeftButton);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    const RecordedMessage& question = TestEnv::Messages().messages.front();
    EXPECT_EQ(question.text, QStringLiteral("The motor is running. Stop it and reload the firmware?"));
    EXPECT_EQ(question.type, unsigned(Msg::YesNo | Msg::IconWarning));
    EXPECT_FALSE(m_set.m_bSendScalars);
    EXPECT_TRUE(m_set.m_pComm->GetPortOpen());
    // A marker: once it has arrived, so has everything sent before it. The board answers it
    // with its locked motor's status, which the link answers in turn (FF 52 00 00).
    MainPage().BoardLink().Commands().SendStartupCommand();
    const auto hasFrame = [&](uint8_t type) {
        for (const CBoardFrame& frame : m_board.Frames())
            if (frame.type == type)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitFor([&] { return hasFrame(0x60) && hasFrame(0x50); }));
    EXPECT_EQ(m_board.Frames().front().type, 0x60);
    EXPECT_FALSE(hasFrame(0x00)) << "a stop went out";
    EXPECT_TRUE(motorStatus(m_board, 1));

    // Yes: the stop is on the wire before the loader's first synchronisation byte. While the
    // Download dialog shows the download complete, the stop key says what the board does now.
    TestEnv::Messages().Clear();
    m_board.ClearReceived();
    TestEnv::Messages().answers.push_back(Msg::IdYes);
    Reload([&](CDownloadDialog& dialog) {
        ASSERT_TRUE(WaitForStatus(dialog, QStringLiteral("Download complete !")));
        QTest::keyClick(&dialog, Qt::Key_Period, Qt::ControlModifier);
        QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton);
    });
    ASSERT_EQ(TestEnv::Messages().messages.size(), 2u);
    EXPECT_EQ(TestEnv::Messages().messages[1].text, CBLDCSheet::DownloadEndedStopText(true));
    // What the link firmware received before the loader's first synchronisation byte.
    const QByteArray received = m_board.Received();
    const qsizetype sync = received.indexOf(char(0x80));
    ASSERT_GT(sync, 0);
    EXPECT_EQ(received.left(sync), QByteArray::fromHex("ff00")) << received.left(sync).toHex(' ').toStdString();
    EXPECT_TRUE(MemoryEquals(m_board, CExpectedMemory(FixtureContent())));
    ExpectLinkBackAndEverythingPending();
    // The new firmware reports its motor stopped.
    ASSERT_TRUE(WaitFor([&] { return MainPage().m_userStop->isChecked(); }));
    EXPECT_EQ(m_set.m_nMotorStatus, 0);
}

TEST_F(DownloadDialogTest, ReloadWithTheMotorStoppedSendsTheStopAnyway)
{
    ShowSheet();
    m_board.ClearReceived();
    Reload([&](CDownloadDialog& dialog) {
        ASSERT_TRUE(WaitForStatus(dialog, QStringLiteral("Download complete !")));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_TRUE(TestEnv::Messages().messages.empty()); // nothing asked
    const QByteArray received = m_board.Received();
    ASSERT_GT(received.indexOf(char(0x80)), 0);
    EXPECT_EQ(received.left(received.indexOf(char(0x80))), QByteArray::fromHex("ff00"));
}

TEST_F(DownloadDialogTest, APortLostWhileReloadSendsTheStopOpensNoBoxInsideReloadAndTheStopKeySaysTheMotorWasStopped)
{
    ShowSheet();
    StartTheMotor();
    TestEnv::Messages().Clear();
    TestEnv::Messages().answers.push_back(Msg::IdYes); // stop it and reload
    // The cable comes out as the stop arrives: the port is lost while Reload lets the stop leave.
    m_board.PullCableAfter(1);
    // The stop key, pressed while Reload sends the stop: it waits for the window's thread.
    QCoreApplication::postEvent(m_sheet.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier));
    QCoreApplication::postEvent(m_sheet.get(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Period, Qt::ControlModifier));
    const auto told = [](const QString& start) {
        const auto& messages = TestEnv::Messages().messages;
        return std::count_if(messages.begin(), messages.end(), [&](const RecordedMessage& message) { return message.text.startsWith(start); });
    };
    Reload([&](CDownloadDialog& dialog) {
        // The stop key said what Reload did, and opened nothing.
        ASSERT_TRUE(WaitFor([&] { return told(CBLDCSheet::StoppedForDownloadText()) == 1; }));
        ASSERT_TRUE(WaitFor([&] { return dialog.m_pThread->isFinished(); }, 30000));
        QCoreApplication::sendPostedEvents();
        // Nothing of the loss while Reload is under way: the question and the stop key's answer.
        EXPECT_EQ(TestEnv::Messages().messages.size(), 2u);
        SaveScreenshot(&dialog, QStringLiteral("download-port-lost-during-reload.png"));
        QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton);
    });
    // Once Reload is over (not before), the device that went away is told, in the notice that
    // is not modal: it is not there to open again.
    const auto& messages = TestEnv::Messages().messages;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, CBLDCSheet::ReloadQuestion());
    EXPECT_EQ(messages[1].text, CBLDCSheet::StoppedForDownloadText());
    CBLDCMainPage& page = MainPage();
    ASSERT_TRUE(WaitFor([&] { return page.m_lossNotice && page.m_lossNotice->isVisible(); }));
    const QString lost = page.m_lossNotice->detailedText();
    EXPECT_TRUE(lost.startsWith(QStringLiteral("Cannot open COM1 (%1)").arg(m_board.DevicePath())) ||
                lost.startsWith(QStringLiteral("Lost the connection on COM1")))
        << lost.toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DownloadDialogTest, ACablePulledDuringReloadRefusesStartAndTheLinkComesBackByItself)
{
    // The board behind a stable name, as a USB adapter's by-id name, that comes back with it.
    m_board.Close();
    m_board.SetStablePath(QDir(TestEnv::WorkDir()).filePath(QStringLiteral("ttyBench")));
    ASSERT_TRUE(m_board.Open());
    PointComPort(1, m_board.StablePath());
    ShowSheet();
    m_board.PullCableAtBlock(40);
    Reload([&](CDownloadDialog& dialog) {
        ASSERT_TRUE(WaitFor([&] { return dialog.GetOutcome() == CDownloadDialog::Outcome::PartialImage; }, 30000));
        QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton);
    });
    // The port is lost, as in a run: the Link box says so and tries again; it names the image.
    CBLDCMainPage& page = MainPage();
    ASSERT_TRUE(WaitFor([&] { return page.m_health.Current() == CLinkHealth::Reconnecting; }));
    EXPECT_TRUE(LinkBoxSaysPartialImage());
    ASSERT_TRUE(WaitFor([&] { return page.m_lossNotice && page.m_lossNotice->isVisible(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    TestEnv::Messages().Clear();

    // Start is refused with why and what to do, and sends nothing.
    ASSERT_TRUE(m_board.Open());
    ASSERT_EQ(m_board.GetMode(), CSimBoard::Mode::Loader);
    ASSERT_TRUE(WaitFor([&] { return page.m_health.Current() != CLinkHealth::Reconnecting; }, 5000));
    EXPECT_FALSE(page.m_lossNotice->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(m_set.m_pComm->GetPortOpen());
    m_board.ClearReceived();
    QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    const QString refusal = TestEnv::Messages().messages[0].text;
    EXPECT_EQ(refusal, PartialImages::StartRefusedText(QStringLiteral("COM1 (%1)").arg(m_board.StablePath())));
    EXPECT_TRUE(refusal.contains(QStringLiteral("Reload T452"))) << refusal.toStdString();
    EXPECT_TRUE(LinkBoxSaysPartialImage());
    SaveScreenshot(m_sheet.get(), QStringLiteral("main-start-refused-partial-image.png"));
    QCoreApplication::processEvents();
    // Nothing of a start: at most the link's own question where the motor stands (FF 60), which
    // it repeats while the board is silent.
    EXPECT_TRUE(QByteArray(m_board.Received()).replace(QByteArray::fromHex("ff60"), QByteArray()).isEmpty())
        << m_board.Received().toHex(' ').toStdString();

    // A new sheet (the tool started again) still knows it.
    m_sheet.reset();
    m_sheet = std::make_unique<CBLDCSheet>(m_set);
    m_sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
    EXPECT_TRUE(LinkBoxSaysPartialImage());
}
