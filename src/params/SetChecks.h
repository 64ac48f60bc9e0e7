#pragma once

#include "params/SettingRanges.h"

#include <QString>

#include <cstdint>
#include <vector>

class CBLDCParameters;

// What is wrong with a parameter set before it reaches the firmware, in one place for the
// window and the command line alike:
//   - Load: every setting out of its range (SettingRanges.h), and in Hall-sensor mode every
//     Hall code the sensors never give (000, 111) or two states share;
//   - Generate: an error for every value the generated sources would hold that its C type
//     cannot (naming the setting, the table and the entry), for tables the firmware's compiler
//     rejects (no state; no point in the accelerating table outside Hall-sensor mode), and the
//     same warnings: a Hall code, an empty accelerating table in Hall-sensor mode.
// The formulas are the generator's own; these checks only compute what it would write.
namespace Checks {

enum class Severity { Warning, Error };

struct Finding {
    Severity severity = Severity::Warning;
    QString setting; // the setting's name as the pages label it
    QString text;    // the whole finding, one line
    bool operator==(const Finding&) const = default;
};
using Findings = std::vector<Finding>;

// Settings out of the range a parameter file may hold (the point count as the file gave it).
Findings OutOfRange(const CBLDCParameters& set);
// In Hall-sensor mode: codes 000 and 111, and codes used by more than one state.
Findings HallCodes(const CBLDCParameters& set);
// Errors for what Generate would write that the firmware cannot take, and its warnings. The
// Timer13 values are derived afresh as Generate derives them.
Findings ForGenerate(const CBLDCParameters& set);
// After a Load: OutOfRange and HallCodes.
Findings ForLoad(const CBLDCParameters& set);
// Every finding of Load and Generate, each once (torquell-cli generate --check).
Findings All(const CBLDCParameters& set);

bool HasErrors(const Findings& findings);
Findings Errors(const Findings& findings);
Findings Warnings(const Findings& findings);

// Per state, in Hall-sensor mode, what is wrong with its Hall code (HallCodeNever,
// HallCodeShared or both); all 0 in other modes.
enum HallProblem : uint8_t { HallCodeNever = 1, HallCodeShared = 2 };
std::vector<uint8_t> HallCodeProblems(const CBLDCParameters& set);
// Hall2 Hall1 Hall0 of a state, as "101".
QString HallCodeText(int state, const CBLDCParameters& set);
// Why a state's Hall cells are marked, for the list's tooltip.
QString HallProblemText(uint8_t problems, const QString& code);

// The warning after a Load that found something: one line per finding.
QString LoadWarning(const QString& path, const Findings& findings);
inline const char* const kLoadWarningCaption = "Warning";
// Generate's refusal: every error, and that nothing was written.
QString Refusal(const Findings& errors);

// "Table from recorded run 3 (the file's table was replaced)" while the accelerating table is
// a recorded run that took the place of the loaded file's; empty otherwise.
QString RecordedRunLine(const CBLDCParameters& set);
// What the "Code Generated" message adds: the recorded-run line and Generate's warnings, each
// on a line of its own after an empty one; empty when there is nothing to add.
QString GeneratedNotes(const CBLDCParameters& set);

} // namespace Checks
