/*
 * Serves the time from one shared timer, started when the clock is first requested, so readings
 * count from that moment.
 */
#include "platform/Clock.h"

#include <QElapsedTimer>

namespace {
class CSystemClock final : public CClock {
public:
    CSystemClock() { m_timer.start(); }
    qint64 NowMs() const override { return m_timer.elapsed(); }
    qint64 NowUs() const override { return m_timer.nsecsElapsed() / 1000; }

private:
    QElapsedTimer m_timer;
};
} // namespace

const CClock& CClock::System()
{
    static const CSystemClock clock;
    return clock;
}
