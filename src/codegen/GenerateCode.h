#pragma once

#include <QString>

class CBLDCParameters;
class CTextFile;

// The firmware's parameter sources BLDC_Params.h and BLDC_Params.c: the frame of each file,
// with the settings objects' snippets at their places.
namespace CodeGen {

inline constexpr const char* kHeaderName = "BLDC_Params.h";
inline constexpr const char* kSourceName = "BLDC_Params.c";

// Where GenerateCode writes: "<folder>\BLDC_Params.h" formed from the stored folder text, then
// made a path of this system. The folder's bytes as the parameter file held them are the
// path's bytes (on Linux, "C:\" maps into the home folder).
QString HeaderPathIn(const QString& storedFolder);
QString SourcePathIn(const QString& storedFolder);

// Derives the Timer13 values and the state table's derived fields afresh, so that the files
// always match the settings, then writes the header and the source. A set with a value that
// its C type cannot hold, or a table the firmware's compiler rejects (Checks::ForGenerate), is
// refused with a message naming the setting, the table and the entry: nothing is written. The
// old pair is replaced only when both new files are complete; otherwise both old files stay
// as they were. When a file cannot be written, shows "Cannot open <path> file for writing !"
// and returns false.
bool WriteSources(CBLDCParameters& set, const QString& headerPath, const QString& sourcePath);
// WriteSources into the stored folder ("Hex Files Location"); an empty folder is refused with
// a message that names the setting.
bool WriteSourcesIn(CBLDCParameters& set, const QString& storedFolder);
// The Generate command: WriteSourcesIn the set's own "Hex Files Location".
bool GenerateCode(CBLDCParameters& set);

// The steps of WriteSources on files that are open already (a memory buffer too): deriving
// the Timer13 values and the state table's derived fields, then the text of each file. These
// check nothing: they write whatever the set holds.
void Derive(CBLDCParameters& set);
void WriteHeader(CBLDCParameters& set, CTextFile& file);
void WriteSource(CBLDCParameters& set, CTextFile& file);

} // namespace CodeGen
