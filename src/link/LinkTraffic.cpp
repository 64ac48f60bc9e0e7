#include "link/LinkTraffic.h"

#include "link/MotorLink.h"
#include "serial/MSComm.h"

CLinkTraffic::CLinkTraffic(CMSComm& comm, CMotorLink& link, const CClock& clock, QObject* parent)
    : QObject(parent)
    , m_comm(comm)
    , m_clock(clock)
{
    connect(&comm, &CMSComm::OutputQueued, this, [this](const QByteArray& bytes) {
        if (!m_bPlayback)
            emit Traffic(LinkDirection::Sent, bytes, NowUs());
    });
    // Not held back in playback: replayed bytes come through the link too, stamped with the
    // playback time.
    connect(&link, &CMotorLink::DeliveryArrived, this,
            [this](const QByteArray& bytes) { emit Traffic(LinkDirection::Received, bytes, NowUs()); });
    connect(&comm, &CMSComm::OpenChanged, this, &CLinkTraffic::OnOpenChanged);
    connect(&comm, &CMSComm::PortLost, this, [this] {
        if (!m_bPlayback)
            Closed(NowUs());
    });
    if (comm.GetPortOpen())
        OnOpenChanged(true);
}

qint64 CLinkTraffic::NowUs() const
{
    return m_bPlayback ? m_nPlaybackTime : m_clock.NowUs();
}

void CLinkTraffic::OnOpenChanged(bool open)
{
    // The playback port opens and closes with the window; the run says when the board's did.
    if (m_bPlayback)
        return;
    if (open)
        Opened(m_comm.PortLabel(), NowUs());
    else
        Closed(NowUs());
}

void CLinkTraffic::Opened(const QString& label, qint64 us)
{
    m_bOpen = true;
    m_nOpenedAt = us;
    m_strLabel = label;
    emit PortOpened(label, us);
}

void CLinkTraffic::Closed(qint64 us)
{
    // A loss may be reported by both PortLost and OpenChanged; PortClosed goes out once.
    if (!m_bOpen)
        return;
    m_bOpen = false;
    emit PortClosed(us);
}

void CLinkTraffic::BeginPlayback()
{
    if (m_bPlayback)
        return;
    // Must come before the flag is set, while NowUs still reads the clock.
    if (m_bOpen)
        Closed(NowUs());
    m_bPlayback = true;
    m_nPlaybackTime = 0;
}

void CLinkTraffic::PlaybackOpened(const QString& label, qint64 us)
{
    // Set before the signal, so a slot calling NowUs gets the event's time.
    m_nPlaybackTime = us;
    Opened(label, us);
}

void CLinkTraffic::PlaybackClosed(qint64 us)
{
    m_nPlaybackTime = us;
    Closed(us);
}

void CLinkTraffic::PlaybackSent(const QByteArray& bytes, qint64 us)
{
    m_nPlaybackTime = us;
    emit Traffic(LinkDirection::Sent, bytes, us);
}
