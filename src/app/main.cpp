/*
 * Starts the desktop tool in one of three ways: printing help or the version, replaying a run
 * file, or running the normal application. Text requests are answered first with a core
 * application only. Otherwise the application's names are set, the options parsed, and the trace
 * folder and message handler put in place before the replay or the normal run begins.
 */
#include "app/BLDCApp.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Version.h"
#include "platform/ui/MessageBoxHandler.h"
#include "res/Strings.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {

// The desktop entry starts the tool with this option: a program started from a menu has no
// folder of the user's choosing, so its traces go to the user's state folder.
const QString kDesktopOption = QStringLiteral("desktop");
const QString kVersionOption = QStringLiteral("version");
const QString kReplayOption = QStringLiteral("replay");
const QString kReplaySpeedOption = QStringLiteral("replay-speed");

// Shared by both parsers, so the help text lists the same options that the real start accepts.
void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("The desktop tool for the T452 BLDC motor drive board: motor and power-stage parameters,\n"
                       "parameter files, the firmware's parameter sources, firmware download, and starting,\n"
                       "stopping and watching the motor over RS-232.\n\n"
                       "The link's traces (rs232.txt, debug.txt, test.txt, DebugBuffer.txt) are written into the\n"
                       "current folder."));
    parser.addHelpOption();
    parser.addOption({kVersionOption, QStringLiteral("Show the version and the source commit of this build.")});
    parser.addOption({kDesktopOption, QStringLiteral("Started from the desktop menu: write the traces into\n"
                                                     "$XDG_STATE_HOME/torquell (~/.local/state/torquell).")});
    parser.addOption({kReplayOption,
                      QStringLiteral("Play a run file (recorded with Record in the link monitor, or\n"
                                     "torquell-cli start --record) as if the board spoke; nothing is sent."),
                      QStringLiteral("RUNFILE")});
    parser.addOption({kReplaySpeedOption,
                      QStringLiteral("With --replay: play FACTOR times as fast as recorded (default 1), or\n"
                                     "as fast as it goes with 0 or max."),
                      QStringLiteral("FACTOR")});
}

// --help and --version answer without a display.
bool asksForText(int argc, char* argv[])
{
    // Compares whole arguments before any Qt application exists, since constructing QApplication
    // already needs a display.
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"-h", "-?", "--help", "--help-all", "--version"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

int answerText(int argc, char* argv[])
{
    QCoreApplication core(argc, argv);
    QCommandLineParser parser;
    describe(parser);
    // parse, unlike process, neither exits nor reports wrong options, so the version is printed
    // even beside an unknown option. With both --version and --help, the version wins.
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(kVersionOption)) {
        std::printf("%s\n", qPrintable(Version::Line(QStringLiteral("torquell"))));
        return 0;
    }
    // showHelp ends the process with this exit code, so no return follows.
    parser.showHelp(0);
}

} // namespace

int main(int argc, char* argv[])
{
    if (asksForText(argc, argv))
        return answerText(argc, argv);

    QApplication app(argc, argv);
    // The profile and every caption use the application's name, whatever the program file is
    // called.
    QCoreApplication::setOrganizationName(QLatin1String(Profile::kOrganization));
    // Set ahead of the parser and of everything that reads the profile.
    QCoreApplication::setApplicationName(Res::AppName());
    QCoreApplication::setApplicationVersion(Version::Number());
    QGuiApplication::setApplicationDisplayName(Res::AppName());
    // Ties the windows to the desktop entry (the task bar's icon and name).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.aldrevo.Torquell"));

    QCommandLineParser parser;
    describe(parser);
    parser.process(app); // a wrong option is told on stderr, exit code 1
    if (parser.isSet(kDesktopOption))
        Paths::SetTraceFolder(Paths::StateFolder());

    // Installed before either path runs, because messages show no box without a handler.
    InstallMessageBoxHandler();
    if (parser.isSet(kReplayOption)) {
        double speed = 1.0;
        // The factor is looked at only with --replay; without it the option has no effect.
        if (parser.isSet(kReplaySpeedOption)) {
            const QString factor = parser.value(kReplaySpeedOption);
            bool ok = factor == QLatin1String("max");
            speed = ok ? 0.0 : factor.toDouble(&ok);
            // Written as !(speed >= 0.0) so that "nan", which fails every comparison, is refused
            // along with negatives; the upper bound also refuses "inf". So "4" passes, while "-1"
            // and "abc" end with exit code 2.
            if (!ok || !(speed >= 0.0) || speed > 1e6) {
                std::fprintf(stderr, "torquell: --replay-speed needs a factor of 0 or more, or max\n");
                return 2;
            }
        }
        // Exit code 1 tells a failed replay from the 2 of a bad factor.
        return CBLDCApp::Replay(theParameters, parser.value(kReplayOption), speed) ? 0 : 1;
    }
    theApp.InitInstance();
    return theApp.ExitInstance();
}
