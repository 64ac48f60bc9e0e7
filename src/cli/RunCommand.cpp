#include "cli/Commands.h"
#include "cli/Interrupts.h"
#include "cli/LinkSession.h"
#include "cli/MultiPort.h"
#include "cli/Output.h"
#include "cli/RunReport.h"
#include "cli/WatchPrinter.h"

#include "link/MotorCommands.h"
#include "link/MotorLink.h"
#include "motor/Speed.h"
#include "params/BLDCParameters.h"
#include "params/SetChecks.h"
#include "protocol/Protocol.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include "platform/Paths.h"

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

const QString kCommand = QStringLiteral("run");

const char* const kHelp =
    "Usage: torquell-cli run FILE.parameters --port COMn|DEVICE [--port ... | --ports LIST]\n"
    "                        [--lock-timeout S] [--hold S] [--curve] [--min-rpm RPM]\n"
    "                        [--max-lock-time S] [--json FILE]\n"
    "\n"
    "An acceptance run of the motor on each board, in this order: sends the parameter file's\n"
    "settings and starts the motor as start does; waits until the board reports Locked, for\n"
    "at most --lock-timeout seconds; holds the speed for --hold seconds while it samples the\n"
    "speed and the duty; with --curve, waits for the recorded run of the Hall-sensor record\n"
    "mode; stops the motor and checks that the board confirms the stop. Nothing is written\n"
    "into the current folder but the reports. Several ports run at once, each on a worker of\n"
    "its own, with a report each.\n"
    "\n"
    "Arguments:\n"
    "  FILE.parameters         the parameter file\n"
    "  -p, --port COMn|DEVICE  the port: COMn as the tool names it (profile key Ports/COMn,\n"
    "                          else /dev/ttyS<n-1>), or a device path; more than once for\n"
    "                          several boards; without it the file's port\n"
    "      --ports LIST        several ports at once, separated by commas\n"
    "      --lock-timeout S    how long the motor has to lock (default 10)\n"
    "      --hold S            how long the locked speed is held and sampled (default 5)\n"
    "      --curve             ask for the recorded run (the set must be in Hall-sensor record\n"
    "                          mode: BLDC Mode 0 with Record on); it comes within 5 s of the end\n"
    "                          of the hold or the run fails\n"
    "      --min-rpm RPM       the slowest speed the held motor may show\n"
    "      --max-lock-time S   the longest the motor may take to lock\n"
    "      --json FILE         write the report to FILE (schema \"torquell-run-report\" version 1,\n"
    "                          docs/run-report.schema.json); with several ports one file each,\n"
    "                          the port's name before the extension: run-COM1.json, run-ttyUSB3.json\n"
    "  -h, --help              show this help\n"
    "\n"
    "Each port's progress has a line of its own on a terminal, plain lines otherwise; at the\n"
    "end a table gives each port's device, result, bytes sent and time. Exit codes (with\n"
    "several ports the highest of the boards' codes):\n"
    "   0  pass: locked, held, stopped, within every limit given\n"
    "   1  the file cannot be read, a port cannot be opened, a report cannot be written\n"
    "   2  a wrong command line\n"
    "   3  the board never answered, or did not confirm the stop (the motor may still turn)\n"
    "   4  fail: the motor locked but broke a limit (--min-rpm, --max-lock-time), or the\n"
    "      recorded run asked for never came\n"
    "   5  the motor did not lock within --lock-timeout (it is stopped)\n"
    "   6  the port was lost during the run (cable pulled): the motor may still turn\n"
    "   7  the motor locked, but no speed it can turn at (or no duty cycle from 0 to 100 %)\n"
    "      came while holding: the board's reports cannot be judged\n"
    "   9  refused: the board holds a partial image (a download was broken off); nothing\n"
    "      is sent until 'torquell-cli flash' has loaded it again\n"
    " 130  interrupted (Ctrl+C), and every board confirmed that its motor stopped; a board\n"
    "      that did not, or whose port was lost, gives 3 or 6 instead\n"
    "\n"
    "Only speeds and duty cycles a motor can have are judged, shown and reported; the report\n"
    "gives every result but pass with at least one reason.\n"
    "\n"
    "Example, before a release:\n"
    "  torquell-cli run motor.parameters --ports COM1,COM2 --min-rpm 1500 --json run.json\n";

// How long a recorded run may take to come after the hold.
constexpr int kCurveWaitMs = 5000;

struct Options {
    QString file;
    QList<Cli::PortChoice> ports;
    double lockTimeout = 10;
    double hold = 5;
    bool curve = false;
    std::optional<double> minRpm;
    std::optional<double> maxLockTime;
    QString json;
};

// A number from 0 to `max` (a day of seconds, by default).
QString takeNumber(const Cli::CCommandLine& line, const QString& name, double& value, double max = 86400.0)
{
    bool ok = false;
    value = line.Value(name).toDouble(&ok);
    if (!ok || !(value >= 0.0) || value > max)
        return line.Needs(name);
    return QString();
}

QString parse(const Cli::CCommandLine& line, Options& options)
{
    if (!line.Error().isEmpty())
        return line.Error();
    if (const QString wrong = Cli::TakePorts(line, options.ports); !wrong.isEmpty())
        return wrong;
    for (const char* name : {"lock-timeout", "hold"}) {
        const QString key = QLatin1String(name);
        if (line.IsSet(key)) {
            if (const QString wrong = takeNumber(line, key, key == QLatin1String("hold") ? options.hold : options.lockTimeout);
                !wrong.isEmpty())
                return wrong;
        }
    }
    for (const char* name : {"min-rpm", "max-lock-time"}) {
        const QString key = QLatin1String(name);
        if (!line.IsSet(key))
            continue;
        double value = 0;
        if (const QString wrong = takeNumber(line, key, value, key == QLatin1String("min-rpm") ? 1e7 : 86400.0); !wrong.isEmpty())
            return wrong;
        (key == QLatin1String("min-rpm") ? options.minRpm : options.maxLockTime) = value;
    }
    options.curve = line.IsSet(QStringLiteral("curve"));
    if (const QString wrong = line.TakeText(QStringLiteral("json"), options.json); !wrong.isEmpty())
        return wrong;
    if (const QString wrong = line.TakeParameterFile(options.file); !wrong.isEmpty())
        return wrong;
    if (options.file.isEmpty())
        return QStringLiteral("no parameter file given");
    return QString();
}

// Where port `port`'s report goes: FILE itself for one port, else FILE with the port's name.
QString reportPath(const QString& json, const Cli::PortChoice& port, bool several)
{
    if (!several)
        return json;
    const QFileInfo info(json);
    QString name = QFileInfo(port.given).fileName();
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(base + QLatin1Char('-') + name + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

// One board's acceptance run, on a thread of its own.
class CAcceptanceRun final {
public:
    CAcceptanceRun(const Options& options, const QByteArray& content, const Cli::PortChoice& port, Cli::CPortLines& lines,
                   int index, const Cli::CInterrupts& interrupts)
        : m_options(options)
        , m_content(content)
        , m_port(port)
        , m_lines(lines)
        , m_index(index)
        , m_interrupts(interrupts)
    {
    }

    Cli::PortOutcome Run(Cli::RunReport& report);

private:
    // Runs the port until done() holds, msecs pass, the port is lost or an interrupt comes;
    // true when done() held. `what` names the wait (CInterrupts::BeforeWait).
    bool WaitUntil(const char* what, int msecs, const std::function<bool()>& done);
    double Now() const { return double(m_clock.nsecsElapsed()) / 1e9; }
    void Say(const QString& text, bool transient = false) { m_lines.Set(m_index, text, transient); }

    const Options& m_options;
    const QByteArray& m_content;
    const Cli::PortChoice& m_port;
    Cli::CPortLines& m_lines;
    int m_index;
    const Cli::CInterrupts& m_interrupts;

    Cli::CLinkSession* m_link = nullptr;
    CMotorLink* m_motor = nullptr;
    QElapsedTimer m_clock;
    bool m_lost = false;
    bool m_interrupted = false;
};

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
    QObject::connect(&m_interrupts, &Cli::CInterrupts::Interrupted, &loop, [&] {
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

Cli::PortOutcome CAcceptanceRun::Run(Cli::RunReport& report)
{
    using namespace Cli;
    PortOutcome outcome{m_port.given, DeviceOf(m_port), QString(), 0, 0, ExitOk};
    report.port = m_port.given;
    report.device = outcome.device;
    report.started = QDateTime::currentDateTimeUtc();

    CBLDCParameters set;
    set.LoadContent(m_content);
    CLinkSession link(set);
    m_link = &link;
    link.UsePort(m_port.given);
    // No traces: several boards would write the same files.
    CMotorLink& motor = link.Listen(false);
    m_motor = &motor;

    std::optional<double> lockedAt;
    bool holding = false;
    QObject::connect(&motor, &CMotorLink::MotorStatusReported, &motor, [&](int status, int state) {
        if (report.statuses.isEmpty() || report.statuses.last().status != status || report.statuses.last().state != state)
            report.statuses << RunReport::Status{Now(), status, state, CWatchPrinter::StatusName(status, state)};
        if (!lockedAt && status == Protocol::kStatusRunning && state >= Protocol::kStateLocked)
            lockedAt = Now();
    });
    // Only what a motor can have is judged: a step of no time gives an infinite speed, a broken
    // control value a duty cycle past 100 %. The rest is counted for the verdict's reason.
    int implausibleSpeeds = 0;
    int implausibleDuties = 0;
    // Keeps a value reported while holding when a motor can have it, counts it otherwise; true when kept.
    const auto keep = [&](QList<RunReport::Sample>& samples, int& dropped, bool plausible, double value) {
        if (!holding)
            return false;
        if (!plausible) {
            ++dropped;
            return false;
        }
        samples << RunReport::Sample{Now(), value};
        return true;
    };
    QObject::connect(&motor, &CMotorLink::SpeedReported, &motor, [&](float rpm) {
        if (keep(report.speeds, implausibleSpeeds, Speed::PlausibleRpm(rpm), rpm))
            Say(QStringLiteral("holding: %1 rpm").arg(std::lround(rpm)), true);
    });
    QObject::connect(&motor, &CMotorLink::DutyCycleReported, &motor, [&](float percent) {
        keep(report.duties, implausibleDuties, Speed::PlausibleDuty(percent), percent);
    });
    QObject::connect(&motor, &CMotorLink::RecordedCurveReceived, &motor, [&](const QList<uint16_t>& steps) {
        report.curve = steps;
    });

    const auto finish = [&](RunReport::Result result, int code, const QString& text) {
        // Every result but pass says why, at least with the line the user saw.
        if (result != RunReport::Result::Pass && report.reasons.isEmpty())
            report.reasons << text;
        report.result = result;
        report.exitCode = code;
        report.lockTime = lockedAt;
        report.bytesSent = link.BytesSent();
        report.seconds = Now();
        outcome.result = text;
        outcome.code = code;
        outcome.bytes = link.BytesSent();
        outcome.seconds = report.seconds;
        Say(text);
        return outcome;
    };
    // Stops the motor; true when the board confirmed.
    const auto stop = [&] {
        Say(QStringLiteral("stopping"));
        const std::optional<CLinkSession::MotorStatus> reported = link.StopAndConfirm();
        const bool confirmed = !link.Failed() && link.Watch(0) && reported && reported->status == Protocol::kStatusStopped;
        report.stopConfirmed = confirmed;
        return confirmed;
    };

    m_clock.start();
    if (const QString refusal = link.StartRefusal(); !refusal.isEmpty()) {
        ReportError(refusal);
        return finish(RunReport::Result::PartialImage, ExitPartialImage, QStringLiteral("refused: partial image on the board"));
    }
    Say(QStringLiteral("starting"));
    const bool sent = link.Send([](CMotorCommands& commands) {
        commands.OpenCommPort();
        commands.SendStartupCommand();
        commands.StartMotor();
    });
    if (!sent)
        return finish(RunReport::Result::PortError, ExitFailure, QStringLiteral("port error"));

    Say(QStringLiteral("waiting for Locked"));
    const bool locked = WaitUntil("lock", int(std::lround(m_options.lockTimeout * 1000)), [&] { return lockedAt.has_value(); });
    const auto broken = [&]() -> std::optional<PortOutcome> {
        if (m_lost)
            return finish(RunReport::Result::PortLost, kRunPortLost, QStringLiteral("port lost: the motor may still turn"));
        if (m_interrupted) {
            // The interrupt's code says that the motor stopped; a stop not confirmed says it may not have.
            if (stop()) {
                report.reasons << QStringLiteral("interrupted");
                return finish(RunReport::Result::Interrupted, CInterrupts::ExitCode(m_interrupts.Received()),
                              QStringLiteral("interrupted: motor stopped"));
            }
            if (link.Failed())
                return finish(RunReport::Result::PortLost, kRunPortLost, QStringLiteral("port lost: the motor may still turn"));
            report.reasons << QStringLiteral("interrupted") << QStringLiteral("the stop was not confirmed");
            return finish(RunReport::Result::StopUnconfirmed, ExitNoAnswer, QStringLiteral("interrupted: Stop sent, not confirmed"));
        }
        return std::nullopt;
    };
    if (auto ended = broken())
        return *ended;
    if (!locked) {
        const bool answered = link.Answered();
        const bool confirmed = stop();
        if (link.Failed())
            return finish(RunReport::Result::PortLost, kRunPortLost, QStringLiteral("port lost: the motor may still turn"));
        if (!answered)
            return finish(RunReport::Result::NoAnswer, ExitNoAnswer, QStringLiteral("no answer from the board"));
        report.reasons << QStringLiteral("not locked within %1 s").arg(m_options.lockTimeout);
        if (!confirmed)
            report.reasons << QStringLiteral("the stop was not confirmed");
        return finish(RunReport::Result::NoLock, kRunNoLock,
                      QStringLiteral("not locked within %1 s").arg(m_options.lockTimeout));
    }

    Say(QStringLiteral("locked after %1 s, holding").arg(*lockedAt, 0, 'f', 2));
    holding = true;
    WaitUntil("hold", int(std::lround(m_options.hold * 1000)), [] { return false; });
    holding = false;
    if (auto ended = broken())
        return *ended;
    if (m_options.curve) {
        Say(QStringLiteral("waiting for the recorded run"));
        WaitUntil("curve", kCurveWaitMs, [&] { return report.curve.has_value(); });
        if (auto ended = broken())
            return *ended;
        if (!report.curve)
            report.reasons << QStringLiteral("no recorded run within %1 s").arg(kCurveWaitMs / 1000);
    }
    const bool confirmed = stop();
    if (link.Failed())
        return finish(RunReport::Result::PortLost, kRunPortLost, QStringLiteral("port lost: the motor may still turn"));
    if (!confirmed)
        return finish(RunReport::Result::StopUnconfirmed, ExitNoAnswer, QStringLiteral("the stop was not confirmed"));

    // A hold without a speed a motor can turn at (or with duty cycles none of which can be)
    // cannot be judged: no limit passes on it.
    report.lockTime = lockedAt;
    const RunReport::Range speed = RunReport::RangeOf(report.speeds);
    QStringList unjudged;
    if (speed.count == 0) {
        unjudged << (implausibleSpeeds > 0 ? QStringLiteral("no plausible speed while holding: %1 speed reports, none a motor can "
                                                            "turn at").arg(implausibleSpeeds)
                                           : QStringLiteral("no speed reported while holding"));
    }
    if (report.duties.isEmpty() && implausibleDuties > 0)
        unjudged << QStringLiteral("no plausible duty cycle while holding: %1 reports, none from 0 to 100 %").arg(implausibleDuties);
    if (!unjudged.isEmpty()) {
        report.reasons = unjudged + report.reasons; // a recorded run that never came is told too
        return finish(RunReport::Result::Implausible, kRunImplausible, unjudged.join(QStringLiteral("; ")));
    }

    // The verdict against the limits given.
    if (m_options.maxLockTime && *lockedAt > *m_options.maxLockTime)
        report.reasons << QStringLiteral("locked after %1 s, more than %2 s").arg(*lockedAt, 0, 'f', 3).arg(*m_options.maxLockTime);
    if (m_options.minRpm) {
        if (speed.min < *m_options.minRpm)
            report.reasons << QStringLiteral("%1 rpm while holding, less than %2 rpm").arg(std::lround(speed.min)).arg(*m_options.minRpm);
    }
    if (!report.reasons.isEmpty())
        return finish(RunReport::Result::Fail, kRunFail, QStringLiteral("fail: ") + report.reasons.join(QStringLiteral("; ")));
    return finish(RunReport::Result::Pass, ExitOk, QStringLiteral("pass: %1 rpm").arg(std::lround(speed.mean)));
}

} // namespace

namespace Cli {

QList<Option> RunOptions()
{
    const auto seconds = [](const char* name, const char* value, const char* needs) {
        return Option{QCommandLineOption(QLatin1String(name), QString(), QLatin1String(value)), QLatin1String(needs)};
    };
    return {
        PortOption(),
        PortsOption(),
        seconds("lock-timeout", "S", "a number of seconds"),
        seconds("hold", "S", "a number of seconds"),
        {QCommandLineOption(QStringLiteral("curve")), QString()},
        seconds("min-rpm", "RPM", "a speed in rpm"),
        seconds("max-lock-time", "S", "a number of seconds"),
        {QCommandLineOption(QStringLiteral("json"), QString(), QStringLiteral("FILE")), QStringLiteral("a file")},
    };
}

int RunRun(const QStringList& args)
{
    const CCommandLine line(args, RunOptions());
    Options options;
    const QString wrong = parse(line, options);
    if (line.Help()) {
        PrintOut(QString::fromLatin1(kHelp).chopped(1));
        return ExitOk;
    }
    if (!wrong.isEmpty())
        return ReportUsage(kCommand, wrong);

    CMessagesToStderr messages;
    // One read, Load's (a pipe, a device or a huge file is refused, never waited on): the boards
    // are sent, and the report hashes, the bytes that were checked.
    QByteArray content;
    CBLDCParameters set;
    set.Load(options.file, &content);
    if (messages.Count() > 0)
        return ExitFailure;
    for (const Checks::Finding& finding : Checks::ForLoad(set))
        PrintError(QStringLiteral("torquell-cli: warning: ") + finding.text);
    if (options.curve && !(set.m_nBldcMode == 0 && set.m_bRecordMode))
        return ReportUsage(kCommand, QStringLiteral("--curve needs a set in Hall-sensor record mode (BLDC Mode 0, Record on)"));
    if (options.ports.isEmpty()) {
        // The file's port, as start takes it.
        PortChoice port;
        port.kind = Paths::PortName::Com;
        port.number = set.m_nComPort;
        port.given = QStringLiteral("COM%1").arg(set.m_nComPort);
        int number = 0;
        if (Paths::ParsePortName(port.given, number) == Paths::PortName::OutOfRange) {
            ReportError(Paths::ComPortRangeError(port.given));
            return ExitFailure;
        }
        options.ports << port;
    }
    const bool several = options.ports.size() > 1;

    RunReport::Source file{QFileInfo(options.file).fileName(),
                           QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())};
    RunReport::Limits limits{options.lockTimeout, options.hold, options.curve, options.minRpm, options.maxLockTime};

    // A run that cannot keep its report does not start a motor.
    for (const PortChoice& port : std::as_const(options.ports)) {
        if (options.json.isEmpty())
            break;
        const QFileInfo folder(QFileInfo(reportPath(options.json, port, several)).absolutePath());
        QString why;
        if (!MakeFolder(folder.filePath(), &why)) {
            ReportError(QStringLiteral("cannot write %1: %2").arg(reportPath(options.json, port, several), why));
            return ExitFailure;
        }
        if (!QFileInfo(folder.filePath()).isWritable()) {
            ReportError(QStringLiteral("cannot write %1: the folder %2 is not writable")
                            .arg(reportPath(options.json, port, several), folder.filePath()));
            return ExitFailure;
        }
    }

    const CInterrupts interrupts;
    QStringList names;
    for (const PortChoice& port : std::as_const(options.ports))
        names << port.given;
    CPortLines lines(names, StdoutIsTerminal());
    std::vector<RunReport> reports(size_t(options.ports.size())); // each thread fills its own
    QList<PortOutcome> outcomes = RunOnEveryPort(int(options.ports.size()), [&](int i) {
        RunReport& report = reports[size_t(i)];
        report.source = file;
        report.limits = limits;
        CAcceptanceRun run(options, content, std::as_const(options.ports)[i], lines, i, interrupts);
        return run.Run(report);
    });
    lines.Finish();
    for (int i = 0; i < outcomes.size(); ++i) {
        if (options.json.isEmpty())
            continue;
        const QString path = reportPath(options.json, options.ports[i], several);
        QString why;
        if (!reports[size_t(i)].Write(path, &why)) {
            ReportError(QStringLiteral("cannot write %1: %2").arg(path, why));
            outcomes[i].code = std::max(outcomes[i].code, int(ExitFailure));
        }
    }
    PrintSummary(outcomes);
    int code = WorstCode(outcomes);
    // The interrupt's code says that every motor stopped: a board that may still turn (its stop
    // not confirmed, its port lost) gives its own code instead.
    if (code >= CInterrupts::ExitCode(0)) {
        int mayTurn = 0;
        for (const PortOutcome& outcome : std::as_const(outcomes)) {
            if (outcome.code == ExitNoAnswer || outcome.code == kRunPortLost)
                mayTurn = std::max(mayTurn, outcome.code);
        }
        if (mayTurn != 0)
            code = mayTurn;
    }
    return code;
}

} // namespace Cli
