/*
 * Checks the accelerating table: the C source text generated from it, how it is resized, and how
 * recorded step times replace it. The point count and the table are separate fields, so changing
 * the count has no effect on the table until ResizeTable, ResetTable or UseLastRecording is
 * called. The text tests compare whole outputs byte for byte, including tabs and CR LF line
 * breaks.
 */
#include "motor/AcceleratingRamp.h"

#include "support/TextCapture.h"

#include <gtest/gtest.h>

namespace {

using Table = std::vector<uint16_t>;

// Sets the count along with the table, because the two are not tied together and the ramp's
// methods work from the count.
CAcceleratingRamp WithTable(const Table& table)
{
    CAcceleratingRamp ramp;
    ramp.m_table = table;
    ramp.m_nNbPoints = static_cast<int>(table.size());
    return ramp;
}

QByteArray Tables(CAcceleratingRamp& ramp)
{
    return CaptureText([&](CTextFile& file) { ramp.WriteTables(file); });
}

// Wraps the entries in the fixed text around them. The two tabs before the first entry are
// included here, so line breaks between entries, with their own tabs, belong to the argument.
QByteArray Around(const QByteArray& entries)
{
    return QByteArray("#ifdef BLDC_SENSORLESS_MODE\r\n"
                      "// Accelerating table\r\n"
                      "#ifdef BLDC_USE_GUI_INTERFACE\r\n"
                      "unsigned short code AcceleratingTable[1] _at_ 0x1200;\r\n"
                      "#else\t// #ifdef BLDC_USE_GUI_INTERFACE\r\n"
                      "unsigned short code AcceleratingTable[ACCELERATING_RAMP_NB_POINTS]=\r\n"
                      "\t{\r\n\t\t")
        + entries
        + QByteArray("\r\n\t};\r\n"
                     "#endif\t// #ifdef BLDC_USE_GUI_INTERFACE\r\n"
                     "unsigned short code AcceleratingTableNbPoints = ACCELERATING_RAMP_NB_POINTS;\r\n"
                     "#endif\t// #ifdef BLDC_SENSORLESS_MODE\r\n\r\n");
}

} // namespace

// 100 entries are 12 lines of 8 and a rest of 4. A full line ends in a comma and a break, while
// the last entry has neither.
TEST(AcceleratingRamp, HundredZerosInTwelveLinesOfEightAndOneOfFour)
{
    CAcceleratingRamp ramp;
    ramp.m_nNbPoints = 100;
    ramp.ResetTable();
    QByteArray entries;
    for (int line = 0; line < 12; ++line)
        entries += QByteArray("0x0000,").repeated(8) + "\r\n\t\t";
    entries += "0x0000,0x0000,0x0000,0x0000";
    EXPECT_EQ(Tables(ramp), Around(entries));
}

// An empty table still gets its braces, with nothing between them.
TEST(AcceleratingRamp, TableLayoutAtTheEdges)
{
    CAcceleratingRamp empty;
    EXPECT_EQ(Tables(empty), Around(""));

    // A multiple of eight also breaks after its last entry.
    Table sixteen(16, 0);
    // Distinct values at both ends show that the first and last entries land in their places and
    // that hexadecimal digits are in lower case.
    sixteen[0] = 0xffff;
    sixteen[15] = 0x1234;
    CAcceleratingRamp full = WithTable(sixteen);
    EXPECT_EQ(Tables(full), Around("0xffff,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,\r\n\t\t"
                                   "0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x0000,0x1234\r\n\t\t"));
}

// The size appears only in the define, here 7 for seven entries; the extern declaration leaves the
// brackets empty.
TEST(AcceleratingRamp, DefinesAndExterns)
{
    CAcceleratingRamp ramp = WithTable(Table(7, 1));
    EXPECT_EQ(CaptureText([&](CTextFile& f) {
                  ramp.WriteDefines(f);
                  ramp.WriteExterns(f);
              }),
              QByteArray("#ifdef BLDC_SENSORLESS_MODE\r\n"
                         "// Number of points for accelerating ramp\r\n"
                         "#define ACCELERATING_RAMP_NB_POINTS 7\r\n"
                         "#endif\t// #ifdef BLDC_SENSORLESS_MODE\r\n"
                         "#ifdef BLDC_SENSORLESS_MODE\r\n"
                         "extern unsigned short code AcceleratingTable[];\r\n"
                         "extern unsigned short code AcceleratingTableNbPoints;\r\n"
                         "#endif\t// #ifdef BLDC_SENSORLESS_MODE\r\n"));
}

// Growing from 3 to 5 repeats the last value, 7, twice; shrinking to 2 cuts from the end. An empty
// table has no last value to repeat and is filled with 0.
TEST(AcceleratingRamp, ResizeKeepsEntriesAndRepeatsTheLastStep)
{
    CAcceleratingRamp ramp = WithTable({5, 6, 7});
    ramp.m_nNbPoints = 5;
    ramp.ResizeTable();
    EXPECT_EQ(ramp.m_table, (Table{5, 6, 7, 7, 7}));
    ramp.m_nNbPoints = 2;
    ramp.ResizeTable();
    EXPECT_EQ(ramp.m_table, (Table{5, 6}));

    CAcceleratingRamp empty;
    empty.m_nNbPoints = 3;
    empty.ResizeTable();
    EXPECT_EQ(empty.m_table, (Table{0, 0, 0}));

    ramp.m_nNbPoints = 4;
    ramp.ResetTable();
    EXPECT_EQ(ramp.m_table, (Table{0, 0, 0, 0}));
    // A negative count is treated as zero points by both methods, so it never becomes a huge
    // unsigned size.
    ramp.m_nNbPoints = -3;
    ramp.ResetTable();
    EXPECT_TRUE(ramp.m_table.empty());
    ramp.ResizeTable();
    EXPECT_TRUE(ramp.m_table.empty());
}

TEST(AcceleratingRamp, RecordingsAreOwnedAndTheNewestIsUsed)
{
    CAcceleratingRamp ramp = WithTable({1, 2, 3, 4});
    ramp.UseLastRecording(); // none: the table stays
    EXPECT_EQ(ramp.m_table, (Table{1, 2, 3, 4}));

    uint16_t buffer[] = {10, 20, 30, 40, 50};
    ramp.AddRecording(buffer, 5);
    uint16_t newest[] = {900, 800, 700, 600};
    ramp.AddRecording(newest, 4);
    newest[0] = 1; // the ramp keeps its own copy
    ramp.UseLastRecording();
    EXPECT_EQ(ramp.m_table, (Table{900, 800, 700, 600}));
    // Adding a recording does not replace the earlier one; both stay, oldest first.
    ASSERT_EQ(ramp.m_recordings.size(), 2u);
    EXPECT_EQ(ramp.m_recordings[0], (Table{10, 20, 30, 40, 50}));

    // A longer recording is cut at the table size, a shorter one repeats its last step.
    ramp.m_nNbPoints = 3;
    ramp.UseLastRecording();
    EXPECT_EQ(ramp.m_table, (Table{900, 800, 700}));
    // The 600 is back although the table was cut to three entries just before: the cut touches the
    // table, not the stored recording.
    ramp.m_nNbPoints = 6;
    ramp.UseLastRecording();
    EXPECT_EQ(ramp.m_table, (Table{900, 800, 700, 600, 600, 600}));
    // An empty recording, here with a null buffer, still counts as the newest one. It has no last
    // step to repeat, so the six points become 0 instead of coming from the previous recording.
    ramp.AddRecording(nullptr, 0);
    ramp.UseLastRecording();
    EXPECT_EQ(ramp.m_table, (Table(6, 0)));

    // Dropping the recordings leaves the table they were copied into at its size.
    ramp.ClearRecordings();
    EXPECT_TRUE(ramp.m_recordings.empty());
    EXPECT_EQ(ramp.m_table.size(), 6u);
}
