#include "cli/AcceptanceRun.h"

#include "cli/Commands.h"
#include "cli/Interrupts.h"
#include "cli/LinkSession.h"
#include "cli/Output.h"
#include "cli/WatchPrinter.h"

#include "link/MotorCommands.h"
#include "link/MotorLink.h"
#include "motor/Speed.h"
#include "params/BLDCParameters.h"
#include "protocol/Protocol.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <cmath>

namespace Cli {

namespace {

const QString kPortLost = QStringLiteral("port lost: the motor may still turn");

} // namespace

CAcceptanceRun::CAcceptanceRun(const RunReport::Limits& limits, const QByteArray& content, const PortChoice& port,
                               CPortLines& lines, int index, const CInterrupts& interrupts)
    : m_limits(limits)
    , m_content(content)
    , m_port(port)
    , m_lines(lines)
    , m_index(index)
    , m_interrupts(interrupts)
{
}

void CAcceptanceRun::Follow(CMotorLink& motor)
{
    RunReport& report = *m_report;
    QObject::connect(&motor, &CMotorLink::MotorStatusReported, &motor, [this, &report](int status, int state) {
        if (report.statuses.isEmpty() || report.statuses.last().status != status || report.statuses.last().state != state)
            report.statuses << RunReport::Status{Now(), status, state, CWatchPrinter::StatusName(status, state)};
        if (!m_lockedAt && status == Protocol::kStatusRunning && state >= Protocol::kStateLocked)
            m_lockedAt = Now();
    });
    // Keeps a value reported while holding when a motor can have it, counts it otherwise; true when kept.
    const auto keep = [this](QList<RunReport::Sample>& samples, int& dropped, bool plausible, double value) {
        if (!m_holding)
            return false;
        if (!plausible) {
            ++dropped;
            return false;
        }
        samples << RunReport::Sample{Now(), value};
        return true;
    };
    QObject::connect(&motor, &CMotorLink::SpeedReported, &motor, [this, &report, keep](float rpm) {
        if (keep(report.speeds, m_implausibleSpeeds, Speed::PlausibleRpm(rpm), rpm))
            Say(QStringLiteral("holding: %1 rpm").arg(std::lround(rpm)), true);
    });
    QObject::connect(&motor, &CMotorLink::DutyCycleReported, &motor, [this, &report, keep](float percent) {
        keep(report.duties, m_implausibleDuties, Speed::PlausibleDuty(percent), percent);
    });
    QObject::connect(&motor, &CMotorLink::RecordedCurveReceived, &motor,
                     [&report](const QList<uint16_t>& steps) { report.curve = steps; });
}

bool CAcceptanceRun::WaitUntil(const char* what, int msecs, const std::function<bool()>& done)
{
    const auto stopped = [&] {
        m_lost = m_lost || m_link->Failed();
        m_interrupted = m_interrupted || m_interrupts.Received() != 0;
        return m_lost || m_interrupted;
    };
    // Connected before the look: the interrupts live on the main thread, and a signal taken
    // there after a look but before the connection would be seen only at the deadline.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(m_motor, &CMotorLink::MessageReceived, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(m_motor, &CMotorLink::PortLost, &loop, [&] {
        m_lost = true;
        loop.quit();
    });
    QObject::connect(&m_interrupts, &CInterrupts::Interrupted, &loop, [&] {
        m_interrupted = true;
        loop.quit();
    });
    if (done())
        return true;
    if (stopped())
        return false;
    m_interrupts.BeforeWait(what);
    deadline.start(msecs);
    loop.exec();
    stopped();
    return done();
}

PortOutcome CAcceptanceRun::Finish(RunReport::Result result, int code, const QString& text)
{
    RunReport& report = *m_report;
    // Every result but pass says why, at least with the line the user saw.
    if (result != RunReport::Result::Pass && report.reasons.isEmpty())
        report.reasons << text;
    report.result = result;
    report.exitCode = code;
    report.lockTime = m_lockedAt;
    report.bytesSent = m_link->BytesSent();
    report.seconds = Now();
    m_outcome.result = text;
    m_outcome.code = code;
    m_outcome.bytes = m_link->BytesSent();
    m_outcome.seconds = report.seconds;
    Say(text);
    return m_outcome;
}

bool CAcceptanceRun::Stop()
{
    Say(QStringLiteral("stopping"));
    const std::optional<CLinkSession::MotorStatus> reported = m_link->StopAndConfirm();
    const bool confirmed = !m_link->Failed() && m_link->Watch(0) && reported && reported->status == Protocol::kStatusStopped;
    m_report->stopConfirmed = confirmed;
    return confirmed;
}

std::optional<PortOutcome> CAcceptanceRun::Broken()
{
    if (m_lost)
        return Finish(RunReport::Result::PortLost, kRunPortLost, kPortLost);
    if (!m_interrupted)
        return std::nullopt;
    // The interrupt's code says that the motor stopped; a stop not confirmed says it may not have.
    if (Stop()) {
        m_report->reasons << QStringLiteral("interrupted");
        return Finish(RunReport::Result::Interrupted, CInterrupts::ExitCode(m_interrupts.Received()),
                      QStringLiteral("interrupted: motor stopped"));
    }
    if (m_link->Failed())
        return Finish(RunReport::Result::PortLost, kRunPortLost, kPortLost);
    m_report->reasons << QStringLiteral("interrupted") << QStringLiteral("the stop was not confirmed");
    return Finish(RunReport::Result::StopUnconfirmed, ExitNoAnswer, QStringLiteral("interrupted: Stop sent, not confirmed"));
}

PortOutcome CAcceptanceRun::NotLocked()
{
    const bool answered = m_link->Answered();
    const bool confirmed = Stop();
    if (m_link->Failed())
        return Finish(RunReport::Result::PortLost, kRunPortLost, kPortLost);
    if (!answered)
        return Finish(RunReport::Result::NoAnswer, ExitNoAnswer, QStringLiteral("no answer from the board"));
    m_report->reasons << QStringLiteral("not locked within %1 s").arg(m_limits.lockTimeout);
    if (!confirmed)
        m_report->reasons << QStringLiteral("the stop was not confirmed");
    return Finish(RunReport::Result::NoLock, kRunNoLock, QStringLiteral("not locked within %1 s").arg(m_limits.lockTimeout));
}

PortOutcome CAcceptanceRun::Verdict()
{
    RunReport& report = *m_report;
    // A hold without a speed a motor can turn at (or with duty cycles none of which can be)
    // cannot be judged: no limit passes on it.
    report.lockTime = m_lockedAt;
    const RunReport::Range speed = RunReport::RangeOf(report.speeds);
    QStringList unjudged;
    if (speed.count == 0) {
        unjudged << (m_implausibleSpeeds > 0 ? QStringLiteral("no plausible speed while holding: %1 speed reports, none a "
                                                              "motor can turn at").arg(m_implausibleSpeeds)
                                             : QStringLiteral("no speed reported while holding"));
    }
    if (report.duties.isEmpty() && m_implausibleDuties > 0)
        unjudged << QStringLiteral("no plausible duty cycle while holding: %1 reports, none from 0 to 100 %").arg(m_implausibleDuties);
    if (!unjudged.isEmpty()) {
        report.reasons = unjudged + report.reasons; // a recorded run that never came is told too
        return Finish(RunReport::Result::Implausible, kRunImplausible, unjudged.join(QStringLiteral("; ")));
    }

    // The verdict against the limits given.
    if (m_limits.maxLockTime && *m_lockedAt > *m_limits.maxLockTime)
        report.reasons << QStringLiteral("locked after %1 s, more than %2 s").arg(*m_lockedAt, 0, 'f', 3).arg(*m_limits.maxLockTime);
    if (m_limits.minRpm) {
        if (speed.min < *m_limits.minRpm)
            report.reasons << QStringLiteral("%1 rpm while holding, less than %2 rpm").arg(std::lround(speed.min)).arg(*m_limits.minRpm);
    }
    if (!report.reasons.isEmpty())
        return Finish(RunReport::Result::Fail, kRunFail, QStringLiteral("fail: ") + report.reasons.join(QStringLiteral("; ")));
    return Finish(RunReport::Result::Pass, ExitOk, QStringLiteral("pass: %1 rpm").arg(std::lround(speed.mean)));
}

PortOutcome CAcceptanceRun::AfterStart()
{
    Say(QStringLiteral("waiting for Locked"));
    const bool locked = WaitUntil("lock", int(std::lround(m_limits.lockTimeout * 1000)), [this] { return m_lockedAt.has_value(); });
    if (auto ended = Broken())
        return *ended;
    if (!locked)
        return NotLocked();

    Say(QStringLiteral("locked after %1 s, holding").arg(*m_lockedAt, 0, 'f', 2));
    m_holding = true;
    WaitUntil("hold", int(std::lround(m_limits.hold * 1000)), [] { return false; });
    m_holding = false;
    if (auto ended = Broken())
        return *ended;
    if (m_limits.curve) {
        Say(QStringLiteral("waiting for the recorded run"));
        WaitUntil("curve", kCurveWaitMs, [this] { return m_report->curve.has_value(); });
        if (auto ended = Broken())
            return *ended;
        if (!m_report->curve)
            m_report->reasons << QStringLiteral("no recorded run within %1 s").arg(kCurveWaitMs / 1000);
    }
    const bool confirmed = Stop();
    if (m_link->Failed())
        return Finish(RunReport::Result::PortLost, kRunPortLost, kPortLost);
    if (!confirmed)
        return Finish(RunReport::Result::StopUnconfirmed, ExitNoAnswer, QStringLiteral("the stop was not confirmed"));
    return Verdict();
}

PortOutcome CAcceptanceRun::Run(RunReport& report)
{
    m_report = &report;
    m_outcome = PortOutcome{m_port.given, DeviceOf(m_port), QString(), 0, 0, ExitOk};
    report.port = m_port.given;
    report.device = m_outcome.device;
    report.started = QDateTime::currentDateTimeUtc();

    CBLDCParameters set;
    set.LoadContent(m_content);
    CLinkSession link(set);
    m_link = &link;
    link.UsePort(m_port.given);
    // No traces: several boards would write the same files.
    CMotorLink& motor = link.Listen(false);
    m_motor = &motor;
    Follow(motor);

    m_clock.start();
    if (const QString refusal = link.StartRefusal(); !refusal.isEmpty()) {
        ReportError(refusal);
        return Finish(RunReport::Result::PartialImage, ExitPartialImage, QStringLiteral("refused: partial image on the board"));
    }
    Say(QStringLiteral("starting"));
    const bool sent = link.Send([](CMotorCommands& commands) {
        commands.OpenCommPort();
        commands.SendStartupCommand();
        commands.StartMotor();
    });
    if (!sent)
        return Finish(RunReport::Result::PortError, ExitFailure, QStringLiteral("port error"));
    return AfterStart();
}

} // namespace Cli
