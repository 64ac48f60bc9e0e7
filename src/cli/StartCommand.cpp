#include "cli/Commands.h"
#include "cli/LinkSession.h"
#include "cli/Output.h"

#include "params/BLDCParameters.h"

namespace {

const QString kCommand = QStringLiteral("start");

const char* const kHelp =
    "Usage: torquell-cli start FILE.parameters [--port COMn|DEVICE] [--watch SECONDS]\n"
    "\n"
    "Starts the motor on the board as the desktop tool's Start button does: loads the\n"
    "parameter file as Load does, opens the port at 9600 baud (8 data bits, no parity, one\n"
    "stop bit), sends the start-up message, then every setting and table (all are pending\n"
    "after a load), the timer values and the start command.\n"
    "\n"
    "Arguments:\n"
    "  FILE.parameters        the parameter file\n"
    "  -p, --port COMn|DEVICE the port: COMn as the tool names it (profile key Ports/COMn,\n"
    "                         else /dev/ttyS<n-1>), or a device path; without it the file's port\n"
    "  -w, --watch SECONDS    afterwards, print every message from the board as its debug.txt\n"
    "                         line for this long, answering the board as the tool does; the\n"
    "                         traces rs232.txt, debug.txt, test.txt (and DebugBuffer.txt) are\n"
    "                         written into the current folder. Default 0\n"
    "  -h, --help             show this help\n"
    "\n"
    "The exit code is 0 once every byte has left, 1 when the file cannot be read or the port\n"
    "cannot be opened or is lost (the port's error goes to stderr), 2 for a wrong command line.\n"
    "\n"
    "Example, on a test bench:\n"
    "  torquell-cli start motor.parameters --port COM2 --watch 10\n";

struct Options {
    QString file;
    QString port;
    double watch = 0.0;
    bool help = false;
};

QString parse(const QStringList& args, Options& options)
{
    bool onlyFiles = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool option = !onlyFiles && arg.startsWith(QLatin1Char('-')) && arg.size() > 1;
        if (option && arg == QLatin1String("--")) {
            onlyFiles = true;
        } else if (option && (arg == QLatin1String("-h") || arg == QLatin1String("--help"))) {
            options.help = true;
        } else if (option && (arg == QLatin1String("-p") || arg == QLatin1String("--port"))) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return QStringLiteral("%1 needs a port").arg(arg);
            options.port = args[++i];
        } else if (option && (arg == QLatin1String("-w") || arg == QLatin1String("--watch"))) {
            bool ok = false;
            options.watch = i + 1 < args.size() ? args[i + 1].toDouble(&ok) : 0.0;
            if (!ok || !(options.watch >= 0.0) || options.watch > 86400.0 * 365)
                return QStringLiteral("%1 needs a number of seconds").arg(arg);
            ++i;
        } else if (option) {
            return QStringLiteral("unknown option '%1'").arg(arg);
        } else if (arg.isEmpty()) {
            return QStringLiteral("the parameter file name is empty");
        } else if (!options.file.isEmpty()) {
            return QStringLiteral("one parameter file only ('%1' and '%2' given)").arg(options.file, arg);
        } else {
            options.file = arg;
        }
    }
    if (!options.help && options.file.isEmpty())
        return QStringLiteral("no parameter file given");
    return QString();
}

} // namespace

namespace Cli {

int RunStart(const QStringList& args)
{
    Options options;
    const QString wrong = parse(args, options);
    if (options.help) {
        PrintOut(QString::fromLatin1(kHelp).chopped(1));
        return ExitOk;
    }
    if (!wrong.isEmpty())
        return ReportUsage(kCommand, wrong);

    CMessagesToStderr messages;
    theParameters.Load(options.file);
    if (messages.Count() > 0)
        return ExitFailure;

    CLinkSession link;
    if (!options.port.isEmpty()) {
        const QString unusable = link.UsePort(options.port);
        if (!unusable.isEmpty())
            return ReportUsage(kCommand, unusable);
    }
    const bool sent = link.Send([] {
        theParameters.OpenCommPort();
        theParameters.SendStartupCommand();
        theParameters.StartMotor();
    });
    if (!sent || !link.Watch(options.watch))
        return ExitFailure;
    return ExitOk;
}

} // namespace Cli
