#include "cli/LinkSession.h"

#include "cli/Interrupts.h"
#include "cli/Output.h"

#include "link/FileTraces.h"
#include "link/MotorCommands.h"
#include "link/MotorLink.h"
#include "protocol/Protocol.h"
#include "serial/PortError.h"
#include "serial/PortErrorReport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <climits>
#include <cmath>

namespace {
// After the last byte left: a moment for a device that went away meanwhile to say so.
constexpr int kSettleMs = 100;

// Wire time of what is still queued at 9600 baud, 10 bits a byte, and some slack.
int drainBudgetMs(qint64 bytes)
{
    return int(bytes * 10 * 1000 / 9600) + 2000;
}
} // namespace

namespace Cli {

CLinkSession::CLinkSession(CBLDCParameters& set)
    : m_board(set)
{
    QObject::connect(&m_board.Comm(), &CMSComm::PortLost, &m_board, [this] { m_bFailed = true; });
    QObject::connect(&m_board.Comm(), &CMSComm::OutputQueued, &m_board,
                     [this](const QByteArray& bytes) { m_nBytesSent += bytes.size(); });
}

CLinkSession::~CLinkSession() = default;

bool CLinkSession::Send(const std::function<void(CMotorCommands&)>& operations)
{
    try {
        operations(m_board.Commands());
        return true;
    } catch (const CPortError& error) {
        ReportPortError(error);
        m_bFailed = true;
        return false;
    }
}

CMotorLink& CLinkSession::Listen(bool writeTraces)
{
    // Only a listening session decodes: the traces begin with it, and so do the answers to the
    // board.
    if (!m_board.Listening()) {
        m_board.Listen(writeTraces ? std::make_unique<CFileTraces>() : nullptr);
        QObject::connect(m_board.Link(), &CMotorLink::MessageReceived, &m_board, [this] { m_bAnswered = true; });
    }
    return *m_board.Link();
}

std::optional<CLinkSession::MotorStatus> CLinkSession::StopAndConfirm()
{
    CMotorLink& link = Listen();
    std::optional<MotorStatus> reported;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&m_board.Comm(), &CMSComm::PortLost, &loop, &QEventLoop::quit);
    // A report still on its way from before the stop (a running motor's) is not the answer.
    QObject::connect(&link, &CMotorLink::MotorStatusReported, &loop, [&](int status, int state) {
        reported = MotorStatus{status, state};
        if (status == Protocol::kStatusStopped)
            loop.quit();
    });
    if (!Send([](CMotorCommands& commands) { commands.StopMotor(); }) || !m_board.Comm().GetPortOpen())
        return std::nullopt;
    deadline.start(kStopConfirmMs);
    loop.exec();
    return m_bFailed ? std::nullopt : reported;
}

bool CLinkSession::Watch(double seconds, const CInterrupts* interrupts)
{
    CMSComm& comm = m_board.Comm();
    // An interrupt ends only a watch that listens for them: the Stop sent after one must leave.
    const auto stopped = [&] {
        if (interrupts && interrupts->Received() != 0)
            m_bInterrupted = true;
        return (interrupts && m_bInterrupted) || m_bFailed || !comm.GetPortOpen();
    };

    // Runs the event loop (the port: received bytes, bytes leaving, a lost device, a signal)
    // for at most msecs; false when the watch was stopped meanwhile. It listens before it looks:
    // the interrupts live on the main thread, and a signal taken there between a look and the
    // connection would reach a watch on another thread only at its deadline.
    const auto run = [&](int msecs) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] { loop.exit(0); });
        QObject::connect(&comm, &CMSComm::PortLost, &loop, [&] { loop.exit(1); });
        if (interrupts)
            QObject::connect(interrupts, &CInterrupts::Interrupted, &loop, [&] {
                m_bInterrupted = true;
                loop.exit(1);
            });
        if (stopped())
            return false;
        if (interrupts)
            interrupts->BeforeWait("watch");
        timer.start(msecs);
        return loop.exec() == 0 && !stopped();
    };

    const qint64 watchMs = qint64(std::ceil(std::max(seconds, 0.0) * 1000.0));
    bool held = watchMs <= 0 ? !stopped() : run(int(std::min<qint64>(watchMs, INT_MAX)));
    if (held) {
        // Every byte onto the wire: the drain ends early on a signal or a lost device too.
        QMetaObject::Connection abort;
        if (interrupts)
            abort = QObject::connect(interrupts, &CInterrupts::Interrupted, &comm, [&] {
                m_bInterrupted = true;
                comm.AbortDrain();
            });
        const qint64 queued = comm.PendingOutput();
        // A signal taken before the connection ends it as well.
        const bool drained = !stopped() && comm.DrainOutput(drainBudgetMs(queued));
        QObject::disconnect(abort);
        if (!drained && !stopped())
            ReportError(QStringLiteral("%1 did not take the last %2 bytes").arg(comm.PortLabel()).arg(comm.PendingOutput()));
        held = drained && run(kSettleMs);
    }
    // Let a loss the port noticed last reach stderr.
    QCoreApplication::processEvents();
    return held && !m_bFailed;
}

} // namespace Cli
