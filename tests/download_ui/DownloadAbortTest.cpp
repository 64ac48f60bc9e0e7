#include "download_ui/DownloadDialogSupport.h"

namespace {

enum class Close { Escape, Button, CloseBox };

void closeBy(CDownloadDialog& dialog, Close how)
{
    switch (how) {
    case Close::Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
    case Close::Button: QTest::mouseClick(dialog.m_abortButton, Qt::LeftButton); break;
    case Close::CloseBox: dialog.close(); break;
    }
}

// Closing during the transfer asks first: No goes on with the download. The next answer is Yes.
void expectAskedAndNoGoesOn(CDownloadDialog& dialog, Close how)
{
    TestEnv::Messages().answers.push_back(Msg::IdNo);
    const int before = dialog.m_progress->value();
    closeBy(dialog, how);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_EQ(TestEnv::Messages().messages[0].text, CDownloadDialog::AbortQuestion());
    EXPECT_EQ(TestEnv::Messages().messages[0].type, unsigned(Msg::YesNo | Msg::IconWarning));
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_TRUE(WaitFor([&] { return dialog.m_progress->value() > before; }, 10000));
    TestEnv::Messages().answers.push_back(Msg::IdYes);
}

// Stopped; the dialog says what the board holds now, and the next close ends it.
void expectAbortedUntilClosedAgain(CDownloadDialog& dialog, Close how, const char* screenshot)
{
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("Download aborted."));
    EXPECT_EQ(dialog.m_image->toolTip().section(QLatin1Char('\n'), 0, 0), CDownloadDialog::PartialImageText());
    EXPECT_EQ(dialog.m_abortButton->text(), QStringLiteral("OK"));
    if (screenshot)
        SaveScreenshot(&dialog, QLatin1String(screenshot));
    EXPECT_EQ(dialog.GetOutcome(), CDownloadDialog::Outcome::PartialImage);
    closeBy(dialog, how);
    EXPECT_EQ(TestEnv::Messages().messages.size(), 2u); // asked nothing more
}

} // namespace

TEST_F(DownloadDialogTest, ClosingTheDialogStopsTheDownloadAndTheLinkReopens)
{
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
                ASSERT_NO_FATAL_FAILURE(expectAskedAndNoGoesOn(dialog, row.close));
            }
            QElapsedTimer timer;
            timer.start();
            closeBy(dialog, row.close);
            closingMs = timer.elapsed();
            EXPECT_TRUE(dialog.m_pThread->isFinished());
            if (row.duringTransfer)
                expectAbortedUntilClosedAgain(dialog, row.close, row.screenshot);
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
