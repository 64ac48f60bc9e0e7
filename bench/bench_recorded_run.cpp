// The Telemetry window's "Open Runs...": what a recorded run costs in memory while it is read and
// decoded (RecordedRun::Read), for runs of 10^5, 10^6 and 10^7 frames.
//
// BM_OpenRecordedRun/N: the peak resident memory while a run of N frames is opened, above what
// the program held before (VmHWM, reset through /proc/self/clear_refs), and what the run keeps.
// BM_RecordedRunMemoryBounded: that peak for 10^6 frames against 10^5: the file is read as it
// is decoded and the trace keeps a bounded window, so ten times the file is not ten times the
// memory.
#include "BenchSupport.h"

#include "telemetry/RecordedRun.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <fstream>
#include <string>

namespace {

// A run of `frames` board reports, 2 ms apart, as a long session sends them: mostly speeds,
// every tenth a control value, every fiftieth a status. Written a piece at a time, so that the
// writer holds little.
bool writeRun(const QString& path, qint64 frames)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = "torquell-run 1\nset clock=10MHz pole-pairs=2 bldc-mode=0 diagnosis=0 timer13-period=1874\n"
                      "open -0.100000 COM1 (/dev/ttyUSB0)\ntx 0.000100 ff00ff2101ff00ff10\nrx 0.010000 ff020101\n";
    qint64 us = 20000;
    for (qint64 i = 0; i < frames; ++i, us += 2000) {
        QByteArray frame;
        if (i % 50 == 0)
            frame = QByteArray::fromHex(i % 100 == 0 ? "ff020102" : "ff020104");
        else if (i % 10 == 0)
            frame = QByteArray::fromHex("ff2203") + char(i & 0xFF);
        else
            frame = QByteArray::fromHex("ff13") + char(0x03 + (i & 3)) + char(i & 0xFF) + char(0x07);
        text += "rx " + QByteArray::number(us / 1000000) + '.' + QByteArray::number(us % 1000000).rightJustified(6, '0')
            + ' ' + frame.toHex() + '\n';
        if (text.size() > (1 << 20)) {
            if (file.write(text) != text.size())
                return false;
            text.clear();
        }
    }
    text += "end " + QByteArray::number(us / 1000000 + 1) + ".000000\n";
    return file.write(text) == text.size() && file.flush();
}

// A line of /proc/self/status ("VmHWM:", "VmRSS:") in bytes; -1 when it cannot be read.
qint64 statusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(std::char_traits<char>::length(key))) * 1024;
    return -1;
}

// The peak resident memory while a run is opened, above what was resident before; -1 when the
// peak cannot be reset or read, or the run cannot be opened. `hwm`: the peak itself.
qint64 peakWhileOpening(const QString& path, RecordedRun& run, qint64* hwm = nullptr)
{
    // What an earlier run freed goes back to the system first: it is not this run's.
    malloc_trim(0);
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5"; // resets VmHWM to what is resident now
        if (!reset.flush())
            return -1;
    }
    const qint64 before = statusBytes("VmRSS:");
    QString error;
    if (!RecordedRun::Read(path, run, &error))
        return -1;
    const qint64 peak = statusBytes("VmHWM:");
    if (hwm)
        *hwm = peak;
    return before < 0 || peak < 0 ? -1 : peak - before;
}

QString runOf(qint64 frames)
{
    const QString path = BenchPath(qPrintable(QStringLiteral("run-%1.tqrun").arg(frames)));
    if (!QFile::exists(path) && !writeRun(path, frames))
        return QString();
    return path;
}

void BM_OpenRecordedRun(benchmark::State& state)
{
    const qint64 frames = state.range(0);
    const QString path = runOf(frames);
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the run file");
        return;
    }
    qint64 peak = 0;
    qint64 hwm = 0;
    size_t speeds = 0;
    for (auto _ : state) {
        RecordedRun run;
        peak = peakWhileOpening(path, run, &hwm);
        if (peak < 0) {
            state.SkipWithError("cannot measure the run's memory");
            return;
        }
        speeds = run.trace.Speed().size();
    }
    state.counters["frames"] = double(frames);
    state.counters["file_mb"] = double(QFile(path).size()) / 1e6;
    state.counters["peak_mb"] = double(peak) / 1e6;
    state.counters["vmhwm_mb"] = double(hwm) / 1e6;
    state.counters["speeds_kept"] = double(speeds);
}
BENCHMARK(BM_OpenRecordedRun)->Arg(100000)->Arg(1000000)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RecordedRunMemoryBounded(benchmark::State& state)
{
    const QString small = runOf(100000);
    const QString large = runOf(1000000);
    if (small.isEmpty() || large.isEmpty()) {
        state.SkipWithError("cannot write the run files");
        return;
    }
    qint64 smallPeak = 0;
    qint64 largePeak = 0;
    for (auto _ : state) {
        RecordedRun first;
        RecordedRun second;
        smallPeak = peakWhileOpening(small, first);
        largePeak = peakWhileOpening(large, second);
        if (smallPeak <= 0 || largePeak < 0) {
            state.SkipWithError("cannot measure the runs' memory");
            return;
        }
    }
    state.counters["ratio"] = double(largePeak) / double(smallPeak);
    state.counters["peak_mb_1e5"] = double(smallPeak) / 1e6;
    state.counters["peak_mb_1e6"] = double(largePeak) / 1e6;
}
BENCHMARK(BM_RecordedRunMemoryBounded)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchFolder();
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
