// torquell-boardsim: a simulated T452 board on a pseudo-terminal, for running the tool without
// hardware. Prints the device it serves and runs until interrupted.

#include "boardsim/SimBoard.h"

#include "platform/Profile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>

#include <csignal>
#include <cstdio>
#include <mutex>

namespace {
QByteArray hex(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex(' ').toUpper();
}

std::mutex g_print;
} // namespace

int main(int argc, char** argv)
{
    // Blocked before any thread starts, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("torquell-boardsim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated T452 board on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption setup(QStringLiteral("setup"),
                                   QStringLiteral("Point COMn of the tool's profile at the board while it runs."),
                                   QStringLiteral("COMn"));
    const QCommandLineOption pace(QStringLiteral("pace"), QStringLiteral("Pace both directions at 9600 baud."));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Receive, but never answer."));
    const QCommandLineOption drop(QStringLiteral("drop"), QStringLiteral("Lose every n-th byte sent."), QStringLiteral("n"));
    const QCommandLineOption corrupt(QStringLiteral("corrupt"), QStringLiteral("Invert every n-th byte sent."),
                                     QStringLiteral("n"));
    const QCommandLineOption pull(QStringLiteral("pull-after"),
                                  QStringLiteral("Pull the cable after k received bytes."), QStringLiteral("k"));
    const QCommandLineOption polePairs(QStringLiteral("pole-pairs"), QStringLiteral("Pole pairs of the motor (1)."),
                                       QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Print every frame both ways."));
    parser.addOptions({setup, pace, silent, drop, corrupt, pull, polePairs, verbose});
    parser.process(app);

    QString comName;
    if (parser.isSet(setup)) {
        static const QRegularExpression com(QStringLiteral("^COM([1-9]\\d*)$"), QRegularExpression::CaseInsensitiveOption);
        const auto match = com.match(parser.value(setup));
        if (!match.hasMatch()) {
            std::fprintf(stderr, "torquell-boardsim: --setup takes a port name such as COM1\n");
            return 2;
        }
        comName = QStringLiteral("COM") + match.captured(1);
    }

    CMotorConfig motor;
    motor.polePairs = std::max(1, parser.value(polePairs).toInt());
    CSimBoard board(motor);
    if (parser.isSet(verbose)) {
        board.m_onFrame = [](const CBoardFrame& frame) {
            std::lock_guard lock(g_print);
            std::printf("<- %02X %s\n", frame.type, hex(frame.data).constData());
            std::fflush(stdout);
        };
        board.m_onSend = [](const std::vector<uint8_t>& bytes) {
            std::lock_guard lock(g_print);
            std::printf("-> %s\n", hex(bytes).constData());
            std::fflush(stdout);
        };
    }
    QString error;
    if (!board.Open(&error)) {
        std::fprintf(stderr, "torquell-boardsim: cannot create a pseudo-terminal: %s\n", qPrintable(error));
        return 1;
    }
    board.SetPaced(parser.isSet(pace));
    board.SetSilent(parser.isSet(silent));
    board.SetDropEvery(parser.value(drop).toInt());
    board.SetCorruptEvery(parser.value(corrupt).toInt());
    if (parser.isSet(pull))
        board.PullCableAfter(parser.value(pull).toLongLong());

    const QString device = board.DevicePath();
    QSettings profile{QLatin1String(Profile::kOrganization), QLatin1String(Profile::kApplication)};
    const QString key = QStringLiteral("Ports/") + comName;
    const QVariant previous = comName.isEmpty() ? QVariant() : profile.value(key);
    {
        std::lock_guard lock(g_print);
        std::printf("torquell-boardsim: board on %s\n", qPrintable(device));
        if (comName.isEmpty()) {
            std::printf("Point a COM port of the tool at it with the profile key Ports/COMn, for example\n"
                        "  torquell-boardsim --setup COM1\n"
                        "or add to %s:\n  [Ports]\n  COM1=%s\n",
                        qPrintable(profile.fileName()), qPrintable(device));
        } else {
            Profile::WriteString(QStringLiteral("Ports"), comName, device);
            std::printf("%s now points at it (key Ports/%s in %s); put back on exit.\n", qPrintable(comName),
                        qPrintable(comName), qPrintable(profile.fileName()));
        }
        std::printf("Stop with Ctrl+C.\n");
        std::fflush(stdout);
    }

    int signal = 0;
    sigwait(&stopSignals, &signal);
    board.Close();

    if (!comName.isEmpty()) {
        profile.sync();
        if (profile.value(key).toString() == device) {
            if (previous.isValid())
                profile.setValue(key, previous);
            else
                profile.remove(key);
            profile.sync();
        }
    }
    return 0;
}
