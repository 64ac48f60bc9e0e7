// torquell-boardsim: a simulated T452 board on a pseudo-terminal, for running the tool without
// hardware. Prints the device it serves and runs until interrupted; SIGUSR1 resets the chip,
// SIGUSR2 pulls the cable and plugs it back.

#include "boardsim/SimOptions.h"
#include "boardsim/SimServe.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char** argv)
{
    // Blocked before any thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigaddset(&stopSignals, SIGUSR1);
    sigaddset(&stopSignals, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("torquell-boardsim"));
    SimOptions options;
    if (const int wrong = ReadOptions(app, options))
        return wrong;
    return options.count > 1 ? ServeMany(options, stopSignals) : ServeOne(options, stopSignals);
}
