// The parameter-file reader on arbitrary bytes: Load must take anything without a crash, a
// hang or runaway memory; what it loaded must save, generate, and after one save load and
// save again to the same bytes.
#include "FuzzScratch.h"

#include "codegen/GenerateCode.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
QTemporaryDir* g_dir = nullptr;

QString inDir(const char* name)
{
    return g_dir->filePath(QLatin1String(name));
}

QByteArray saveAndRead(const char* name)
{
    const QString path = inDir(name);
    theParameters.Save(path);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = &FuzzScratchDir();
    // Save records the file in the profile: keep the user's profile out of it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(g_dir->filePath(QStringLiteral("config"))));
    qputenv("HOME", QFile::encodeName(g_dir->path()));
    Msg::SetHandler([](const QString&, const QString&, unsigned) { return int(Msg::IdOk); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    theParameters.LoadContent(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    // Saving and generating are plain loops over the tables: on the largest tables they would
    // only cost the fuzzer its speed (seconds per input under the sanitizers).
    if (theParameters.m_acceleratingRamp.m_nNbPoints > 2048 || theParameters.m_states.GetNbStates() > 256)
        return 0;
    CodeGen::WriteSources(theParameters, inDir("BLDC_Params.h"), inDir("BLDC_Params.c"));
    const QByteArray first = saveAndRead("first.parameters");
    if (first.isEmpty())
        std::abort();

    // A saved file is in normal form after one more round (a float read from text may print
    // once differently); from then on Load and Save change nothing.
    theParameters.LoadContent(first);
    const QByteArray second = saveAndRead("second.parameters");
    theParameters.LoadContent(second);
    const QByteArray third = saveAndRead("third.parameters");
    if (second != third)
        std::abort();
    return 0;
}
