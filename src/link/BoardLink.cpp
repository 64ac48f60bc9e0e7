#include "link/BoardLink.h"

#include "link/LinkHealth.h"
#include "link/LinkReconnect.h"
#include "link/LinkTraceSink.h"
#include "link/LinkTraffic.h"
#include "link/MotorLink.h"
#include "params/BLDCParameters.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "serial/PartialImages.h"

CBoardLink::CBoardLink(CBLDCParameters& set, QObject* parent)
    : QObject(parent)
    , m_set(set)
    , m_clock(&CClock::System())
    , m_commands(set)
    , m_reconnect(std::make_unique<CLinkReconnect>(m_comm, m_commands, set, *m_clock))
{
    // One link per set: a second would send the set's commands to a port it does not follow.
    Q_ASSERT(!m_set.m_pComm);
    m_set.m_pComm = &m_comm;
}

CBoardLink::~CBoardLink()
{
    // The link, the health and the traffic listen to the control: they go first.
    m_traffic.reset();
    m_health.reset();
    m_link.reset();
    m_reconnect.reset();
    m_comm.SetPortOpen(false);
    // Clears the pointer only while it still names this control, so another one put there since
    // stays.
    if (m_set.m_pComm == &m_comm)
        m_set.m_pComm = nullptr;
}

void CBoardLink::Listen(std::unique_ptr<CLinkTraceSink> traces, const CClock* clock)
{
    if (m_link)
        return;
    m_traces = std::move(traces);
    m_link = std::make_unique<CMotorLink>(&m_comm, m_set, m_traces.get());
    if (clock)
        UseClock(*clock);
    m_health = std::make_unique<CLinkHealth>(m_comm, *m_link, m_set, *m_clock);
    m_traffic = std::make_unique<CLinkTraffic>(m_comm, *m_link);
    m_health->FollowReconnect(*m_reconnect);
}

void CBoardLink::UseClock(const CClock& clock)
{
    m_clock = &clock;
    m_reconnect->UseClock(clock);
    if (m_health)
        m_health->UseClock(clock);
}

void CBoardLink::ReconnectWhenLost(bool reconnect)
{
    m_reconnect->SetEnabled(reconnect);
}

void CBoardLink::EnsureOpen()
{
    if (m_comm.GetPortOpen())
        return;
    m_commands.OpenCommPort();
    m_commands.SendStartupCommand();
}

QString CBoardLink::UsePort(const QString& nameOrDevice)
{
    int number = 0;
    switch (Paths::ParsePortName(nameOrDevice, number)) {
    case Paths::PortName::Com:
        m_set.m_nComPort = number;
        // An empty path lets the number count again; a device path set earlier would be opened in
        // its place.
        m_comm.SetDevice(QString());
        break;
    case Paths::PortName::OutOfRange: return Paths::ComPortRangeError(nameOrDevice);
    case Paths::PortName::Device: m_comm.SetDevice(nameOrDevice); break;
    }
    return QString();
}

bool CBoardLink::DrainAndClose(int msecs)
{
    m_reconnect->Cancel();
    // Without the event loop: a loss on the way would open a box while the window closes.
    const bool drained = m_comm.FlushOutput(msecs);
    m_comm.SetPortOpen(false);
    return drained;
}

QString CBoardLink::DeviceToOpen() const
{
    return m_comm.GetDevice().isEmpty() ? Paths::ResolveComPort(m_set.m_nComPort) : m_comm.GetDevice();
}

QString CBoardLink::LabelToOpen() const
{
    if (!m_comm.GetDevice().isEmpty())
        return m_comm.GetDevice();
    return QStringLiteral("COM%1 (%2)").arg(m_set.m_nComPort).arg(DeviceToOpen());
}

QString CBoardLink::StartRefusal() const
{
    if (m_comm.IsPlayback() || !PartialImages::Held(DeviceToOpen()))
        return QString();
    return PartialImages::StartRefusedText(LabelToOpen());
}
