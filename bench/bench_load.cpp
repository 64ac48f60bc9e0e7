// Load of parameter files of 100, 1,000 and 10,000 lines, most of them accelerating-table
// entries: the cost must grow linearly with the file (each key is looked up in the index
// built while the file is read once, not by scanning the file again).
#include "params/BLDCParameters.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Every setting of the set and the state table, the ramps, then the table that fills the
// file up to `lines` lines, in the order Save writes them.
QByteArray parameterFile(int lines, int& points)
{
    QByteArray head = "[][Version][0.9]\r\n"
                      "[][Hex Files Location][C:\\BLDC\\T452\\]\r\n"
                      "[Serial Link][COM Port][0x00000001]\r\n"
                      "[System Properties][Number of States][0x00000006]\r\n"
                      "[System Properties\\Hall States][Hall0][0x0000000e]\r\n"
                      "[System Properties\\Hall States][Hall1][0x00000038]\r\n"
                      "[System Properties\\Hall States][Hall2][0x00000023]\r\n"
                      "[System Properties\\PWM States][CC60][0x00000030]\r\n"
                      "[System Properties\\PWM States][CC61][0x00000003]\r\n"
                      "[System Properties\\PWM States][CC62][0x0000000c]\r\n"
                      "[System Properties\\PWM States][COUT60][0x00000006]\r\n"
                      "[System Properties\\PWM States][COUT61][0x00000018]\r\n"
                      "[System Properties\\PWM States][COUT62][0x00000021]\r\n"
                      "[System Properties][Bridge Modulation][0x00000000]\r\n"
                      "[System Properties\\Inactive State][High Side][0x00000001]\r\n"
                      "[System Properties\\Inactive State][Low Side][0x00000001]\r\n"
                      "[System Properties][BLDC Mode][0x00000001]\r\n"
                      "[System Properties][BLDC Record Mode][0x00000000]\r\n"
                      "[System Properties][BLDC Diagnosis Mode][0x00000000]\r\n"
                      "[System Properties][BLDC Comparators Mode][0x00000000]\r\n"
                      "[System Properties][PWM Frequency][0x00000014]\r\n"
                      "[System Properties][Clock Frequency][10MHz]\r\n"
                      "[System Properties][Bridge Configuration][0x00000000]\r\n"
                      "[System Properties][Bridge Driver][0x00000000]\r\n"
                      "[Motor Properties][Number of Pole-Pairs][0x00000001]\r\n"
                      "[Motor Properties\\Positionning Ramp][Settling Time][0.500000]\r\n"
                      "[Motor Properties\\Positionning Ramp][Maximum Duty Cycle][25.000000]\r\n"
                      "[Motor Properties\\Positionning Ramp][Profile][0x00000001]\r\n";
    const QByteArray tail = "[Motor Properties\\Ramp Up][Duty Cycle Start][15.000000]\r\n"
                            "[Motor Properties\\Ramp Up][Duty Cycle End][30.000000]\r\n"
                            "[Motor Properties\\Ramp Up][End Time][1.000000]\r\n"
                            "[Motor Properties][Number of Locking Events][0x00000005]\r\n"
                            "[Motor Properties][Number of Non Sampling Events][0x0000000a]\r\n"
                            "[Main Properties][Motor Direction][0x00000001]\r\n";
    points = lines - int(head.count('\n') + tail.count('\n')) - 1;
    QByteArray file = head;
    for (int i = 0; i < points; ++i)
        file += QByteArray("[Motor Properties\\Accelerating Ramp\\Table][Value") + QByteArray::number(i) + "]["
            + QByteArray::number(0x1000 + i % 0x1000, 16).rightJustified(10, '0').replace(0, 2, "0x") + "]\r\n";
    file += "[Motor Properties\\Accelerating Ramp][Nb Points][" + QByteArray::number(points, 16).prepend("0x") + "]\r\n";
    return file + tail;
}

void BM_Load(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.parameters"));
    int points = 0;
    const QByteArray content = parameterFile(lines, points);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        state.SkipWithError("cannot write the parameter file");
        return;
    }
    file.close();

    CBLDCParameters& set = theParameters; // the settings objects read through the global set
    for (auto _ : state) {
        set.Load(path);
        benchmark::DoNotOptimize(set.m_acceleratingRamp.m_table.data());
    }
    if (set.m_acceleratingRamp.m_nNbPoints != points || int(content.count('\n')) != lines)
        state.SkipWithError("the accelerating table did not load");
    state.SetComplexityN(lines);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * content.size());
}

} // namespace

BENCHMARK(BM_Load)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
