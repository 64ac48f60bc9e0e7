#pragma once

#include <QObject>

#include <atomic>
#include <memory>

class QSocketNotifier;

namespace Cli {

// While it lives, SIGINT, SIGTERM and SIGHUP no longer end the program at once: each becomes
// the signal Interrupted on the event loop, so that a watch can stop the motor, or a download
// close its port, before the program ends; and SIGPIPE is ignored, so that a reader of the
// output that goes away (| head) does not end it halfway either: the lines are dropped. When
// it goes, the signals' handling comes back. One at a time.
class CInterrupts final : public QObject {
    Q_OBJECT
public:
    CInterrupts();
    ~CInterrupts() override;

    // The signal that came, 0 while none has; from any thread.
    int Received() const { return m_nSignal.load(); }
    // The exit code of a program that ends for the signal: 128 + its number.
    static int ExitCode(int signal) { return 128 + signal; }

    // A wait that a signal can end listens for Interrupted first and looks at Received()
    // afterwards: a signal taken on the main thread between a look and the connection would
    // otherwise reach a worker's wait only at its deadline. Such a wait calls this once it has
    // looked, just before its event loop runs (`what`: "lock", "hold", "curve", "watch"); tests
    // set a hook there to have a signal taken at that moment.
    using WaitHook = void (*)(const char* what, const CInterrupts& interrupts);
    static void SetWaitHook(WaitHook hook);
    void BeforeWait(const char* what) const;

signals:
    void Interrupted(int signal);

private:
    void OnReadable();

    std::unique_ptr<QSocketNotifier> m_notifier;
    std::atomic<int> m_nSignal{0};
};

} // namespace Cli
