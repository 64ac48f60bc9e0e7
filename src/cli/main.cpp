#include "cli/Commands.h"
#include "cli/Output.h"
#include "platform/Version.h"

#include <QCoreApplication>

namespace {

// Every command of the program; a new one is one row here and one function in its own file.
const Cli::Command kCommands[] = {
    {"generate", "[FILE.parameters | --defaults] [--out FOLDER] [--strict]",
     "write BLDC_Params.h and BLDC_Params.c from a parameter file", Cli::RunGenerate},
    {"start", "FILE.parameters [--port COMn|DEVICE] [--watch SECONDS [--keep-running] [--csv FILE]]",
     "send a parameter file's settings to the board and start the motor", Cli::RunStart},
    {"stop", "[--port COMn|DEVICE]", "stop the motor", Cli::RunStop},
    {"flash", "[FILE.parameters] [--hex HEXFILE] [--port COMn|DEVICE]",
     "load firmware into the board through its bootstrap loader", Cli::RunFlash},
    {"ports", "", "list the serial devices present and the device each of COM1 to COM4 opens", Cli::RunPorts},
};

void printOverview(void (*print)(const QString&))
{
    print(QStringLiteral("Usage: torquell-cli COMMAND [ARGUMENTS]\n\n"
                         "The command-line companion of Torquell, the tool for the T452 BLDC drive board.\n\n"
                         "Commands:"));
    for (const Cli::Command& command : kCommands) {
        const QString synopsis = QLatin1String(command.synopsis);
        print(QStringLiteral("  %1%2").arg(QLatin1String(command.name), synopsis.isEmpty() ? QString() : QLatin1Char(' ') + synopsis));
        print(QStringLiteral("      %1").arg(QLatin1String(command.summary)));
    }
    print(QStringLiteral("\n'torquell-cli COMMAND --help' explains a command; 'torquell-cli --version' names the build."));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        printOverview(Cli::PrintError);
        return Cli::ExitUsage;
    }
    const QString name = args.takeFirst();
    if (name == QLatin1String("-h") || name == QLatin1String("--help") || name == QLatin1String("help")) {
        printOverview(Cli::PrintOut);
        return Cli::ExitOk;
    }
    if (name == QLatin1String("--version")) {
        Cli::PrintOut(Version::Line(QStringLiteral("torquell-cli")));
        return Cli::ExitOk;
    }
    for (const Cli::Command& command : kCommands) {
        if (name == QLatin1String(command.name))
            return command.run(args);
    }
    Cli::PrintError(QStringLiteral("torquell-cli: unknown command '%1'").arg(name));
    Cli::PrintError(QStringLiteral("Try 'torquell-cli --help'."));
    return Cli::ExitUsage;
}
