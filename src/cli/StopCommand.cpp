#include "cli/Command.h"
#include "cli/Commands.h"
#include "cli/LinkSession.h"
#include "cli/MultiPort.h"
#include "cli/Output.h"
#include "cli/WatchPrinter.h"

#include "link/MotorCommands.h"
#include "params/BLDCParameters.h"
#include "protocol/Protocol.h"

namespace {

const char* const kHelp =
    "Usage: torquell-cli stop [--port COMn|DEVICE]\n"
    "\n"
    "Stops the motor on the board as the desktop tool's Reset button does: opens the port at\n"
    "9600 baud (8 data bits, no parity, one stop bit) and sends the stop command. Then it\n"
    "waits up to 1 s for the board to report its motor stopped and prints what it reported\n"
    "(\"Motor stopped (user stop)\").\n"
    "\n"
    "Arguments:\n"
    "  -p, --port COMn|DEVICE the port: COMn as the tool names it (profile key Ports/COMn,\n"
    "                         else /dev/ttyS<n-1>), or a device path; without it the port of\n"
    "                         the parameter file the tool used last; more than once, or\n"
    "      --ports LIST       COM1,COM2,DEVICE: every board at once, each on a worker of its\n"
    "                         own, then a table of each port's device, result, bytes sent and\n"
    "                         time; the exit code is the highest of the boards' codes\n"
    "  -h, --help             show this help\n"
    "\n"
    "Exit codes; every failure but a wrong command line also prints its text on stderr, then a\n"
    "hint that names what mends it:\n"
    "  0    the board reported its motor stopped\n"
    "  1    the port cannot be opened or is lost (the port's error goes to stderr)\n"
    "  2    a wrong command line\n"
    "  3    the board did not confirm the stop within 1 s: \"the board did not confirm the\n"
    "       stop on COMn (DEVICE)\" on stderr, with what it reported, if anything\n";

const Cli::CommandText kText{"stop", kHelp};

// A stop is always sent; a board left in its loader will not confirm it, and the user learns why.
void WarnOfPartialImage(const Cli::CLinkSession& link)
{
    if (!link.StartRefusal().isEmpty())
        Cli::PrintError(QStringLiteral("torquell-cli: warning: the board on %1 holds a partial image (a download "
                                       "was broken off): Stop is sent, but only a new 'torquell-cli flash' "
                                       "brings its firmware back")
                            .arg(link.LabelToOpen()));
}

// One board of a stop on several ports, on a thread of its own.
Cli::PortOutcome stopOn(const Cli::PortChoice& port, Cli::CPortLines& lines, int index)
{
    using namespace Cli;
    CPortJob job(port, QByteArray(), lines, index, QStringLiteral("stopping"));
    CLinkSession& link = job.Link();
    PortOutcome& outcome = job.Outcome();
    WarnOfPartialImage(link);
    link.Listen(false);
    std::optional<CLinkSession::MotorStatus> reported;
    bool ok = link.Send([](CMotorCommands& commands) { commands.OpenCommPort(); });
    if (ok) {
        reported = link.StopAndConfirm();
        ok = !link.Failed() && link.Watch(0);
    }
    if (!ok) {
        outcome.result = QStringLiteral("port error");
        outcome.code = ExitFailure;
    } else if (reported && reported->status == Protocol::kStatusStopped) {
        outcome.result = CWatchPrinter::MotorReport(reported->status, reported->state);
    } else {
        outcome.result = reported ? QStringLiteral("not confirmed (%1)").arg(CWatchPrinter::MotorReport(reported->status, reported->state))
                                  : QStringLiteral("not confirmed");
        outcome.code = ExitNoAnswer;
    }
    return job.End();
}

} // namespace

namespace Cli {

int NotConfirmed(const CLinkSession& link, const std::optional<CLinkSession::MotorStatus>& reported)
{
    QString text = QStringLiteral("the board did not confirm the stop on %1").arg(link.PortLabel());
    if (reported)
        text += QStringLiteral(" (it reported: %1)").arg(CWatchPrinter::MotorReport(reported->status, reported->state));
    ReportError(text);
    TellHint(Hint::NoAnswer());
    return ExitNoAnswer;
}

QList<Option> StopOptions()
{
    return {PortOption(), PortsOption()};
}

int RunStop(const QStringList& args)
{
    QList<PortChoice> choices;
    const auto check = [&choices](const CCommandLine& line) {
        const QString wrong = TakePorts(line, choices);
        return wrong.isEmpty() ? NoArguments(line) : wrong;
    };
    if (const auto done = ReadCommandLine(kText, args, StopOptions(), check))
        return *done;
    const QString port = choices.size() == 1 ? choices.first().given : QString();

    CMessagesToStderr messages;
    if (choices.size() > 1) {
        CPortLines lines(NamesOf(choices), StdoutIsTerminal());
        const QList<PortOutcome> outcomes =
            RunOnEveryPort(int(choices.size()), [&](int i) { return stopOn(std::as_const(choices)[i], lines, i); });
        lines.Finish();
        PrintSummary(outcomes);
        TellHints(outcomes, [](int code) {
            return code == ExitFailure ? Hint::PortUnusable() : code == ExitNoAnswer ? Hint::NoAnswer() : QString();
        });
        return WorstCode(outcomes);
    }
    CBLDCParameters set;
    set.Load(QString()); // the last file's port, as the tool would open it
    CLinkSession link(set);
    if (!port.isEmpty()) {
        const QString unusable = link.UsePort(port);
        if (!unusable.isEmpty())
            return kText.Usage(unusable);
    }
    WarnOfPartialImage(link);
    // Decoded without traces: a stop leaves no files behind.
    link.Listen(false);
    if (!link.Send([](CMotorCommands& commands) { commands.OpenCommPort(); })) {
        TellHint(Hint::PortUnusable());
        return ExitFailure;
    }
    const std::optional<CLinkSession::MotorStatus> reported = link.StopAndConfirm();
    if (link.Failed() || !link.Watch(0)) {
        TellHint(Hint::PortLost());
        return ExitFailure;
    }
    if (reported && reported->status == Protocol::kStatusStopped) {
        PrintOut(CWatchPrinter::MotorReport(reported->status, reported->state));
        return ExitOk;
    }
    return NotConfirmed(link, reported);
}

} // namespace Cli
