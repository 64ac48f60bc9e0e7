// The parameter-file reader on arbitrary bytes: Load must take anything without a crash, a
// hang or runaway memory; what it loaded must save and generate, and after one save load and
// save again to the same bytes. Everything runs in memory on a fresh set per input, so the
// fuzzer spends its time in our code rather than in the file system. Most inputs load a set
// that an input before them loaded already (a changed byte in a line no key reads, say):
// generating and the second round find nothing new there, so they run once per loaded set.
#include "codegen/GenerateCode.h"
#include "files/TextFile.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "store/ParameterFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

// What makes ASan slow on a target that allocates per line: recording each allocation's
// stack, filling fresh blocks, and a large quarantine that keeps walking through memory out of
// the cache. A report still names the faulting access, and an input allocates about 100 kB, so
// 1 MB of freed blocks outlives several inputs. The environment's ASAN_OPTIONS come on top.
extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=0:max_malloc_fill_size=0:quarantine_size_mb=1:detect_leaks=0";
}

namespace {
QByteArray saved(CBLDCParameters& set)
{
    CTextFile file;
    file.OpenInMemory();
    set.SaveContent(file);
    return file.Content();
}

// Whether a set that saves to these bytes, with these exact floats (the saved text rounds them)
// and count as read, was checked already. Every other part of the set that Generate and Load
// use is in the saved bytes.
bool checkedBefore(const CBLDCParameters& set, const QByteArray& savedBytes)
{
    static std::unordered_set<size_t> checked;
    const float floats[] = {set.m_positioningRamp.m_fSettlingTime, set.m_positioningRamp.m_fMaxDutyCycle,
                            set.m_rampUp.m_fDutyCycleStart, set.m_rampUp.m_fDutyCycleEnd, set.m_rampUp.m_fEndTime};
    QByteArray key = savedBytes;
    key.append(reinterpret_cast<const char*>(floats), sizeof floats);
    key.append(reinterpret_cast<const char*>(&set.m_acceleratingRamp.m_nFileNbPoints), sizeof(int));
    // A bounded memory: forgetting only costs a repeated check.
    if (checked.size() > (1u << 20))
        checked.clear();
    return !checked.insert(std::hash<std::string_view>()(std::string_view(key.constData(), size_t(key.size())))).second;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Msg::SetHandler([](const QString&, const QString&, unsigned) { return int(Msg::IdOk); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Making, deriving, saving and generating the tables are plain loops over them: a few
    // bytes declaring the largest tables would only cost the fuzzer its speed (the tests load
    // those).
    // The file is read once: the look at its table sizes and the load share it.
    const CParameterFile file(input, CBLDCParameters::FileTables());
    if (file.ReadInt("System Properties", "Number of States", 6) > 64
        || file.ReadInt("Motor Properties\\Accelerating Ramp", "Nb Points", 100) > 256)
        return 0;
    CBLDCParameters set;
    set.LoadContent(file);
    const QByteArray first = saved(set);
    if (first.isEmpty())
        std::abort();
    if (checkedBefore(set, first))
        return 0;
    CTextFile generated;
    generated.OpenInMemory();
    CodeGen::Derive(set);
    CodeGen::WriteHeader(set, generated);
    CodeGen::WriteSource(set, generated);
    if (generated.Content().isEmpty())
        std::abort();

    // A saved file is in normal form after one more round (a float read from text may print
    // once differently); from then on Load and Save change nothing. When the first round
    // changed nothing, the next one cannot either: Load of the same bytes gives the same set.
    set.LoadContent(first);
    const QByteArray second = saved(set);
    if (second == first)
        return 0;
    set.LoadContent(second);
    if (saved(set) != second)
        std::abort();
    return 0;
}
