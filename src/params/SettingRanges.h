#pragma once

#include "motor/AcceleratingRamp.h"
#include "system/BLDCStates.h"

#include <QString>

class CBLDCParameters;

// The values each setting may take: the ones that give the firmware's generated sources only
// values their C types hold. The pages refuse what is outside, Load warns of it, and Generate
// (params/SetChecks.h) refuses a set that would write a value its type cannot hold. Every limit
// follows from the generated declarations:
//   - the positioning and ramp-up tables are unsigned short compare values P - trunc(P x D %)
//     with P the Timer13 period (0 to 65534): a duty cycle D of 0 to 100 % gives 0 to P;
//   - Timer13_PeriodValue is an unsigned short: the clock over the PWM frequency, less one,
//     is 0 to 65535 from 1 kHz up to the timer clock in kHz (37500 at 10MHz, 40000 else);
//   - PositioningTableCountLimit and RampUpCountLimit are ubytes of trunc(time x 20): a time
//     above 0 and below 12.8 s gives 0 to 255;
//   - BLDC_Nb_Locking_Events is a ubyte and BLDC_NonSamplingPeriod carries its count's low
//     byte: 0 to 255 events each;
//   - ACCELERATING_RAMP_NB_POINTS sizes an array and sets an unsigned short: 1 to 65535 points
//     where the firmware compiles the table (not in Hall-sensor mode, where 0 will do); the page
//     holds the table to 1000 points, the link and the file to 65535;
//   - BLDC_STATES_NUMBER sizes the pattern tables: 1 state at least, and at most the 32 that a
//     parameter file stores.
namespace Ranges {

enum class Setting {
    // Motor Properties
    SettlingTime,
    EndDutyCycle,
    Profile,
    NbPoints,
    LockingEvents,
    NonSampledEvents,
    RampUpStart,
    RampUpEnd,
    RampUpTime,
    // System Properties
    PwmFrequency,
    Clock,
    PolePairs,
    NbStates,
    BldcMode,
    BridgeConfiguration,
    BridgeModulation,
    BridgeDriver,
    InactiveHighSide,
    InactiveLowSide,
};

// Where a value comes from: the pages hold the accelerating table to 1000 points, a parameter
// file and the link to 65535.
enum class Source { Page, File };

// What the firmware's types hold (8051: ubyte 8 bits, unsigned short 16 bits).
inline constexpr long long kMaxUbyte = 255;
inline constexpr long long kMaxUnsignedShort = 65535;
inline constexpr int kMaxPagePoints = 1000;
inline constexpr int kMaxFilePoints = CAcceleratingRamp::MAX_NB_POINTS;
inline constexpr int kMaxEvents = int(kMaxUbyte);
inline constexpr int kMaxStepLength = int(kMaxUbyte);
inline constexpr int kMaxStates = CBLDCStates::MAX_STORED_STATES;

// The setting's name as its page labels it: "End duty cycle (%)".
QString Name(Setting setting);

// Whether the value fits with the rest of the set as it stands (the PWM frequency's range
// depends on the clock, the point count's on the mode). The clock is a text: see ClockInRange.
bool InRange(Setting setting, double value, const CBLDCParameters& set, Source source = Source::Page);
bool ClockInRange(const QString& clock);

// The lowest and highest value of a setting counted in whole numbers (points, events, the PWM
// frequency, pole pairs, states, the 0-or-1 settings); the others give {0, 0}.
struct Limits {
    long long low = 0;
    long long high = 0;
};
Limits IntegerLimits(Setting setting, const CBLDCParameters& set, Source source = Source::Page);

// The range in words, for messages: "0 to 100", "1 to 37500 at 10MHz".
QString RangeText(Setting setting, const CBLDCParameters& set, Source source = Source::Page);

// What the set holds for the setting, as a number (the clock has none: 0).
double ValueOf(Setting setting, const CBLDCParameters& set);
// A value as messages show it: "150", "0.5", "nan".
QString ValueText(double value);

// The highest PWM frequency in kHz that gives Timer13 a period with the set's clock.
int MaxPwmFrequency(const CBLDCParameters& set);

// A page's refusal of a typed value: names the field, its range and the value that stays.
QString Refusal(Setting setting, const QString& typed, const CBLDCParameters& set);
// What an edit says while it holds such a number (the user is still typing): the range, and the
// value that leaving the field puts back.
QString Held(Setting setting, const QString& typed, double kept, const CBLDCParameters& set);
inline const char* const kRefusalCaption = "Out of range";

} // namespace Ranges
