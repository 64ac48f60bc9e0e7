/*
 * Checks how the positioning, accelerating and ramp-up settings pass through a parameter file.
 * Each test drives the Load, and where needed the Save, of a complete parameter set and then looks
 * at the ramps inside it. A set keeps its values from one Load to the next, and that matters: a
 * missing or empty setting returns to its default, whereas unreadable text leaves the value held
 * before. Tests of that difference therefore set known values first.
 */
#include "motor/AcceleratingRamp.h"
#include "motor/PositioningRamp.h"
#include "motor/RampUp.h"
#include "params/BLDCParameters.h"

#include "support/TextCapture.h"

#include <gtest/gtest.h>

namespace {

// The ramps of a parameter set of the test's own, through Load and Save.
class RampStore : public ::testing::Test {
protected:
    // Loads a parameter file made of these lines (CR LF line breaks).
    void LoadLines(const QByteArray& lines)
    {
        // Takes plain line feeds only; text that already held CR LF would end up with a doubled
        // carriage return.
        QByteArray content = lines;
        content.replace("\n", "\r\n");
        m_set.Load(WriteWorkFile(QStringLiteral("ramps.parameters"), content));
    }

    // Made anew for each test but shared by the loads within one, so values can carry over between
    // them.
    CBLDCParameters m_set;
};

} // namespace

// The flags are cleared first so that the last check proves it is Load that marks the three ramps
// as changed, even when no file is read.
TEST_F(RampStore, DefaultsWithoutAFile)
{
    m_set.m_positioningRamp.m_bChanged = false;
    m_set.m_acceleratingRamp.m_bChanged = false;
    m_set.m_rampUp.m_bChanged = false;
    m_set.Load(QString());

    const CPositioningRamp& positioning = m_set.m_positioningRamp;
    EXPECT_EQ(positioning.m_fSettlingTime, 0.5f);
    EXPECT_EQ(positioning.m_fMaxDutyCycle, 25.0f);
    EXPECT_EQ(positioning.m_nProfile, CPositioningRamp::Exponential);
    const CRampUp& rampUp = m_set.m_rampUp;
    EXPECT_EQ(rampUp.m_fDutyCycleStart, 15.0f);
    EXPECT_EQ(rampUp.m_fDutyCycleEnd, 30.0f);
    EXPECT_EQ(rampUp.m_fEndTime, 1.0f);
    const CAcceleratingRamp& accelerating = m_set.m_acceleratingRamp;
    EXPECT_EQ(accelerating.m_nNbPoints, 100);
    EXPECT_EQ(accelerating.m_table, std::vector<uint16_t>(100, 0));
    EXPECT_TRUE(positioning.m_bChanged && accelerating.m_bChanged && rampUp.m_bChanged);
}

// The expected text is one unbroken run, from the setting before the ramps to the one after them,
// so it pins the order of the blocks and their place in the file. The spelling "Positionning" is
// part of the stored keys: correcting it would make existing files lose these settings.
TEST_F(RampStore, SaveWritesTheBlocksInOrderAndLoadGivesThemBack)
{
    m_set.Load(QString());
    m_set.m_positioningRamp.m_fSettlingTime = 0.25f;
    // 33.3 has no exact float value and is written as 33.299999, which still reads back as the
    // same float.
    m_set.m_positioningRamp.m_fMaxDutyCycle = 33.3f;
    m_set.m_positioningRamp.m_nProfile = CPositioningRamp::Linear;
    m_set.m_rampUp.m_fDutyCycleStart = -1.5f;
    m_set.m_rampUp.m_fDutyCycleEnd = 100.0f;
    m_set.m_rampUp.m_fEndTime = 12.8f;
    m_set.m_acceleratingRamp.m_nNbPoints = 3;
    // 1234 is 0x4d2, so the file shows it as 0x000004d2. The entries are written ahead of their
    // count.
    m_set.m_acceleratingRamp.m_table = {0xffff, 0, 1234};

    const QString path = TestEnv::WorkDir() + QStringLiteral("/saved.parameters");
    m_set.Save(path);
    const QByteArray text = ReadWorkFile(path);
    const QByteArray blocks = "[Motor Properties][Number of Pole-Pairs][0x00000001]\r\n"
                              "[Motor Properties\\Positionning Ramp][Settling Time][0.250000]\r\n"
                              "[Motor Properties\\Positionning Ramp][Maximum Duty Cycle][33.299999]\r\n"
                              "[Motor Properties\\Positionning Ramp][Profile][0x00000000]\r\n"
                              "[Motor Properties\\Accelerating Ramp\\Table][Value0][0x0000ffff]\r\n"
                              "[Motor Properties\\Accelerating Ramp\\Table][Value1][0x00000000]\r\n"
                              "[Motor Properties\\Accelerating Ramp\\Table][Value2][0x000004d2]\r\n"
                              "[Motor Properties\\Accelerating Ramp][Nb Points][0x00000003]\r\n"
                              "[Motor Properties\\Ramp Up][Duty Cycle Start][-1.500000]\r\n"
                              "[Motor Properties\\Ramp Up][Duty Cycle End][100.000000]\r\n"
                              "[Motor Properties\\Ramp Up][End Time][12.800000]\r\n"
                              "[Motor Properties][Number of Locking Events]";
    EXPECT_TRUE(text.contains(blocks)) << text.toStdString();

    // Puts the defaults back in between, so the values checked below can only have come from the
    // file.
    m_set.Load(QString());
    m_set.Load(path);
    EXPECT_EQ(m_set.m_positioningRamp.m_fSettlingTime, 0.25f);
    EXPECT_EQ(m_set.m_positioningRamp.m_fMaxDutyCycle, 33.3f);
    EXPECT_EQ(m_set.m_positioningRamp.m_nProfile, CPositioningRamp::Linear);
    EXPECT_EQ(m_set.m_rampUp.m_fDutyCycleStart, -1.5f);
    EXPECT_EQ(m_set.m_rampUp.m_fDutyCycleEnd, 100.0f);
    EXPECT_EQ(m_set.m_rampUp.m_fEndTime, 12.8f);
    EXPECT_EQ(m_set.m_acceleratingRamp.m_table, (std::vector<uint16_t>{0xffff, 0, 1234}));
}

// Covers what people type by hand: spaces, units, exponents, empty fields, wrong case and numbers
// that are too large.
TEST_F(RampStore, HandEditedValues)
{
    // Known values first, so that what keeps its value shows.
    m_set.Load(QString());
    LoadLines("[Motor Properties\\Positionning Ramp][Settling Time][ 2.5 seconds]\n"
              "[Motor Properties\\Positionning Ramp][Maximum Duty Cycle][about 30]\n"
              "[Motor Properties\\Positionning Ramp][Profile][10]\n"
              "[Motor Properties\\Ramp Up][Duty Cycle Start][1e1]\n"
              "[Motor Properties\\Ramp Up][Duty Cycle End][]\n"
              "[motor properties\\ramp up][End Time][9]\n"
              "[Motor Properties\\Accelerating Ramp][Nb Points][2]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value0][0x12345]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value1][ffffffff]");
    // A leading space and the text after the number are ignored.
    EXPECT_EQ(m_set.m_positioningRamp.m_fSettlingTime, 2.5f);
    // "10" without a prefix is read as 0x10. The result is no known profile, yet it is kept as it
    // stands and not replaced by the default.
    EXPECT_EQ(m_set.m_positioningRamp.m_nProfile, 16); // integers are hexadecimal
    EXPECT_EQ(m_set.m_rampUp.m_fDutyCycleStart, 10.0f);
    EXPECT_EQ(m_set.m_rampUp.m_fDutyCycleEnd, 30.0f); // empty: the default
    EXPECT_EQ(m_set.m_rampUp.m_fEndTime, 1.0f);       // wrong case: the default
    // Entries keep their low 16 bits: 0x12345 becomes 0x2345 and ffffffff becomes 0xffff.
    EXPECT_EQ(m_set.m_acceleratingRamp.m_table, (std::vector<uint16_t>{0x2345, 0xffff}));

    // Text that does not begin with a number keeps the value held before the Load.
    m_set.m_positioningRamp.m_fMaxDutyCycle = 42.0f;
    // The value was set to 42 just before and the default is 25, so 42 afterwards can only mean
    // that the old value was kept.
    LoadLines("[Motor Properties\\Positionning Ramp][Maximum Duty Cycle][about 30]\n");
    EXPECT_EQ(m_set.m_positioningRamp.m_fMaxDutyCycle, 42.0f);
}

// With nine points, entries 0 to 8 exist. Those without a valid key, such as 2, 3, 4 and 7, become
// 0.
TEST_F(RampStore, TableEntriesAreTheKeysTheToolWrites)
{
    // Only "Value" and the index in plain decimal name an entry; the first line of an entry
    // wins even when empty; the table's lines may sit anywhere in the file.
    LoadLines("[Motor Properties\\Accelerating Ramp\\Table][Value01][0x00000011]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value+2][0x00000012]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][value3][0x00000013]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value4 ][0x00000014]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value5][]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value5][0x00000015]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value6][0x00000016]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value6][0x00000026]\n"
              "[Motor Properties\\Accelerating Ramp][Nb Points][0x00000009]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value8][0x00000018]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value9][0x00000019]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value0][zz]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value1][0x00000021]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value100000][0x00000001]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value4294967297][0x00000001]\n");
    // Had "Value01" counted as entry 1, its 0x11 would have won as the earlier line. Entry 5 is 0
    // because its first line is empty, entry 6 keeps 0x16 from its first line, and "zz" gives 0.
    // Value9 and Value100000 lie past the end. Value4294967297 is 2^32 + 1 and would be index 1 if
    // cut to 32 bits, but entry 1 still holds 0x21.
    EXPECT_EQ(m_set.m_acceleratingRamp.m_table, (std::vector<uint16_t>{0, 0x21, 0, 0, 0, 0, 0x16, 0, 0x18}));
}

// The count is held to 0 to 65535, so a damaged file cannot ask for a huge table.
TEST_F(RampStore, NumberOfPointsIsBounded)
{
    struct Row {
        const char* stored;
        int expected;
    };
    // The first two values have the top bit set, are negative as 32-bit integers and give 0.
    // 0x10000 is 65536, one above the limit, and comes down to 65535.
    const Row rows[] = {{"0xffffffff", 0}, {"0x80000000", 0}, {"0", 0}, {"0x10000", 65535}, {"0x7fffffff", 65535}};
    for (const Row& row : rows) {
        // Index 65534 is the last one a table of 65535 entries can have, so the largest table is
        // checked up to its end.
        LoadLines(QByteArray("[Motor Properties\\Accelerating Ramp][Nb Points][") + row.stored + "]\n"
                  "[Motor Properties\\Accelerating Ramp\\Table][Value65534][0x00000007]\n");
        const CAcceleratingRamp& ramp = m_set.m_acceleratingRamp;
        EXPECT_EQ(ramp.m_nNbPoints, row.expected) << row.stored;
        // Stops the test on a wrong size, since back() on an empty table would be undefined.
        ASSERT_EQ(ramp.m_table.size(), static_cast<size_t>(row.expected)) << row.stored;
        if (row.expected == 65535) {
            EXPECT_EQ(ramp.m_table.back(), 7);
        }
    }
}

// When recordings exist, Load takes the newest one instead of the table in the file, but fits it
// to the count from the file: three recorded steps become four points by repeating 300, and the
// stored Value0 of 1 does not show.
TEST_F(RampStore, RecordingsWinOverTheLoadedTable)
{
    const uint16_t recorded[] = {500, 400, 300};
    m_set.m_acceleratingRamp.ClearRecordings();
    m_set.m_acceleratingRamp.AddRecording(recorded, 3);
    LoadLines("[Motor Properties\\Accelerating Ramp][Nb Points][0x00000004]\n"
              "[Motor Properties\\Accelerating Ramp\\Table][Value0][0x00000001]\n");
    EXPECT_EQ(m_set.m_acceleratingRamp.m_table, (std::vector<uint16_t>{500, 400, 300, 300}));
    m_set.m_acceleratingRamp.ClearRecordings();
}
