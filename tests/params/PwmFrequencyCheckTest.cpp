/*
 * Runs a table of PWM frequencies and clock names through PwmFrequencyWarning and compares whether
 * a text comes back. A warning must also quote the frequency in kHz. The same set then goes
 * through ComputeTimer13, which must yield a period wherever no warning was expected.
 */
#include "params/BLDCParameters.h"
#include "params/PwmFrequencyCheck.h"

#include <gtest/gtest.h>

#include <climits>

// The frequency has a Timer13 period from 1 kHz up to the timer clock in kHz.
TEST(PwmFrequencyCheck, WarnsOutsideOneKilohertzToTheClocksLimit)
{
    const struct {
        int frequency;
        const char* clock;
        bool warns;
    } rows[] = {
        {0, "10MHz", true},          {-5, "10MHz", true},         {1, "10MHz", false},
        {20, "10MHz", false},        {37500, "10MHz", false},     {37501, "10MHz", true},
        {37501, "10.667MHz", false}, {40000, "10.667MHz", false}, {40001, "10.667MHz", true},
        {40000, "", false},          {4294968, "10MHz", true},    {INT_MAX, "10MHz", true},
    };
    CBLDCParameters set;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.frequency << " kHz, clock \"" << row.clock << "\"");
        set.m_nPwmFrequency = row.frequency;
        set.m_strClock = QString::fromLatin1(row.clock);
        const QString warning = PwmFrequencyWarning(set);
        EXPECT_EQ(!warning.isEmpty(), row.warns) << warning.toStdString();
        if (row.warns) {
            EXPECT_TRUE(warning.contains(QStringLiteral("%1 kHz").arg(row.frequency))) << warning.toStdString();
        }
        // The check agrees with the derivation it warns of.
        set.m_nTimer13Period = -1;
        // The -1 planted before keeps an unset period from passing as a derived one. 0 counts as a
        // period: 37500 kHz at 10MHz gives 37500 / 37500 - 1 = 0.
        set.ComputeTimer13();
        if (!row.warns) {
            EXPECT_GE(set.m_nTimer13Period, 0);
        }
    }
}
