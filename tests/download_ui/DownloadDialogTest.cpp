#include "app/BLDCSheet.h"
#include "download/ui/DownloadDialog.h"
#include "link/MSComm.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"

#include "app/GuiDriver.h"
#include "download/DownloadTestSupport.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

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
        {ID_DOWNLOAD_STATUS, 1, "Couldn't find board, try reset !", "Abort"},
        {ID_DOWNLOAD_STATUS, 2, "Error while configuring port...", "Abort"},
        {ID_DOWNLOAD_STATUS, 3, "Error reading HEX File...", "Abort"},
        {ID_DOWNLOAD_STATUS, 9, "Connection to the board lost, check the cable !", "Abort"},
        {ID_DOWNLOAD_STATUS, 0, "Download complete !", "OK"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.message << " " << step.wParam);
        dialog.OnDownloadMessage(step.message, step.wParam);
        EXPECT_EQ(dialog.m_status->text(), QLatin1String(step.status));
        EXPECT_EQ(dialog.m_abortButton->text(), QLatin1String(step.button));
    }
    EXPECT_EQ(dialog.m_progress->value(), dialog.m_progress->maximum()); // a full bar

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
    Reload([&](CDownloadDialog& dialog) {
        QObject::connect(dialog.m_progress, &QProgressBar::valueChanged, [&](int value) { progress.push_back(value); });
        EXPECT_EQ(dialog.m_image->toolTip(), QStringLiteral("Image: ") + m_variant);
        EXPECT_FALSE(m_set.m_pComm->GetPortOpen()); // the download has the port
        ASSERT_TRUE(WaitForStatus(dialog, QStringLiteral("Download complete !")));
        EXPECT_EQ(dialog.m_abortButton->text(), QStringLiteral("OK"));
        EXPECT_EQ(dialog.m_progress->value(), 100);
        SaveScreenshot(&dialog, QStringLiteral("download-done.png"));
        QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton);
    });
    ExpectLinkBackAndEverythingPending();
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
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

TEST_F(DownloadDialogTest, ClosingTheDialogStopsTheDownloadAndTheLinkReopens)
{
    enum class Close { Escape, Button, CloseBox };
    struct Row {
        const char* name;
        bool duringTransfer;
        Close close;
        const char* screenshot;
    };
    const Row rows[] = {
        {"Escape while synchronising", false, Close::Escape, "download-synchronising.png"},
        {"the Abort button while downloading", true, Close::Button, "download-downloading.png"},
        {"the close box while downloading", true, Close::CloseBox, nullptr},
    };
    ShowSheet();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_board.Reset();
        m_board.SetLoaderFaults({.silent = !row.duringTransfer});
        m_board.SetPaced(row.duringTransfer); // a transfer of about nine seconds
        qint64 closingMs = -1;
        Reload([&](CDownloadDialog& dialog) {
            if (row.duringTransfer)
                ASSERT_TRUE(WaitFor([&] { return dialog.m_progress->value() >= 20; }, 30000));
            else
                ASSERT_TRUE(WaitForStatus(dialog, QStringLiteral("Trying to synchronize... 2"), 5000));
            if (row.screenshot)
                SaveScreenshot(&dialog, QLatin1String(row.screenshot));
            QElapsedTimer timer;
            timer.start();
            switch (row.close) {
            case Close::Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
            case Close::Button: QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton); break;
            case Close::CloseBox: dialog.close(); break;
            }
            closingMs = timer.elapsed();
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_TRUE(dialog.m_pThread->isFinished());
        });
        // Back at once (a hang would show as seconds), the port free again and open for the link.
        EXPECT_GE(closingMs, 0);
        EXPECT_LT(closingMs, 2000);
        ExpectLinkBackAndEverythingPending();
        EXPECT_TRUE(TestEnv::Messages().messages.empty());
    }
    m_board.SetPaced(false);
}

TEST_F(DownloadDialogTest, ABlockRefusedForEverShowsTheErrorAndKeepsTheLastStatus)
{
    ShowSheet();
    m_board.SetLoaderFaults({.refuseBlock = 10});
    Reload([&](CDownloadDialog& dialog) {
        ASSERT_TRUE(WaitFor([&] { return !TestEnv::Messages().messages.empty(); }, 30000));
        QTest::qWait(100); // nothing more comes
        EXPECT_EQ(dialog.StatusText(), QStringLiteral("Downloading..."));
        EXPECT_EQ(dialog.m_abortButton->text(), QStringLiteral("Abort"));
        EXPECT_TRUE(dialog.m_pThread->isFinished());
        QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton);
    });
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    const RecordedMessage& message = TestEnv::Messages().messages.front();
    EXPECT_EQ(message.text, QStringLiteral("Data trasmission failed."));
    EXPECT_EQ(message.caption, QStringLiteral("Error"));
    EXPECT_EQ(message.type, unsigned(Msg::Ok | Msg::IconWarning));
    ExpectLinkBackAndEverythingPending();
}

TEST_F(DownloadDialogTest, WithNoFirmwareFileTheBoardIsLeftAloneAndTheButtonReadsOk)
{
    QFile::remove(m_variant);
    ShowSheet();
    m_board.ClearReceived();
    const QByteArray before = m_board.Received();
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
        EXPECT_EQ(m_board.Received(), before);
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
        ASSERT_TRUE(WaitForStatus(dialog, QStringLiteral("Error reading HEX File..."), 5000));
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
