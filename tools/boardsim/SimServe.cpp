#include "boardsim/SimServe.h"

#include "boardsim/SimBoard.h"
#include "platform/Profile.h"
#include "serial/SimulatedBoards.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex g_print;

// How long SIGUSR2 leaves the cable out.
constexpr int kReplugSeconds = 2;

QByteArray hex(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex(' ').toUpper();
}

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

// Prints every frame both ways, after the board's number when there are several (`number` 0:
// the board alone).
void printFrames(CSimBoard& board, int number)
{
    const QByteArray who = number > 0 ? QByteArray::number(number) + ' ' : QByteArray();
    board.m_onFrame = [who](const CBoardFrame& frame) {
        std::lock_guard lock(g_print);
        std::printf("%s<- %02X %s\n", who.constData(), frame.type, hex(frame.data).constData());
        std::fflush(stdout);
    };
    board.m_onSend = [who](const std::vector<uint8_t>& bytes) {
        std::lock_guard lock(g_print);
        std::printf("%s-> %s\n", who.constData(), hex(bytes).constData());
        std::fflush(stdout);
    };
}

void dumpOnProgramStart(CSimBoard& board, int number, const QString& dumpPath)
{
    const QByteArray who = number > 0 ? QStringLiteral("board %1: ").arg(number).toUtf8() : QByteArray();
    board.m_onProgramStart = [dumpPath, who](const CBootLoader& loader) {
        const bool written = dumpMemory(dumpPath, loader);
        std::lock_guard lock(g_print);
        if (written)
            std::printf("torquell-boardsim: %sprogram loaded and started; memory written to %s\n", who.constData(),
                        qPrintable(dumpPath));
        else
            std::fprintf(stderr, "torquell-boardsim: cannot write %s\n", qPrintable(dumpPath));
        std::fflush(stdout);
    };
}

// Board `number` (0: the board alone) with its faults, open on a pseudo-terminal; null, told on
// stderr, when none can be made.
std::unique_ptr<CSimBoard> openBoard(const SimOptions& options, int number, const QString& dumpPath,
                                     const QString& linkPath)
{
    const Faults& fault = options.faults[size_t(std::max(number, 1) - 1)];
    CMotorConfig motor;
    motor.polePairs = std::max(1, options.polePairs);
    motor.neverLocks = fault.noLock;
    auto board = std::make_unique<CSimBoard>(motor);
    if (options.verbose)
        printFrames(*board, number);
    if (!dumpPath.isEmpty())
        dumpOnProgramStart(*board, number, dumpPath);
    board->SetLoaderFaults(fault.loader);
    board->SetStablePath(linkPath);
    QString error;
    if (!board->Open(&error)) {
        std::fprintf(stderr, "torquell-boardsim: cannot create a pseudo-terminal: %s\n", qPrintable(error));
        return nullptr;
    }
    board->SetPaced(fault.pace);
    board->SetSilent(fault.silent);
    board->SetDropEvery(fault.drop);
    board->SetCorruptEvery(fault.corrupt);
    if (fault.pullAfter >= 0)
        board->PullCableAfter(fault.pullAfter);
    if (fault.pullAtBlock >= 0)
        board->PullCableAtBlock(fault.pullAtBlock);
    return board;
}

void printLine(const char* text)
{
    std::lock_guard lock(g_print);
    std::printf("%s", text);
    std::fflush(stdout);
}

void announceOne(const CSimBoard& board, const QString& device, const QString& linkPath, const QString& comName,
                 const SimulatedBoards::CAnnouncement& announcement, const QSettings& profile)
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

// Until a signal that stops the program: SIGUSR1 resets the chip, SIGUSR2 pulls the cable.
void serveSignals(CSimBoard& board, const sigset_t& stopSignals)
{
    int signal = 0;
    while (sigwait(&stopSignals, &signal) == 0 && (signal == SIGUSR1 || signal == SIGUSR2)) {
        if (signal == SIGUSR1) {
            board.Reset();
            printLine("torquell-boardsim: reset, running the link firmware\n");
            continue;
        }
        // Out for a moment, as an adapter unplugged and plugged back; the motor keeps its state.
        board.Close();
        printLine("torquell-boardsim: cable pulled\n");
        std::this_thread::sleep_for(std::chrono::seconds(kReplugSeconds));
        QString error;
        if (!board.Open(&error)) {
            std::fprintf(stderr, "torquell-boardsim: cannot plug the cable back: %s\n", qPrintable(error));
            break;
        }
        std::lock_guard lock(g_print);
        std::printf("torquell-boardsim: cable plugged back, board on %s\n", qPrintable(board.DevicePath()));
        std::fflush(stdout);
    }
}

// Points COMn, COMn+1, ... at the boards and prints where they are; what the keys held before.
std::vector<std::pair<QString, QVariant>> announceMany(const std::vector<QString>& names, int firstCom,
                                                       const QSettings& profile)
{
    std::vector<std::pair<QString, QVariant>> previous; // COMn's keys and what they held
    const int count = int(names.size());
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
    return previous;
}

void serveSignals(const std::vector<std::unique_ptr<CSimBoard>>& boards, const sigset_t& stopSignals)
{
    int signal = 0;
    while (sigwait(&stopSignals, &signal) == 0 && (signal == SIGUSR1 || signal == SIGUSR2)) {
        if (signal == SIGUSR1) {
            for (const auto& board : boards)
                board->Reset();
            printLine("torquell-boardsim: every board reset, running the link firmware\n");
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
}

// Puts a profile key back as it was, unless someone else changed it since.
void restoreKey(QSettings& profile, const QString& key, const QVariant& previous, const QString& ours)
{
    if (profile.value(key).toString() != ours)
        return;
    if (previous.isValid())
        profile.setValue(key, previous);
    else
        profile.remove(key);
}

} // namespace

int ServeOne(const SimOptions& options, const sigset_t& stopSignals)
{
    const QString& dumpPath = options.dump;
    const QString linkPath = options.hasLink ? QFileInfo(options.link).absoluteFilePath() : QString();
    const std::unique_ptr<CSimBoard> board = openBoard(options, 0, dumpPath, linkPath);
    if (!board)
        return 1;
    const QString device = linkPath.isEmpty() ? board->DevicePath() : linkPath;
    // The Ports dialog and `torquell-cli ports` find the board here; the file goes on exit.
    const SimulatedBoards::CAnnouncement announcement(device, QCoreApplication::applicationPid());
    QSettings profile{QLatin1String(Profile::kOrganization), QLatin1String(Profile::kApplication)};
    const QString& comName = options.comName;
    const QString key = QStringLiteral("Ports/") + comName;
    const QVariant previous = comName.isEmpty() ? QVariant() : profile.value(key);
    announceOne(*board, device, linkPath, comName, announcement, profile);
    serveSignals(*board, stopSignals);
    board->Close();
    if (!dumpPath.isEmpty())
        board->WithLoader([&](const CBootLoader& loader) { return dumpMemory(dumpPath, loader); });
    if (!comName.isEmpty()) {
        profile.sync();
        if (profile.value(key).toString() == device) {
            restoreKey(profile, key, previous, device);
            profile.sync();
        }
    }
    return 0;
}

int ServeMany(const SimOptions& options, const sigset_t& stopSignals)
{
    const int count = options.count;
    std::vector<std::unique_ptr<CSimBoard>> boards;
    std::vector<QString> names;
    for (int number = 1; number <= count; ++number) {
        const QString linkPath =
            options.link.isEmpty() ? QString() : QFileInfo(numbered(options.link, number, count)).absoluteFilePath();
        auto board = openBoard(options, number, numbered(options.dump, number, count), linkPath);
        if (!board)
            return 1;
        names.push_back(linkPath.isEmpty() ? board->DevicePath() : linkPath);
        boards.push_back(std::move(board));
    }
    // The Ports dialog lists one board of a process: the first.
    const SimulatedBoards::CAnnouncement announcement(names.front(), QCoreApplication::applicationPid());
    QSettings profile{QLatin1String(Profile::kOrganization), QLatin1String(Profile::kApplication)};
    const int firstCom = options.comName.isEmpty() ? 0 : options.comName.mid(3).toInt();
    const auto previous = announceMany(names, firstCom, profile);
    serveSignals(boards, stopSignals);
    for (size_t i = 0; i < boards.size(); ++i) {
        boards[i]->Close();
        const QString dumpPath = numbered(options.dump, int(i + 1), count);
        if (!dumpPath.isEmpty())
            boards[i]->WithLoader([&](const CBootLoader& loader) { return dumpMemory(dumpPath, loader); });
    }
    profile.sync();
    for (size_t i = 0; i < previous.size(); ++i)
        restoreKey(profile, previous[i].first, previous[i].second, names[i]);
    profile.sync();
    return 0;
}
