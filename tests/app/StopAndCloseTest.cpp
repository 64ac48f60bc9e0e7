#include "app/AboutDlg.h"
#include "app/BLDCSheet.h"
#include "app/StopShortcut.h"
#include "boardsim/SimBoard.h"
#include "link/BoardLink.h"
#include "link/ui/MainPage.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"

#include "app/GuiDriver.h"
#include "support/TestEnvironment.h"

#include <QFileDialog>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Compared as a whole with the recorded message, so a change of wording, line breaks included, has
// to be made here too.
const QString kRunningQuestion = QStringLiteral(
    "The motor is running. Stop it before closing?\n"
    "Yes stops the motor and closes, No closes and leaves it running, Cancel keeps Torquell open.");
const QString kSaveQuestion = QStringLiteral("You have made changes to the parameters, do you want to save it ?");

// The sheet of the test's own parameter set on COM1, which leads to a simulated board; the
// motor is started and runs.
class StopAndCloseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        // This comes before COM1 is given the board's path, so that the other ports lead nowhere
        // and COM1 keeps the board.
        TestEnv::PointComPortsNowhere();
        QString error;
        ASSERT_TRUE(m_board.Open(&error)) << error.toStdString();
        Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), m_board.DevicePath());
        m_set.Load(QString());
        m_set.m_nComPort = 1;
        // With no unsaved changes, closing raises only the motor question; the test of the save
        // question sets the flag itself.
        m_set.m_bModified = false;
        ShowSheet();
        ASSERT_TRUE(WaitFor([&] { return HasFrame(0x60); })); // the start-up message
    }

    void TearDown() override
    {
        // Runs even when SetUp failed early, in which case the sheet pointer may be null and the
        // reset does nothing.
        m_set.m_nMotorStatus = 0; // nothing left to ask about when the sheet goes
        m_sheet.reset();
    }

    void ShowSheet()
    {
        m_sheet.reset(); // one board link per set at a time
        m_sheet = std::make_unique<CBLDCSheet>(m_set);
        m_sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
    }

    // Frames reach the board in the order they were sent: once a start-up message sent now has
    // arrived, whatever was sent before it has arrived too. It goes through the sheet's port
    // while that is open, else through a board link of a set of the test's own on COM1.
    void SendMarkerAndWait()
    {
        // Needs a live sheet, even a closed one, and a record without a 0x60 frame: an older
        // start-up message would end the wait at once. StartMotor's last clearing provides for
        // that.
        CBoardLink* link = &m_sheet->m_pMainPage->BoardLink();
        // Declared before the link that uses it, so it is destroyed after it.
        CBLDCParameters probe;
        probe.m_nComPort = 1;
        std::optional<CBoardLink> probeLink; // lives until the marker has arrived
        if (!link->Comm().GetPortOpen()) {
            link = &probeLink.emplace(probe);
            link->Commands().OpenCommPort();
        }
        link->Commands().SendStartupCommand();
        ASSERT_TRUE(WaitFor([&] { return HasFrame(0x60); }));
    }

    bool HasFrame(uint8_t type) const
    {
        for (const CBoardFrame& frame : m_board.Frames())
            if (frame.type == type)
                return true;
        return false;
    }

    // Start, and wait until the board says the motor runs; the board's record starts afresh.
    void StartMotor()
    {
        // Without this, the 0x10 frame of an earlier start would satisfy the wait below.
        m_board.ClearReceived();
        QTest::mouseClick(m_sheet->m_pStartButton, Qt::LeftButton);
        // The start frame ends the sequence; then the board reports the running motor.
        ASSERT_TRUE(WaitFor([&] {
            // Three things must agree: the start frame arrived, the firmware runs, and the program
            // has heard so. The last one matters to the closing tests, since the question depends
            // on what the program knows.
            return HasFrame(0x10) && m_board.WithFirmware([](const CLinkFirmware& firmware) { return firmware.Status(); }) == 1
                && m_set.m_nMotorStatus == 1;
        }, 10000));
        // From here on, a 0x00 frame in the record can only have been sent after the motor was
        // seen running.
        m_board.ClearReceived();
    }

    // Wants both the stop frame and a firmware status of 0. A timeout returns false instead of
    // failing the test, so callers inside a dialog handler can keep the result and still close the
    // dialog.
    bool BoardStopped(int msecs = 5000)
    {
        return WaitFor([&] {
            return HasFrame(0x00) && m_board.WithFirmware([](const CLinkFirmware& firmware) { return firmware.Status(); }) == 0;
        }, msecs);
    }

    static void PressStopKey(QWidget* where)
    {
        QTest::keyClick(where, Qt::Key_Period, Qt::ControlModifier);
    }

    int CountOf(const QString& text) const
    {
        int count = 0;
        for (const RecordedMessage& message : TestEnv::Messages().messages)
            count += message.text == text;
        return count;
    }

    CBLDCParameters m_set; // outlives the sheet that edits it
    CSimBoard m_board;
    std::unique_ptr<CBLDCSheet> m_sheet;
    CGuiDriver m_driver;
};

} // namespace

TEST_F(StopAndCloseTest, TheStopKeyStopsTheMotorFromEveryPage)
{
    EXPECT_EQ(CStopShortcut::Key().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+."));
    EXPECT_TRUE(m_sheet->m_pResetButton->toolTip().contains(CStopShortcut::Key().toString(QKeySequence::NativeText)))
        << m_sheet->m_pResetButton->toolTip().toStdString();
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        StartMotor();
        m_sheet->Tabs()->setCurrentIndex(page);
        DeliverPosted();
        // Wherever the keyboard is on the page.
        QWidget* focus = m_sheet->Tabs()->currentWidget()->nextInFocusChain();
        focus->setFocus();
        PressStopKey(QApplication::focusWidget() ? QApplication::focusWidget() : m_sheet.get());
        ASSERT_TRUE(BoardStopped());
        EXPECT_EQ(m_board.Frames().front().type, 0x00);
    }
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
}

TEST_F(StopAndCloseTest, TheStopKeyWorksOverTheAboutBoxAndAFileDialog)
{
    StartMotor();
    // Starts out false, so a handler that never runs fails the test as well.
    bool stoppedUnderAbout = false;
    m_driver.AnswerModal([&](QWidget* modal) {
        ASSERT_NE(qobject_cast<CAboutDlg*>(modal), nullptr);
        PressStopKey(QApplication::focusWidget() ? QApplication::focusWidget() : modal);
        stoppedUnderAbout = BoardStopped();
        EXPECT_TRUE(modal->isVisible()); // the box stays; only the motor stops
        SaveScreenshot(modal, QStringLiteral("about-stopkey.png"));
        qobject_cast<QDialog*>(modal)->accept();
    });
    QTest::mouseClick(m_sheet->m_pAboutButton, Qt::LeftButton);
    EXPECT_TRUE(stoppedUnderAbout);

    StartMotor();
    bool stoppedUnderFileDialog = false;
    QTimer poll;
    // Polls until a file dialog is the active modal widget. The timer has to be running before the
    // click on Save, because the dialog is dealt with while that click is still being handled.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped first, so that the timer cannot enter this handler again while BoardStopped
        // waits.
        poll.stop();
        PressStopKey(QApplication::focusWidget() ? QApplication::focusWidget() : dialog);
        stoppedUnderFileDialog = BoardStopped();
        dialog->reject();
    });
    poll.start(10);
    QTest::mouseClick(m_sheet->m_pSaveButton, Qt::LeftButton);
    EXPECT_TRUE(stoppedUnderFileDialog);
}

TEST_F(StopAndCloseTest, TabReachesResetAndSpaceStops)
{
    StartMotor();
    QPushButton* reset = m_sheet->m_pResetButton;
    m_sheet->OkButton()->setFocus();
    // The limit of 100 keeps the loop finite if Tab never gets to Reset; the assertion after it
    // then fails.
    for (int i = 0; i < 100 && QApplication::focusWidget() != reset; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), reset);
    QTest::keyClick(reset, Qt::Key_Space);
    EXPECT_TRUE(BoardStopped());
}

TEST_F(StopAndCloseTest, ClosingWhileTheMotorRunsAsksFirst)
{
    // Each row pairs one way of closing with one answer. After "stay" the same sheet serves the
    // next row with the motor still running; the rows that close destroy theirs, and ShowSheet
    // builds another.
    enum Way { Ok, Cancel, CloseBox };
    const struct {
        const char* what;
        Way way;
        int answer;
        bool closes;
        bool stops;
    } rows[] = {
        {"stay", CloseBox, Msg::IdCancel, false, false},
        {"stop and close", Cancel, Msg::IdYes, true, true},
        {"close and leave it running", Ok, Msg::IdNo, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (!m_sheet)
            ShowSheet();
        StartMotor();
        TestEnv::Messages().Clear();
        TestEnv::Messages().answers.push_back(row.answer);
        switch (row.way) {
        case Ok: QTest::mouseClick(m_sheet->OkButton(), Qt::LeftButton); break;
        case Cancel: QTest::mouseClick(m_sheet->CancelButton(), Qt::LeftButton); break;
        case CloseBox: m_sheet->close(); break;
        }
        ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
        const RecordedMessage asked = TestEnv::Messages().messages[0];
        EXPECT_EQ(asked.text, kRunningQuestion);
        EXPECT_EQ(asked.type, unsigned(Msg::YesNoCancel | Msg::IconWarning));
        EXPECT_EQ(m_sheet->isVisible(), !row.closes);
        // The closed sheet is only hidden, not yet destroyed, so its port can still be asked
        // whether it is open.
        EXPECT_EQ(m_sheet->m_pMainPage->m_comm.GetPortOpen(), !row.closes);
        if (row.stops) {
            // Sent, and on the wire, before the port closed with the window.
            EXPECT_TRUE(BoardStopped(2000));
        } else {
            // That no stop was sent cannot be seen by looking at once, as it might still be on its
            // way. For "stay" the marker goes through the sheet's open port; for "close and leave
            // it running" that port is closed, so it takes the helper's own link.
            SendMarkerAndWait();
            EXPECT_FALSE(HasFrame(0x00));
            EXPECT_EQ(m_board.WithFirmware([](const CLinkFirmware& firmware) { return firmware.Status(); }), 1);
        }
        if (row.closes) {
            // Forgets the running motor, so that destroying the sheet has nothing to ask about and
            // StartMotor in a later row must wait for a fresh report.
            m_set.m_nMotorStatus = 0;
            m_sheet.reset();
        }
    }
}

TEST_F(StopAndCloseTest, TheSaveQuestionComesFirstAndItsCancelLeavesTheMotorRunning)
{
    // Escape with unsaved changes and the motor running: Cancel at the save question keeps
    // Torquell open and asks nothing about the motor, which runs on.
    StartMotor();
    m_set.m_bModified = true;
    TestEnv::Messages().Clear();
    TestEnv::Messages().answers = {Msg::IdCancel};
    QTest::keyClick(m_sheet.get(), Qt::Key_Escape);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_EQ(TestEnv::Messages().messages[0].text, kSaveQuestion);
    EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Save Parameters Change"));
    EXPECT_TRUE(m_sheet->isVisible());
    SendMarkerAndWait();
    EXPECT_FALSE(HasFrame(0x00));
    EXPECT_EQ(m_board.WithFirmware([](const CLinkFirmware& firmware) { return firmware.Status(); }), 1);
    EXPECT_TRUE(m_set.m_bModified);

    // Again: No at the save question, then Yes stops the motor and closes.
    TestEnv::Messages().Clear();
    TestEnv::Messages().answers = {Msg::IdNo, Msg::IdYes};
    QTest::keyClick(m_sheet.get(), Qt::Key_Escape);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 2u);
    EXPECT_EQ(TestEnv::Messages().messages[0].text, kSaveQuestion);
    EXPECT_EQ(TestEnv::Messages().messages[1].text, kRunningQuestion);
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_TRUE(BoardStopped(2000));
}

TEST_F(StopAndCloseTest, ClosingWithTheMotorStoppedAsksNothingAboutIt)
{
    StartMotor();
    QTest::mouseClick(m_sheet->m_pResetButton, Qt::LeftButton);
    ASSERT_TRUE(BoardStopped());
    // The board stops before the program hears of it; closing in between could still raise the
    // motor question.
    ASSERT_TRUE(WaitFor([&] { return m_set.m_nMotorStatus == 0; }));
    TestEnv::Messages().Clear();
    m_sheet->close();
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_EQ(CountOf(kRunningQuestion), 0);
}
