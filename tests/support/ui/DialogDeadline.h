#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>

// A GUI test that meets a modal dialog nobody answers fails, instead of waiting for ever: a
// modal widget still up after the deadline is reported as a failure of the running test and
// closed, which ends its event loop and lets the test go on to its end. The GUI test main keeps
// one for every test; tests answer their dialogs with CGuiDriver (tests/app/GuiDriver.h).
class CDialogDeadline final {
public:
    static constexpr std::chrono::milliseconds kDeadline{10000};

    explicit CDialogDeadline(std::chrono::milliseconds deadline = kDeadline);
    CDialogDeadline(const CDialogDeadline&) = delete;
    CDialogDeadline& operator=(const CDialogDeadline&) = delete;

    // The dialogs it had to close so far.
    int Closed() const { return m_closed; }

private:
    void Poll();

    std::chrono::milliseconds m_deadline;
    QTimer m_timer;
    QPointer<QWidget> m_modal;
    std::chrono::steady_clock::time_point m_since;
    int m_closed = 0;
};
