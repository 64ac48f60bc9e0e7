/*
 * Checks a CBLDCParameters set on its own: the state its constructor leaves and the values derived
 * from its fields. The table-driven tests fill a new set for each row, so no result carries over
 * to the next, and print the row's inputs when a check fails. GetTimerClock and GetPassiveState
 * return their result, while ComputeTimer13 stores its two in the set, so its tests call it first
 * and then read the fields.
 */
#include "params/BLDCParameters.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(Parameters, ConstructionStateIsZeroWithBothFlagsSet)
{
    const CBLDCParameters set;
    EXPECT_TRUE(set.m_strClock.isEmpty());
    EXPECT_TRUE(set.m_strFileName.isEmpty());
    EXPECT_TRUE(set.m_strHexFolder.isEmpty());
    EXPECT_TRUE(set.m_bModified);
    EXPECT_TRUE(set.m_bSendScalars);
    EXPECT_EQ(set.m_pComm, nullptr);
    EXPECT_EQ(set.m_pFile, nullptr);
    // One loop covers numbers and flags alike, a false flag counting as 0. A failure shows the
    // value but not the member it came from.
    const int numbers[] = {set.m_nBridgeDriver, set.m_nBridgeConfiguration, set.m_nControlValue, set.m_nMotorStatus,
                           set.m_nMotorState, set.m_nTimer13Period, set.m_nTimer13Divider, set.m_nComPort,
                           set.m_nBridgeModulation, set.m_nInactiveHighSide, set.m_nInactiveLowSide, set.m_nBldcMode,
                           set.m_nPolePairs, set.m_nPwmFrequency, set.m_nLockingEvents, set.m_nNonSamplingEvents,
                           set.m_bComparatorsMode, set.m_bRecordMode, set.m_bDiagnosisMode, set.m_bMotorDirection};
    for (const int n : numbers)
        EXPECT_EQ(n, 0);
}

TEST(Parameters, TimerClockIsExactlyTheTenMegahertzText)
{
    // The last two rows differ from "10MHz" only in case or a trailing space and still get 40 MHz:
    // the text is neither trimmed nor case-folded.
    const struct {
        const char* clock;
        int hz;
    } rows[] = {{"10MHz", 37500000}, {"10.667MHz", 40000000}, {"", 40000000}, {"10mhz", 40000000}, {"10MHz ", 40000000}};
    for (const auto& row : rows) {
        CBLDCParameters set;
        set.m_strClock = QString::fromLatin1(row.clock);
        EXPECT_EQ(set.GetTimerClock(), row.hz) << row.clock;
    }
}

TEST(Parameters, ComputeTimer13)
{
    // Differs from every computed period and divider below, so a field that was not written can be
    // told from one set to 0 or -1.
    const int kUntouched = 12345;
    // The period is the timer clock over the PWM frequency in Hz, less 1: 37500000 / 20000 = 1875
    // gives 1874. Above the clock, as at 37501 kHz, the integer quotient is 0 and the period -1.
    const struct {
        const char* clock;
        int pwmKHz;
        int period;
        int divider;
    } rows[] = {
        {"10MHz", 20, 1874, 0},
        {"10.667MHz", 20, 1999, 0},
        {"10MHz", 1, 37499, 0},
        {"10.667MHz", 1, 39999, 0},
        {"10MHz", 37500, 0, 0},
        {"10MHz", 37501, -1, 0},
        {"10.667MHz", 40000, 0, 0},
        {"10.667MHz", 40001, -1, 0},
        {"", 20, 1999, 0},
        {"10MHz", 0, -1, 0}, // no division by 0: q counts as 0
        {"10MHz", -5, kUntouched, kUntouched}, // no divider qualifies: both stay
        // 2147484 * 1000 wraps to a large negative 32-bit product; the quotient truncates to 0
        {"10MHz", 2147484, -1, 0},
    };
    for (const auto& row : rows) {
        CBLDCParameters set;
        set.m_strClock = QString::fromLatin1(row.clock);
        set.m_nPwmFrequency = row.pwmKHz;
        set.m_nTimer13Period = kUntouched;
        set.m_nTimer13Divider = kUntouched;
        set.ComputeTimer13();
        EXPECT_EQ(set.m_nTimer13Period, row.period) << row.clock << " " << row.pwmKHz << " kHz";
        EXPECT_EQ(set.m_nTimer13Divider, row.divider) << row.clock << " " << row.pwmKHz << " kHz";
    }
}

// The constructor leaves the period at 0, so -1 proves that it was written; the divider would read
// 0 either way.
TEST(Parameters, FreshSetDerivesAPeriodOfMinusOne)
{
    CBLDCParameters set; // empty clock, PWM frequency 0
    set.ComputeTimer13();
    EXPECT_EQ(set.m_nTimer13Period, -1);
    EXPECT_EQ(set.m_nTimer13Divider, 0);
}

TEST(Parameters, PassiveState)
{
    // In configuration 0 an inactive high side adds 0x2A and a low side 0x15; any other
    // configuration swaps the two masks. The row {1, 1, 1} tells this swap from a complement of
    // the result, which would give 0x00.
    const struct {
        int configuration;
        int highSide;
        int lowSide;
        int state;
    } rows[] = {
        {0, 1, 1, 0x3F}, {0, 1, 0, 0x2A}, {0, 0, 1, 0x15}, {0, 0, 0, 0x00},
        {1, 1, 0, 0x15}, {1, 0, 1, 0x2A}, {1, 1, 1, 0x3F}, {5, 1, 0, 0x15}, // any non-zero configuration inverts
        {0, 2, 1, 0x15}, {0, 1, 2, 0x2A}, {0, -1, 2, 0x00}, // only 1 means High
    };
    for (const auto& row : rows) {
        CBLDCParameters set;
        set.m_nBridgeConfiguration = row.configuration;
        set.m_nInactiveHighSide = row.highSide;
        set.m_nInactiveLowSide = row.lowSide;
        EXPECT_EQ(set.GetPassiveState(), row.state)
            << "configuration " << row.configuration << " high " << row.highSide << " low " << row.lowSide;
    }
}
