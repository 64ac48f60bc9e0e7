/*
 * Checks the commutation table of a brushless motor: the Hall, PWM and back-EMF values derived
 * from its states, and the C source text generated from them. Helpers build states from short
 * text, put them in a table and run UpdatePhaseStates, which has to come before the phase states
 * and back-EMF directions are read. The expected values are written out by hand for small tables,
 * while the long table is compared with rows the test formats through snprintf. Text output is
 * captured in memory and compared byte for byte, including tabs, commas and CR LF line breaks.
 */
#include "system/BLDCStates.h"

#include "support/TextCapture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A state as the System Properties page shows it: Hall2 Hall1 Hall0, then the outputs on.
BLDCState State(const char* hall210, std::initializer_list<const char*> on)
{
    // The loops below set the named outputs and leave the others alone, so the tests count on a
    // new BLDCState having its switches at 0.
    BLDCState state;
    // The text has Hall2 first while the array has Hall0 first, hence the mirrored index: "110"
    // gives bHall[2]=1, bHall[1]=1, bHall[0]=0. The text must have at least three characters.
    for (int j = 0; j < 3; ++j)
        state.bHall[j] = hall210[2 - j] == '1' ? 1 : 0;
    // The prefix picks the switch array and the last character the phase: "COUT62" sets bCOUT6[2],
    // "CC61" sets bCC6[1]. A name without the COUT prefix counts as CC6, and the last digit must
    // be 0 to 2 because it is used as an index unchecked.
    for (const char* output : on) {
        const QByteArray name(output);
        const int phase = name.back() - '0';
        (name.startsWith("COUT") ? state.bCOUT6 : state.bCC6)[phase] = 1;
    }
    return state;
}

// The six-state table a motor gets when nothing is stored.
std::vector<BLDCState> DefaultTable()
{
    // The order is the clockwise sequence, and neighbouring entries differ in one Hall bit (100,
    // 101, 001, ...). Expected values in the tests below are listed by position in this table, so
    // reordering it invalidates them.
    return {
        State("100", {"CC61", "COUT62"}), State("101", {"CC61", "COUT60"}), State("001", {"CC62", "COUT60"}),
        State("011", {"CC62", "COUT61"}), State("010", {"CC60", "COUT61"}), State("110", {"CC60", "COUT62"}),
    };
}

// Builds a table ready for reading. The defaults, configuration 0 and modulation 0, put COUT6x on
// the high side and modulate the low side.
CBLDCStates Table(std::vector<BLDCState> states, int configuration = 0, int modulation = 0)
{
    CBLDCStates table;
    table.m_stateTable = std::move(states);
    // Assigning m_stateTable directly leaves the derived phase states and flags as they were, so
    // they are computed here before a test reads them.
    table.UpdatePhaseStates(configuration, modulation);
    return table;
}

// Pulls the channel column out of the back-EMF table so that a test can compare all states at
// once; an empty table gives an empty vector.
std::vector<int> Channels(const CBLDCStates& table)
{
    std::vector<int> values;
    for (const BEMFEntry& entry : table.GetBEMFTable())
        values.push_back(entry.nChannel);
    return values;
}

// The matching direction column, 1 for a rising and 0 for a falling back-EMF.
std::vector<int> Directions(const CBLDCStates& table)
{
    std::vector<int> values;
    for (const BEMFEntry& entry : table.GetBEMFTable())
        values.push_back(entry.nDirection);
    return values;
}

// Returns the generated array definitions as text. WriteDefines and WriteExterns are not run here,
// so their output is tested separately.
QByteArray Tables(CBLDCStates& table)
{
    return CaptureText([&](CTextFile& file) { table.WriteTables(file); });
}

} // namespace

TEST(BLDCStates, DefaultTableDerivedValues)
{
    const CBLDCStates table = Table(DefaultTable());
    const int F = PHASE_FLOATING, P = PHASE_PWM, H = PHASE_HIGH;
    // One row per state, columns phase 0 to 2. State 0 has CC61 and COUT62 on: phase 0 has no
    // switch on and floats, phase 1 is the modulated low side, phase 2 is held high.
    const int phases[6][3] = {{F, P, H}, {H, P, F}, {H, F, P}, {F, H, P}, {P, H, F}, {P, F, H}};
    // A Hall pattern is the current state's three bits shifted left by 3, plus the bits of the
    // state expected next. State 0: 100 then 101 is 100101, which is 0x25.
    const uint8_t hallClockwise[6] = {0x25, 0x29, 0x0b, 0x1a, 0x16, 0x34};
    // Listed in the order of the generated counterclockwise array, not by state. Entry 0 belongs
    // to state 2, whose predecessor is state 1: 001 then 101 is 001101, or 0x0d.
    const uint8_t hallCounterClockwise[6] = {0x0d, 0x2c, 0x26, 0x32, 0x13, 0x19};
    // Two bits per phase, phase 0 lowest, with COUT6x above CC6x in each pair. COUT62 and CC61 on
    // give 10 01 00, which is 0x24.
    const uint8_t pwm[6] = {0x24, 0x06, 0x12, 0x18, 0x09, 0x21};
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(table.m_stateTable[i].nPhaseState[j], phases[i][j]) << "state " << i << " phase " << j;
        EXPECT_EQ(table.GetHallPattern(i, true), hallClockwise[i]) << "state " << i;
        // The entry number is first turned into a state number; the pattern is then asked for with
        // false, which pairs that state with the one before it.
        EXPECT_EQ(table.GetHallPattern(table.GetCounterClockwiseHallState(i), false), hallCounterClockwise[i])
            << "entry " << i;
        EXPECT_EQ(table.GetPWMPattern(i), pwm[i]) << "state " << i;
        // The counterclockwise PWM order is the table read backwards, so entry 0 must give the
        // pattern of state 5, 0x21.
        EXPECT_EQ(table.GetPWMPattern(table.GetCounterClockwisePWMState(i)), pwm[5 - i]) << "entry " << i;
    }
    EXPECT_EQ(Channels(table), (std::vector<int>{0, 2, 1, 0, 2, 1}));
    // A floating phase is rising when the next state drives it high. State 0 floats phase 0 and
    // state 1 turns on COUT60, giving 1; state 1 floats phase 2 and state 2 turns on CC62, giving
    // 0.
    EXPECT_EQ(Directions(table), (std::vector<int>{1, 0, 1, 0, 1, 0}));

    // The other bridge configuration turns the directions over; nothing else of the
    // generated tables depends on configuration or modulation.
    const CBLDCStates inverted = Table(DefaultTable(), 1, 0);
    EXPECT_EQ(Channels(inverted), (std::vector<int>{0, 2, 1, 0, 2, 1}));
    EXPECT_EQ(Directions(inverted), (std::vector<int>{0, 1, 0, 1, 0, 1}));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(inverted.GetHallPattern(i, true), hallClockwise[i]);
        EXPECT_EQ(inverted.GetPWMPattern(i), pwm[i]);
    }
}

TEST(BLDCStates, DriveStateOfASingleSwitch)
{
    struct Row {
        bool cout; // else CC6
        int configuration;
        int modulation;
        int expected;
    };
    // Two choices combine here. Configuration 0 puts COUT6x on the high side, and modulation 0
    // modulates the low side, 1 the high side. A switch on the modulated side gives PHASE_PWM, one
    // on the other side a steady PHASE_HIGH or PHASE_LOW. With configuration 1 and modulation 1,
    // COUT60 is an unmodulated low side, hence PHASE_LOW.
    const Row rows[] = {
        {true, 0, 0, PHASE_HIGH}, {true, 0, 1, PHASE_PWM}, {true, 1, 1, PHASE_LOW}, {true, 1, 0, PHASE_PWM},
        {false, 0, 0, PHASE_PWM}, {false, 0, 1, PHASE_LOW}, {false, 1, 0, PHASE_HIGH}, {false, 1, 1, PHASE_PWM},
        {true, 2, 0, PHASE_PWM}, // any configuration but 0 puts CC6x on the high side
    };
    for (const Row& row : rows) {
        const CBLDCStates table =
            Table({State("000", {row.cout ? "COUT60" : "CC60"})}, row.configuration, row.modulation);
        EXPECT_EQ(table.m_stateTable[0].nPhaseState[0], row.expected)
            << (row.cout ? "COUT" : "CC") << " C=" << row.configuration << " M=" << row.modulation;
        // A phase with one switch on is driven, so its floating flag must be clear whichever state
        // it is driven to.
        EXPECT_EQ(table.m_stateTable[0].bFloating[0], 0);
    }
}

TEST(BLDCStates, BothSwitchesOnKeepTheFloatingAndRisingFlags)
{
    CBLDCStates table = Table({State("000", {"CC60", "COUT60"}), State("001", {"COUT60"})});
    // The flags are set by hand after the first computation, so the second one would expose any
    // write to them. With both switches of a phase on, the update is expected to change
    // nPhaseState and leave these two flags alone.
    table.m_stateTable[0].bRising[0] = 1;
    table.m_stateTable[0].bFloating[0] = 1;
    table.UpdatePhaseStates(0, 0);
    EXPECT_EQ(table.m_stateTable[0].nPhaseState[0], PHASE_BOTH_ON);
    EXPECT_EQ(table.m_stateTable[0].bRising[0], 1);
    EXPECT_EQ(table.m_stateTable[0].bFloating[0], 1);
}

TEST(BLDCStates, BackEMFOfStatesWithoutAFloatingPhase)
{
    // State 0 drives every phase: channel 0 and the direction flag of phase 0. State 2 drives
    // every phase too and keeps the channel of state 1. Two floating phases: the higher one.
    CBLDCStates table = Table({
        State("000", {"COUT60", "CC61", "CC62"}),
        State("001", {"CC60"}),
        State("011", {"COUT60", "CC61", "CC62"}),
        State("010", {"COUT62"}),
    });
    // State 1 floats phases 1 and 2 and reports 2; state 3 floats phases 0 and 1 and reports 1.
    EXPECT_EQ(Channels(table), (std::vector<int>{0, 2, 2, 1}));
    // State 1: phase 2 floats and state 2 drives it through CC62 only (not rising); state 3:
    // phase 1 floats and state 0 drives it through CC61 (not rising).
    EXPECT_EQ(Directions(table), (std::vector<int>{0, 0, 0, 0}));
    // No UpdatePhaseStates follows: the back-EMF table has to pick up the flag as it stands when
    // GetBEMFTable is called.
    table.m_stateTable[0].bRising[0] = 1; // the first state's direction is its phase 0 flag
    EXPECT_EQ(Directions(table)[0], 1);
}

TEST(BLDCStates, SmallTablesWrapAround)
{
    std::vector<BLDCState> three = DefaultTable();
    // Keeps the states 100, 101 and 001, so the successor of the last state and the predecessor of
    // the first are found by wrapping.
    three.resize(3);
    const CBLDCStates table = Table(three);
    EXPECT_EQ(table.GetHallPattern(2, true), 0x0c);  // 001, then state 0's 100
    EXPECT_EQ(table.GetHallPattern(0, false), 0x21); // 100, then state 2's 001
    // Indexes outside the table wrap as well: with three states, 5 lands on state 2.
    EXPECT_EQ(table.GetHallPattern(5, true), table.GetHallPattern(2, true));
    // -1 must also land on state 2. In C++ -1 % 3 is -1, so a bare remainder would not satisfy
    // this.
    EXPECT_EQ(table.GetHallPattern(-1, true), table.GetHallPattern(2, true));

    const CBLDCStates one = Table({State("101", {"CC60"})});
    // A lone state is its own neighbour in both directions: 101 then 101 is 101101, or 0x2d.
    EXPECT_EQ(one.GetHallPattern(0, true), 0x2d);
    EXPECT_EQ(one.GetHallPattern(0, false), 0x2d);
    EXPECT_EQ(one.GetCounterClockwiseHallState(0), 0);

    CBLDCStates empty = Table({});
    // There is nothing to wrap onto in an empty table, so the getters must return 0 instead of
    // reading a state.
    EXPECT_EQ(empty.GetHallPattern(0, true), 0);
    EXPECT_EQ(empty.GetPWMPattern(0), 0);
    EXPECT_TRUE(empty.GetBEMFTable().empty());
}

TEST(BLDCStates, DefaultTablesAsGenerated)
{
    CBLDCStates table = Table(DefaultTable());
    // Both writers go into one capture, which also fixes their order and the blank line after each
    // block.
    EXPECT_EQ(CaptureText([&](CTextFile& f) {
                  table.WriteDefines(f);
                  table.WriteExterns(f);
              }),
              QByteArray("// The controlled motor has 6 states\r\n"
                         "#define BLDC_STATES_NUMBER 6\r\n"
                         "\r\n"
                         "extern ubyte code PWMPatternsClockWise[];\r\n"
                         "extern ubyte code PWMPatternsCounterClockWise[];\r\n"
                         "#ifdef BLDC_HALL_SENSORS_MODE\r\n"
                         "extern ubyte code HallPatternsClockWise[];\r\n"
                         "extern ubyte code HallPatternsCounterClockWise[];\r\n"
                         "#endif\t// #ifdef BLDC_HALL_SENSORS_MODE\r\n"
                         "\r\n"));
    // The whole text is compared, so the uneven layout counts too: Hall arrays close with two
    // spaces and "};", PWM arrays with a tab, PWM rows end in a space, and the last row of an
    // array has no comma.
    EXPECT_EQ(Tables(table),
              QByteArray("#ifdef BLDC_HALL_SENSORS_MODE\r\n"
                         "// Hall patterns\r\n"
                         "ubyte code HallPatternsClockWise[BLDC_STATES_NUMBER]=\r\n"
                         "\t{\r\n"
                         "\t\t0x25,\t\t//  Current=100 Expected=101\r\n"
                         "\t\t0x29,\t\t//  Current=101 Expected=001\r\n"
                         "\t\t0x0b,\t\t//  Current=001 Expected=011\r\n"
                         "\t\t0x1a,\t\t//  Current=011 Expected=010\r\n"
                         "\t\t0x16,\t\t//  Current=010 Expected=110\r\n"
                         "\t\t0x34\t\t//  Current=110 Expected=100\r\n"
                         "  };\r\n"
                         "ubyte code HallPatternsCounterClockWise[BLDC_STATES_NUMBER]=\r\n"
                         "\t{\r\n"
                         "\t\t0x0d,\t\t//  Current=001 Expected=101\r\n"
                         "\t\t0x2c,\t\t//  Current=101 Expected=100\r\n"
                         "\t\t0x26,\t\t//  Current=100 Expected=110\r\n"
                         "\t\t0x32,\t\t//  Current=110 Expected=010\r\n"
                         "\t\t0x13,\t\t//  Current=010 Expected=011\r\n"
                         "\t\t0x19\t\t//  Current=011 Expected=001\r\n"
                         "  };\r\n"
                         "#endif\t// #ifdef BLDC_HALL_SENSORS_MODE\r\n"
                         "\r\n"
                         "// PWM patterns\r\n"
                         "ubyte code PWMPatternsClockWise[BLDC_STATES_NUMBER]=\r\n"
                         "\t{\r\n"
                         "\t\t0x24,\t\t//\tU=0 V=- W=+ COUT62/CC62=10 COUT61/CC61=01 COUT60/CC60=00 \r\n"
                         "\t\t0x06,\t\t//\tU=+ V=- W=0 COUT62/CC62=00 COUT61/CC61=01 COUT60/CC60=10 \r\n"
                         "\t\t0x12,\t\t//\tU=+ V=0 W=- COUT62/CC62=01 COUT61/CC61=00 COUT60/CC60=10 \r\n"
                         "\t\t0x18,\t\t//\tU=0 V=+ W=- COUT62/CC62=01 COUT61/CC61=10 COUT60/CC60=00 \r\n"
                         "\t\t0x09,\t\t//\tU=- V=+ W=0 COUT62/CC62=00 COUT61/CC61=10 COUT60/CC60=01 \r\n"
                         "\t\t0x21\t\t//\tU=- V=0 W=+ COUT62/CC62=10 COUT61/CC61=00 COUT60/CC60=01 \r\n"
                         "\t};\r\n"
                         "ubyte code PWMPatternsCounterClockWise[BLDC_STATES_NUMBER]=\r\n"
                         "\t{\r\n"
                         "\t\t0x21,\t\t//\tU=- V=0 W=+ COUT62/CC62=10 COUT61/CC61=00 COUT60/CC60=01 \r\n"
                         "\t\t0x09,\t\t//\tU=- V=+ W=0 COUT62/CC62=00 COUT61/CC61=10 COUT60/CC60=01 \r\n"
                         "\t\t0x18,\t\t//\tU=0 V=+ W=- COUT62/CC62=01 COUT61/CC61=10 COUT60/CC60=00 \r\n"
                         "\t\t0x12,\t\t//\tU=+ V=0 W=- COUT62/CC62=01 COUT61/CC61=00 COUT60/CC60=10 \r\n"
                         "\t\t0x06,\t\t//\tU=+ V=- W=0 COUT62/CC62=00 COUT61/CC61=01 COUT60/CC60=10 \r\n"
                         "\t\t0x24\t\t//\tU=0 V=- W=+ COUT62/CC62=10 COUT61/CC61=01 COUT60/CC60=00 \r\n"
                         "\t};\r\n"
                         "#ifdef BLDC_SENSORLESS_MODE\r\n"
                         "// selects which channel to use for back-emf measurement while in sensorless mode and direction\r\n"
                         "ubyte code BEMFADCChannel[BLDC_STATES_NUMBER] =\r\n"
                         "\t{\r\n"
                         "\t   0,2,1,0,2,1\r\n"
                         "\t};\r\n"
                         "ubyte code BEMFDirection[BLDC_STATES_NUMBER] =\r\n"
                         "\t{\r\n"
                         "\t   1,0,1,0,1,0\r\n"
                         "\t};\r\n"
                         "#endif\t// #ifdef BLDC_SENSORLESS_MODE\r\n"));

    // Only the direction line follows the bridge configuration.
    const QByteArray normal = Tables(table);
    // Modulation changes along with the configuration, which shows that neither reaches the other
    // lines.
    table.UpdatePhaseStates(1, 1);
    QByteArray inverted = Tables(table);
    EXPECT_NE(inverted, normal);
    // The pattern covers the full direction line with its indent and line break. Swapping it back
    // must restore the text exactly, so a difference anywhere else fails the comparison.
    EXPECT_EQ(inverted.replace("\t   0,1,0,1,0,1\r\n", "\t   1,0,1,0,1,0\r\n"), normal);
}

TEST(BLDCStates, TablesOfOneAndNoState)
{
    // Both switches of phase 0 are on: the row must read 0x03 with the pair shown as 11, and the
    // letter is '+' because COUT6x takes precedence over CC6x.
    CBLDCStates one = Table({State("101", {"CC60", "COUT60"})});
    const QByteArray text = Tables(one);
    EXPECT_TRUE(text.contains("\t{\r\n\t\t0x2d\t\t//  Current=101 Expected=101\r\n  };\r\n"));
    EXPECT_TRUE(text.contains("\t{\r\n\t\t0x03\t\t//\tU=+ V=0 W=0 COUT62/CC62=00 COUT61/CC61=00 COUT60/CC60=11 \r\n\t};\r\n"));
    // The only row is also the last one, so no row may carry a comma.
    EXPECT_FALSE(text.contains(",\t\t//"));

    CBLDCStates empty;
    EXPECT_EQ(CaptureText([&](CTextFile& f) { empty.WriteDefines(f); }),
              QByteArray("// The controlled motor has 0 states\r\n#define BLDC_STATES_NUMBER 0\r\n\r\n"));
    const QByteArray none = Tables(empty);
    EXPECT_TRUE(none.contains("HallPatternsClockWise[BLDC_STATES_NUMBER]=\r\n\t{\r\n  };\r\n"));
    EXPECT_TRUE(none.contains("PWMPatternsCounterClockWise[BLDC_STATES_NUMBER]=\r\n\t{\r\n\t};\r\n"));
    // The indent is written before the values and the line break comes with the last value, so
    // without states the closing tab and brace follow the indent directly.
    EXPECT_TRUE(none.contains("BEMFADCChannel[BLDC_STATES_NUMBER] =\r\n\t{\r\n\t   \t};\r\n"));
    EXPECT_TRUE(none.contains("BEMFDirection[BLDC_STATES_NUMBER] =\r\n\t{\r\n\t   \t};\r\n"));
}

// Every row as printf prints it with the row's format, for a table longer than the stored 32
// states and switch fields beyond 0 and 1 (printed as numbers, wider than one digit).
TEST(BLDCStates, RowsOfALongTableAsPrintfPrintsThem)
{
    std::vector<BLDCState> states;
    for (int i = 0; i < 40; ++i) {
        BLDCState state;
        // The Hall bits are the low three bits of i, so they repeat every 8 states. The two
        // remainders mix the switches: state 3, for example, has both CC60 and COUT60 on, which
        // exercises the letter choice.
        for (int j = 0; j < 3; ++j) {
            state.bHall[j] = uint8_t((i >> j) & 1);
            state.bCC6[j] = uint8_t((i + j) % 3 == 0);
            state.bCOUT6[j] = uint8_t((i * 7 + j) % 5 == 1);
        }
        states.push_back(state);
    }
    // These three fields exceed 1 and must appear as plain numbers. COUT62=2 beside CC62=0 prints
    // as "20", and CC60=200 after COUT60=0 prints as "0200", as checked at the end.
    states[3].bCOUT6[2] = 2;
    states[17].bCC6[0] = 200;
    states[29].bCOUT6[1] = 255;
    CBLDCStates table = Table(states);
    const int count = table.GetNbStates();

    // Formats one row, then converts the line break to CR LF as in the generated text. snprintf
    // returns the length the full row needs, and that length is used for the copy, so rows must
    // stay shorter than the 160-byte buffer.
    const auto row = [](const char* format, auto... values) {
        char text[160];
        const int length = std::snprintf(text, sizeof text, format, values...);
        return QByteArray(text, length).replace("\n", "\r\n");
    };
    // Takes the printed bits from the pattern itself, bits 5 to 3 as current and 2 to 0 as
    // expected: 0x25 prints "Current=100 Expected=101".
    const auto hallRow = [&](uint8_t pattern, bool last) {
        return row(last ? "\t\t0x%.2x\t\t//  Current=%d%d%d Expected=%d%d%d\n"
                        : "\t\t0x%.2x,\t\t//  Current=%d%d%d Expected=%d%d%d\n",
                   unsigned(pattern), (pattern >> 5) & 1, (pattern >> 4) & 1, (pattern >> 3) & 1, (pattern >> 2) & 1,
                   (pattern >> 1) & 1, pattern & 1);
    };
    // Tests for nonzero, not for 1, so a field of 2 or 255 still counts as on.
    const auto letter = [](const BLDCState& state, int phase) {
        return state.bCOUT6[phase] ? '+' : state.bCC6[phase] ? '-' : '0';
    };
    // Unlike the Hall rows, the numbers come from the state's fields, because the pattern has a
    // single bit per switch and cannot show a value such as 200.
    const auto pwmRow = [&](const BLDCState& state, uint8_t pattern, bool last) {
        return row(last ? "\t\t0x%.2x\t\t//\tU=%c V=%c W=%c COUT62/CC62=%d%d COUT61/CC61=%d%d COUT60/CC60=%d%d \n"
                        : "\t\t0x%.2x,\t\t//\tU=%c V=%c W=%c COUT62/CC62=%d%d COUT61/CC61=%d%d COUT60/CC60=%d%d \n",
                   unsigned(pattern), letter(state, 0), letter(state, 1), letter(state, 2), int(state.bCOUT6[2]),
                   int(state.bCC6[2]), int(state.bCOUT6[1]), int(state.bCC6[1]), int(state.bCOUT6[0]),
                   int(state.bCC6[0]));
    };
    QByteArray clockwiseHall, counterHall, clockwisePwm, counterPwm;
    for (int i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        clockwiseHall += hallRow(table.GetHallPattern(i, true), last);
        // The comma depends on the entry's position in the array, not on the state number, so the
        // same last flag serves both directions although they visit the states in different
        // orders.
        counterHall += hallRow(table.GetHallPattern(table.GetCounterClockwiseHallState(i), false), last);
        clockwisePwm += pwmRow(table.m_stateTable[size_t(i)], table.GetPWMPattern(i), last);
        const int state = table.GetCounterClockwisePWMState(i);
        counterPwm += pwmRow(table.m_stateTable[size_t(state)], table.GetPWMPattern(state), last);
    }
    // Both lines start with the indent; the loop then puts a comma after each value but the last,
    // which gets the line break.
    QByteArray channels = "\t   ", directions = "\t   ";
    for (int i = 0; i < count; ++i) {
        const BEMFEntry entry = table.GetBEMFTable()[size_t(i)];
        channels += QByteArray::number(entry.nChannel) + (i + 1 < count ? "," : "\r\n");
        directions += QByteArray::number(entry.nDirection) + (i + 1 < count ? "," : "\r\n");
    }

    const QByteArray text = Tables(table);
    // The expected rows are enclosed by the array's header and closing brace, so a missing, extra
    // or reordered row fails the match. All 40 rows must be there, beyond the 32 states a
    // parameter file can hold.
    EXPECT_TRUE(text.contains("HallPatternsClockWise[BLDC_STATES_NUMBER]=\r\n\t{\r\n" + clockwiseHall + "  };"));
    EXPECT_TRUE(text.contains("HallPatternsCounterClockWise[BLDC_STATES_NUMBER]=\r\n\t{\r\n" + counterHall + "  };"));
    EXPECT_TRUE(text.contains("PWMPatternsClockWise[BLDC_STATES_NUMBER]=\r\n\t{\r\n" + clockwisePwm + "\t};"));
    EXPECT_TRUE(text.contains("PWMPatternsCounterClockWise[BLDC_STATES_NUMBER]=\r\n\t{\r\n" + counterPwm + "\t};"));
    EXPECT_TRUE(text.contains("BEMFADCChannel[BLDC_STATES_NUMBER] =\r\n\t{\r\n" + channels + "\t};"));
    EXPECT_TRUE(text.contains("BEMFDirection[BLDC_STATES_NUMBER] =\r\n\t{\r\n" + directions + "\t};"));
    EXPECT_TRUE(clockwisePwm.contains("COUT62/CC62=20 ")) << "a field of 2 is printed as a number";
    EXPECT_TRUE(text.contains("COUT60/CC60=0200 "));
}
