// The firmware download of the test image to the simulated board paced at 9600 baud, with the
// program's own 200 ms read time-out: the time from the start of the worker to its end against
// the wire time of every byte both ways (10 bits a byte) plus the two 200 ms reads around the
// DTR switching. Target: within 3 % of it. Each block goes out in one write; the board answers
// each with one byte, so the transfer is bound by these round trips and nothing else.
#include "boardsim/SimBoard.h"
#include "download/DownloadThread.h"
#include "platform/Message.h"
#include "platform/Profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

QString g_image;

void BM_DownloadToPacedBoard(benchmark::State& state)
{
    CSimBoard board;
    if (!board.Open()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    board.SetPaced(true);
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), board.DevicePath());

    double ratio = 0;
    double wire = 0;
    double total = 0;
    long long out = 0;
    long long in = 0;
    for (auto _ : state) {
        board.Reset();
        board.ClearReceived();
        board.ClearLoader();
        const long long sentBefore = board.SentCount();

        CDownloadThread::Settings settings;
        settings.comPort = 1;
        settings.clock = QStringLiteral("10MHz");
        settings.image = CFirmwareImage::FromFile(g_image);
        CDownloadThread worker(settings);
        int status = -1;
        QObject::connect(&worker, &CDownloadThread::DownloadStatusChanged, &worker, [&](int s) { status = s; },
                         Qt::DirectConnection);

        const auto start = std::chrono::steady_clock::now();
        worker.start();
        worker.wait();
        const auto end = std::chrono::steady_clock::now();
        if (status != StatusComplete) {
            state.SkipWithError("the download did not complete");
            return;
        }
        out = board.Received().size();
        in = board.SentCount() - sentBefore;
        total = std::chrono::duration<double>(end - start).count();
        wire = double(out + in) * CSimBoard::kBitsPerByte / CSimBoard::kBaudRate
               + 2 * CDownloadThread::kReadTimeoutMs / 1000.0;
        ratio = total / wire;
        state.SetIterationTime(total);
    }
    state.counters["ratio"] = ratio;
    state.counters["bytes_out"] = double(out);
    state.counters["bytes_in"] = double(in);
    state.counters["reference_s"] = wire;
    state.counters["total_s"] = total;
}
BENCHMARK(BM_DownloadToPacedBoard)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A private profile for the port's name; the image is the tests' fixture.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    QCoreApplication app(argc, argv);
    g_image = QStringLiteral(TORQUELL_SOURCE_DIR "/tests/download/fixture/T452_fixture.hex");
    Msg::SetHandler([](const QString&, const QString&, unsigned) { return int(Msg::IdOk); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
