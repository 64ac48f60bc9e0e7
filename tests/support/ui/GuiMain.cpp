// The main of the GUI test programs: real widgets on Qt's offscreen platform, and a deadline
// for every modal dialog.
#include "support/TestEnvironment.h"
#include "support/ui/DialogDeadline.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
    if (!TestEnv::Prepare(argc, argv))
        return 3;
    QApplication app(argc, argv);
    std::unique_ptr<CDialogDeadline> deadline;
    return TestEnv::RunAll(
        [&deadline] {
            // A window a failed test left on screen is not the next test's.
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    window->close();
            deadline = std::make_unique<CDialogDeadline>();
        },
        [&deadline] { deadline.reset(); });
}
