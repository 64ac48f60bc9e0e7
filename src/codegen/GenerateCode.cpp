#include "codegen/GenerateCode.h"

#include "files/TextFile.h"
#include "params/BLDCParameters.h"
#include "params/SetChecks.h"
#include "platform/Message.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#include <cstring>

namespace {

const char* const kStars = "//****************************************************************************\n";
const char* const kDashes = "//----------------------------------------------------------------------------\n";

// The text and its line break, written at once (the texts here are short).
void line(CTextFile& file, const char* text)
{
    // The text goes through Write and not Printf, so a percent sign in it is not taken for a
    // format.
    const size_t length = std::strlen(text);
    char buffer[256];
    // Up to 255 characters fit, as the line break needs the last of the 256 bytes. A longer text
    // is written in two steps instead of being cut.
    if (length >= sizeof buffer) {
        file.Write(QByteArrayView(text, qsizetype(length)));
        file.Write("\n");
        return;
    }
    std::memcpy(buffer, text, length);
    // Overwrites the place of a terminating zero; none is needed, since Write is given the length.
    buffer[length] = '\n';
    file.Write(QByteArrayView(buffer, qsizetype(length + 1)));
}

void empty(CTextFile& file)
{
    file.Printf("\n");
}

// A section title framed by two lines of stars, with an empty line before it. Many sections of the
// generated files have nothing but this banner.
void banner(CTextFile& file, const char* title)
{
    empty(file);
    file.Write(kStars);
    line(file, title);
    file.Write(kStars);
}

// The comment block at the top of a generated file. The three texts that differ are passed in
// complete with their "//", because they are written as they stand.
void fileHeader(CTextFile& file, const char* module, const char* fileName, const char* description)
{
    file.Write(kStars);
    line(file, module);
    line(file, fileName);
    line(file, "// @Project       BLDC.vrk");
    file.Write(kDashes);
    line(file, "// @Controller    Aldrevo T452-7R");
    line(file, "//");
    line(file, "// @Compiler      Keil");
    line(file, "//");
    line(file, "// @Codegenerator 2.2");
    line(file, "//");
    line(file, description);
    line(file, "//");
    file.Write(kDashes);
    // A fixed text, so that generating twice gives the same bytes.
    line(file, "// @Date          13.02.03 17:22:54");
    line(file, "//");
    file.Write(kStars);
}

// Writes the declarations and defines, in the order the sections have in the file. It only
// formats: the set must already be derived and checked.
void writeHeader(CBLDCParameters& set, CTextFile& file)
{
    fileHeader(file, "// @Module        Project Settings", "// @Filename      BLDC_Params.H",
               "// @Description   Defines and macros specific to motor in use");
    empty(file);
    line(file, "#ifndef _BLDC_PARAMS_H_");
    line(file, "#define _BLDC_PARAMS_H_");
    banner(file, "// @Project Includes");
    banner(file, "// @Macros");
    banner(file, "// @Defines");
    empty(file);
    line(file, "// These lines are only comments, please define those in the compiler preprocessor defines");
    empty(file);
    line(file, "// Operating mode of the motor:");
    line(file, "//   if you want the motor to work with Hall sensors");
    line(file, "//     define BLDC_HALL_SENSORS_MODE");
    line(file, "//   if you want it to work in a Sensorless mode");
    line(file, "//     define BLDC_SENSORLESS_MODE");
    line(file, "//   if you want it to work in a Sensorless mode with comparators");
    line(file, "//     define BLDC_SENSORLESS_COMPARATORS_MODE");
    empty(file);
    line(file, "// The clock frequency of the system has to be given with a define too");
    line(file, "//   define CRYSTAL_FREQUENCY_10MHZ");
    line(file, "//   define CRYSTAL_FREQUENCY_1067MHZ");
    empty(file);
    empty(file);
    // The defines come before the externs further down, and each part of the set writes its own. A
    // new part with tables needs a call here or among the externs, and one to its WriteTables in
    // writeSource.
    set.m_states.WriteDefines(file);
    set.m_positioningRamp.WriteDefines(file);
    set.m_acceleratingRamp.WriteDefines(file);
    set.m_rampUp.WriteDefines(file);
    banner(file, "// @Typedefs");
    banner(file, "// @Imported Global Variables");
    banner(file, "// @Global Variables");
    empty(file);
    // Each of these fixed declarations has its definition in writeSource, with the same type and
    // name. A change to one side alone would leave the firmware with a conflicting or unresolved
    // name.
    line(file, "extern unsigned short code Timer13_PeriodValue;");
    line(file, "extern ubyte code Timer13_ClockDivider;");
    empty(file);
    set.m_states.WriteExterns(file);
    line(file, "extern ubyte code BLDC_PassiveState;");
    line(file, "extern ubyte code BridgeConfiguration;");
    line(file, "extern ubyte code BridgeModulation;");
    line(file, "extern ubyte code BridgeDriver;");
    line(file, "extern ubyte code BLDC_Nb_Locking_Events;");
    line(file, "extern unsigned short code BLDC_NonSamplingPeriod;");
    set.m_positioningRamp.WriteExterns(file);
    set.m_acceleratingRamp.WriteExterns(file);
    // These lines are text for the firmware's compiler. The condition is not evaluated here, so
    // both declarations are written for every set.
    line(file, "#ifdef BLDC_SENSORLESS_MODE");
    line(file, "extern ubyte code BEMFADCChannel[];");
    line(file, "extern ubyte code BEMFDirection[];");
    line(file, "#endif\t// #ifdef BLDC_SENSORLESS_MODE");
    set.m_rampUp.WriteExterns(file);
    banner(file, "// @Prototypes Of Global Functions");
    banner(file, "// @Interrupt Vectors");
    banner(file, "// @Project Includes");
    empty(file);
    line(file, "#endif  // ifndef _BLDC_PARAMS_H_");
}

// Writes the definitions with their values. Like writeHeader it takes the set as it stands, so the
// timer values and phase states must come from an earlier Derive.
void writeSource(CBLDCParameters& set, CTextFile& file)
{
    fileHeader(file, "// @Module        BLDC Motor Specific parameters", "// @Filename      BLDC_Params.C",
               "// @Description   Variables and constants specific to motor in use");
    banner(file, "// @Project Includes");
    empty(file);
    line(file, "#include \"MAIN.H\"");
    banner(file, "// @Macros");
    banner(file, "// @Defines");
    banner(file, "// @Typedefs");
    banner(file, "// @Imported Global Variables");
    banner(file, "// @Global Variables");
    empty(file);
    line(file, "// PWM frequency");
    // The precision pads with zeros to at least four hex digits: 1023 is written as 0x03ff.
    file.Printf("unsigned short code Timer13_PeriodValue = 0x%.4x;\n", static_cast<unsigned>(set.m_nTimer13Period));
    file.Printf("ubyte code Timer13_ClockDivider = %d;\n", set.m_nTimer13Divider);
    empty(file);
    set.m_states.WriteTables(file);
    empty(file);
    line(file, "// Passive state of bridge");
    file.Printf("ubyte code BLDC_PassiveState = 0x%.2x;\n", static_cast<unsigned>(set.GetPassiveState()));
    empty(file);
    line(file, "// Bridge Configuration: 0 = Normal, 1 = Inverted");
    file.Printf("ubyte code BridgeConfiguration = %d;\n", set.m_nBridgeConfiguration);
    empty(file);
    line(file, "// Bridge Modulation: 0 = Low Side, 1 = High Side");
    file.Printf("ubyte code BridgeModulation = %d;\n", set.m_nBridgeModulation);
    empty(file);
    line(file, "// Bridge Driver: 0 = Standard, 1 = Zelgate");
    file.Printf("ubyte code BridgeDriver = %d;\n", set.m_nBridgeDriver);
    empty(file);
    // The positioning ramp and the ramp-up are also given the timer period, so their tables depend
    // on ComputeTimer13 having run; the accelerating ramp takes only the file.
    set.m_positioningRamp.WriteTables(file, set.m_nTimer13Period);
    set.m_acceleratingRamp.WriteTables(file);
    set.m_rampUp.WriteTables(file, set.m_nTimer13Period);
    empty(file);
    line(file, "// number of synchronized events before locking onto normal mode");
    // The mask keeps the text to two digits, as the constant is one byte: 5 is written as 0x05,
    // and 300 (0x12c) would come out as 0x2c. WriteSources runs its checks before it gets this
    // far.
    file.Printf("ubyte code BLDC_Nb_Locking_Events = 0x%.2x;\n", static_cast<unsigned>(set.m_nLockingEvents) & 0xffu);
    empty(file);
    line(file, "// number of periods while the ZCE algorithm doesn't work");
    // Two digits of the low byte, although the constant is an unsigned short.
    file.Printf("unsigned short code BLDC_NonSamplingPeriod = 0x%.2x;\n",
                static_cast<unsigned>(set.m_nNonSamplingEvents) & 0xffu);
    empty(file);
    banner(file, "// @External Prototypes");
    banner(file, "// @Prototypes Of Local Functions");
}

// Creates the folder a file goes into, with its parents; the system's reason when it cannot.
QString makeFolderFor(const QString& path)
{
    // The absolute path gives a relative file name a full folder too, based on the current one.
    const QString folder = QFileInfo(path).absolutePath();
#ifdef Q_OS_WIN
    const std::filesystem::path native(folder.toStdWString());
#else
    // Outside Windows a path is a row of bytes, so the name is encoded as Qt encodes file names;
    // on Windows the wide form is used instead.
    const std::filesystem::path native(QFile::encodeName(folder).toStdString());
#endif
    std::error_code error;
    // The return value is false for a folder that already exists, which is no failure, so only the
    // error code is looked at. This overload reports through it and does not throw for a system
    // error.
    std::filesystem::create_directories(native, error);
    return error ? QString::fromLocal8Bit(error.message()) : QString();
}

// The message keeps its text; the system's reason, when known, goes on a second line.
void cannotWrite(const QString& path, const QString& reason)
{
    Msg::Show(QStringLiteral("Cannot open %1 file for writing !").arg(path) + (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason),
              QStringLiteral("Error !"), Msg::Ok);
}

// Joins the folder as stored in the set and a file name into a path for this system. The join uses
// a backslash, and Paths::NativePath gets the whole text last.
QString pathIn(const QString& storedFolder, const char* name)
{
    const QString formed = storedFolder + QLatin1Char('\\') + QLatin1String(name);
    // The text came from the parameter file byte for byte (one character per byte); as a
    // file name those bytes mean what the system's file names mean.
    bool bytes = true;
    // A character above 0xff cannot stand for a single byte, so such a text did not come from the
    // file in that form. toLatin1 would lose the character, and the text is used undecoded.
    for (const QChar c : formed)
        bytes = bytes && c.unicode() <= 0xff;
    // On a UTF-8 system a stored "ü" arrives as the two characters 0xC3 and 0xBC; toLatin1 gives
    // those bytes back and decodeName joins them into one letter.
    return Paths::NativePath(bytes ? QFile::decodeName(formed.toLatin1()) : formed);
}

} // namespace

namespace CodeGen {

QString HeaderPathIn(const QString& storedFolder)
{
    return pathIn(storedFolder, kHeaderName);
}

QString SourcePathIn(const QString& storedFolder)
{
    return pathIn(storedFolder, kSourceName);
}

// Returns true only when both files have been replaced; every false comes after a message to the
// user. The set is not const because Derive updates it, and that change stays even when the
// writing is refused.
bool WriteSources(CBLDCParameters& set, const QString& headerPath, const QString& sourcePath)
{
    // Comes before the checks, so that they judge the derived values that will be written and not
    // those left from earlier settings.
    Derive(set);
    // A value the firmware's C types cannot hold, or a table its compiler rejects, is never
    // written: the old files stay, and the user hears which setting, table and entry.
    if (const Checks::Findings errors = Checks::Errors(Checks::ForGenerate(set)); !errors.empty()) {
        Msg::Show(Checks::Refusal(errors), QStringLiteral("Error !"), Msg::Ok | Msg::IconError);
        return false;
    }
    // A folder that does not exist yet (a fresh install) is made, with its parents.
    const QString headerFolderError = makeFolderFor(headerPath);
    // A folder error does not end the function yet. It is kept and shown only if the file then
    // fails to open.
    const QString sourceFolderError = makeFolderFor(sourcePath);
    // The folder's error is preferred because it is the cause: when the folder could not be made,
    // the file's own error would only say that the path is missing.
    const auto reasonFor = [](const QString& folderError, const CTextFile& file) {
        return folderError.isEmpty() ? file.ErrorString() : folderError;
    };
    // A pair a killed run left half replaced is set right first, and the user told.
    CTextFile::RecoverAndTell(QFileInfo(headerPath).absolutePath());
    // With both files in one folder a single recovery is enough, and the user is not told twice.
    if (QFileInfo(sourcePath).absolutePath() != QFileInfo(headerPath).absolutePath())
        CTextFile::RecoverAndTell(QFileInfo(sourcePath).absolutePath());
    // The pair belongs together: both are written beside their targets first, and the old
    // files are replaced only once both new ones are complete.
    CTextFile header;
    if (!header.Open(headerPath, CTextFile::Replace)) {
        cannotWrite(headerPath, reasonFor(headerFolderError, header));
        return false;
    }
    writeHeader(set, header);
    CTextFile source;
    // On failure the finished header is left uncommitted when the function returns, so the old
    // header stays beside the old source.
    if (!source.Open(sourcePath, CTextFile::Replace)) {
        cannotWrite(sourcePath, reasonFor(sourceFolderError, source));
        return false;
    }
    writeSource(set, source);
    // The result is -1 for success, otherwise the place in the list of the file that failed. The
    // cases below depend on this order: 0 is the header, 1 the source.
    switch (CTextFile::CommitAll({&header, &source})) {
    case -1: return true;
    case 0: cannotWrite(headerPath, header.ErrorString()); return false;
    default: cannotWrite(sourcePath, source.ErrorString()); return false;
    }
}

// Writes the pair under its fixed names into the folder stored in the set. A folder of blanks
// counts as empty and is refused before the set is changed.
bool WriteSourcesIn(CBLDCParameters& set, const QString& storedFolder)
{
    // No folder is not the root folder: say which setting is missing.
    if (storedFolder.trimmed().isEmpty()) {
        Msg::Show(QStringLiteral("The \"Hex Files Location\" is empty: there is no folder to write %1 and %2 into.")
                      .arg(QLatin1String(kHeaderName), QLatin1String(kSourceName)),
                  QStringLiteral("Error !"), Msg::Ok);
        return false;
    }
    return WriteSources(set, HeaderPathIn(storedFolder), SourcePathIn(storedFolder));
}

// Brings the values that depend on other settings up to date: the timer 13 values, and the phase
// states from bridge configuration and modulation. Call it after a change to those settings and
// before anything is written from the set.
void Derive(CBLDCParameters& set)
{
    set.ComputeTimer13();
    set.m_states.UpdatePhaseStates(set.m_nBridgeConfiguration, set.m_nBridgeModulation);
}

// Gives callers the header text in a file of their own choice. Unlike WriteSources it neither
// derives nor checks nor commits; the caller sees to that, and the same goes for WriteSource.
void WriteHeader(CBLDCParameters& set, CTextFile& file)
{
    writeHeader(set, file);
}

void WriteSource(CBLDCParameters& set, CTextFile& file)
{
    writeSource(set, file);
}

} // namespace CodeGen

// The entry point for generating from a set alone: the target folder is the one stored in the set,
// and the result is that of WriteSourcesIn.
bool CodeGen::GenerateCode(CBLDCParameters& set)
{
    return WriteSourcesIn(set, set.m_strHexFolder);
}
