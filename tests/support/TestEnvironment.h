#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <ostream>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// What the message hook was asked to show during a test, and the answers it gives.
struct RecordedMessage {
    QString text;
    QString caption;
    unsigned type = 0;
};

class CMessageRecorder final {
public:
    std::vector<RecordedMessage> messages;
    // Answers for the next questions, in order; when empty, OK boxes answer IdOk and
    // questions IdCancel.
    std::deque<int> answers;

    void Clear()
    {
        messages.clear();
        answers.clear();
    }
};

namespace TestEnv {

CMessageRecorder& Messages();

// The private folders of the running test, fresh for every test (so they change between tests:
// ask again rather than keep them).
QString HomeDir();      // $HOME, where a drive prefix such as "C:" of a stored path maps to
QString WorkDir();      // the working directory, where the traces land
QString ScreenshotDir(); // under the build folder; screenshots are kept for people to look at

// Points COM1 to COM4 at devices that do not exist, so that no test touches a real serial port.
void PointComPortsNowhere();

// For the test mains (support/CoreMain.cpp, support/ui/GuiMain.cpp). Prepare comes first,
// before the application object: it takes gtest's arguments and keeps the process away from
// the user's profile, home and current folder. RunAll then runs the tests, each from a fresh
// start: an empty profile, an empty message recorder behind the message hook, and new home and
// working folders. Every test makes the parameter sets it works on. `eachTest` adds what a kind of
// test binary resets too; `afterTest` what it checks or tidies after each test.
bool Prepare(int& argc, char** argv);
int RunAll(std::function<void()> eachTest = {}, std::function<void()> afterTest = {});

} // namespace TestEnv
