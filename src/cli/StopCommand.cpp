#include "cli/Commands.h"
#include "cli/LinkSession.h"
#include "cli/Output.h"

#include "link/MotorCommands.h"
#include "params/BLDCParameters.h"

namespace {

const QString kCommand = QStringLiteral("stop");

const char* const kHelp =
    "Usage: torquell-cli stop [--port COMn|DEVICE]\n"
    "\n"
    "Stops the motor on the board as the desktop tool's Reset button does: opens the port at\n"
    "9600 baud (8 data bits, no parity, one stop bit) and sends the stop command.\n"
    "\n"
    "Arguments:\n"
    "  -p, --port COMn|DEVICE the port: COMn as the tool names it (profile key Ports/COMn,\n"
    "                         else /dev/ttyS<n-1>), or a device path; without it the port of\n"
    "                         the parameter file the tool used last\n"
    "  -h, --help             show this help\n"
    "\n"
    "The exit code is 0 once the command has left, 1 when the port cannot be opened or is\n"
    "lost (the port's error goes to stderr), 2 for a wrong command line.\n";

} // namespace

namespace Cli {

QList<Option> StopOptions()
{
    return {PortOption()};
}

int RunStop(const QStringList& args)
{
    const CCommandLine line(args, StopOptions());
    if (line.Help()) {
        PrintOut(QString::fromLatin1(kHelp).chopped(1));
        return ExitOk;
    }
    if (!line.Error().isEmpty())
        return ReportUsage(kCommand, line.Error());
    PortChoice choice;
    if (const QString wrong = TakePort(line, choice); !wrong.isEmpty())
        return ReportUsage(kCommand, wrong);
    if (!line.Arguments().isEmpty())
        return ReportUsage(kCommand, QStringLiteral("unexpected argument '%1'").arg(line.Arguments().first()));
    const QString port = choice.given;

    CMessagesToStderr messages;
    CBLDCParameters set;
    set.Load(QString()); // the last file's port, as the tool would open it
    CLinkSession link(set);
    if (!port.isEmpty()) {
        const QString unusable = link.UsePort(port);
        if (!unusable.isEmpty())
            return ReportUsage(kCommand, unusable);
    }
    const bool sent = link.Send([](CMotorCommands& commands) {
        commands.OpenCommPort();
        commands.StopMotor();
    });
    if (!sent || !link.Watch(0))
        return ExitFailure;
    return ExitOk;
}

} // namespace Cli
