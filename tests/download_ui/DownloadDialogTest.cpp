#include "app/BLDCSheet.h"
#include "download/ui/DownloadDialog.h"
#include "link/LinkHealth.h"
#include "link/ui/LinkIndicator.h"
#include "link/ui/LinkLostNotice.h"
#include "link/ui/MainPage.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/ui/MessageBoxHandler.h"
#include "serial/MSComm.h"
#include "serial/PartialImages.h"

#include "app/GuiDriver.h"
#include "support/DownloadTestSupport.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>

namespace {

bool motorStatus(const CSimBoard& board, int status)
{
    return board.WithFirmware([status](const CLinkFirmware& firmware) { return firmware.Status() == status; });
}

// The sheet of the test's own parameter set on COM1, which leads to a simulated board over a
// real pseudo-terminal; the fixture waits as the variant file of the settings in the Hex Files
// Location folder.
class DownloadDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        for (int n = 1; n <= 4; ++n)
            PointComPort(n, QStringLiteral("/nonexistent/ttyCOM%1").arg(n));
        QString error;
        ASSERT_TRUE(m_board.Open(&error)) << error.toStdString();
        PointComPort(1, m_board.DevicePath());
        m_set.Load(QString());
        m_set.m_nComPort = 1;
        m_set.m_bModified = false;
        m_folder = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("hex/"));
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        m_set.m_strHexFolder = m_folder;
        m_variant = m_folder + CFirmwareImage::VariantFileName(m_set.m_nBldcMode, m_set.m_bRecordMode,
                                                               m_set.m_bComparatorsMode, m_set.m_strClock);
        ASSERT_TRUE(WriteFile(m_variant, FixtureContent()));
    }

    void TearDown() override
    {
        if (m_sheet && motorStatus(m_board, 1)) // never leave a motor running
            m_sheet->OnReset();
    }

    void ShowSheet()
    {
        m_sheet.reset(); // one board link per set at a time
        m_sheet = std::make_unique<CBLDCSheet>(m_set);
        m_sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
        ASSERT_TRUE(m_set.m_pComm && m_set.m_pComm->GetPortOpen());
        // The link's start-up message reached the board: it runs its firmware.
        ASSERT_TRUE(WaitFor([&] { return !m_board.Frames().empty(); }));
    }

    // Clicks "Reload T452" and hands the Download dialog to answer, which must close it.
    void Reload(std::function<void(CDownloadDialog&)> answer)
    {
        bool answered = false;
        m_driver.AnswerModal([&, answer](QWidget* modal) {
            auto* dialog = qobject_cast<CDownloadDialog*>(modal);
            ASSERT_TRUE(dialog) << "the modal window is no Download dialog";
            answered = true;
            answer(*dialog);
            // A failed answer must not leave the test hanging in the dialog.
            QTimer::singleShot(5000, dialog, [dialog] {
                if (dialog->isVisible()) {
                    ADD_FAILURE() << "the answer left the dialog open";
                    dialog->reject();
                }
            });
        });
        QTest::mouseClick(m_sheet->m_pReloadButton, Qt::LeftButton);
        EXPECT_TRUE(answered);
    }

    static bool WaitForStatus(CDownloadDialog& dialog, const QString& status, int msecs = 30000)
    {
        return WaitFor([&] { return dialog.StatusText() == status; }, msecs);
    }

    CBLDCMainPage& MainPage() { return *m_sheet->m_pMainPage; }
    CLinkIndicator& LinkBox() { return *MainPage().m_linkIndicator; }
    bool LinkBoxSaysPartialImage()
    {
        return !LinkBox().m_image->isHidden() && LinkBox().m_image->text() == CLinkIndicator::PartialImageText();
    }

    // Start, and wait until the motor is locked and the page has had its duty cycle (the
    // tool's last answer to the board).
    void StartTheMotor()
    {
        QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
        CBLDCMainPage& page = MainPage();
        ASSERT_TRUE(WaitFor([&] { return page.m_locked->isChecked() && !page.m_dutyCycle->text().isEmpty(); }, 20000));
        ASSERT_TRUE(motorStatus(m_board, 1));
    }

    void ExpectLinkBackAndEverythingPending()
    {
        EXPECT_TRUE(m_set.m_pComm->GetPortOpen());
        const CBLDCParameters& p = m_set;
        EXPECT_TRUE(p.m_bSendScalars && p.m_states.m_bHallPatternsChanged && p.m_states.m_bPWMPatternsChanged
                    && p.m_positioningRamp.m_bChanged && p.m_acceleratingRamp.m_bChanged && p.m_rampUp.m_bChanged);
    }

    CBLDCParameters m_set; // outlives the sheet that edits it
    CSimBoard m_board;
    CGuiDriver m_driver;
    std::unique_ptr<CBLDCSheet> m_sheet;
    QString m_folder;
    QString m_variant;
};

} // namespace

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

TEST_F(DownloadDialogTest, ClosingTheDialogStopsTheDownloadAndTheLinkReopens)
{
    enum class Close { Escape, Button, CloseBox };
    struct Row {
        const char* name;
        bool duringTransfer; // then closing asks first, and the dialog stays to say what is left
        Close close;
        const char* screenshot;
    };
    const Row rows[] = {
        {"Escape while synchronising", false, Close::Escape, "download-synchronising.png"},
        {"Escape while downloading", true, Close::Escape, "download-downloading.png"},
        {"the Abort button while downloading", true, Close::Button, nullptr},
        {"the close box while downloading", true, Close::CloseBox, "download-aborted.png"},
    };
    const auto close = [](CDownloadDialog& dialog, Close how) {
        switch (how) {
        case Close::Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
        case Close::Button: QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton); break;
        case Close::CloseBox: dialog.close(); break;
        }
    };
    ShowSheet();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestEnv::Messages().Clear();
        m_board.Reset();
        m_board.SetLoaderFaults({.silent = !row.duringTransfer});
        m_board.SetPaced(row.duringTransfer); // a transfer of about nine seconds
        qint64 closingMs = -1;
        Reload([&](CDownloadDialog& dialog) {
            if (row.duringTransfer) {
                ASSERT_TRUE(WaitFor([&] { return dialog.m_progress->value() >= 20; }, 30000));
            }
            else
                ASSERT_TRUE(WaitForStatus(dialog, QStringLiteral("Trying to synchronize... 2"), 5000));
            if (row.screenshot && row.close != Close::CloseBox)
                SaveScreenshot(&dialog, QLatin1String(row.screenshot));
            if (row.duringTransfer) {
                // Asked first: No goes on with the download.
                TestEnv::Messages().answers.push_back(Msg::IdNo);
                const int before = dialog.m_progress->value();
                close(dialog, row.close);
                ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
                EXPECT_EQ(TestEnv::Messages().messages[0].text, CDownloadDialog::AbortQuestion());
                EXPECT_EQ(TestEnv::Messages().messages[0].type, unsigned(Msg::YesNo | Msg::IconWarning));
                EXPECT_TRUE(dialog.isVisible());
                ASSERT_TRUE(WaitFor([&] { return dialog.m_progress->value() > before; }, 10000));
                TestEnv::Messages().answers.push_back(Msg::IdYes);
            }
            QElapsedTimer timer;
            timer.start();
            close(dialog, row.close);
            closingMs = timer.elapsed();
            EXPECT_TRUE(dialog.m_pThread->isFinished());
            if (row.duringTransfer) {
                // Stopped; the dialog says what the board holds now, and the next close ends it.
                EXPECT_TRUE(dialog.isVisible());
                EXPECT_EQ(dialog.StatusText(), QStringLiteral("Download aborted."));
                EXPECT_EQ(dialog.m_image->toolTip().section(QLatin1Char('\n'), 0, 0), CDownloadDialog::PartialImageText());
                EXPECT_EQ(dialog.m_abortButton->text(), QStringLiteral("OK"));
                if (row.screenshot)
                    SaveScreenshot(&dialog, QLatin1String(row.screenshot));
                EXPECT_EQ(dialog.GetOutcome(), CDownloadDialog::Outcome::PartialImage);
                close(dialog, row.close);
                EXPECT_EQ(TestEnv::Messages().messages.size(), 2u); // asked nothing more
            }
            EXPECT_FALSE(dialog.isVisible());
        });
        // Back at once (a hang would show as seconds), the port free again and open for the link.
        EXPECT_GE(closingMs, 0);
        EXPECT_LT(closingMs, 2000);
        ExpectLinkBackAndEverythingPending();
        EXPECT_EQ(LinkBoxSaysPartialImage(), row.duringTransfer);
        if (!row.duringTransfer) {
            EXPECT_TRUE(TestEnv::Messages().messages.empty());
        }
    }
    SaveScreenshot(&LinkBox(), QStringLiteral("link-box-partial-image.png"));
    SaveScreenshot(m_sheet.get(), QStringLiteral("main-partial-image.png"));

    // A whole download takes the warning away.
    m_board.SetPaced(false);
    m_board.SetLoaderFaults({});
    Reload([&](CDownloadDialog& dialog) {
        ASSERT_TRUE(WaitForStatus(dialog, QStringLiteral("Download complete !")));
        QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton);
    });
    EXPECT_FALSE(LinkBoxSaysPartialImage());
}

TEST_F(DownloadDialogTest, ABlockRefusedForEverShowsTheErrorAndKeepsTheLastStatus)
{
    ShowSheet();
    m_board.SetLoaderFaults({.refuseBlock = 10});
    Reload([&](CDownloadDialog& dialog) {
        ASSERT_TRUE(WaitFor([&] { return !TestEnv::Messages().messages.empty(); }, 30000));
        // Nothing more comes: the worker has ended and what it posted has been delivered.
        ASSERT_TRUE(WaitFor([&] { return dialog.m_pThread->isFinished(); }, 10000));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(dialog.StatusText(), QStringLiteral("Downloading..."));
        EXPECT_EQ(dialog.m_abortButton->text(), QStringLiteral("OK")); // nothing left to abort
        // Broken off on the way: the board holds a partial image, and closing asks nothing.
        EXPECT_EQ(dialog.GetOutcome(), CDownloadDialog::Outcome::PartialImage);
        EXPECT_EQ(dialog.m_image->toolTip().section(QLatin1Char('\n'), 0, 0), CDownloadDialog::PartialImageText());
        SaveScreenshot(&dialog, QStringLiteral("download-refused.png"));
        QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton);
    });
    EXPECT_TRUE(LinkBoxSaysPartialImage());
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    const RecordedMessage& message = TestEnv::Messages().messages.front();
    // The box's text, then what probably went wrong and what to try.
    EXPECT_EQ(message.text, QStringLiteral("Data trasmission failed.\n") + CDownloadThread::TransmissionFailedHint());
    EXPECT_TRUE(message.text.contains(QStringLiteral("lost on a noisy line")));
    EXPECT_EQ(message.caption, QStringLiteral("Error"));
    EXPECT_EQ(message.type, unsigned(Msg::Ok | Msg::IconWarning));
    ExpectLinkBackAndEverythingPending();

    // The same message as the desktop tool's box shows it.
    const RecordedMessage shown = message;
    const Msg::Handler recorder = Msg::SetHandler(nullptr);
    InstallMessageBoxHandler();
    m_driver.AnswerModal([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text().endsWith(CDownloadThread::TransmissionFailedHint()));
        SaveScreenshot(box, QStringLiteral("download-refused-message.png"));
        box->button(QMessageBox::Ok)->click();
    });
    Msg::Show(shown.text, shown.caption, shown.type);
    Msg::SetHandler(recorder);
    EXPECT_TRUE(m_driver.AllAnswered());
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

TEST_F(DownloadDialogTest, TheProgramEndingDuringADownloadLeavesNoWorkerAndNoPortBehind)
{
    ShowSheet();
    m_board.SetLoaderFaults({.silent = true});
    bool workerEnded = false;
    Reload([&](CDownloadDialog& dialog) {
        ASSERT_TRUE(WaitForStatus(dialog, QStringLiteral("Trying to synchronize... 1"), 5000));
        QObject::connect(dialog.m_pThread.get(), &QThread::finished, [&] { workerEnded = true; });
        QCoreApplication::exit(0); // every event loop ends, the dialog's first
    });
    EXPECT_TRUE(workerEnded);
    ExpectLinkBackAndEverythingPending();
    // The application's loop would end now; let the rest of this test program run on.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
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

TEST_F(DownloadDialogTest, AnAbortQuestionGoesWhenTheDownloadCompletesUnderIt)
{
    ShowSheet();
    m_board.SetPaced(true); // about nine seconds of blocks
    // The question waits as a real box would, until it is answered or closed.
    bool asked = false;
    bool closed = false;
    QEventLoop* waiting = nullptr;
    const Msg::Closer previousCloser = Msg::SetCloser([&](int) {
        closed = true;
        if (waiting)
            waiting->quit();
    });
    Msg::Handler previous;
    previous = Msg::SetHandler([&](const QString& text, const QString& caption, unsigned type) {
        if (text != CDownloadDialog::AbortQuestion())
            return previous(text, caption, type);
        asked = true;
        QEventLoop loop;
        waiting = &loop;
        QTimer::singleShot(30000, &loop, &QEventLoop::quit); // a question never closed fails below
        loop.exec();
        waiting = nullptr;
        return int(Msg::IdNo);
    });
    Reload([&](CDownloadDialog& dialog) {
        ASSERT_TRUE(WaitFor([&] { return dialog.m_progress->value() >= 80; }, 30000));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(closed);
        // The dialog stays to say how it ended; nothing of a partial image.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.StatusText(), QStringLiteral("Download complete !"));
        EXPECT_EQ(dialog.GetOutcome(), CDownloadDialog::Outcome::Complete);
        EXPECT_EQ(dialog.m_abortButton->text(), QStringLiteral("OK"));
        QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton);
    });
    Msg::SetHandler(previous);
    Msg::SetCloser(previousCloser);
    EXPECT_FALSE(LinkBoxSaysPartialImage());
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
