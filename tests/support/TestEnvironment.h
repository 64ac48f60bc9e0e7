#pragma once

#include <QString>

#include <deque>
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

// The private folders every test process runs in (created by the test main).
QString HomeDir();      // $HOME, where a drive prefix such as "C:" of a stored path maps to
QString WorkDir();      // the working directory, where the traces land
QString ScreenshotDir(); // under the build folder; screenshots are kept for people to look at

} // namespace TestEnv
