#include "link/LinkReconnect.h"

#include "link/MotorCommands.h"
#include "params/BLDCParameters.h"
#include "serial/MSComm.h"
#include "serial/PortError.h"

namespace {
// How often the timer looks whether a retry is due; the clock decides.
constexpr int kPollMs = 100;
} // namespace

CLinkReconnect::CLinkReconnect(CMSComm& comm, CMotorCommands& commands, const CBLDCParameters& set,
                               const CClock& clock, QObject* parent)
    : QObject(parent)
    , m_comm(comm)
    , m_commands(commands)
    , m_set(set)
    , m_clock(&clock)
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &CLinkReconnect::Check);
    connect(&comm, &CMSComm::PortLost, this, &CLinkReconnect::OnPortLost);
    connect(&comm, &CMSComm::OpenChanged, this, [this](bool open) {
        if (open)
            SetActive(false);
    });
}

void CLinkReconnect::SetEnabled(bool enabled)
{
    m_bEnabled = enabled;
    if (!enabled)
        SetActive(false);
}

void CLinkReconnect::UseClock(const CClock& clock)
{
    m_clock = &clock;
    m_nLastTry = Now();
}

void CLinkReconnect::OnPortLost()
{
    if (!m_bEnabled || m_comm.GetPortOpen())
        return;
    m_nComPort = m_set.m_nComPort;
    m_strDevice = m_comm.GetDevice();
    m_strDevicePath = m_comm.DevicePath();
    m_nLastTry = Now();
    SetActive(true);
}

bool CLinkReconnect::SamePortChosen() const
{
    return m_set.m_nComPort == m_nComPort && m_comm.GetDevice() == m_strDevice
        && m_comm.DevicePath() == m_strDevicePath;
}

void CLinkReconnect::Check()
{
    if (!m_bActive)
        return;
    if (m_comm.GetPortOpen() || !SamePortChosen()) {
        // Opened by other means, or the user went elsewhere: that choice has its own report.
        SetActive(false);
        return;
    }
    if (Now() - m_nLastTry < kRetryMs)
        return;
    m_nLastTry = Now();
    try {
        m_commands.OpenCommPort();
    } catch (const CPortError&) {
        return; // not back yet; the loss was told once
    }
    SetActive(false);
    try {
        m_commands.SendStartupCommand();
    } catch (const CPortError&) {
        return; // gone again at once: the next loss starts over
    }
    emit Reconnected();
}

void CLinkReconnect::Cancel()
{
    SetActive(false);
}

void CLinkReconnect::SetActive(bool active)
{
    if (active == m_bActive)
        return;
    m_bActive = active;
    if (active)
        m_timer.start();
    else
        m_timer.stop();
    emit ActiveChanged(active);
}
