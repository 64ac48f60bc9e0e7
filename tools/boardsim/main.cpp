// torquell-boardsim: a simulated T452 board on a pseudo-terminal, for running the tool without
// hardware. Prints the device it serves and runs until interrupted; SIGUSR1 resets the chip,
// SIGUSR2 pulls the cable and plugs it back.

#include "boardsim/SimBoard.h"

#include "platform/Profile.h"
#include "platform/SimulatedBoards.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>

#include <QFileInfo>
#include <QSaveFile>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {
QByteArray hex(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex(' ').toUpper();
}

std::mutex g_print;

// How long SIGUSR2 leaves the cable out.
constexpr int kReplugSeconds = 2;

const char* const kDescription =
    "A simulated T452 board on a pseudo-terminal.\n"
    "\n"
    "The board runs its link firmware: it takes the tool's frames, and on Start its motor\n"
    "positions, accelerates and locks, with status, speed and record reports.\n"
    "\n"
    "Bootstrap loader: a pseudo-terminal has no DTR line, so the reset into the chip's loader\n"
    "that the tool makes with DTR on a real board comes from the byte stream here: a 0x80\n"
    "between frames (the link never sends one) resets the chip into its loader, which takes\n"
    "that byte as its first synchronisation byte and answers 0x55. A running motor stops, as\n"
    "on any reset. The loader then takes header, data and end blocks, checks their length and\n"
    "XOR checksum, answers 0x55 to a good block and 0xAA to a bad one, writes the data into\n"
    "its 64 KiB memory, and on the start header runs the loaded program: the board is back on\n"
    "its link firmware, fresh from reset. A download broken off leaves the board in its\n"
    "loader until the next download (whose 0x80 starts it over) or a reset (kill -USR1 <pid>).";

// Intel HEX of what the loader wrote, replaced whole.
bool dumpMemory(const QString& path, const CBootLoader& loader)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string hex = loader.DumpHex();
    file.write(hex.data(), qint64(hex.size()));
    return file.commit();
}
} // namespace

int main(int argc, char** argv)
{
    // Blocked before any thread starts, so only sigwait below sees them.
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
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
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
    const QCommandLineOption loaderSilent(QStringLiteral("loader-silent"),
                                          QStringLiteral("The loader takes everything and answers nothing."));
    const QCommandLineOption refuseWrites(QStringLiteral("refuse-writes"),
                                          QStringLiteral("The loader refuses the first K writes of every block."),
                                          QStringLiteral("K"));
    const QCommandLineOption refuseBlock(QStringLiteral("refuse-block"),
                                         QStringLiteral("The loader refuses block B (0 is the first header) for ever."),
                                         QStringLiteral("B"));
    const QCommandLineOption pullAtBlock(QStringLiteral("pull-at-block"),
                                         QStringLiteral("Pull the cable when the loader has received K blocks."),
                                         QStringLiteral("K"));
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Serve the board also under PATH, a symbolic link that stays when "
                                                 "the cable is pulled and plugged back (SIGUSR2) and goes while it "
                                                 "is out; --setup then points COMn at PATH."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption dump(QStringLiteral("dump-memory"),
                                  QStringLiteral("Write what the loader received to FILE as Intel HEX, each time a "
                                                 "download has started its program and on exit."),
                                  QStringLiteral("FILE"));
    parser.addOptions({setup, pace, silent, drop, corrupt, pull, polePairs, verbose, loaderSilent, refuseWrites,
                       refuseBlock, pullAtBlock, link, dump});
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
    const QString dumpPath = parser.value(dump);
    if (!dumpPath.isEmpty()) {
        board.m_onProgramStart = [dumpPath](const CBootLoader& loader) {
            const bool written = dumpMemory(dumpPath, loader);
            std::lock_guard lock(g_print);
            if (written)
                std::printf("torquell-boardsim: program loaded and started; memory written to %s\n", qPrintable(dumpPath));
            else
                std::fprintf(stderr, "torquell-boardsim: cannot write %s\n", qPrintable(dumpPath));
            std::fflush(stdout);
        };
    }
    CBootLoader::Faults faults;
    faults.silent = parser.isSet(loaderSilent);
    faults.refuseWrites = std::max(0, parser.value(refuseWrites).toInt());
    faults.refuseBlock = parser.isSet(refuseBlock) ? parser.value(refuseBlock).toInt() : -1;
    board.SetLoaderFaults(faults);
    const QString linkPath = parser.isSet(link) ? QFileInfo(parser.value(link)).absoluteFilePath() : QString();
    board.SetStablePath(linkPath);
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
    if (parser.isSet(pullAtBlock))
        board.PullCableAtBlock(parser.value(pullAtBlock).toInt());

    const QString device = linkPath.isEmpty() ? board.DevicePath() : linkPath;
    // The Ports dialog and `torquell-cli ports` find the board here; the file goes on exit.
    const SimulatedBoards::CAnnouncement announcement(device, QCoreApplication::applicationPid());
    QSettings profile{QLatin1String(Profile::kOrganization), QLatin1String(Profile::kApplication)};
    const QString key = QStringLiteral("Ports/") + comName;
    const QVariant previous = comName.isEmpty() ? QVariant() : profile.value(key);
    {
        std::lock_guard lock(g_print);
        if (linkPath.isEmpty())
            std::printf("torquell-boardsim: board on %s\n", qPrintable(device));
        else
            std::printf("torquell-boardsim: board on %s (now %s)\n", qPrintable(device), qPrintable(board.DevicePath()));
        if (announcement.Path().isEmpty())
            std::fprintf(stderr, "torquell-boardsim: cannot announce the board to the Ports dialog: %s\n",
                         qPrintable(announcement.Error()));
        else
            std::printf("Listed as \"%s\" by the tool's Ports dialog and torquell-cli ports (%s).\n",
                        SimulatedBoards::kDescription, qPrintable(announcement.Path()));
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
    while (sigwait(&stopSignals, &signal) == 0 && (signal == SIGUSR1 || signal == SIGUSR2)) {
        if (signal == SIGUSR1) {
            board.Reset();
            std::lock_guard lock(g_print);
            std::printf("torquell-boardsim: reset, running the link firmware\n");
            std::fflush(stdout);
            continue;
        }
        // Out for a moment, as an adapter unplugged and plugged back; the motor keeps its state.
        board.Close();
        {
            std::lock_guard lock(g_print);
            std::printf("torquell-boardsim: cable pulled\n");
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::seconds(kReplugSeconds));
        if (!board.Open(&error)) {
            std::fprintf(stderr, "torquell-boardsim: cannot plug the cable back: %s\n", qPrintable(error));
            break;
        }
        std::lock_guard lock(g_print);
        std::printf("torquell-boardsim: cable plugged back, board on %s\n", qPrintable(board.DevicePath()));
        std::fflush(stdout);
    }
    board.Close();
    if (!dumpPath.isEmpty())
        board.WithLoader([&](const CBootLoader& loader) { return dumpMemory(dumpPath, loader); });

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
