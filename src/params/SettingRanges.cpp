#include "params/SettingRanges.h"

#include "params/BLDCParameters.h"

#include <climits>
#include <cmath>

namespace Ranges {

namespace {

// Compared exactly, case and spacing included, and also shown in the range text, so an edit
// changes both what is accepted and what the user reads.
const QString kClock10 = QStringLiteral("10MHz");
const QString kClock10667 = QStringLiteral("10.667MHz");

// trunc(time x 20) milliseconds per point must fit the ubyte count limit: the time is above 0
// and time x 20 below 256, computed as the generator computes it (the float, widened).
bool TimeInRange(double value)
{
    // Narrowing first decides the upper edge: 12.8 becomes a float of about 12.8000002, which
    // times 20 is just over 256 and is rejected.
    const float time = static_cast<float>(value);
    const long double steps = static_cast<long double>(time) * 20.0L;
    // NaN fails the first comparison and is out of range. A time of 12.79 gives 255.8, which still
    // truncates to 255 and passes.
    return time > 0.0f && steps < static_cast<long double>(kMaxStepLength + 1);
}

bool DutyInRange(double value)
{
    // After narrowing, an excess smaller than float precision disappears: 100.000001 becomes
    // exactly 100 and passes.
    const float duty = static_cast<float>(value);
    return duty >= 0.0f && duty <= 100.0f;
}

// Both ends belong to the range, and NaN compares false, so it is outside.
bool Between(double value, double low, double high)
{
    return value >= low && value <= high;
}

// The accelerating table must have a point where the firmware compiles it: in every mode but
// Hall sensors.
int MinPoints(const CBLDCParameters& set)
{
    return set.m_nBldcMode == 0 ? 0 : 1;
}

} // namespace

QString Name(Setting setting)
{
    // There is no default case, so a compiler that warns of unhandled enumerators points here when
    // a setting is added.
    switch (setting) {
    case Setting::SettlingTime: return QStringLiteral("Settling time (s)");
    case Setting::EndDutyCycle: return QStringLiteral("End duty cycle (%)");
    case Setting::Profile: return QStringLiteral("Profile");
    case Setting::NbPoints: return QStringLiteral("Number of points in table");
    case Setting::LockingEvents: return QStringLiteral("Number of events before locking");
    case Setting::NonSampledEvents: return QStringLiteral("Number of events non sampled");
    case Setting::RampUpStart: return QStringLiteral("Ramp-Up Start Duty-Cycle (%)");
    case Setting::RampUpEnd: return QStringLiteral("Ramp-Up End Duty-Cycle (%)");
    case Setting::RampUpTime: return QStringLiteral("Ramp-Up Time (s)");
    case Setting::PwmFrequency: return QStringLiteral("PWM Frequency (kHz)");
    case Setting::Clock: return QStringLiteral("Clock Frequency");
    case Setting::PolePairs: return QStringLiteral("Number of Pole-Pairs");
    case Setting::NbStates: return QStringLiteral("Number of states");
    case Setting::BldcMode: return QStringLiteral("BLDC Mode");
    case Setting::BridgeConfiguration: return QStringLiteral("Bridge Configuration");
    case Setting::BridgeModulation: return QStringLiteral("Bridge Modulation");
    case Setting::BridgeDriver: return QStringLiteral("Driver");
    case Setting::InactiveHighSide: return QStringLiteral("Inactive State, High Side");
    case Setting::InactiveLowSide: return QStringLiteral("Inactive State, Low Side");
    }
    return QString();
}

// At 37500000 Hz the result is 37500 kHz, where the count is 37500000 / 37500000 - 1 = 0, the
// shortest period.
int MaxPwmFrequency(const CBLDCParameters& set)
{
    // Timer13 counts clock / (kHz x 1000) - 1: at least one count per period.
    return set.GetTimerClock() / 1000;
}

bool ClockInRange(const QString& clock)
{
    return clock == kClock10 || clock == kClock10667;
}

// Both limits are inclusive. The {0, 0} returned for times, duty cycles and the clock means that
// no whole-number range applies, not that 0 is the one valid value.
Limits IntegerLimits(Setting setting, const CBLDCParameters& set, Source source)
{
    switch (setting) {
    // The mode sets the low end and the source the high end: in mode 1 a page allows 1 to 1000,
    // while in mode 0 it allows 0 to 1000.
    case Setting::NbPoints: return {MinPoints(set), source == Source::Page ? kMaxPagePoints : kMaxFilePoints};
    case Setting::LockingEvents:
    case Setting::NonSampledEvents: return {0, kMaxEvents};
    // A frequency that fits can fall out of range when the clock changes: 40000 passes with a
    // 40000 kHz timer clock but not with 37500.
    case Setting::PwmFrequency: return {1, MaxPwmFrequency(set)};
    case Setting::PolePairs: return {1, INT_MAX};
    case Setting::NbStates: return {1, kMaxStates};
    case Setting::Profile:
    case Setting::BldcMode:
    case Setting::BridgeConfiguration:
    case Setting::BridgeModulation:
    case Setting::BridgeDriver:
    case Setting::InactiveHighSide:
    case Setting::InactiveLowSide: return {0, 1};
    case Setting::SettlingTime:
    case Setting::RampUpTime:
    case Setting::EndDutyCycle:
    case Setting::RampUpStart:
    case Setting::RampUpEnd:
    case Setting::Clock: break;
    }
    return {};
}

bool InRange(Setting setting, double value, const CBLDCParameters& set, Source source)
{
    switch (setting) {
    case Setting::SettlingTime:
    case Setting::RampUpTime: return TimeInRange(value);
    case Setting::EndDutyCycle:
    case Setting::RampUpStart:
    case Setting::RampUpEnd: return DutyInRange(value);
    // The value argument is ignored here: the text already in the set is judged, so a new clock
    // must be stored first or tested through ClockInRange.
    case Setting::Clock: return ClockInRange(set.m_strClock);
    default: {
        // A new setting that is not a whole number needs its own case above; falling through to
        // here with {0, 0} would reject everything but 0.
        const Limits limits = IntegerLimits(setting, set, source);
        return Between(value, double(limits.low), double(limits.high));
    }
    }
}

QString RangeText(Setting setting, const CBLDCParameters& set, Source source)
{
    switch (setting) {
    case Setting::SettlingTime:
    case Setting::RampUpTime: return QStringLiteral("more than 0 and less than 12.8");
    case Setting::EndDutyCycle:
    case Setting::RampUpStart:
    case Setting::RampUpEnd: return QStringLiteral("0 to 100");
    case Setting::Profile: return QStringLiteral("0 (Linear) or 1 (Exponential)");
    case Setting::NbPoints: {
        const int maximum = source == Source::Page ? kMaxPagePoints : kMaxFilePoints;
        return set.m_nBldcMode == 0 ? QStringLiteral("0 to %1").arg(maximum)
                                    : QStringLiteral("1 to %1 in sensorless mode").arg(maximum);
    }
    case Setting::LockingEvents:
    case Setting::NonSampledEvents: return QStringLiteral("0 to %1").arg(kMaxEvents);
    case Setting::PwmFrequency:
        // The clock is named only when it is a known one, so the message does not quote an
        // unrecognised text as the reason for the limit.
        return ClockInRange(set.m_strClock)
            ? QStringLiteral("1 to %1 at %2").arg(MaxPwmFrequency(set)).arg(set.m_strClock)
            : QStringLiteral("1 to %1").arg(MaxPwmFrequency(set));
    case Setting::Clock: return QStringLiteral("%1 or %2").arg(kClock10, kClock10667);
    case Setting::PolePairs: return QStringLiteral("1 or more");
    case Setting::NbStates: return QStringLiteral("1 to %1").arg(kMaxStates);
    case Setting::BldcMode: return QStringLiteral("0 (Hall Sensors) or 1 (Sensorless)");
    case Setting::BridgeConfiguration:
    case Setting::BridgeModulation:
    case Setting::BridgeDriver:
    case Setting::InactiveHighSide:
    case Setting::InactiveLowSide: return QStringLiteral("0 or 1");
    }
    return QString();
}

double ValueOf(Setting setting, const CBLDCParameters& set)
{
    switch (setting) {
    case Setting::SettlingTime: return set.m_positioningRamp.m_fSettlingTime;
    case Setting::EndDutyCycle: return set.m_positioningRamp.m_fMaxDutyCycle;
    case Setting::Profile: return set.m_positioningRamp.m_nProfile;
    case Setting::NbPoints: return set.m_acceleratingRamp.m_nNbPoints;
    case Setting::LockingEvents: return set.m_nLockingEvents;
    case Setting::NonSampledEvents: return set.m_nNonSamplingEvents;
    case Setting::RampUpStart: return set.m_rampUp.m_fDutyCycleStart;
    case Setting::RampUpEnd: return set.m_rampUp.m_fDutyCycleEnd;
    case Setting::RampUpTime: return set.m_rampUp.m_fEndTime;
    case Setting::PwmFrequency: return set.m_nPwmFrequency;
    case Setting::Clock: return 0;
    case Setting::PolePairs: return set.m_nPolePairs;
    // The count is the size of the table itself, so it follows every state added or removed.
    case Setting::NbStates: return double(set.m_states.m_stateTable.size());
    case Setting::BldcMode: return set.m_nBldcMode;
    case Setting::BridgeConfiguration: return set.m_nBridgeConfiguration;
    case Setting::BridgeModulation: return set.m_nBridgeModulation;
    case Setting::BridgeDriver: return set.m_nBridgeDriver;
    case Setting::InactiveHighSide: return set.m_nInactiveHighSide;
    case Setting::InactiveLowSide: return set.m_nInactiveLowSide;
    }
    return 0;
}

// A float of 0.1 arrives widened as about 0.10000000149, and seven significant digits turn it back
// into "0.1".
QString ValueText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Whole values print without a point or exponent, so 150.0 gives "150". The 1e15 bound also
    // keeps the cast within long long.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    // Floats: as many digits as a float holds, no more.
    return QString::number(value, 'g', 7);
}

QString Refusal(Setting setting, const QString& typed, const CBLDCParameters& set)
{
    // The single arg call with four texts fills all markers in one pass, so a typed "%4" appears
    // as typed; chained calls would replace it. The range shown is the page's, the default source.
    return QStringLiteral("%1 takes %2.\n%3 is out of that range and was not taken: the value stays %4.")
        .arg(Name(setting), RangeText(setting, set), typed.trimmed(), ValueText(ValueOf(setting, set)));
}

QString Held(Setting setting, const QString& typed, double kept, const CBLDCParameters& set)
{
    return QStringLiteral("%1 takes %2.\n%3 is out of that range: it is not taken, and leaving the field puts back %4.")
        .arg(Name(setting), RangeText(setting, set), typed.trimmed(), ValueText(kept));
}

} // namespace Ranges
