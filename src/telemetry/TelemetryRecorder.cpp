#include "telemetry/TelemetryRecorder.h"

#include "link/MotorLink.h"
#include "motor/Speed.h"
#include "telemetry/TelemetryTrace.h"

CTelemetryRecorder::CTelemetryRecorder(CMotorLink& link, CLinkTraffic& traffic, CTelemetryTrace& trace, QObject* parent)
    : QObject(parent)
    , m_traffic(traffic)
    , m_trace(trace)
{
    connect(&link, &CMotorLink::SpeedReported, this, [this](float rpm) {
        if (Speed::PlausibleRpm(rpm))
            m_trace.AddSpeed(m_traffic.NowUs(), rpm);
    });
    connect(&link, &CMotorLink::DutyCycleReported, this, [this](float percent) {
        if (Speed::PlausibleDuty(percent))
            m_trace.AddDuty(m_traffic.NowUs(), percent);
    });
    connect(&link, &CMotorLink::MotorStatusReported, this,
            [this](int status, int state) { m_trace.AddStatus(m_traffic.NowUs(), status, state); });
    connect(&traffic, &CLinkTraffic::Traffic, this, [this](LinkDirection direction, const QByteArray& bytes, qint64 us) {
        if (direction == LinkDirection::Sent)
            OnSent(bytes, us);
    });
    // A frame cut off by a closing port is no frame of the next opening.
    connect(&traffic, &CLinkTraffic::PortOpened, this, [this] { m_sentFramer.Restart(); });
    connect(&traffic, &CLinkTraffic::PortClosed, this, [this] { m_sentFramer.Restart(); });
}

void CTelemetryRecorder::OnSent(const QByteArray& bytes, qint64 us)
{
    for (char c : bytes) {
        if (m_sentFramer.Push(uint8_t(c)) && m_sentFramer.Type() == Protocol::Start) {
            m_trace.MarkStart(us);
            emit Started();
        }
    }
}
