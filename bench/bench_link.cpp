// The motor link: how fast the link takes the board's bytes (with and without its traces), and
// Start against the simulated board paced at 9600 baud: the wall time from the command to the
// board's last byte, write calls and the drain behind the event loop included, against the wire
// time of the bytes (10 bits a byte). That ratio is the guarded counter `ratio`; target: within
// 2 % of the wire time, with the calling (user-interface) thread returning at once.
#include "boardsim/SimBoard.h"
#include "link/BoardLink.h"
#include "link/FileTraces.h"
#include "link/MotorCommands.h"
#include "link/MotorLink.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "serial/MSComm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// A second of a running motor in diagnosis mode, then a record buffer of 200 step times.
QByteArray boardTraffic()
{
    QByteArray bytes;
    for (int i = 0; i < 10; ++i) {
        bytes += QByteArray::fromHex("ff020103ff1303e807ff2203a9ff43010203");
    }
    bytes += QByteArray::fromHex("ffff0190");
    for (int i = 0; i < 200; ++i) {
        bytes.append(char(0x10 + i / 64));
        bytes.append(char(i));
    }
    return bytes;
}

void BM_ReceiverThroughput(benchmark::State& state)
{
    CBLDCParameters set; // nobody to answer: no port is bound to it
    set.m_strClock = QStringLiteral("10MHz");
    set.m_nPolePairs = 2;
    set.m_nTimer13Period = 1874;
    set.m_nBldcMode = 1;
    set.m_bDiagnosisMode = true;
    const QByteArray traffic = boardTraffic();
    std::unique_ptr<CFileTraces> traces = state.range(0) ? std::make_unique<CFileTraces>() : nullptr;
    CMotorLink link(nullptr, set, traces.get());
    for (auto _ : state) {
        for (const char byte : traffic)
            link.ProcessLinkByte(uint8_t(byte));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * traffic.size());
    state.SetLabel(state.range(0) ? "with traces" : "decoding only");
}
BENCHMARK(BM_ReceiverThroughput)->Arg(0)->Arg(1);

void BM_StartAgainstPacedBoard(benchmark::State& state)
{
    CSimBoard board;
    if (!board.Open()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    board.SetPaced(true);
    board.SetSilent(true);
    CBLDCParameters set;
    CBoardLink boardLink(set);
    boardLink.Listen(nullptr); // as behind the Main page, without traces
    CMSComm& comm = boardLink.Comm();
    comm.SetDevice(board.DevicePath());
    CMotorCommands& commands = boardLink.Commands();
    commands.OpenCommPort();

    double ratio = 0;
    double callMs = 0;
    double wire = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        set.LoadContent(QByteArray()); // defaults, everything pending: the longest Start
        board.ClearReceived();
        const long long before = board.ReceivedCount();

        const auto start = std::chrono::steady_clock::now();
        commands.StartMotor();
        const auto returned = std::chrono::steady_clock::now();

        // Nothing has left yet: the call only queued the bytes. They drain while the event
        // loop runs, as they do behind the desktop tool's sheet.
        const qint64 count = comm.GetOutBufferCount();
        QElapsedTimer guard;
        guard.start();
        while (board.ReceivedCount() - before < count) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (guard.elapsed() > 60000) {
                state.SkipWithError("the board did not receive everything");
                return;
            }
        }
        const auto lastByte = board.LastByteTime();
        const double elapsed = std::chrono::duration<double>(lastByte - start).count();
        bytes = count;
        wire = double(count) * CSimBoard::kBitsPerByte / CSimBoard::kBaudRate;
        ratio = elapsed / wire;
        callMs = std::chrono::duration<double, std::milli>(returned - start).count();
        state.SetIterationTime(elapsed);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["wire_s"] = wire;
    state.counters["ratio"] = ratio;
    state.counters["call_returned_ms"] = callMs;
}
BENCHMARK(BM_StartAgainstPacedBoard)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the serial port runs on its event loop
    QTemporaryDir dir;                 // the link's traces
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    Msg::SetHandler([](const QString&, const QString&, unsigned) { return int(Msg::IdOk); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
