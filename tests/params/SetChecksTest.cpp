/*
 * Feeds parameter text to CBLDCParameters::LoadContent and compares the findings at load and at
 * generate word for word. Rows of file lines go through ForGenerate, with Errors picking the
 * errors out from the warnings, while ForLoad reports values outside their ranges. The Hall tests
 * compare the text findings with the flags per state made from the same set. The last test takes
 * one set through recordings, loads and clears, so its steps depend on their order.
 */
#include "params/BLDCParameters.h"
#include "params/SetChecks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Hands back the set it was given, so a load can stand inside the call that checks it; the set
// stays the caller's.
CBLDCParameters& loaded(CBLDCParameters& set, const QByteArray& content)
{
    set.LoadContent(content);
    return set;
}

// Keeps the order and drops setting and severity, so comparing texts also fixes the order of the
// findings but not their kind.
std::vector<QString> texts(const Checks::Findings& findings)
{
    std::vector<QString> out;
    for (const Checks::Finding& finding : findings)
        out.push_back(finding.text);
    return out;
}

// Hall sensors with the given number of states and Hall words (Hall0, Hall1, Hall2).
QByteArray hallStates(int states, int hall0, int hall1, int hall2)
{
    const auto hex = [](int value) { return QByteArray::number(value, 16).rightJustified(8, '0'); };
    return "[System Properties][BLDC Mode][0x00000000]\r\n"
           "[System Properties][Number of States][0x" + hex(states) + "]\r\n"
           "[System Properties\\Hall States][Hall0][0x" + hex(hall0) + "]\r\n"
           "[System Properties\\Hall States][Hall1][0x" + hex(hall1) + "]\r\n"
           "[System Properties\\Hall States][Hall2][0x" + hex(hall2) + "]\r\n";
}

} // namespace

// Generate's errors name the setting with its value and range, the table and the entry; what
// every C type can hold is generated, whatever its range says.
TEST(SetChecks, GenerateRefusesWhatTheTypesCannotHold)
{
    // A ramp entry is P - trunc(P x D %), with P the Timer13 period. At 1 kHz P is 37499 and -80 %
    // gives 37499 + 29999 = 67498, past 65535; at the default 20 kHz P is 1874 and the same
    // percentage gives 3373, which fits. 98 % of 102 is 99.96 %, so 1874 - 1873 still leaves 1. A
    // settling time of 12.8 s makes 12.8 x 20 = 256 counts, one more than a byte holds. Integers
    // are written as hex, so 0xffffffff is -1 and 0x21 is 33.
    const struct {
        const char* what;
        QByteArray file;
        std::vector<QString> errors;
    } rows[] = {
        {"defaults", "", {}},
        {"a duty cycle above 100 % that still fits (linear, 98 % of 102)",
         "[Motor Properties\\Positionning Ramp][Profile][0x00000000]\r\n"
         "[Motor Properties\\Positionning Ramp][Maximum Duty Cycle][102]\r\n",
         {}},
        {"a negative start duty cycle at 1 kHz (P = 37499)",
         "[System Properties][PWM Frequency][0x00000001]\r\n[Motor Properties\\Ramp Up][Duty Cycle Start][-80]\r\n",
         {QStringLiteral("Ramp-Up Start Duty-Cycle (%) is -80 (range 0 to 100): RampUpTable entry 0 would be 67498, "
                         "which an unsigned short cannot hold (0 to 65535), and 2 more of its 50 entries would not fit "
                         "either")}},
        {"the same at 20 kHz still fits (P = 1874)", "[Motor Properties\\Ramp Up][Duty Cycle Start][-80]\r\n", {}},
        {"a settling time of 12.8 s",
         "[Motor Properties\\Positionning Ramp][Settling Time][12.8]\r\n",
         {QStringLiteral("Settling time (s) is 12.8 (range more than 0 and less than 12.8): PositioningTableCountLimit "
                         "would be 256, which a ubyte cannot hold (0 to 255)")}},
        {"a ramp-up time of no number", "[Motor Properties\\Ramp Up][End Time][nan]\r\n",
         {QStringLiteral("Ramp-Up Time (s) is nan (range more than 0 and less than 12.8): RampUpCountLimit would have "
                         "no value")}},
        {"an end duty cycle of no number", "[Motor Properties\\Positionning Ramp][Maximum Duty Cycle][nan]\r\n",
         {QStringLiteral("End duty cycle (%) is nan (range 0 to 100): PositioningTable entry 0 would have no value, and "
                         "49 more of its 50 entries would not fit either")}},
        {"no state", "[System Properties][Number of States][0x00000000]\r\n",
         {QStringLiteral("Number of states is 0 (range 1 to 32): the pattern tables (PWMPatternsClockWise and the "
                         "others) would be empty, which the firmware's compiler rejects")}},
        {"33 states fit the tables", "[System Properties][Number of States][0x00000021]\r\n", {}},
        {"a configuration beyond a byte", "[System Properties][Bridge Configuration][0x00000100]\r\n",
         {QStringLiteral("Bridge Configuration is 256 (range 0 or 1): BridgeConfiguration would be 256, which a ubyte "
                         "cannot hold (0 to 255)")}},
        {"locking events beyond a byte", "[Motor Properties][Number of Locking Events][0xffffffff]\r\n",
         {QStringLiteral("Number of events before locking is -1 (range 0 to 255): BLDC_Nb_Locking_Events would be -1, "
                         "which a ubyte cannot hold (0 to 255)")}},
        {"no accelerating point, sensorless", "[Motor Properties\\Accelerating Ramp][Nb Points][0x00000000]\r\n",
         {QStringLiteral("Number of points in table is 0 (range 1 to 65535 in sensorless mode): AcceleratingTable would "
                         "be empty, which the firmware's compiler rejects")}},
        {"no accelerating point, Hall sensors (a warning)",
         "[System Properties][BLDC Mode][0x00000000]\r\n[Motor Properties\\Accelerating Ramp][Nb Points][0x00000000]\r\n",
         {}},
        {"a PWM frequency of 0 kHz", "[System Properties][PWM Frequency][0x00000000]\r\n",
         {QStringLiteral("PWM Frequency (kHz) is 0 (range 1 to 37500 at 10MHz): Timer13 has no period for it "
                         "(Timer13_PeriodValue), and the positioning and ramp-up tables are computed from that period")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CBLDCParameters set;
        // Errors drops the warnings, so an empty list in a row means no error, not no finding: the
        // Hall row without an accelerating point still gives a warning.
        EXPECT_EQ(texts(Checks::Errors(Checks::ForGenerate(loaded(set, row.file)))), row.errors);
    }
}

TEST(SetChecks, AnEmptyAcceleratingTableIsAnErrorOutsideHallSensorModeOnly)
{
    // Mode 0 is the Hall-sensor mode. Mode 2 lies outside the setting's range, yet it is treated
    // like sensorless mode 1 here and adds no finding of its own.
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        CBLDCParameters set;
        set.LoadContent(QByteArray());
        set.m_nBldcMode = mode;
        set.m_acceleratingRamp.m_nNbPoints = 0;
        set.m_acceleratingRamp.ResizeTable();
        const Checks::Findings findings = Checks::ForGenerate(set);
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].setting, QStringLiteral("Number of points in table"));
        EXPECT_EQ(findings[0].severity, mode == 0 ? Checks::Severity::Warning : Checks::Severity::Error);
    }
}

// In Hall-sensor mode, codes 000 and 111 and shared codes are warned of and marked per state;
// in sensorless mode the Hall inputs are not used.
TEST(SetChecks, HallCodesThatCannotWorkAreWarningsInHallSensorModeOnly)
{
    // States 0..4: 000, 111, 101, 101, 011.
    CBLDCParameters set;
    // Bit n of each word belongs to state n. Bit 0 is 0 in all three words, which gives 000; bit 1
    // is 1 in all three, which gives 111; bits 2 and 3 are 1, 0, 1, so states 2 and 3 share 101.
    // Bit 4 is 1, 1, 0, written 011 above with Hall2 first.
    set.LoadContent(hallStates(5, 0x1e, 0x12, 0x0e));
    EXPECT_EQ(texts(Checks::HallCodes(set)),
              (std::vector<QString>{QStringLiteral("Hall code 000 in state 0: Hall sensors never give it"),
                                    QStringLiteral("Hall code 111 in state 1: Hall sensors never give it"),
                                    QStringLiteral("Hall code 101 is used by states 2 and 3: the firmware cannot tell "
                                                   "them apart")}));
    // One byte for each state, in state order, with 0 where there is no problem. States 2 and 3
    // both carry the shared flag, where the texts have a single line for the pair.
    EXPECT_EQ(Checks::HallCodeProblems(set),
              (std::vector<uint8_t>{Checks::HallCodeNever, Checks::HallCodeNever, Checks::HallCodeShared,
                                    Checks::HallCodeShared, 0}));
    EXPECT_EQ(Checks::HallProblemText(Checks::HallCodeNever | Checks::HallCodeShared, QStringLiteral("000")),
              QStringLiteral("Hall sensors never give 000; another state has the same Hall code 000"));
    // Warnings at Load and at Generate, never errors.
    EXPECT_EQ(Checks::ForLoad(set).size(), 3u);
    EXPECT_EQ(Checks::Warnings(Checks::ForGenerate(set)).size(), 3u);
    EXPECT_FALSE(Checks::HasErrors(Checks::ForGenerate(set)));

    // Only the mode changes and the Hall words stay, so the findings vanish because of the mode
    // alone. The flags keep their five entries: their length follows the number of states, not of
    // problems.
    set.m_nBldcMode = 1;
    EXPECT_TRUE(Checks::HallCodes(set).empty());
    EXPECT_EQ(Checks::HallCodeProblems(set), std::vector<uint8_t>(5, 0));

    // The default table has six distinct codes, none 000 or 111.
    CBLDCParameters defaults;
    // The mode has to be given, as the default is sensorless mode 1, in which the check finds
    // nothing whatever the codes are.
    defaults.LoadContent("[System Properties][BLDC Mode][0x00000000]\r\n");
    EXPECT_TRUE(Checks::HallCodes(defaults).empty());
}

TEST(SetChecks, ManyStatesWithOneCodeAreListedInOneLine)
{
    CBLDCParameters set;
    // Words of 0 give code 000 to all 12 states, so both problems apply and each has its line. A
    // line names the first eight states and counts the rest: 12 - 8 = 4 more.
    set.LoadContent(hallStates(12, 0, 0, 0));
    EXPECT_EQ(texts(Checks::HallCodes(set)),
              (std::vector<QString>{
                  QStringLiteral("Hall code 000 in states 0, 1, 2, 3, 4, 5, 6, 7 and 4 more: Hall sensors never give it"),
                  QStringLiteral("Hall code 000 is used by states 0, 1, 2, 3, 4, 5, 6, 7 and 4 more: the firmware "
                                 "cannot tell them apart")}));
}

TEST(SetChecks, LoadListsEachSettingOutOfRangeWithItsValueAndRange)
{
    CBLDCParameters set;
    // -3x is read up to the x as -3, 0x1869f is 99999, and 0x10000 is 65536, one more than the
    // table holds. The clock 10mhz differs from 10MHz in case and so counts as 10.667MHz, which is
    // why the frequency's limit reads 40000 and not 37500.
    set.LoadContent("[Motor Properties\\Positionning Ramp][Maximum Duty Cycle][150]\r\n"
                    "[Motor Properties\\Positionning Ramp][Settling Time][-3x]\r\n"
                    "[System Properties][PWM Frequency][0x0001869f]\r\n"
                    "[System Properties][Clock Frequency][10mhz]\r\n"
                    "[Motor Properties\\Accelerating Ramp][Nb Points][0x00010000]\r\n");
    const Checks::Findings findings = Checks::ForLoad(set);
    // The findings come in the check's own order, not the file's: the settling time is first
    // although its line is the second.
    EXPECT_EQ(texts(findings),
              (std::vector<QString>{
                  QStringLiteral("Settling time (s) is -3, out of its range more than 0 and less than 12.8"),
                  QStringLiteral("End duty cycle (%) is 150, out of its range 0 to 100"),
                  QStringLiteral("Number of points in table is 65536, out of its range 1 to 65535 in sensorless mode "
                                 "(the table holds 65535)"),
                  QStringLiteral("PWM Frequency (kHz) is 99999, out of its range 1 to 40000: Timer13 gets no period from it"),
                  QStringLiteral("Clock Frequency is \"10mhz\", out of its range 10MHz or 10.667MHz (it counts as "
                                 "10.667MHz)"),
              }));
    EXPECT_EQ(Checks::LoadWarning(QStringLiteral("/m/motor.parameters"), {findings[1], findings[3]}),
              QStringLiteral("Settings of /m/motor.parameters to look at:\n"
                             "- End duty cycle (%) is 150, out of its range 0 to 100\n"
                             "- PWM Frequency (kHz) is 99999, out of its range 1 to 40000: Timer13 gets no period from it\n"
                             "The pages take values in range only; Generate refuses a value that the firmware's C "
                             "types cannot hold."));
    CBLDCParameters defaults;
    defaults.LoadContent(QByteArray());
    EXPECT_TRUE(Checks::ForLoad(defaults).empty());
    EXPECT_EQ(Checks::LoadWarning(QStringLiteral("x"), {}), QString());
}

// A recording made before a Load replaces the file's table; the line says so until the table
// is cleared, taken from a run on purpose, or loaded again without a recording.
TEST(SetChecks, TheRecordedRunLineFollowsTheTablesOrigin)
{
    CBLDCParameters set;
    set.LoadContent(QByteArray());
    EXPECT_EQ(Checks::RecordedRunLine(set), QString());
    EXPECT_EQ(Checks::GeneratedNotes(set), QString());

    const uint16_t run[] = {900, 800, 700};
    // The same three values go in three times. The run number in the line below is the count of
    // recordings, not the length of a run: the later step with one recording of three values reads
    // run 1.
    for (int i = 0; i < 3; ++i)
        set.m_acceleratingRamp.AddRecording(run, 3);
    set.LoadContent(QByteArray());
    EXPECT_EQ(set.m_acceleratingRamp.m_table[0], 900);
    EXPECT_EQ(Checks::RecordedRunLine(set), QStringLiteral("Table from recorded run 3 (the file's table was replaced)"));
    EXPECT_EQ(Checks::GeneratedNotes(set), QStringLiteral("\n\nTable from recorded run 3 (the file's table was replaced)"));

    set.m_acceleratingRamp.ClearRecordings(); // the table stays the run's
    EXPECT_FALSE(Checks::RecordedRunLine(set).isEmpty());
    set.m_acceleratingRamp.ResetTable(); // "Clear Table"
    EXPECT_EQ(Checks::RecordedRunLine(set), QString());

    // The earlier recordings were cleared above, so the count starts again and this is run 1.
    set.m_acceleratingRamp.AddRecording(run, 3);
    set.LoadContent(QByteArray());
    EXPECT_EQ(Checks::RecordedRunLine(set), QStringLiteral("Table from recorded run 1 (the file's table was replaced)"));
    // The recording itself is kept, so the next load puts it over the file's table once more and
    // the line returns.
    set.m_acceleratingRamp.UseLastRecording(); // "Use Curves": the user's own choice
    EXPECT_EQ(Checks::RecordedRunLine(set), QString());

    // Generate's warnings join the line.
    set.LoadContent(hallStates(1, 0, 0, 0));
    // The run's line comes first and the warning follows on its own line. A single state shares
    // its code with no other, so there is one warning only.
    EXPECT_EQ(Checks::GeneratedNotes(set),
              QStringLiteral("\n\nTable from recorded run 1 (the file's table was replaced)\n"
                             "Warning: Hall code 000 in state 0: Hall sensors never give it"));
    // A table of no point holds nothing of a run.
    set.LoadContent("[Motor Properties\\Accelerating Ramp][Nb Points][0x00000000]\r\n");
    EXPECT_EQ(Checks::RecordedRunLine(set), QString());
}
