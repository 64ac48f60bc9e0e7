#pragma once

#include <QtGlobal>

// Where time-dependent classes read the time: the system's monotonic clock in the program,
// a clock the test advances in tests, so that no test waits out a real silence.
class CClock {
public:
    virtual ~CClock() = default;
    // Milliseconds since some fixed moment; never goes back.
    virtual qint64 NowMs() const = 0;
    // The same in microseconds, for what is stamped rather than timed (the link's recorded
    // bytes); a clock that only knows milliseconds answers those.
    virtual qint64 NowUs() const { return NowMs() * 1000; }

    // The monotonic clock of the system, shared by everyone.
    static const CClock& System();
};

// A clock that stands still until it is told to move on.
class CManualClock final : public CClock {
public:
    qint64 NowMs() const override { return m_nNow; }
    void Advance(qint64 ms) { m_nNow += ms; }

private:
    qint64 m_nNow = 0;
};
