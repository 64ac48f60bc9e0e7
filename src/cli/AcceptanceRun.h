#pragma once

#include "cli/CliOptions.h"
#include "cli/MultiPort.h"
#include "cli/RunReport.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <functional>
#include <optional>

class CMotorLink;

namespace Cli {

class CInterrupts;
class CLinkSession;

// One board's acceptance run (torquell-cli run), on a thread of its own: starts the motor, waits
// for Locked, holds and samples the speed and the duty, waits for the recorded run when asked,
// stops the motor, and judges what came against the limits. Its progress goes on the port's
// line; what it found goes into the report.
class CAcceptanceRun final {
public:
    // How long a recorded run may take to come after the hold.
    static constexpr int kCurveWaitMs = 5000;

    // `content` is the parameter file as Load read and checked it.
    CAcceptanceRun(const RunReport::Limits& limits, const QByteArray& content, const PortChoice& port, CPortLines& lines,
                   int index, const CInterrupts& interrupts);

    PortOutcome Run(RunReport& report);

private:
    // What the board reports, into the report: the statuses, the lock, and while holding the
    // speeds and duty cycles a motor can have.
    void Follow(CMotorLink& motor);
    // Runs the port until done() holds, msecs pass, the port is lost or an interrupt comes;
    // true when done() held. `what` names the wait (CInterrupts::BeforeWait).
    bool WaitUntil(const char* what, int msecs, const std::function<bool()>& done);
    // The steps after the start: the lock, the hold, the recorded run, the stop.
    PortOutcome AfterStart();
    // The run ended with `result`: the report and the outcome say so, and the port's line.
    PortOutcome Finish(RunReport::Result result, int code, const QString& text);
    // Stops the motor; true when the board confirmed.
    bool Stop();
    // How the run ends when the port was lost or an interrupt came during a wait; none else.
    std::optional<PortOutcome> Broken();
    // The motor did not lock in time.
    PortOutcome NotLocked();
    // The verdict on a hold that ended with the motor stopped.
    PortOutcome Verdict();
    double Now() const { return double(m_clock.nsecsElapsed()) / 1e9; }
    void Say(const QString& text, bool transient = false) { m_lines.Set(m_index, text, transient); }

    const RunReport::Limits& m_limits;
    const QByteArray& m_content;
    const PortChoice& m_port;
    CPortLines& m_lines;
    int m_index;
    const CInterrupts& m_interrupts;

    RunReport* m_report = nullptr;
    CLinkSession* m_link = nullptr;
    CMotorLink* m_motor = nullptr;
    PortOutcome m_outcome;
    QElapsedTimer m_clock;
    std::optional<double> m_lockedAt;
    bool m_holding = false;
    // Only what a motor can have is judged: a step of no time gives an infinite speed, a broken
    // control value a duty cycle past 100 %. The rest is counted for the verdict's reason.
    int m_implausibleSpeeds = 0;
    int m_implausibleDuties = 0;
    bool m_lost = false;
    bool m_interrupted = false;
};

} // namespace Cli
