// Flashing four simulated boards at once, each paced at 9600 baud on its own pseudo-terminal
// with its own download worker, against flashing one of them alone: the ratio of the two times
// (the fastest of each). Each worker spends its time waiting for the wire, so four at once should
// take hardly longer than one, even on two cores. Target: at most 1.1.
#include "BenchSupport.h"

#include "boardsim/SimBoard.h"
#include "download/DownloadThread.h"
#include "platform/Message.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <vector>

namespace {

QString g_image;

// Loads the image into every board at once; false unless every download completed.
bool flash(std::span<CSimBoard> boards)
{
    std::vector<std::unique_ptr<CDownloadThread>> workers;
    std::vector<int> statuses(boards.size(), -1);
    for (size_t i = 0; i < boards.size(); ++i) {
        boards[i].Reset();
        boards[i].ClearReceived();
        boards[i].ClearLoader();
        CDownloadThread::Settings settings;
        settings.device = boards[i].DevicePath();
        settings.clock = QStringLiteral("10MHz");
        settings.image = CFirmwareImage::FromFile(g_image);
        workers.push_back(std::make_unique<CDownloadThread>(settings));
        QObject::connect(workers.back().get(), &CDownloadThread::DownloadStatusChanged, workers.back().get(),
                         [&statuses, i](int status) { statuses[i] = status; }, Qt::DirectConnection);
    }
    for (const auto& worker : workers)
        worker->start();
    for (const auto& worker : workers)
        worker->wait();
    return std::all_of(statuses.cbegin(), statuses.cend(), [](int status) { return status == StatusComplete; });
}

void BM_ParallelFlashFourPacedBoards(benchmark::State& state)
{
    std::array<CSimBoard, 4> boards;
    for (CSimBoard& board : boards) {
        if (!board.Open()) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        board.SetPaced(true);
    }
    CBenchRatio ratio(state);
    for (auto _ : state) {
        bool complete = true;
        ratio.Reference([&] { complete = flash(std::span(boards).first(1)) && complete; });
        ratio.Measured([&] { complete = flash(boards) && complete; });
        if (!complete) {
            state.SkipWithError("a download did not complete");
            return;
        }
    }
}
BENCHMARK(BM_ParallelFlashFourPacedBoards)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchFolder();
    QCoreApplication app(argc, argv);
    g_image = QStringLiteral(TORQUELL_SOURCE_DIR "/tests/download/fixture/T452_fixture.hex");
    Msg::SetHandler([](const QString&, const QString&, unsigned) { return int(Msg::IdOk); });
    return RunBenchmarks(argc, argv);
}
