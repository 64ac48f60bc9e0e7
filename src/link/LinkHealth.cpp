#include "link/LinkHealth.h"

#include "link/LinkReconnect.h"
#include "link/MotorLink.h"
#include "params/BLDCParameters.h"
#include "protocol/Protocol.h"
#include "serial/MSComm.h"

#include <algorithm>

CLinkHealth::CLinkHealth(CMSComm& comm, CMotorLink& link, const CBLDCParameters& parameters, const CClock& clock,
                         QObject* parent)
    : QObject(parent)
    , m_comm(comm)
    , m_parameters(parameters)
    , m_clock(&clock)
{
    m_nHandedOver = comm.BytesHandedOver();
    if (comm.GetPortOpen())
        OnOpenChanged(true);
    connect(&comm, &CMSComm::OpenChanged, this, &CLinkHealth::OnOpenChanged);
    connect(&comm, &CMSComm::PortLost, this, &CLinkHealth::OnPortLost);
    connect(&link, &CMotorLink::MessageReceived, this, &CLinkHealth::OnMessage);
}

void CLinkHealth::UseClock(const CClock& clock)
{
    // The times taken so far were read on the old clock: the new one starts the count again.
    m_clock = &clock;
    m_nOpenedAt = Now();
    m_nLastMessage = m_nLastMessage >= 0 ? Now() : -1;
    m_nLastRequest = m_nLastRequest >= 0 ? Now() : -1;
}

QString CLinkHealth::Describe(State state)
{
    switch (state) {
    case PortClosed: return QStringLiteral("Port closed");
    case PortLost: return QStringLiteral("Port lost");
    case Waiting: return QStringLiteral("Waiting for the board");
    case Answering: return QStringLiteral("Board answering");
    case Quiet: return QStringLiteral("Board quiet");
    case NoAnswer: return QStringLiteral("No answer from the board");
    case Reconnecting: return QStringLiteral("Port lost, reconnecting...");
    }
    return QString();
}

void CLinkHealth::OnOpenChanged(bool open)
{
    m_nLastMessage = -1;
    m_nLastRequest = -1;
    m_nHandedOver = m_comm.BytesHandedOver();
    if (open) {
        m_strLost.clear();
        m_nOpenedAt = Now();
        SetState(Waiting);
        return;
    }
    if (!Lost())
        SetState(PortClosed);
    emit LinkReset();
}

void CLinkHealth::OnPortLost(const QString& text)
{
    // The port may have been opened again since the loss was noticed; then it is not lost.
    if (m_comm.GetPortOpen())
        return;
    m_strLost = text;
    m_nLastMessage = -1;
    SetState(m_reconnect && m_reconnect->Enabled() ? Reconnecting : PortLost);
    emit LinkReset();
}

void CLinkHealth::FollowReconnect(const CLinkReconnect& reconnect)
{
    m_reconnect = &reconnect;
    connect(&reconnect, &CLinkReconnect::ActiveChanged, this, &CLinkHealth::OnReconnecting);
}

void CLinkHealth::OnReconnecting(bool active)
{
    // Given up with the port still closed (another port was chosen and would not open): closed.
    if (!active && m_state == Reconnecting && !m_comm.GetPortOpen())
        SetState(PortClosed);
}

void CLinkHealth::OnMessage()
{
    m_nLastMessage = Now();
    Check();
}

void CLinkHealth::Check()
{
    if (!m_comm.GetPortOpen()) {
        if (!Lost())
            SetState(PortClosed);
        return;
    }
    const qint64 now = Now();
    if (m_comm.BytesHandedOver() != m_nHandedOver) {
        m_nHandedOver = m_comm.BytesHandedOver();
        m_nLastRequest = now;
    }
    if (m_nLastMessage >= 0 && now - m_nLastMessage < m_nSilenceMs) {
        SetState(Answering);
        return;
    }
    if (m_nLastMessage < 0) {
        // Nothing heard since the port opened: give the board its time from the opening, or
        // from the last thing it was sent.
        const qint64 since = std::max(m_nOpenedAt, m_nLastRequest);
        SetState(now - since < m_nSilenceMs ? Waiting : NoAnswer);
        return;
    }
    const bool asked = m_nLastRequest > m_nLastMessage && now - m_nLastRequest >= m_nSilenceMs;
    const bool running = m_parameters.m_nMotorStatus == Protocol::kStatusRunning;
    SetState(asked || running ? NoAnswer : Quiet);
}

void CLinkHealth::SetState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit StateChanged(state);
}
