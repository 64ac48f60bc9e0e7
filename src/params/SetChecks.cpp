#include "params/SetChecks.h"

#include "motor/RampTable.h"
#include "params/BLDCParameters.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>

namespace Checks {

namespace {

using Ranges::Setting;

// Three sensor bits give the codes 0 to 7. Arrays of this size are indexed by HallCode without a
// bounds check, so the two must change together.
constexpr int kHallCodes = 8;
// A finding lists this many states at most, then how many more.
constexpr int kStatesListed = 8;

// In the order of the pages: Motor Properties, then System Properties.
const Setting kAllSettings[] = {
    Setting::SettlingTime,  Setting::EndDutyCycle,     Setting::Profile,
    Setting::NbPoints,      Setting::LockingEvents,    Setting::NonSampledEvents,
    Setting::RampUpStart,   Setting::RampUpEnd,        Setting::RampUpTime,
    Setting::PwmFrequency,  Setting::Clock,            Setting::PolePairs,
    Setting::NbStates,      Setting::BldcMode,         Setting::BridgeConfiguration,
    Setting::BridgeModulation, Setting::BridgeDriver,  Setting::InactiveHighSide,
    Setting::InactiveLowSide,
};

// "Settling time (s) is 12.8 (range more than 0 and less than 12.8)": the setting a generated
// value comes from, with its range when it is out of it.
QString SettingIs(Setting setting, const CBLDCParameters& set)
{
    // The value is read once, so the number shown and the number tested against the range are the
    // same.
    const double value = Ranges::ValueOf(setting, set);
    QString text = QStringLiteral("%1 is %2").arg(Ranges::Name(setting), Ranges::ValueText(value));
    if (!Ranges::InRange(setting, value, set, Ranges::Source::File))
        text += QStringLiteral(" (range %1)").arg(Ranges::RangeText(setting, set, Ranges::Source::File));
    return text;
}

// The sentence starts with the setting the user can change and ends with the generated value that
// fails, so a message about a table still leads back to a page.
Finding ErrorOf(Setting setting, const CBLDCParameters& set, const QString& what)
{
    return {Severity::Error, Ranges::Name(setting), SettingIs(setting, set) + QStringLiteral(": ") + what};
}

// Negative values are reported here as well as large ones, which is why the text quotes the whole
// span from 0. The value is narrowed to double for display only, after the caller has made its
// decision.
QString TooLarge(const QString& name, long double value, const char* type, long long maximum)
{
    return QStringLiteral("%1 would be %2, which %3 cannot hold (0 to %4)")
        .arg(name, Ranges::ValueText(double(value)), QLatin1String(type))
        .arg(maximum);
}

QString TooLarge(const char* name, long double value, const char* type, long long maximum)
{
    return TooLarge(QLatin1String(name), value, type, maximum);
}

// The first of the suspects that is out of its range: the setting a bad value comes from.
Setting Culprit(std::initializer_list<Setting> suspects, const CBLDCParameters& set)
{
    // The order of the list decides which setting is blamed when several are out of range. When
    // none is, the first one is named, so the list must not be empty and its likeliest cause
    // belongs in front.
    for (const Setting setting : suspects)
        if (!Ranges::InRange(setting, Ranges::ValueOf(setting, set), set, Ranges::Source::File))
            return setting;
    return *suspects.begin();
}

// A table of compare values P - trunc(P x D x factor), as the generator writes it: the entries
// an unsigned short cannot hold (the product computed as the generator does, before its 32-bit
// wrap), named by the first of them.
void CheckRampTable(Findings& errors, const char* table, const std::function<long double(int)>& duty,
                    long double factor, int period, std::initializer_list<Setting> suspects,
                    const CBLDCParameters& set)
{
    // Only the first bad entry is kept in detail and the others are just counted, so one wrong
    // setting gives one finding instead of one for each table entry.
    int first = -1;
    long double firstValue = 0;
    bool firstDefined = true;
    int count = 0;
    for (int i = 0; i < RAMP_NB_POINTS; ++i) {
        // With period 1001, duty 50 and a factor of 0.01 the product is 500.5, truncated to 500,
        // and the entry is 501. A duty of 150 gives 1501.5, so the entry is 1001 - 1501 = -500 and
        // does not fit.
        const long double product = static_cast<long double>(period) * duty(i) * factor;
        const bool defined = std::isfinite(product);
        // An infinite or NaN product has no entry value. The 0 is only a filler, and the separate
        // flag keeps it from passing as a good entry in the test below.
        const long double value = defined ? static_cast<long double>(period) - std::trunc(product) : 0;
        if (defined && value >= 0 && value <= Ranges::kMaxUnsignedShort)
            continue;
        if (count++ == 0) {
            first = i;
            firstValue = value;
            firstDefined = defined;
        }
    }
    if (count == 0)
        return;
    const QString entry = QStringLiteral("%1 entry %2").arg(QLatin1String(table)).arg(first);
    QString what = firstDefined ? TooLarge(entry, firstValue, "an unsigned short", Ranges::kMaxUnsignedShort)
                                : entry + QStringLiteral(" would have no value");
    // The first bad entry is already described, so the rest number count - 1: with 3 bad entries
    // the text speaks of 2 more.
    if (count > 1)
        what += QStringLiteral(", and %1 more of its %2 entries would not fit either").arg(count - 1).arg(RAMP_NB_POINTS);
    errors.push_back(ErrorOf(Culprit(suspects, set), set, what));
}

// The count limit trunc(time x 20) of a ramp, a ubyte.
void CheckStepLength(Findings& errors, const char* name, float time, Setting setting, const CBLDCParameters& set)
{
    const long double steps = static_cast<long double>(time) * 20.0L;
    // A NaN time has to be caught here, because both comparisons further down are false for NaN
    // and it would pass as a good length.
    if (!std::isfinite(steps)) {
        errors.push_back(ErrorOf(setting, set, QStringLiteral("%1 would have no value").arg(QLatin1String(name))));
        return;
    }
    const long double length = std::trunc(steps);
    // The test is on the truncated count, not the time: 2.56 s gives 51.2 and so 51, while 12.8 s
    // gives 256, one more than a ubyte holds. A time just below zero, such as -0.01 s, truncates
    // to zero and passes this test.
    if (length < 0 || length > Ranges::kMaxStepLength)
        errors.push_back(ErrorOf(setting, set, TooLarge(name, length, "a ubyte", Ranges::kMaxUbyte)));
}

// A setting written as it is into a ubyte (its low byte where the file carries only that).
void CheckByte(Findings& errors, const char* name, int value, Setting setting, const CBLDCParameters& set,
               bool lowByteOnly = false)
{
    if (value >= 0 && value <= Ranges::kMaxUbyte)
        return;
    // The low byte is shown because that is what would end up in the file: a count of 300 is
    // reported as 44, and -1 as 255. The unsigned cast makes the result for negative counts well
    // defined.
    const QString what = lowByteOnly
        ? QStringLiteral("%1 carries the count's low byte only (0 to 255), which would be %2")
              .arg(QLatin1String(name))
              .arg(static_cast<unsigned>(value) & 0xffu)
        : TooLarge(name, value, "a ubyte", Ranges::kMaxUbyte);
    errors.push_back(ErrorOf(setting, set, what));
}

// "1, 4 and 5", at most kStatesListed of them, then how many more.
QString StateList(const std::vector<int>& states)
{
    // The list must hold at least one state, since the last one is taken off below to follow the
    // "and". Both uses in HallCodes make sure of that first.
    QStringList listed;
    for (size_t i = 0; i < states.size() && i < size_t(kStatesListed); ++i)
        listed << QString::number(states[i]);
    // Ten states give the first eight and then "and 2 more".
    if (states.size() > size_t(kStatesListed))
        return listed.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(states.size() - kStatesListed);
    if (listed.size() == 1)
        return listed.front();
    const QString last = listed.takeLast();
    return listed.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// bHall[2] is the high bit and bHall[0] the low one, so sensors 2 and 0 on with 1 off give 4 + 1 =
// 5. The result cannot leave 0 to 7, which the array lookups by code rely on.
int HallCode(const BLDCState& state)
{
    return (state.bHall[2] ? 4 : 0) | (state.bHall[1] ? 2 : 0) | (state.bHall[0] ? 1 : 0);
}

// Writes the bits from high to low, so code 5 reads "101" and the leftmost digit is bHall[2], the
// reverse of the array's order.
QString CodeText(int code)
{
    return QStringLiteral("%1%2%3").arg((code >> 2) & 1).arg((code >> 1) & 1).arg(code & 1);
}

// The two lists must be different objects, because inserting a vector's own range into itself is
// undefined.
void Append(Findings& to, const Findings& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

Findings OutOfRange(const CBLDCParameters& set)
{
    Findings findings;
    for (const Setting setting : kAllSettings) {
        // The clock is a text, so it has its own range test and message and skips the numeric path
        // below.
        if (setting == Setting::Clock) {
            // All three texts go into a single arg call, so a clock text from a file that happens
            // to contain a marker such as "%3" is not filled in by mistake. LoadWarning searches
            // for the words ", out of its range ", so they must stay the same here and in the
            // numeric message.
            if (!Ranges::ClockInRange(set.m_strClock))
                findings.push_back({Severity::Warning, Ranges::Name(setting),
                                    QStringLiteral("%1 is \"%2\", out of its range %3 (it counts as 10.667MHz)")
                                        .arg(Ranges::Name(setting), set.m_strClock,
                                             Ranges::RangeText(setting, set, Ranges::Source::File))});
            continue;
        }
        // The point count as the file gave it: Load holds it to what the link can announce.
        const double value = setting == Setting::NbPoints ? set.m_acceleratingRamp.m_nFileNbPoints
                                                          : Ranges::ValueOf(setting, set);
        if (Ranges::InRange(setting, value, set, Ranges::Source::File))
            continue;
        QString text = QStringLiteral("%1 is %2, out of its range %3")
                           .arg(Ranges::Name(setting), Ranges::ValueText(value),
                                Ranges::RangeText(setting, set, Ranges::Source::File));
        // The number reported is the file's, so when the table ended up with another count both
        // are shown; otherwise the message would seem to contradict the set.
        if (setting == Setting::NbPoints && set.m_acceleratingRamp.m_nNbPoints != value)
            text += QStringLiteral(" (the table holds %1)").arg(set.m_acceleratingRamp.m_nNbPoints);
        if (setting == Setting::PwmFrequency)
            text += QStringLiteral(": Timer13 gets no period from it");
        findings.push_back({Severity::Warning, Ranges::Name(setting), text});
    }
    return findings;
}

// Gives one byte of flags for each state, at the state's own index. Outside Hall-sensor mode (a
// mode other than 0) the bytes are all zero, but the size still matches the table, so callers can
// index it either way.
std::vector<uint8_t> HallCodeProblems(const CBLDCParameters& set)
{
    const std::vector<BLDCState>& table = set.m_states.m_stateTable;
    std::vector<uint8_t> problems(table.size(), 0);
    if (set.m_nBldcMode != 0)
        return problems;
    // The users of each code are counted over the whole table first, so that the earlier of two
    // states sharing a code is flagged as well as the later one.
    std::array<int, kHallCodes> users{};
    for (const BLDCState& state : table)
        ++users[size_t(HallCode(state))];
    for (size_t s = 0; s < table.size(); ++s) {
        const int code = HallCode(table[s]);
        if (code == 0 || code == kHallCodes - 1)
            problems[s] |= HallCodeNever;
        // The flags add up: two states that both have code 0 each get the never flag and the
        // shared flag.
        if (users[size_t(code)] > 1)
            problems[s] |= HallCodeShared;
    }
    return problems;
}

// Works in any mode, unlike the checks around it. An index outside the table, negative ones
// included, gives an empty text.
QString HallCodeText(int state, const CBLDCParameters& set)
{
    const std::vector<BLDCState>& table = set.m_states.m_stateTable;
    return state >= 0 && size_t(state) < table.size() ? CodeText(HallCode(table[size_t(state)])) : QString();
}

QString HallProblemText(uint8_t problems, const QString& code)
{
    QStringList reasons;
    if (problems & HallCodeNever)
        reasons << QStringLiteral("Hall sensors never give %1").arg(code);
    if (problems & HallCodeShared)
        reasons << QStringLiteral("another state has the same Hall code %1").arg(code);
    return reasons.join(QStringLiteral("; "));
}

// Reports by code, where HallCodeProblems reports by state. Two states with code 7 give two
// findings, one for a code that never occurs and one for the sharing.
Findings HallCodes(const CBLDCParameters& set)
{
    Findings findings;
    if (set.m_nBldcMode != 0)
        return findings;
    const std::vector<BLDCState>& table = set.m_states.m_stateTable;
    std::array<std::vector<int>, kHallCodes> states;
    // States are numbered from 0 and collected in table order, so the lists in the messages come
    // out ascending.
    for (size_t s = 0; s < table.size(); ++s)
        states[size_t(HallCode(table[s]))].push_back(int(s));
    const QString name = QStringLiteral("Hall States");
    for (const int code : {0, kHallCodes - 1})
        if (!states[size_t(code)].empty())
            findings.push_back({Severity::Warning, name,
                                QStringLiteral("Hall code %1 in %2 %3: Hall sensors never give it")
                                    .arg(CodeText(code),
                                         states[size_t(code)].size() == 1 ? QStringLiteral("state") : QStringLiteral("states"),
                                         StateList(states[size_t(code)]))});
    for (int code = 0; code < kHallCodes; ++code)
        if (states[size_t(code)].size() > 1)
            findings.push_back({Severity::Warning, name,
                                QStringLiteral("Hall code %1 is used by states %2: the firmware cannot tell them apart")
                                    .arg(CodeText(code), StateList(states[size_t(code)]))});
    return findings;
}

// Every check runs even after one has failed, so a single call shows all that has to be corrected.
// The result holds warnings as well as errors, and callers that want one kind have to filter it.
Findings ForGenerate(const CBLDCParameters& set)
{
    Findings errors;
    Findings warnings;

    // Timer13 as Generate derives it; without a period the generator keeps the one it had.
    const int clock = set.GetTimerClock();
    // Timer13For leaves both values untouched when it finds no period, so they start from the
    // set's current ones. They are local copies, and the check does not alter the set.
    int period = set.m_nTimer13Period;
    int divider = set.m_nTimer13Divider;
    CBLDCParameters::Timer13For(clock, set.m_nPwmFrequency, period, divider);
    if (!Ranges::InRange(Setting::PwmFrequency, set.m_nPwmFrequency, set)) {
        // The period of the frequency itself, in 64 bits: the generator's 32-bit product in Hz
        // wraps for a huge one into the period of another frequency.
        const long long hertz = static_cast<long long>(set.m_nPwmFrequency) * 1000;
        // With a 40000000 Hz clock, 50000 kHz is 50000000 Hz; the integer division gives 0 and the
        // reported period is -1. Zero and negative frequencies take the other text, which also
        // avoids dividing by zero.
        errors.push_back(ErrorOf(Setting::PwmFrequency, set,
                                 (hertz <= 0 ? QStringLiteral("Timer13 has no period for it (Timer13_PeriodValue)")
                                             : TooLarge("Timer13_PeriodValue", clock / hertz - 1, "an unsigned short",
                                                        Ranges::kMaxUnsignedShort))
                                     + QStringLiteral(", and the positioning and ramp-up tables are computed from "
                                                      "that period")));
    }
    // The ramp tables are checked on a period that fits: their own settings' faults then show.
    const bool periodFits = period >= 0 && period <= Ranges::kMaxUnsignedShort
        && Ranges::InRange(Setting::PwmFrequency, set.m_nPwmFrequency, set);

    if (set.m_states.m_stateTable.empty())
        errors.push_back(ErrorOf(Setting::NbStates, set,
                                 QStringLiteral("the pattern tables (PWMPatternsClockWise and the others) would be "
                                                "empty, which the firmware's compiler rejects")));

    CheckByte(errors, "BridgeConfiguration", set.m_nBridgeConfiguration, Setting::BridgeConfiguration, set);
    CheckByte(errors, "BridgeModulation", set.m_nBridgeModulation, Setting::BridgeModulation, set);
    CheckByte(errors, "BridgeDriver", set.m_nBridgeDriver, Setting::BridgeDriver, set);

    const CPositioningRamp& positioning = set.m_positioningRamp;
    // Without a usable period nearly any entry could fail, and the finding would blame a duty
    // cycle or time for what the frequency caused.
    if (periodFits)
        CheckRampTable(errors, "PositioningTable", [&](int i) { return positioning.GetDutyCycle(i); },
                       RampTable::kHundredthSingle, period, {Setting::EndDutyCycle, Setting::SettlingTime}, set);
    // The count limit depends on the time alone, so it is checked even when the period does not
    // fit.
    CheckStepLength(errors, "PositioningTableCountLimit", positioning.m_fSettlingTime, Setting::SettlingTime, set);

    // The accelerating table is compiled in sensorless mode only; its entries are 16 bits.
    const int points = set.m_acceleratingRamp.m_nNbPoints;
    // The same fault is an error in sensorless mode but only a warning in Hall-sensor mode, where
    // the table is not compiled and generation need not be stopped.
    if (points < 1 || points > Ranges::kMaxUnsignedShort) {
        const QString what = points < 1
            ? QStringLiteral("AcceleratingTable would be empty, which the firmware's compiler rejects")
            : TooLarge("AcceleratingTableNbPoints", points, "an unsigned short", Ranges::kMaxUnsignedShort);
        if (set.m_nBldcMode == 0)
            warnings.push_back({Severity::Warning, Ranges::Name(Setting::NbPoints),
                                SettingIs(Setting::NbPoints, set) + QStringLiteral(": ") + what
                                    + QStringLiteral(" in a sensorless build (Hall-sensor mode leaves the table out)")});
        else
            errors.push_back(ErrorOf(Setting::NbPoints, set, what));
    }

    const CRampUp& rampUp = set.m_rampUp;
    if (periodFits)
        CheckRampTable(errors, "RampUpTable", [&](int i) { return rampUp.GetDutyCycle(i); }, RampTable::kHundredth,
                       period, {Setting::RampUpStart, Setting::RampUpEnd}, set);
    CheckStepLength(errors, "RampUpCountLimit", rampUp.m_fEndTime, Setting::RampUpTime, set);

    CheckByte(errors, "BLDC_Nb_Locking_Events", set.m_nLockingEvents, Setting::LockingEvents, set);
    CheckByte(errors, "BLDC_NonSamplingPeriod", set.m_nNonSamplingEvents, Setting::NonSampledEvents, set, true);

    // Warnings are added last, so the returned list has its errors first. From here on the vector
    // holds both kinds despite its name.
    Append(warnings, HallCodes(set));
    Append(errors, warnings);
    return errors;
}

Findings ForLoad(const CBLDCParameters& set)
{
    Findings findings = OutOfRange(set);
    Append(findings, HallCodes(set));
    return findings;
}

// ForLoad and ForGenerate both run HallCodes, so equal findings are dropped here to avoid showing
// them twice. The load findings keep their place in front.
Findings All(const CBLDCParameters& set)
{
    Findings findings = ForLoad(set);
    for (const Finding& finding : ForGenerate(set))
        if (std::find(findings.begin(), findings.end(), finding) == findings.end())
            findings.push_back(finding);
    return findings;
}

bool HasErrors(const Findings& findings)
{
    return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.severity == Severity::Error; });
}

// Returns copies in their original order and leaves the given list as it is.
Findings Errors(const Findings& findings)
{
    Findings errors;
    std::copy_if(findings.begin(), findings.end(), std::back_inserter(errors),
                 [](const Finding& f) { return f.severity == Severity::Error; });
    return errors;
}

Findings Warnings(const Findings& findings)
{
    Findings warnings;
    std::copy_if(findings.begin(), findings.end(), std::back_inserter(warnings),
                 [](const Finding& f) { return f.severity == Severity::Warning; });
    return warnings;
}

// An empty list gives an empty text, which tells the caller that there is nothing to show.
QString LoadWarning(const QString& path, const Findings& findings)
{
    if (findings.empty())
        return QString();
    QString text = QStringLiteral("Settings of %1 to look at:").arg(path);
    bool ranges = false;
    for (const Finding& finding : findings) {
        text += QStringLiteral("\n- ") + finding.text;
        // The closing hint depends on the wording of the findings, not on a flag. If OutOfRange
        // phrased its messages differently, the hint would silently disappear.
        ranges = ranges || finding.text.contains(QLatin1String(", out of its range "));
    }
    if (ranges)
        text += QStringLiteral("\nThe pages take values in range only; Generate refuses a value that the firmware's "
                               "C types cannot hold.");
    return text;
}

// Lists whatever it is given without looking at severity, so warnings have to be filtered out
// beforehand, for instance with Errors.
QString Refusal(const Findings& errors)
{
    QString text = QStringLiteral("Code not generated: the firmware's C types cannot hold these values.");
    for (const Finding& finding : errors)
        text += QStringLiteral("\n- ") + finding.text;
    text += QStringLiteral("\nNothing was written; BLDC_Params.h and BLDC_Params.c stay as they were.");
    return text;
}

QString RecordedRunLine(const CBLDCParameters& set)
{
    const int run = set.m_acceleratingRamp.m_nTableFromRun;
    if (run <= 0)
        return QString();
    QString line = QStringLiteral("Table from recorded run %1 (the file's table was replaced)").arg(run);
    const CAcceleratingRamp::RunSettings* recorded = set.m_acceleratingRamp.SettingsOfRun(run);
    if (!recorded)
        return line;
    line += QStringLiteral("\nRecorded with %1 pole pairs at %2.").arg(recorded->polePairs).arg(recorded->clock);
    // Step times are timer ticks per step: another motor or clock makes them another speed.
    if (recorded->polePairs != set.m_nPolePairs || recorded->clock != set.m_strClock)
        line += QStringLiteral("\nWarning: the set has %1 pole pairs at %2; Start and Generate use the run's table.")
                    .arg(set.m_nPolePairs)
                    .arg(set.m_strClock);
    return line;
}

QString GeneratedNotes(const CBLDCParameters& set)
{
    QStringList lines;
    if (const QString run = RecordedRunLine(set); !run.isEmpty())
        lines << run;
    for (const Finding& finding : Warnings(ForGenerate(set)))
        lines << QStringLiteral("Warning: ") + finding.text;
    // The leading blank line lets the notes be added straight after another message, and with no
    // notes nothing is added at all.
    return lines.isEmpty() ? QString() : QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'));
}

} // namespace Checks
