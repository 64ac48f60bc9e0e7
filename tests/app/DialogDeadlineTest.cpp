/*
 * Tests the guard that closes a modal dialog left unanswered and reports it as a test failure. One
 * case lets the time run out and expects that failure; the other answers in time and expects no
 * closing.
 */
#include "support/ui/DialogDeadline.h"

#include "app/GuiDriver.h"

#include <QDialog>
#include <QFileDialog>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {
// A dialog nobody answers, run as the program would run it.
int UnansweredDialog()
{
    CDialogDeadline deadline(std::chrono::milliseconds(300));
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Nobody answers"));
    return dialog.exec();
}
} // namespace

TEST(DialogDeadline, AnUnansweredDialogFailsTheTestAndIsClosed)
{
    // The macro wants exactly one failure with this text. The inner comparison must therefore
    // pass, which proves the dialog ended as rejected.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(UnansweredDialog(), int(QDialog::Rejected)),
                            "stayed unanswered for 300 ms and was closed: QDialog \"Nobody answers\"");
}

TEST(DialogDeadline, AnsweredDialogsPass)
{
    CDialogDeadline deadline(std::chrono::milliseconds(300));
    CGuiDriver driver;
    driver.AnswerModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->accept(); });
    QDialog dialog;
    EXPECT_EQ(dialog.exec(), int(QDialog::Accepted));
    EXPECT_EQ(deadline.Closed(), 0);
    EXPECT_TRUE(driver.AllAnswered());
}
