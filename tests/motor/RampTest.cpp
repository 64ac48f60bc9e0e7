/*
 * Checks the arithmetic behind the two fifty-point ramps, the positioning ramp and the ramp-up,
 * and the C source text made from it. A point's duty cycle in percent is turned into a compare
 * value, the period minus the truncated share of the period, so more duty means a smaller number.
 * The expected tables pin the rounding exactly, which makes the tests sensitive to the precision
 * and order of the calculations. The remaining tests cover the shared helpers that truncate, read
 * and print floating-point numbers.
 */
#include "motor/PositioningRamp.h"
#include "motor/RampUp.h"

#include "support/TextCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Written in hexadecimal this is 0x0752, the first entry of the positioning tables below.
constexpr int kPeriod = 1874; // 20 kHz PWM with the 10 MHz clock

// The settings a Load without a file gives.
CPositioningRamp DefaultPositioning()
{
    // The constructor is not relied on for these values; tests change single fields starting from
    // this known state.
    CPositioningRamp ramp;
    ramp.m_fSettlingTime = 0.5f;
    ramp.m_fMaxDutyCycle = 25.0f;
    ramp.m_nProfile = CPositioningRamp::Exponential;
    return ramp;
}

// Rises from 15 % to 30 %, so unlike the positioning ramp it does not begin at the full period.
CRampUp DefaultRampUp()
{
    CRampUp ramp;
    ramp.m_fDutyCycleStart = 15.0f;
    ramp.m_fDutyCycleEnd = 30.0f;
    ramp.m_fEndTime = 1.0f;
    return ramp;
}

// Serves both ramp classes, which share the WriteTables signature but no base class is needed for
// it.
template <typename Ramp>
QByteArray Tables(Ramp& ramp, int period = kPeriod)
{
    return CaptureText([&](CTextFile& file) { ramp.WriteTables(file, period); });
}

} // namespace

// Point i has a duty cycle of 25 * (1 - exp(-i / 10)) percent. For point 1 that is about 2.379 %,
// or 44.58 of 1874, cut to 44, which gives 1830 = 0x0726. The count limit is the step length, 10
// for a settling time of 0.5.
TEST(PositioningRamp, DefaultExponentialTableAsGenerated)
{
    CPositioningRamp ramp = DefaultPositioning();
    EXPECT_EQ(Tables(ramp),
              QByteArray("// Positioning table\r\n"
                         "unsigned short code PositioningTable[POSITIONING_RAMP_NB_POINTS]=\r\n"
                         "\t{\r\n"
                         "\t\t0x0752,0x0726,0x06fe,0x06d9,0x06b8,0x069a,0x067f,0x0667,\r\n"
                         "\t\t0x0651,0x063c,0x062a,0x061a,0x060b,0x05fe,0x05f2,0x05e7,\r\n"
                         "\t\t0x05dd,0x05d4,0x05cb,0x05c4,0x05bd,0x05b7,0x05b2,0x05ad,\r\n"
                         "\t\t0x05a9,0x05a4,0x05a1,0x059d,0x059a,0x0598,0x0595,0x0593,\r\n"
                         "\t\t0x0591,0x058f,0x058e,0x058c,0x058b,0x058a,0x0588,0x0587,\r\n"
                         "\t\t0x0587,0x0586,0x0585,0x0584,0x0584,0x0583,0x0583,0x0582,\r\n"
                         "\t\t0x0582,0x0581\r\n"
                         "  };\r\n"
                         "ubyte code PositioningTableCountLimit = 0x0a;\r\n"
                         "\r\n"));
}

// Point i gets i / 50 of the maximum, so the last point, 49, has 24.5 % and not 25 %. That is
// 459.13 of 1874, cut to 459, and gives 1415 = 0x0587.
TEST(PositioningRamp, LinearTableStopsShortOfTheEndDutyCycle)
{
    CPositioningRamp ramp = DefaultPositioning();
    ramp.m_nProfile = CPositioningRamp::Linear;
    const QByteArray text = Tables(ramp);
    EXPECT_TRUE(text.contains("\t\t0x0752,0x0749,0x0740,0x0736,0x072d,"));
    EXPECT_TRUE(text.contains("\t\t0x0591,0x0587\r\n  };\r\n"));
    EXPECT_NEAR(static_cast<double>(ramp.GetDutyCycle(49)), 0.98 * 25.0, 1e-5);
}

// An unknown profile number is not an error: its duty cycle is 0 % throughout, which makes each
// entry the period.
TEST(PositioningRamp, PointZeroIsThePeriodAndOtherProfilesStayAtZeroPercent)
{
    for (int profile : {0, 1, 2, -1}) {
        CPositioningRamp ramp = DefaultPositioning();
        ramp.m_nProfile = profile;
        const RampTable::Values table = ramp.GetTable(kPeriod);
        EXPECT_EQ(table[0], kPeriod) << "profile " << profile;
        if (profile == 2 || profile == -1) {
            for (int value : table)
                EXPECT_EQ(value, kPeriod) << "profile " << profile;
        }
    }
    // Valid points are 0 to 49. The first index past the end and a negative one both give 0 %.
    EXPECT_EQ(DefaultPositioning().GetDutyCycle(RAMP_NB_POINTS), 0.0L);
    EXPECT_EQ(DefaultPositioning().GetDutyCycle(-1), 0.0L);
}

// The curve's shape does not depend on the settling time, which only sets the step length. With a
// time of 0 the exponent still has to come out as -i / 10 and not as zero divided by zero.
TEST(PositioningRamp, ExponentialWithoutSettlingTimeTakesTheLimit)
{
    CPositioningRamp ramp = DefaultPositioning();
    ramp.m_fSettlingTime = 0.0f;
    for (int i = 0; i < RAMP_NB_POINTS; ++i) {
        // Compared for exact equality, so this has to stay in long double and in this order of
        // operations.
        const long double expected = 25.0L * (1.0L - std::exp(-static_cast<long double>(i) / 10.0L));
        EXPECT_EQ(ramp.GetDutyCycle(i), expected) << "point " << i;
    }
    // A vanishing settling time gives (almost) the same table, not a jump.
    CPositioningRamp tiny = ramp;
    tiny.m_fSettlingTime = 1e-30f;
    const RampTable::Values limit = ramp.GetTable(kPeriod);
    const RampTable::Values near = tiny.GetTable(kPeriod);
    // Truncation can turn a tiny difference in duty cycle into a whole step, so entries may differ
    // by 1.
    for (int i = 0; i < RAMP_NB_POINTS; ++i)
        EXPECT_LE(std::abs(limit[i] - near[i]), 1) << "point " << i;
    EXPECT_EQ(ramp.GetStepLength(), 0);
    EXPECT_TRUE(Tables(ramp).contains("0x0581\r\n  };\r\nubyte code PositioningTableCountLimit = 0x00;"));
}

// Point 0 has 15 %, which is 281.1 of 1874, cut to 281, and gives 1593 = 0x0639. The last point
// has 15 + 15 * 49 / 50 = 29.7 %, cut to 556, and gives 1318 = 0x0526, so the end value of 30 % is
// not reached. The end time of 1.0 makes a step length of 20 = 0x14.
TEST(RampUp, DefaultTableAsGenerated)
{
    CRampUp ramp = DefaultRampUp();
    EXPECT_EQ(Tables(ramp),
              QByteArray("// Ramp Up table\r\n"
                         "unsigned short code RampUpTable[RAMP_UP_NB_POINTS]=\r\n"
                         "\t{\r\n"
                         "\t\t0x0639,0x0634,0x062e,0x0629,0x0623,0x061d,0x0618,0x0612,\r\n"
                         "\t\t0x060c,0x0607,0x0601,0x05fc,0x05f6,0x05f0,0x05eb,0x05e5,\r\n"
                         "\t\t0x05df,0x05da,0x05d4,0x05cf,0x05c9,0x05c3,0x05be,0x05b8,\r\n"
                         "\t\t0x05b2,0x05ad,0x05a7,0x05a2,0x059c,0x0596,0x0591,0x058b,\r\n"
                         "\t\t0x0585,0x0580,0x057a,0x0575,0x056f,0x0569,0x0564,0x055e,\r\n"
                         "\t\t0x0559,0x0553,0x054d,0x0548,0x0542,0x053c,0x0537,0x0531,\r\n"
                         "\t\t0x052c,0x0526\r\n"
                         "  };\r\n"
                         "ubyte code RampUpCountLimit = 0x14;\r\n"
                         "\r\n"));
}

// The end may lie below the start or equal it; neither is swapped or rejected.
TEST(RampUp, FallingAndFlatRamps)
{
    CRampUp falling = DefaultRampUp();
    std::swap(falling.m_fDutyCycleStart, falling.m_fDutyCycleEnd);
    const RampTable::Values down = falling.GetTable(kPeriod);
    for (int i = 1; i < RAMP_NB_POINTS; ++i)
        EXPECT_GE(down[i], down[i - 1]) << "point " << i; // less duty, larger compare value

    CRampUp flat = DefaultRampUp();
    flat.m_fDutyCycleEnd = flat.m_fDutyCycleStart;
    for (int value : flat.GetTable(kPeriod))
        EXPECT_EQ(value, kPeriod - 281); // trunc(1874 * 15 * 0.01) = 281
}

TEST(RampTable, CompareValueFactors)
{
    // The board's factor: 0 % is the period, 100 % is 0. The single-precision factor of the
    // generated positioning table leaves 1 at 100 %.
    EXPECT_EQ(RampTable::CompareValue(kPeriod, 0.0L, RampTable::kHundredth), kPeriod);
    EXPECT_EQ(RampTable::CompareValue(kPeriod, 100.0L, RampTable::kHundredth), 0);
    // The float nearest to 0.01 is slightly too small, so the product falls just short of 1874, is
    // cut to 1873 and leaves 1. Swapping the two factors would shift entries of the generated
    // tables.
    EXPECT_EQ(RampTable::CompareValue(kPeriod, 100.0L, RampTable::kHundredthSingle), 1);
    // Above 100 % the value turns negative and prints as a full int.
    CPositioningRamp over = DefaultPositioning();
    over.m_nProfile = CPositioningRamp::Linear;
    over.m_fMaxDutyCycle = 200.0f;
    // Point 49 has 196 %, which is 3673 of 1874 after the cut, so the value is -1799. As a full
    // int it prints as 0xfffff8f9; cut to 16 bits it would be 0xf8f9 and the check below would not
    // find it.
    EXPECT_LT(over.GetCompareValue(49, kPeriod), 0);
    EXPECT_TRUE(Tables(over).contains(",0xffff"));
}

// Whatever does not fit 64 bits, infinities and NaN included, gives the smallest 64-bit integer,
// as the x87 conversion does. A plain cast would be undefined for such values in C++.
TEST(RampTable, TruncBehavesLikeTheFloatingPointUnit)
{
    const long double inf = std::numeric_limits<long double>::infinity();
    const int64_t indefinite = std::numeric_limits<int64_t>::min();
    struct Row {
        long double value;
        int64_t expected;
    };
    // The rows around 2^63 need a long double with a 64-bit mantissa: 9223372036854775807 is the
    // largest value that fits, and one more is out of range.
    const Row rows[] = {
        {2.9L, 2},
        {-2.9L, -2},
        {4294967296.0L + 5.0L, 4294967301LL},
        {9223372036854775807.0L, 9223372036854775807LL},
        {9223372036854775808.0L, indefinite},
        {-9223372036854775808.0L, indefinite},
        {inf, indefinite},
        {-inf, indefinite},
        {std::numeric_limits<long double>::quiet_NaN(), indefinite},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RampTable::Trunc64(row.value), row.expected) << static_cast<double>(row.value);
    // Trunc keeps the low 32 bits of the 64-bit result. 2^32 + 5 becomes 5, and the smallest
    // 64-bit integer, whose low half is zero, becomes 0.
    EXPECT_EQ(RampTable::Trunc(4294967296.0L + 5.0L), 5);
    EXPECT_EQ(RampTable::Trunc(inf), 0);
}

// An end time of 12.8 gives 256 steps, or 0x100. GetStepLength returns it whole, but the generated
// constant is a ubyte and keeps just the low byte, 0x00.
TEST(RampTable, StepLengthWrapsInTheGeneratedFile)
{
    CRampUp ramp = DefaultRampUp();
    ramp.m_fEndTime = 12.8f;
    EXPECT_EQ(ramp.GetStepLength(), 256);
    EXPECT_TRUE(Tables(ramp).contains("ubyte code RampUpCountLimit = 0x00;\r\n"));

    // Times that are not numbers end up with a step length of 0 rather than undefined values.
    ramp.m_fEndTime = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ramp.GetStepLength(), 0);
    CPositioningRamp positioning = DefaultPositioning();
    positioning.m_fSettlingTime = std::numeric_limits<float>::infinity();
    for (int value : positioning.GetTable(kPeriod))
        EXPECT_EQ(value, kPeriod);
}

// Both ramps have the same number of points. The two classes declare their table and count limit
// in opposite order, and the expected text fixes that order.
TEST(RampTable, DefinesAndExterns)
{
    CPositioningRamp positioning;
    CRampUp rampUp;
    EXPECT_EQ(CaptureText([&](CTextFile& f) {
                  positioning.WriteDefines(f);
                  rampUp.WriteDefines(f);
              }),
              QByteArray("// Number of points for positioning ramp\r\n#define POSITIONING_RAMP_NB_POINTS 50\r\n"
                         "#define RAMP_UP_NB_POINTS 50\r\n"));
    EXPECT_EQ(CaptureText([&](CTextFile& f) {
                  positioning.WriteExterns(f);
                  rampUp.WriteExterns(f);
              }),
              QByteArray("extern unsigned short code PositioningTable[];\r\n"
                         "extern ubyte code PositioningTableCountLimit;\r\n"
                         "extern ubyte code RampUpCountLimit;\r\n"
                         "extern unsigned short code RampUpTable[];\r\n"));
}

// Reading stops at the first character that cannot belong to the number, so "1,5" gives 1 whatever
// the locale. Values too large become infinite and values too small become 0, and both count as
// read. A bare "0x" fails here, whereas strtof would read its 0.
TEST(RampTable, ScanFloatReadsLikePercentF)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* text;
        bool ok;
        float value;
    };
    const Row rows[] = {
        {"0.500000", true, 0.5f},
        {"25.0", true, 25.0f},
        {" \t 1.0", true, 1.0f},
        {"+1.5e1 s", true, 15.0f},
        {"-3", true, -3.0f},
        {".5", true, 0.5f},
        {"5.", true, 5.0f},
        {"1,5", true, 1.0f},
        {"0x1p3", true, 8.0f},
        {"INF", true, inf},
        {"1e50", true, inf},
        {"-1e99999", true, -inf},
        {"1e-50", true, 0.0f},
        {"1e-99999", true, 0.0f},
        {"", false, 0.0f},
        {"abc", false, 0.0f},
        {"--1", false, 0.0f},
        {"+-1", false, 0.0f},
        {"0x", false, 0.0f},
        {"0x-1", false, 0.0f},
        {"- 1", false, 0.0f},
    };
    for (const Row& row : rows) {
        // Starts at a value no row expects, so the second check shows that a failed scan leaves
        // the variable untouched.
        float value = 42.0f;
        EXPECT_EQ(RampTable::ScanFloat(QString::fromLatin1(row.text), value), row.ok) << row.text;
        EXPECT_EQ(value, row.ok ? row.value : 42.0f) << row.text;
    }
    float value = 0.0f;
    // Kept out of the rows because NaN is not equal to itself and the comparison there would fail.
    EXPECT_TRUE(RampTable::ScanFloat(QStringLiteral("nan"), value));
    EXPECT_TRUE(std::isnan(value));
}

TEST(RampTable, FormatFloatWritesSixDecimals)
{
    EXPECT_EQ(RampTable::FormatFloat(0.5f), QStringLiteral("0.500000"));
    EXPECT_EQ(RampTable::FormatFloat(-12.8f), QStringLiteral("-12.800000"));
    EXPECT_EQ(RampTable::FormatFloat(25.0f), QStringLiteral("25.000000"));
    float back = 0.0f;
    ASSERT_TRUE(RampTable::ScanFloat(RampTable::FormatFloat(0.1f), back));
    EXPECT_EQ(back, 0.1f);
}
