#pragma once

// The fixture of the download dialog's tests: a main sheet linked to a simulated board, and the
// dialog opened over it as the user would open it.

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

inline bool motorStatus(const CSimBoard& board, int status)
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
