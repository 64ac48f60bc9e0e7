#include "cli/LinkSession.h"

#include "cli/Interrupts.h"
#include "cli/Output.h"

#include "link/MotorLink.h"
#include "link/PortErrorReport.h"
#include "params/BLDCParameters.h"
#include "platform/Paths.h"
#include "platform/PortError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cmath>

namespace {
constexpr qint64 kSettleMs = 100;

// Wire time of what is still queued at 9600 baud, 10 bits a byte, and some slack.
int drainBudgetMs(qint64 bytes)
{
    return int(bytes * 10 * 1000 / 9600) + 2000;
}
} // namespace

namespace Cli {

CLinkSession::CLinkSession()
{
    theParameters.m_pComm = &m_comm;
    QObject::connect(&m_comm, &CMSComm::PortLost, &m_comm, [this] { m_bFailed = true; });
}

CLinkSession::~CLinkSession()
{
    m_link.reset();
    m_comm.SetPortOpen(false);
    theParameters.m_pComm = nullptr;
}

QString CLinkSession::UsePort(const QString& port)
{
    int number = 0;
    switch (Paths::ParsePortName(port, number)) {
    case Paths::PortName::Com:
        theParameters.m_nComPort = number;
        m_comm.SetDevice(QString());
        break;
    case Paths::PortName::OutOfRange: return Paths::ComPortRangeError(port);
    case Paths::PortName::Device: m_comm.SetDevice(port); break;
    }
    return QString();
}

bool CLinkSession::Send(const std::function<void()>& operations)
{
    try {
        operations();
        return true;
    } catch (const CPortError& error) {
        ReportPortError(error);
        m_bFailed = true;
        return false;
    }
}

CMotorLink& CLinkSession::Listen()
{
    // Only a listening session decodes: the traces begin with it, and so do the answers to the
    // board.
    if (!m_link) {
        m_traces = std::make_unique<CFileTraces>();
        m_link = std::make_unique<CMotorLink>(&m_comm, theParameters, m_traces.get());
        QObject::connect(m_link.get(), &CMotorLink::MessageReceived, m_link.get(), [this] { m_bAnswered = true; });
    }
    return *m_link;
}

bool CLinkSession::Watch(double seconds, const CInterrupts* interrupts)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 watchMs = qint64(std::ceil(std::max(seconds, 0.0) * 1000.0));
    qint64 drainDeadline = -1;
    qint64 drainedAt = -1;

    // The event loop runs the port: received bytes, bytes leaving, a lost device, a signal.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (interrupts && interrupts->Received() != 0) {
            m_bInterrupted = true;
            loop.exit(1);
            return;
        }
        if (m_bFailed || !m_comm.GetPortOpen()) {
            loop.exit(1);
            return;
        }
        const qint64 elapsed = clock.elapsed();
        if (elapsed < watchMs)
            return;
        const qint64 queued = m_comm.GetOutBufferCount();
        if (queued == 0) {
            // On the wire, then a moment for a device that went away meanwhile to say so.
            if (drainedAt < 0) {
                m_comm.WaitForOutputDrained(drainBudgetMs(0));
                drainedAt = elapsed;
            } else if (elapsed - drainedAt >= kSettleMs) {
                loop.exit(0);
            }
            return;
        }
        if (drainDeadline < 0)
            drainDeadline = elapsed + drainBudgetMs(queued);
        if (elapsed > drainDeadline) {
            ReportError(QStringLiteral("%1 did not take the last %2 bytes").arg(m_comm.PortLabel()).arg(queued));
            loop.exit(1);
        }
    });
    poll.start(10);
    const bool held = loop.exec() == 0;
    // Let a loss the port noticed last reach stderr.
    QCoreApplication::processEvents();
    return held && !m_bFailed;
}

} // namespace Cli
