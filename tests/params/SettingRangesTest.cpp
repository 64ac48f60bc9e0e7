/*
 * Checks the ranges of the settings at their edges through Ranges::InRange, which takes the
 * setting, a value, the set and the source of the value. The set matters because some ranges
 * depend on its clock or its BLDC mode, so the tests fill these in before they ask. The PWM range
 * is then compared with what ComputeTimer13 derives, and the last test reads the text that goes
 * with a refused value.
 */
#include "params/BLDCParameters.h"
#include "params/SettingRanges.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using Ranges::Setting;

namespace {
// NaN is false in every ordered comparison, so a check written as below the low end or above the
// high end would let it through; the rows expect it refused.
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

// Each range at its edges, from the types the generated sources declare.
TEST(SettingRanges, EachSettingAtItsEdges)
{
    // A row without clock, mode and source stands for a value from a page at 10MHz in sensorless
    // mode. 12.799999 s gives 255.99998 counts, cut to 255, and 12.8 s gives 256, which is out.
    // 4294968 kHz is 4294968000 Hz, 704 more than 2^32, so a product kept in 32 bits would wrap to
    // a small number.
    const struct {
        Setting setting;
        double value;
        bool in;
        const char* clock = "10MHz";
        int mode = 1;
        Ranges::Source source = Ranges::Source::Page;
    } rows[] = {
        // trunc(time x 20) is a ubyte count limit: above 0, below 12.8 s
        {Setting::SettlingTime, 0, false},
        {Setting::SettlingTime, 0.001, true},
        {Setting::SettlingTime, 12.79, true},
        {Setting::SettlingTime, 12.799999, true},
        {Setting::SettlingTime, 12.8, false},
        {Setting::SettlingTime, -3, false},
        {Setting::RampUpTime, kNan, false},
        {Setting::RampUpTime, kInf, false},
        {Setting::RampUpTime, 1, true},
        // P - trunc(P x D %) stays within 0 and P
        {Setting::EndDutyCycle, 0, true},
        {Setting::EndDutyCycle, 100, true},
        {Setting::EndDutyCycle, 100.001, false},
        {Setting::RampUpStart, -0.001, false},
        {Setting::RampUpEnd, kNan, false},
        {Setting::Profile, 1, true},
        {Setting::Profile, 2, false},
        // the page holds 1000 points, the file and the link 65535; the sensorless build needs one
        {Setting::NbPoints, 0, true, "10MHz", 0},
        {Setting::NbPoints, 0, false},
        {Setting::NbPoints, 1, true},
        {Setting::NbPoints, 1000, true},
        {Setting::NbPoints, 1001, false},
        {Setting::NbPoints, 65535, true, "10MHz", 1, Ranges::Source::File},
        {Setting::NbPoints, 65536, false, "10MHz", 1, Ranges::Source::File},
        // a ubyte, and the low byte of BLDC_NonSamplingPeriod
        {Setting::LockingEvents, 255, true},
        {Setting::LockingEvents, 256, false},
        {Setting::NonSampledEvents, -1, false},
        {Setting::NonSampledEvents, 0, true},
        // Timer13_PeriodValue: at least one count per period at the clock
        {Setting::PwmFrequency, 0, false},
        {Setting::PwmFrequency, -5, false},
        {Setting::PwmFrequency, 1, true},
        {Setting::PwmFrequency, 37500, true},
        {Setting::PwmFrequency, 37501, false},
        {Setting::PwmFrequency, 37501, true, "10.667MHz"},
        {Setting::PwmFrequency, 40000, true, "10.667MHz"},
        {Setting::PwmFrequency, 40001, false, "10.667MHz"},
        {Setting::PwmFrequency, 40000, true, ""},
        {Setting::PwmFrequency, 4294968, false},
        {Setting::PwmFrequency, INT_MAX, false},
        {Setting::PolePairs, 0, false},
        {Setting::PolePairs, INT_MAX, true},
        // the stored form holds 32 states; the tables need one
        {Setting::NbStates, 0, false},
        {Setting::NbStates, 32, true},
        {Setting::NbStates, 33, false},
        {Setting::BridgeDriver, 1, true},
        {Setting::BridgeDriver, -2, false},
        {Setting::BldcMode, 2, false},
    };
    CBLDCParameters set;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << Ranges::Name(row.setting).toStdString() << " " << row.value << ", clock \""
                                        << row.clock << "\", mode " << row.mode);
        set.m_strClock = QString::fromLatin1(row.clock);
        set.m_nBldcMode = row.mode;
        EXPECT_EQ(Ranges::InRange(row.setting, row.value, set, row.source), row.in);
    }
}

// The PWM frequency's range is where the derivation finds a period that an unsigned short
// holds, the highest frequency giving 0.
TEST(SettingRanges, PwmFrequencyRangeIsWhereTimer13HasAPeriod)
{
    CBLDCParameters set;
    for (const char* clock : {"10MHz", "10.667MHz"}) {
        SCOPED_TRACE(clock);
        set.m_strClock = QString::fromLatin1(clock);
        const int limit = Ranges::MaxPwmFrequency(set);
        for (const int frequency : {-1, 0, 1, 2, 20, 1000, limit - 1, limit, limit + 1}) {
            set.m_nPwmFrequency = frequency;
            // -7 lies outside 0 to 65535, so if ComputeTimer13 leaves the period alone, the
            // frequency counts as having none.
            set.m_nTimer13Period = -7;
            set.ComputeTimer13();
            const bool period = set.m_nTimer13Period >= 0 && set.m_nTimer13Period <= 65535;
            EXPECT_EQ(Ranges::InRange(Setting::PwmFrequency, frequency, set), period) << frequency;
        }
        set.m_nPwmFrequency = limit;
        set.ComputeTimer13();
        // The period is the timer clock in kHz over the frequency, less 1. At 10MHz, 20 kHz gives
        // 37500 / 20 - 1 = 1874 and the limit gives 37500 / 37500 - 1 = 0, the smallest period
        // there is.
        EXPECT_EQ(set.m_nTimer13Period, 0);
    }
}

TEST(SettingRanges, ARefusalNamesTheFieldItsRangeAndTheValueKept)
{
    CBLDCParameters set;
    set.LoadContent(QByteArray());
    // The refused text is quoted as typed apart from outer blanks, so -3x stays whole, while the
    // value kept comes from the set. The defaults must be loaded first for this: 25, 20 and 0.5
    // are theirs.
    EXPECT_EQ(Ranges::Refusal(Setting::EndDutyCycle, QStringLiteral("150"), set),
              QStringLiteral("End duty cycle (%) takes 0 to 100.\n150 is out of that range and was not taken: the value stays 25."));
    EXPECT_EQ(Ranges::Refusal(Setting::PwmFrequency, QStringLiteral(" 99999 "), set),
              QStringLiteral("PWM Frequency (kHz) takes 1 to 37500 at 10MHz.\n99999 is out of that range and was not "
                             "taken: the value stays 20."));
    EXPECT_EQ(Ranges::Refusal(Setting::SettlingTime, QStringLiteral("-3x"), set),
              QStringLiteral("Settling time (s) takes more than 0 and less than 12.8.\n-3x is out of that range and was "
                             "not taken: the value stays 0.5."));
}
