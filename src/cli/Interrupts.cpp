#include "cli/Interrupts.h"

#include <QSocketNotifier>

#include <atomic>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#else
#include <csignal>
#endif

namespace {

// The handler may only write to a pipe; the event loop reads the other end.
int g_pipe[2] = {-1, -1};

std::atomic<Cli::CInterrupts::WaitHook> g_waitHook{nullptr};

#ifdef Q_OS_UNIX
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_brokenPipe {}; // SIGPIPE's handling before, given back at the end

void onSignal(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    const ssize_t written = ::write(g_pipe[1], &number, 1);
    (void)written; // a full pipe already holds a wake-up
}
#endif

} // namespace

namespace Cli {

CInterrupts::CInterrupts()
{
#ifdef Q_OS_UNIX
    if (::pipe(g_pipe) != 0)
        return;
    for (const int fd : g_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CInterrupts::OnReadable);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    // A reader of the output that goes away (| head) must not end the program in the middle of
    // its work, with a motor running or a download half done: the lines are dropped instead.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &g_brokenPipe);
#endif
}

CInterrupts::~CInterrupts()
{
#ifdef Q_OS_UNIX
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    ::sigaction(SIGPIPE, &g_brokenPipe, nullptr);
    m_notifier.reset();
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
#endif
}

void CInterrupts::SetWaitHook(WaitHook hook)
{
    g_waitHook = hook;
}

void CInterrupts::BeforeWait(const char* what) const
{
    if (const WaitHook hook = g_waitHook.load())
        hook(what, *this);
}

void CInterrupts::OnReadable()
{
#ifdef Q_OS_UNIX
    unsigned char number = 0;
    while (::read(g_pipe[0], &number, 1) == 1) {
        if (m_nSignal == 0) {
            m_nSignal = number;
            emit Interrupted(number);
        }
    }
#endif
}

} // namespace Cli
