// Load of parameter files of 100, 1,000 and 10,000 lines, most of them accelerating-table
// entries: the cost must grow linearly with the file (each key is looked up in the index
// built while the file is read once, not by scanning the file again).
#include "params/BLDCParameters.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

int countLines(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : -1;
}

// A file as the tool saves it, its accelerating table filling it up to `lines` lines.
// Returns the number of table points, or -1.
int writeParameterFile(const QString& path, int lines)
{
    CBLDCParameters& set = theParameters;
    set.LoadContent(QByteArray());
    set.m_acceleratingRamp.m_nNbPoints = 0;
    set.m_acceleratingRamp.ResizeTable();
    set.Save(path);
    const int points = lines - countLines(path);
    set.m_acceleratingRamp.m_nNbPoints = points;
    set.m_acceleratingRamp.ResizeTable();
    for (int i = 0; i < points; ++i)
        set.m_acceleratingRamp.m_table[size_t(i)] = uint16_t(0x1000 + i % 0x1000);
    set.Save(path);
    return countLines(path) == lines ? points : -1;
}

void BM_Load(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    // Save names its file in the profile: keep the user's profile out of the benchmark.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    const QString path = dir.filePath(QStringLiteral("bench.parameters"));
    const int points = writeParameterFile(path, lines);
    if (points < 0) {
        state.SkipWithError("cannot write the parameter file");
        return;
    }

    CBLDCParameters& set = theParameters; // the settings objects read through the global set
    for (auto _ : state) {
        set.Load(path);
        benchmark::DoNotOptimize(set.m_acceleratingRamp.m_table.data());
    }
    if (set.m_acceleratingRamp.m_nNbPoints != points || set.m_acceleratingRamp.m_table.back() == 0)
        state.SkipWithError("the accelerating table did not load");
    state.SetComplexityN(lines);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * QFile(path).size());
}

} // namespace

BENCHMARK(BM_Load)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
