// torquell-boardsim: a simulated T452 board on a pseudo-terminal, for running the tool without
// hardware. Prints the device it serves and runs until interrupted; SIGUSR1 resets the chip,
// SIGUSR2 pulls the cable and plugs it back.

#include "boardsim/SimBoard.h"

#include "platform/Profile.h"
#include "serial/SimulatedBoards.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

// PATH of board `number` of several: "run.hex" -> "run-2.hex"; PATH itself for a single board.
QString numbered(const QString& path, int number, int count)
{
    if (path.isEmpty() || count == 1)
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(QStringLiteral("%1-%2%3").arg(base).arg(number).arg(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

// One board's faults, as the options name them: the same for every board (--silent), or for
// board I alone (--fault I:silent, --fault I:refuse-block=B).
struct Faults {
    bool pace = false;
    bool noLock = false;
    bool silent = false;
    int drop = 0;
    int corrupt = 0;
    long long pullAfter = -1;
    int pullAtBlock = -1;
    CBootLoader::Faults loader;
};

// Applies "KIND" or "KIND=VALUE" to the faults; false for a kind it does not know or a value
// missing.
bool applyFault(const QString& fault, Faults& faults)
{
    const QString kind = fault.section(QLatin1Char('='), 0, 0);
    const QString text = fault.section(QLatin1Char('='), 1);
    bool ok = !text.isEmpty();
    const long long value = text.toLongLong(&ok);
    if (kind == QLatin1String("pace"))
        faults.pace = true;
    else if (kind == QLatin1String("silent"))
        faults.silent = true;
    else if (kind == QLatin1String("no-lock"))
        faults.noLock = true;
    else if (kind == QLatin1String("loader-silent"))
        faults.loader.silent = true;
    else if (!ok || value < 0)
        return false;
    else if (kind == QLatin1String("drop"))
        faults.drop = int(value);
    else if (kind == QLatin1String("corrupt"))
        faults.corrupt = int(value);
    else if (kind == QLatin1String("pull-after"))
        faults.pullAfter = value;
    else if (kind == QLatin1String("pull-at-block"))
        faults.pullAtBlock = int(value);
    else if (kind == QLatin1String("refuse-writes"))
        faults.loader.refuseWrites = int(value);
    else if (kind == QLatin1String("refuse-block"))
        faults.loader.refuseBlock = int(value);
    else if (kind == QLatin1String("silent-at-block"))
        faults.loader.silentFromBlock = int(value);
    else
        return false;
    return true;
}

// Several boards in one process: the same signals act on every board.
int serveMany(int count, const std::vector<Faults>& faults, int firstCom, int polePairs, bool verbose, const QString& link,
              const QString& dump, const sigset_t& stopSignals)
{
    CMotorConfig motor;
    motor.polePairs = std::max(1, polePairs);
    std::vector<std::unique_ptr<CSimBoard>> boards;
    std::vector<QString> names;
    for (int i = 0; i < count; ++i) {
        const int number = i + 1;
        CMotorConfig boardMotor = motor;
        boardMotor.neverLocks = faults[size_t(i)].noLock;
        auto board = std::make_unique<CSimBoard>(boardMotor);
        if (verbose) {
            board->m_onFrame = [number](const CBoardFrame& frame) {
                std::lock_guard lock(g_print);
                std::printf("%d <- %02X %s\n", number, frame.type, hex(frame.data).constData());
                std::fflush(stdout);
            };
            board->m_onSend = [number](const std::vector<uint8_t>& bytes) {
                std::lock_guard lock(g_print);
                std::printf("%d -> %s\n", number, hex(bytes).constData());
                std::fflush(stdout);
            };
        }
        const QString dumpPath = numbered(dump, number, count);
        if (!dumpPath.isEmpty()) {
            board->m_onProgramStart = [dumpPath, number](const CBootLoader& loader) {
                const bool written = dumpMemory(dumpPath, loader);
                std::lock_guard lock(g_print);
                if (written)
                    std::printf("torquell-boardsim: board %d: program loaded and started; memory written to %s\n", number,
                                qPrintable(dumpPath));
                else
                    std::fprintf(stderr, "torquell-boardsim: cannot write %s\n", qPrintable(dumpPath));
                std::fflush(stdout);
            };
        }
        const Faults& fault = faults[size_t(i)];
        board->SetLoaderFaults(fault.loader);
        const QString linkPath = link.isEmpty() ? QString() : QFileInfo(numbered(link, number, count)).absoluteFilePath();
        board->SetStablePath(linkPath);
        QString error;
        if (!board->Open(&error)) {
            std::fprintf(stderr, "torquell-boardsim: cannot create a pseudo-terminal: %s\n", qPrintable(error));
            return 1;
        }
        board->SetPaced(fault.pace);
        board->SetSilent(fault.silent);
        board->SetDropEvery(fault.drop);
        board->SetCorruptEvery(fault.corrupt);
        if (fault.pullAfter >= 0)
            board->PullCableAfter(fault.pullAfter);
        if (fault.pullAtBlock >= 0)
            board->PullCableAtBlock(fault.pullAtBlock);
        names.push_back(linkPath.isEmpty() ? board->DevicePath() : linkPath);
        boards.push_back(std::move(board));
    }
    // The Ports dialog lists one board of a process: the first.
    const SimulatedBoards::CAnnouncement announcement(names.front(), QCoreApplication::applicationPid());
    QSettings profile{QLatin1String(Profile::kOrganization), QLatin1String(Profile::kApplication)};
    std::vector<std::pair<QString, QVariant>> previous; // COMn's keys and what they held
    {
        std::lock_guard lock(g_print);
        std::printf("torquell-boardsim: %d boards\n", count);
        for (int i = 0; i < count; ++i) {
            QString com;
            if (firstCom > 0) {
                com = QStringLiteral("COM%1").arg(firstCom + i);
                const QString key = QStringLiteral("Ports/") + com;
                previous.emplace_back(key, profile.value(key));
                Profile::WriteString(QStringLiteral("Ports"), com, names[size_t(i)]);
            }
            std::printf("board %d on %s%s\n", i + 1, qPrintable(names[size_t(i)]),
                        com.isEmpty() ? "" : qPrintable(QStringLiteral(" (%1)").arg(com)));
        }
        std::printf("All at once: --ports ");
        for (int i = 0; i < count; ++i)
            std::printf("%s%s", i ? "," : "", qPrintable(firstCom > 0 ? QStringLiteral("COM%1").arg(firstCom + i) : names[size_t(i)]));
        std::printf("\nStop with Ctrl+C.\n");
        std::fflush(stdout);
    }

    int signal = 0;
    while (sigwait(&stopSignals, &signal) == 0 && (signal == SIGUSR1 || signal == SIGUSR2)) {
        if (signal == SIGUSR1) {
            for (const auto& board : boards)
                board->Reset();
            std::lock_guard lock(g_print);
            std::printf("torquell-boardsim: every board reset, running the link firmware\n");
            std::fflush(stdout);
            continue;
        }
        for (const auto& board : boards)
            board->Close();
        std::this_thread::sleep_for(std::chrono::seconds(kReplugSeconds));
        for (size_t i = 0; i < boards.size(); ++i) {
            QString error;
            if (!boards[i]->Open(&error)) {
                std::fprintf(stderr, "torquell-boardsim: cannot plug board %d back: %s\n", int(i + 1), qPrintable(error));
                continue;
            }
            std::lock_guard lock(g_print);
            std::printf("torquell-boardsim: board %d plugged back on %s\n", int(i + 1), qPrintable(boards[i]->DevicePath()));
            std::fflush(stdout);
        }
    }
    for (size_t i = 0; i < boards.size(); ++i) {
        boards[i]->Close();
        const QString dumpPath = numbered(dump, int(i + 1), count);
        if (!dumpPath.isEmpty())
            boards[i]->WithLoader([&](const CBootLoader& loader) { return dumpMemory(dumpPath, loader); });
    }
    profile.sync();
    for (size_t i = 0; i < previous.size(); ++i) {
        const auto& [key, value] = previous[i];
        if (profile.value(key).toString() != names[i])
            continue;
        if (value.isValid())
            profile.setValue(key, value);
        else
            profile.remove(key);
    }
    profile.sync();
    return 0;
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
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("Serve N boards, each on a pseudo-terminal of its own (1); "
                                                  "--setup COMn then points COMn, COMn+1, ... at them, and --link "
                                                  "and --dump-memory take the board's number: PATH-1, FILE-2.hex."),
                                   QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("A fault of board I alone (from 1): pace, silent, no-lock (the motor "
                                                  "never locks), loader-silent, "
                                                  "drop=n, corrupt=n, pull-after=k, pull-at-block=K, "
                                                  "refuse-writes=K, refuse-block=B or silent-at-block=B (the loader "
                                                  "answers nothing from block B on); more than once for more."),
                                   QStringLiteral("I:FAULT"));
    parser.addOptions({setup, pace, silent, drop, corrupt, pull, polePairs, verbose, loaderSilent, refuseWrites,
                       refuseBlock, pullAtBlock, link, dump, count, fault});
    parser.process(app);

    bool countOk = false;
    const int boardCount = parser.value(count).toInt(&countOk);
    if (!countOk || boardCount < 1 || boardCount > 64) {
        std::fprintf(stderr, "torquell-boardsim: --count takes a number of boards from 1 to 64\n");
        return 2;
    }
    Faults common;
    common.pace = parser.isSet(pace);
    common.silent = parser.isSet(silent);
    common.drop = parser.value(drop).toInt();
    common.corrupt = parser.value(corrupt).toInt();
    if (parser.isSet(pull))
        common.pullAfter = parser.value(pull).toLongLong();
    if (parser.isSet(pullAtBlock))
        common.pullAtBlock = parser.value(pullAtBlock).toInt();
    common.loader.silent = parser.isSet(loaderSilent);
    common.loader.refuseWrites = std::max(0, parser.value(refuseWrites).toInt());
    common.loader.refuseBlock = parser.isSet(refuseBlock) ? parser.value(refuseBlock).toInt() : -1;
    std::vector<Faults> faults(size_t(boardCount), common);
    for (const QString& given : parser.values(fault)) {
        bool numberOk = false;
        const int number = given.section(QLatin1Char(':'), 0, 0).toInt(&numberOk);
        if (!numberOk || number < 1 || number > boardCount || !given.contains(QLatin1Char(':'))
            || !applyFault(given.section(QLatin1Char(':'), 1), faults[size_t(number - 1)])) {
            std::fprintf(stderr, "torquell-boardsim: --fault takes I:FAULT with I from 1 to %d and a fault of "
                                 "--help, not '%s'\n", boardCount, qPrintable(given));
            return 2;
        }
    }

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
    if (boardCount > 1)
        return serveMany(boardCount, faults, comName.isEmpty() ? 0 : comName.mid(3).toInt(), parser.value(polePairs).toInt(),
                         parser.isSet(verbose), parser.value(link), parser.value(dump), stopSignals);

    CMotorConfig motor;
    motor.polePairs = std::max(1, parser.value(polePairs).toInt());
    motor.neverLocks = faults[0].noLock;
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
    board.SetLoaderFaults(faults[0].loader);
    const QString linkPath = parser.isSet(link) ? QFileInfo(parser.value(link)).absoluteFilePath() : QString();
    board.SetStablePath(linkPath);
    QString error;
    if (!board.Open(&error)) {
        std::fprintf(stderr, "torquell-boardsim: cannot create a pseudo-terminal: %s\n", qPrintable(error));
        return 1;
    }
    board.SetPaced(faults[0].pace);
    board.SetSilent(faults[0].silent);
    board.SetDropEvery(faults[0].drop);
    board.SetCorruptEvery(faults[0].corrupt);
    if (faults[0].pullAfter >= 0)
        board.PullCableAfter(faults[0].pullAfter);
    if (faults[0].pullAtBlock >= 0)
        board.PullCableAtBlock(faults[0].pullAtBlock);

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
