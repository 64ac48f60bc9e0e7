#include "cli/AcceptanceRun.h"
#include "cli/Command.h"
#include "cli/Commands.h"
#include "cli/Interrupts.h"
#include "cli/MultiPort.h"
#include "cli/Output.h"
#include "cli/RunReport.h"

#include "params/BLDCParameters.h"
#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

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
    "several ports the highest of the boards' codes); every failure but a wrong command line\n"
    "also prints its text on stderr, then a hint that names what mends it:\n"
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

const Cli::CommandText kText{"run", kHelp};
const QString kJsonOption = QStringLiteral("--json FILE");

// The command line after parse(). The two optional limits stay empty when not given, which differs
// from a limit of 0; an empty json means no report file, and empty ports mean that the parameter
// file's port is used.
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
    // For example, out/run.v2.json with the port /dev/ttyUSB3 gives out/run.v2-ttyUSB3.json: only
    // the last extension is split off, and only the last part of the device path is used.
    const QFileInfo info(json);
    QString name = QFileInfo(port.given).fileName();
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    const QString suffix = info.suffix();
    // A name without an extension takes the port at its end and gets no dot: report becomes
    // report-COM1.
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(base + QLatin1Char('-') + name + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

// What mends a run that ended with `code`, empty for none.
QString hintFor(int code)
{
    using namespace Cli;
    switch (code) {
    case ExitFailure: return Hint::PortUnusable();
    case ExitNoAnswer: return Hint::NoAnswer();
    case kRunFail:
        return QStringLiteral("the motor broke a limit given with --min-rpm or --max-lock-time, or the run asked for "
                              "with --curve never came: check the motor and its settings, or the limits");
    case kRunNoLock:
        return QStringLiteral("give the motor longer with --lock-timeout S, or check the parameter file's start-up settings");
    case kRunPortLost: return Hint::PortLost();
    case kRunImplausible:
        return QStringLiteral("check the cable and the board's firmware (torquell-cli flash loads it again), then run again");
    case ExitPartialImage: return Hint::PartialImage();
    default: return QString();
    }
}

// The file's port, as start takes it, when no --port is given; none, told with its hint, when
// no port can have the file's number.
std::optional<Cli::PortChoice> portOfFile(const CBLDCParameters& set)
{
    using namespace Cli;
    PortChoice port;
    port.kind = Paths::PortName::Com;
    port.number = set.m_nComPort;
    port.given = QStringLiteral("COM%1").arg(set.m_nComPort);
    int number = 0;
    if (Paths::ParsePortName(port.given, number) == Paths::PortName::OutOfRange) {
        ReportError(Paths::ComPortRangeError(port.given));
        TellHint(QStringLiteral("give the board's port with --port"));
        return std::nullopt;
    }
    return port;
}

// A run that cannot keep its report does not start a motor: every report's folder is made and
// must be writable. False, told with its hint, when one is not.
bool reportsWritable(const Options& options)
{
    using namespace Cli;
    const bool several = options.ports.size() > 1;
    for (const PortChoice& port : options.ports) {
        if (options.json.isEmpty())
            break;
        const QFileInfo folder(QFileInfo(reportPath(options.json, port, several)).absolutePath());
        QString why;
        if (!MakeFolder(folder.filePath(), &why)) {
            ReportError(QStringLiteral("cannot write %1: %2").arg(reportPath(options.json, port, several), why));
            TellHint(Hint::Unwritable(kJsonOption));
            return false;
        }
        if (!QFileInfo(folder.filePath()).isWritable()) {
            ReportError(QStringLiteral("cannot write %1: the folder %2 is not writable")
                            .arg(reportPath(options.json, port, several), folder.filePath()));
            TellHint(Hint::Unwritable(kJsonOption));
            return false;
        }
    }
    return true;
}

// Writes every report; a board whose report cannot be written gives 1 at least. True when all were.
bool writeReports(const Options& options, const std::vector<Cli::RunReport>& reports, QList<Cli::PortOutcome>& outcomes)
{
    using namespace Cli;
    bool written = true;
    for (int i = 0; i < outcomes.size(); ++i) {
        if (options.json.isEmpty())
            continue;
        const QString path = reportPath(options.json, options.ports[i], options.ports.size() > 1);
        QString why;
        if (!reports[size_t(i)].Write(path, &why)) {
            ReportError(QStringLiteral("cannot write %1: %2").arg(path, why));
            written = false;
            outcomes[i].code = std::max(outcomes[i].code, int(ExitFailure));
        }
    }
    return written;
}

// The highest of the boards' codes; but the interrupt's code says that every motor stopped: a
// board that may still turn (its stop not confirmed, its port lost) gives its own code instead.
int exitCode(const QList<Cli::PortOutcome>& outcomes)
{
    using namespace Cli;
    int code = WorstCode(outcomes);
    if (code >= CInterrupts::ExitCode(0)) {
        int mayTurn = 0;
        for (const PortOutcome& outcome : outcomes) {
            if (outcome.code == ExitNoAnswer || outcome.code == kRunPortLost)
                mayTurn = std::max(mayTurn, outcome.code);
        }
        if (mayTurn != 0)
            code = mayTurn;
    }
    return code;
}

} // namespace

namespace Cli {

// parse() asks for these options by the same names, spelled out again there, so a name has to be
// changed in both places.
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
    Options options;
    if (const auto done = ReadCommandLine(kText, args, RunOptions(), parse, options))
        return *done;

    // One read, Load's: the boards are sent, and the report hashes, the bytes that were checked.
    CBoardFile board;
    if (!board.Load(options.file))
        return ExitFailure;
    const CBLDCParameters& set = board.Set();
    const QByteArray& content = board.Content();
    if (options.curve && !(set.m_nBldcMode == 0 && set.m_bRecordMode))
        return kText.Usage(QStringLiteral("--curve needs a set in Hall-sensor record mode (BLDC Mode 0, Record on)"));
    if (options.ports.isEmpty()) {
        const std::optional<PortChoice> port = portOfFile(set);
        if (!port)
            return ExitFailure;
        options.ports << *port;
    }
    const RunReport::Source file{QFileInfo(options.file).fileName(),
                                 QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())};
    const RunReport::Limits limits{options.lockTimeout, options.hold, options.curve, options.minRpm, options.maxLockTime};
    if (!reportsWritable(options))
        return ExitFailure;

    const CInterrupts interrupts;
    CPortLines lines(NamesOf(options.ports), StdoutIsTerminal());
    std::vector<RunReport> reports(size_t(options.ports.size())); // each thread fills its own
    QList<PortOutcome> outcomes = RunOnEveryPort(int(options.ports.size()), [&](int i) {
        RunReport& report = reports[size_t(i)];
        report.source = file;
        report.limits = limits;
        CAcceptanceRun run(limits, content, std::as_const(options.ports)[i], lines, i, interrupts);
        return run.Run(report);
    });
    lines.Finish();
    // The hints are of how the runs ended: a report that cannot be written has one of its own.
    const QList<PortOutcome> ended = outcomes;
    const bool written = writeReports(options, reports, outcomes);
    PrintSummary(outcomes);
    TellHints(ended, hintFor);
    if (!written)
        TellHint(Hint::Unwritable(kJsonOption));
    return exitCode(outcomes);
}

} // namespace Cli
