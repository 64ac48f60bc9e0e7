#include "record/RunReplayer.h"

#include "link/BoardLink.h"
#include "link/LinkTraffic.h"
#include "link/MotorLink.h"

#include <algorithm>
#include <cmath>

namespace {
// How long the fastest replay holds the event loop at a time: short enough for the window's
// 100 ms tick and its input, long enough that returning to the loop costs little.
constexpr qint64 kSliceMs = 10;
// The longest wait for a record that is not due yet; a clock that jumps is looked at again soon.
constexpr qint64 kLongestWaitMs = 50;
} // namespace

CRunReplayer::CRunReplayer(CBoardLink& link, RunFile run, const QString& name, const CClock& clock, QObject* parent)
    : QObject(parent)
    , m_link(link)
    , m_run(std::move(run))
    , m_clock(clock)
{
    Q_ASSERT(link.Listening());
    // The traffic first: the playback port's opening is not the board's.
    m_link.Traffic()->BeginPlayback();
    m_link.Comm().SetPlayback(name);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CRunReplayer::Step);
    Fetch();
}

void CRunReplayer::Fetch()
{
    m_bHaveNext = false;
    if (m_nHeld < m_run.events.size()) {
        m_next = std::move(m_run.events[m_nHeld++]);
        m_bHaveNext = true;
        if (m_nHeld == m_run.events.size())
            m_run.events = {}; // played: not held any longer
        return;
    }
    if (m_run.stream && m_run.stream->Next(m_next)) {
        m_bHaveNext = true;
        return;
    }
    if (m_run.stream && !m_run.stream->Error().isEmpty()) {
        m_strProblem = m_run.stream->Error();
        m_bWrongLine = true;
    } else if (!m_bEnded)
        m_strProblem = QStringLiteral("the file ends without its \"end\" line: the recording was cut short");
    m_run.stream.reset();
}

bool CRunReplayer::PlayNext()
{
    if (AtEnd())
        return false;
    const RunEvent event = std::move(m_next);
    ++m_nPlayed;
    if (event.kind == RunEvent::End)
        m_bEnded = true;
    if (event.kind != RunEvent::Settings) {
        m_nEarliestUs = m_bTimed ? std::min(m_nEarliestUs, event.us) : event.us;
        m_nLatestUs = m_bTimed ? std::max(m_nLatestUs, event.us) : event.us;
        m_bTimed = true;
    }
    Fetch();
    CLinkTraffic& traffic = *m_link.Traffic();
    switch (event.kind) {
    case RunEvent::Settings: RunFormat::ApplySettings(event.data, m_link.Parameters()); break;
    case RunEvent::Received:
        traffic.SetPlaybackTime(event.us);
        m_link.Link()->TakeDelivery(event.data);
        break;
    case RunEvent::Sent: traffic.PlaybackSent(event.data, event.us); break;
    case RunEvent::Opened: traffic.PlaybackOpened(QString::fromUtf8(event.data), event.us); break;
    case RunEvent::Closed: traffic.PlaybackClosed(event.us); break;
    case RunEvent::End: traffic.SetPlaybackTime(event.us); break;
    }
    if (AtEnd()) {
        m_bPlaying = false;
        m_timer.stop();
        emit Finished();
    }
    return true;
}

void CRunReplayer::Play(double speed)
{
    m_speed = std::isfinite(speed) ? std::max(speed, 0.0) : 0.0;
    if (AtEnd())
        return;
    m_bPlaying = true;
    m_nStartedMs = m_clock.NowMs();
    m_nStartedUs = m_link.Traffic()->NowUs();
    if (m_nPlayed == 0) {
        // The run's clock starts with its first timed record; the settings before it apply now.
        while (m_bHaveNext && m_next.kind == RunEvent::Settings)
            PlayNext();
        if (AtEnd())
            return;
        m_nStartedUs = m_next.us;
    }
    m_timer.start(0);
}

void CRunReplayer::Pause()
{
    m_bPlaying = false;
    m_timer.stop();
}

void CRunReplayer::Step()
{
    const qint64 sliceEnd = m_clock.NowMs() + kSliceMs;
    while (m_bPlaying && !AtEnd()) {
        const RunEvent& event = m_next;
        if (m_speed > 0 && event.kind != RunEvent::Settings) {
            const qint64 dueMs = m_nStartedMs + qint64(std::floor(double(event.us - m_nStartedUs) / 1000.0 / m_speed));
            const qint64 now = m_clock.NowMs();
            if (dueMs > now) {
                m_timer.start(int(std::min(dueMs - now, kLongestWaitMs)));
                return;
            }
        }
        PlayNext();
        if (m_bPlaying && m_clock.NowMs() >= sliceEnd) {
            m_timer.start(0);
            return;
        }
    }
}
