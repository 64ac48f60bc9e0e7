#include "cli/Commands.h"
#include "cli/Output.h"
#include "platform/Version.h"

#include <QCoreApplication>

namespace {

// The printer is passed in, so one text serves both uses: stdout when help was asked for, stderr
// when the command is missing.
void printOverview(void (*print)(const QString&))
{
    print(QStringLiteral("Usage: torquell-cli COMMAND [ARGUMENTS]\n\n"
                         "The command-line companion of Torquell, the tool for the T452 BLDC drive board.\n\n"
                         "Commands:"));
    for (const Cli::Command& command : Cli::AllCommands()) {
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
    for (const Cli::Command& command : Cli::AllCommands()) {
        if (name == QLatin1String(command.name))
            return command.run(args);
    }
    Cli::PrintError(QStringLiteral("torquell-cli: unknown command '%1'").arg(name));
    Cli::PrintError(QStringLiteral("Try 'torquell-cli --help'."));
    return Cli::ExitUsage;
}
