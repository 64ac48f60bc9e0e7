#include "cli/FlashEveryPort.h"

#include "cli/FlashExit.h"
#include "cli/Interrupts.h"
#include "cli/MultiPort.h"
#include "cli/Output.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <memory>
#include <vector>

namespace Cli {

namespace {

// One board of a flash on several ports: its worker and what it has said so far.
struct Board {
    PortChoice port;
    QString device;
    std::unique_ptr<CDownloadThread> worker;
    int finalStatus = -1;
    int percent = 0;
    int syncAttempts = 0;
    bool downloading = false; // synchronised: from now on its memory is being written
    bool refused = false;
    bool ended = false;
    bool told = false; // its failure is on its line already
    QElapsedTimer timer;
    double seconds = 0;
};

// A board per port, each with a worker of the common settings on its own port.
std::vector<Board> makeBoards(const CDownloadThread::Settings& common, const QList<PortChoice>& ports)
{
    std::vector<Board> boards(size_t(ports.size()));
    for (int i = 0; i < ports.size(); ++i) {
        Board& board = boards[size_t(i)];
        board.port = ports[i];
        board.device = DeviceOf(ports[i]);
        CDownloadThread::Settings settings = common;
        if (ports[i].kind == Paths::PortName::Com) {
            settings.comPort = ports[i].number;
            settings.device.clear();
        } else {
            settings.device = ports[i].given;
        }
        board.worker = std::make_unique<CDownloadThread>(std::move(settings));
    }
    return boards;
}

// Board `i`'s reports onto its line; its end counts down `running`, and the last one ends `loop`.
void follow(Board& board, int i, CPortLines& lines, const CFirmwareImage& image, QEventLoop& loop, int& running)
{
    CDownloadThread* worker = board.worker.get();
    QObject::connect(worker, &CDownloadThread::SetDownloadProgress, &loop, [&lines, &board, i](int percent) {
        // Plain output says every tenth, as a flash on one port does.
        const bool tenth = percent / 10 > board.percent / 10;
        board.percent = percent;
        lines.Set(i, QStringLiteral("%1 %").arg(percent), !tenth);
    });
    QObject::connect(worker, &CDownloadThread::DownloadStatusChanged, &loop, [&lines, &board, &image, i](int status) {
        if (status == StatusSyncAttempt) {
            ++board.syncAttempts;
            const bool told = board.syncAttempts == 1 || board.syncAttempts % 100 == 0;
            lines.Set(i, ShownStatus(status, board.syncAttempts, image), !told);
            return;
        }
        if (status == StatusDownloading)
            board.downloading = true;
        else
            board.finalStatus = status;
        // Each board's end on its line as it happens, a failure too: the others go on.
        if (status != StatusDownloading && status != StatusComplete)
            board.told = true;
        lines.Set(i, CDownloadThread::StatusText(status, board.syncAttempts, image));
    });
    QObject::connect(worker, &CDownloadThread::TransmissionFailed, &loop, [&lines, &board, i] {
        board.refused = true;
        board.told = true;
        lines.Set(i, CDownloadThread::TransmissionFailedText());
    });
    QObject::connect(worker, &QThread::finished, &loop, [&board, &running, &loop] {
        board.ended = true;
        board.seconds = double(board.timer.elapsed()) / 1000.0;
        if (--running == 0)
            loop.quit();
    }, Qt::QueuedConnection);
}

// How a board's download ended: a row of the summary.
PortOutcome outcomeOf(const Board& board, const CFirmwareImage& image, bool interrupted)
{
    PortOutcome outcome;
    outcome.port = board.port.given;
    outcome.device = board.device;
    outcome.seconds = board.seconds;
    outcome.bytes = board.worker->BytesLoaded();
    if (board.finalStatus == StatusComplete && !board.refused) {
        outcome.code = FlashOk;
        outcome.result = QStringLiteral("complete");
    } else if (interrupted) {
        outcome.code = FlashInterrupted;
        outcome.result = QStringLiteral("interrupted");
    } else if (board.refused) {
        outcome.code = FlashRefused;
        outcome.result = CDownloadThread::TransmissionFailedText();
    } else {
        outcome.code = FlashExitFor(board.finalStatus);
        outcome.result = CDownloadThread::StatusText(board.finalStatus, board.syncAttempts, image);
        if (outcome.result.isEmpty())
            outcome.result = QStringLiteral("ended without a result");
    }
    return outcome;
}

// After the lines: each failure on stderr, the table, the hints and the boards left with a
// partial image.
void tellEnd(const std::vector<Board>& boards, const QList<PortOutcome>& outcomes, bool interrupted,
             const QStringList& partial)
{
    // The failures each on stderr, with what the port said, as on one port.
    for (int i = 0; i < int(boards.size()); ++i) {
        const PortOutcome& outcome = outcomes[i];
        if (outcome.code == FlashOk || interrupted)
            continue;
        QString text = QStringLiteral("%1: %2").arg(outcome.port, outcome.result);
        const QString detail = boards[size_t(i)].worker->Detail();
        if (!detail.isEmpty())
            text += QStringLiteral(" (%1)").arg(detail);
        ReportError(text);
    }
    if (std::any_of(outcomes.begin(), outcomes.end(), [](const PortOutcome& o) { return o.code == FlashRefused; }))
        PrintError(CDownloadThread::TransmissionFailedHint());
    PrintSummary(outcomes);
    // One hint per kind of failure, in the order of the codes.
    if (!interrupted)
        TellHints(outcomes, RemedyFor);
    if (interrupted)
        ReportError(QStringLiteral("interrupted: every download stopped and its port is closed"));
    if (!partial.isEmpty())
        ReportError(QStringLiteral("%1 may now hold a partial image: load %2 again before use")
                        .arg(partial.join(QStringLiteral(", ")), partial.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
}

} // namespace

int FlashEveryPort(const CDownloadThread::Settings& common, const QList<PortChoice>& ports)
{
    const CInterrupts interrupts;
    const CFirmwareImage image = common.image;
    if (image.GetSource() != CFirmwareImage::Source::None)
        PrintOut(QStringLiteral("Image: %1").arg(image.Describe()));

    std::vector<Board> boards = makeBoards(common, ports);
    CPortLines lines(NamesOf(ports), StdoutIsTerminal());
    QEventLoop loop;
    int running = int(boards.size());
    for (int i = 0; i < int(boards.size()); ++i)
        follow(boards[size_t(i)], i, lines, image, loop, running);
    QObject::connect(&interrupts, &CInterrupts::Interrupted, &loop, [&boards] {
        for (Board& board : boards)
            board.worker->Abort();
    });
    for (Board& board : boards) {
        board.timer.start();
        board.worker->start();
    }
    loop.exec();
    for (Board& board : boards)
        board.worker->wait();
    QCoreApplication::sendPostedEvents(&loop);

    QList<PortOutcome> outcomes;
    QStringList partial;
    const bool interrupted = interrupts.Received() != 0;
    for (int i = 0; i < int(boards.size()); ++i) {
        const Board& board = boards[size_t(i)];
        const PortOutcome outcome = outcomeOf(board, image, interrupted);
        if (outcome.code != FlashOk) {
            if (!board.told || interrupted)
                lines.Set(i, outcome.result);
            if (board.downloading)
                partial << board.port.given;
        }
        outcomes << outcome;
    }
    lines.Finish();
    tellEnd(boards, outcomes, interrupted, partial);
    return WorstCode(outcomes);
}

} // namespace Cli
