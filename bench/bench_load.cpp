// Load, Save and Generate of parameter files by the program's set, each against the plain file
// work on the same bytes: a read for Load, a whole-file replace for Save and Generate. Load must
// cost in proportion to the file, not to the table sizes it declares.
#include "BenchSupport.h"

#include "codegen/GenerateCode.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"

#include <QFile>
#include <QSaveFile>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What Load does with the disk, and nothing else: open, read every byte, close.
qsizetype plainRead(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    benchmark::DoNotOptimize(bytes.constData());
    return bytes.size();
}

// What Save and Generate do with the disk: the bytes written whole into a file that then
// replaces the target.
bool plainReplace(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// The set as the tool saves it, its accelerating table filling it up to about `bytes` bytes
// (the defaults alone when the table's lines would not fit). Returns the number of table
// points, or -1.
int fillSet(CBLDCParameters& set, qint64 bytes)
{
    const QString probe = BenchPath("probe.parameters");
    set.LoadContent(QByteArray());
    set.m_acceleratingRamp.m_nNbPoints = 0;
    set.m_acceleratingRamp.ResizeTable();
    set.Save(probe);
    // A table line: "[Motor Properties\Accelerating Ramp\Table][ValueN][0x0000hhhh]\r\n".
    constexpr qint64 kLineBytes = 66;
    const qint64 room = bytes - QFile(probe).size();
    const int points = int(std::clamp<qint64>(room / kLineBytes, 0, 65535));
    set.m_acceleratingRamp.m_nNbPoints = points;
    set.m_acceleratingRamp.ResizeTable();
    for (int i = 0; i < points; ++i)
        set.m_acceleratingRamp.m_table[size_t(i)] = uint16_t(0x1000 + i % 0x1000);
    set.Save(probe);
    return points;
}

// The file the tool saves by default (1.8 KB), and with its accelerating table grown to 45 KB,
// 440 KB and the largest the table allows (65,535 points, 4.4 MB).
void BM_Load(benchmark::State& state)
{
    const QString path = BenchPath("load.parameters");
    CBLDCParameters set;
    const int points = fillSet(set, state.range(0));
    if (points < 0 || !plainReplace(path, readAll(BenchPath("probe.parameters")))) {
        state.SkipWithError("cannot write the parameter file");
        return;
    }
    {
        CBenchRatio ratio(state);
        for (auto _ : state) {
            ratio.Reference([&] { plainRead(path); });
            ratio.Measured([&] { set.Load(path); });
        }
    }
    if (set.m_acceleratingRamp.m_nNbPoints != points || (points > 0 && set.m_acceleratingRamp.m_table.back() == 0))
        state.SkipWithError("the accelerating table did not load");
    state.counters["bytes"] = double(QFile(path).size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * QFile(path).size());
}
BENCHMARK(BM_Load)->Arg(1800)->Arg(45000)->Arg(440000)->Arg(4400000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 61 bytes that declare the largest accelerating table: the table is made, its entries are
// not looked for one by one.
void BM_LoadSmallFileDeclaringMaxPoints(benchmark::State& state)
{
    const QByteArray content = "[Motor Properties\\Accelerating Ramp][Nb Points][0x0000ffff]\r\n";
    const QString path = BenchPath("small.parameters");
    if (content.size() != 61 || !plainReplace(path, content)) {
        state.SkipWithError("cannot write the parameter file");
        return;
    }
    CBLDCParameters set;
    {
        CBenchRatio ratio(state);
        for (auto _ : state) {
            ratio.Reference([&] { plainRead(path); });
            ratio.Measured([&] { set.Load(path); });
        }
    }
    if (set.m_acceleratingRamp.m_table.size() != 65535)
        state.SkipWithError("the table was not made");
}
BENCHMARK(BM_LoadSmallFileDeclaringMaxPoints)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Save(benchmark::State& state)
{
    CBLDCParameters set;
    if (fillSet(set, state.range(0)) < 0) {
        state.SkipWithError("cannot make the set");
        return;
    }
    const QByteArray bytes = readAll(BenchPath("probe.parameters"));
    const QString path = BenchPath("save.parameters");
    const QString plain = BenchPath("plain.parameters");
    {
        CBenchRatio ratio(state);
        for (auto _ : state) {
            ratio.Reference([&] { plainReplace(plain, bytes); });
            ratio.Measured([&] { set.Save(path); });
        }
    }
    if (readAll(path) != bytes)
        state.SkipWithError("Save wrote other bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(BM_Save)->Arg(660000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The two generated files of a set whose accelerating table has 1,000 points.
void BM_Generate(benchmark::State& state)
{
    CBLDCParameters set;
    set.LoadContent(QByteArray());
    set.m_acceleratingRamp.m_nNbPoints = 1000;
    set.m_acceleratingRamp.ResizeTable();
    for (int i = 0; i < 1000; ++i)
        set.m_acceleratingRamp.m_table[size_t(i)] = uint16_t(60000 - 50 * i);
    const QString header = BenchPath("BLDC_Params.h");
    const QString source = BenchPath("BLDC_Params.c");
    if (!CodeGen::WriteSources(set, header, source)) {
        state.SkipWithError("cannot generate");
        return;
    }
    const QByteArray headerBytes = readAll(header);
    const QByteArray sourceBytes = readAll(source);
    const QString plainHeader = BenchPath("plain.h");
    const QString plainSource = BenchPath("plain.c");
    {
        CBenchRatio ratio(state);
        for (auto _ : state) {
            ratio.Reference([&] {
                plainReplace(plainHeader, headerBytes);
                plainReplace(plainSource, sourceBytes);
            });
            ratio.Measured([&] { CodeGen::WriteSources(set, header, source); });
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (headerBytes.size() + sourceBytes.size()));
}
BENCHMARK(BM_Generate)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    BenchFolder();
    Msg::SetHandler([](const QString&, const QString&, unsigned) { return int(Msg::IdOk); });
    return RunBenchmarks(argc, argv);
}
