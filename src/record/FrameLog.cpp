#include "record/FrameLog.h"

#include "protocol/Protocol.h"
#include "record/FrameText.h"

#include <algorithm>
#include <utility>

CFrameLog::CFrameLog(const CBLDCParameters& set, qsizetype capacity, QObject* parent)
    : QObject(parent)
    , m_set(set)
    , m_nCapacity(std::max<qsizetype>(capacity, 1))
{
}

void CFrameLog::Attach(const CLinkTraffic& traffic)
{
    connect(&traffic, &CLinkTraffic::Traffic, this,
            [this](LinkDirection direction, const QByteArray& bytes, qint64 us) { Add(direction, bytes, us); });
    connect(&traffic, &CLinkTraffic::PortOpened, this, &CFrameLog::PortOpened);
    connect(&traffic, &CLinkTraffic::PortClosed, this, &CFrameLog::PortClosed);
    if (traffic.IsOpen())
        m_nOpenedAt = traffic.OpenedAtUs();
}

void CFrameLog::Add(LinkDirection direction, QByteArrayView bytes, qint64 us)
{
    Direction& side = direction == LinkDirection::Sent ? m_sent : m_received;
    QByteArray outside;
    for (const char c : bytes) {
        const uint8_t byte = uint8_t(c);
        const bool waiting = side.framer.m_rxState == CLinkFramer::WaitStart;
        const bool complete = side.framer.Push(byte);
        if (waiting && side.framer.m_rxState == CLinkFramer::WaitStart && !complete) {
            // Skipped by the receiver until the next start byte.
            outside.append(char(byte));
            continue;
        }
        if (waiting) {
            // A start byte ends what came outside frames before it.
            if (!outside.isEmpty())
                Push({SinceOpened(us), direction, FrameKind::Outside, 0, std::exchange(outside, {})});
            side.frame.clear();
            side.frameUs = us;
        }
        side.frame.append(char(byte));
        if (complete)
            CompleteFrame(direction, side);
    }
    if (!outside.isEmpty())
        Push({SinceOpened(us), direction, FrameKind::Outside, 0, std::move(outside)});
}

void CFrameLog::CompleteFrame(LinkDirection direction, Direction& side)
{
    LinkFrame frame{SinceOpened(side.frameUs), direction, FrameText::KindOf(direction, side.frame), 0, side.frame};
    side.frame.clear();
    const QByteArrayView data = FrameText::Split(frame.bytes).data;
    const auto at = [&data](qsizetype i) { return uint8_t(data[i]); };
    // What the link makes of it now, with the settings of this moment.
    if (frame.kind == FrameKind::Speed)
        frame.value = FrameText::SpeedRpm(m_set, at(0), at(1), at(2));
    else if (frame.kind == FrameKind::ControlValue)
        frame.value = FrameText::DutyCycle(m_set, at(0) * 256 + at(1));
    Push(std::move(frame));
}

void CFrameLog::StartClean()
{
    // As the link's receiver does: a frame under way ends with its port.
    if (m_received.framer.InFrame())
        ++m_nCutFrames;
    for (Direction* side : {&m_received, &m_sent}) {
        side->framer.Restart();
        side->frame.clear();
    }
}

void CFrameLog::PortOpened(const QString& label, qint64 us)
{
    StartClean();
    m_nOpenedAt = us;
    Push({0, LinkDirection::Received, FrameKind::PortOpened, 0, label.toUtf8()});
}

void CFrameLog::PortClosed(qint64 us)
{
    StartClean();
    Push({SinceOpened(us), LinkDirection::Received, FrameKind::PortClosed, 0, {}});
}

void CFrameLog::Push(LinkFrame&& frame)
{
    if (qsizetype(m_entries.size()) >= m_nCapacity) {
        m_entries.pop_front();
        ++m_nBegin;
    }
    m_entries.push_back(std::move(frame));
}

void CFrameLog::Clear()
{
    m_nBegin = End();
    m_entries.clear();
}
