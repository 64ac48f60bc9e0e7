#include "codegen/GenerateCode.h"
#include "params/BLDCParameters.h"

#include "support/TextCapture.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Two motors whose files differ in every block: states, scalars, the three ramps.
const QByteArray kFileA = "[][Version][0.9]\r\n"
                          "[][Hex Files Location][C:\\A\\]\r\n"
                          "[Serial Link][COM Port][0x00000002]\r\n"
                          "[System Properties][Number of States][0x00000003]\r\n"
                          "[System Properties\\Hall States][Hall0][0x00000001]\r\n"
                          "[System Properties\\Hall States][Hall1][0x00000002]\r\n"
                          "[System Properties\\Hall States][Hall2][0x00000004]\r\n"
                          "[System Properties\\PWM States][CC60][0x00000001]\r\n"
                          "[System Properties\\PWM States][CC61][0x00000002]\r\n"
                          "[System Properties\\PWM States][CC62][0x00000004]\r\n"
                          "[System Properties\\PWM States][COUT60][0x00000002]\r\n"
                          "[System Properties\\PWM States][COUT61][0x00000004]\r\n"
                          "[System Properties\\PWM States][COUT62][0x00000001]\r\n"
                          "[System Properties][Bridge Modulation][0x00000001]\r\n"
                          "[System Properties\\Inactive State][High Side][0x00000000]\r\n"
                          "[System Properties\\Inactive State][Low Side][0x00000001]\r\n"
                          "[System Properties][BLDC Mode][0x00000000]\r\n"
                          "[System Properties][BLDC Record Mode][0x00000001]\r\n"
                          "[System Properties][BLDC Diagnosis Mode][0x00000000]\r\n"
                          "[System Properties][BLDC Comparators Mode][0x00000000]\r\n"
                          "[System Properties][PWM Frequency][0x00000019]\r\n"
                          "[System Properties][Clock Frequency][10.667MHz]\r\n"
                          "[System Properties][Bridge Configuration][0x00000001]\r\n"
                          "[System Properties][Bridge Driver][0x00000001]\r\n"
                          "[Motor Properties][Number of Pole-Pairs][0x00000004]\r\n"
                          "[Motor Properties\\Positionning Ramp][Settling Time][0.250000]\r\n"
                          "[Motor Properties\\Positionning Ramp][Maximum Duty Cycle][40.000000]\r\n"
                          "[Motor Properties\\Positionning Ramp][Profile][0x00000000]\r\n"
                          "[Motor Properties\\Accelerating Ramp\\Table][Value0][0x00000384]\r\n"
                          "[Motor Properties\\Accelerating Ramp\\Table][Value1][0x00000320]\r\n"
                          "[Motor Properties\\Accelerating Ramp][Nb Points][0x00000002]\r\n"
                          "[Motor Properties\\Ramp Up][Duty Cycle Start][7.500000]\r\n"
                          "[Motor Properties\\Ramp Up][Duty Cycle End][45.000000]\r\n"
                          "[Motor Properties\\Ramp Up][End Time][2.500000]\r\n"
                          "[Motor Properties][Number of Locking Events][0x00000007]\r\n"
                          "[Motor Properties][Number of Non Sampling Events][0x0000000c]\r\n"
                          "[Main Properties][Motor Direction][0x00000000]\r\n";

const QByteArray kFileB = "[][Version][0.9]\r\n"
                          "[][Hex Files Location][D:\\B\\]\r\n"
                          "[Serial Link][COM Port][0x00000004]\r\n"
                          "[System Properties][Number of States][0x00000006]\r\n"
                          "[System Properties\\Hall States][Hall0][0x0000000e]\r\n"
                          "[System Properties\\Hall States][Hall1][0x00000038]\r\n"
                          "[System Properties\\Hall States][Hall2][0x00000023]\r\n"
                          "[System Properties\\PWM States][CC60][0x00000030]\r\n"
                          "[System Properties\\PWM States][CC61][0x00000003]\r\n"
                          "[System Properties\\PWM States][CC62][0x0000000c]\r\n"
                          "[System Properties\\PWM States][COUT60][0x00000006]\r\n"
                          "[System Properties\\PWM States][COUT61][0x00000018]\r\n"
                          "[System Properties\\PWM States][COUT62][0x00000021]\r\n"
                          "[System Properties][Bridge Modulation][0x00000000]\r\n"
                          "[System Properties\\Inactive State][High Side][0x00000001]\r\n"
                          "[System Properties\\Inactive State][Low Side][0x00000001]\r\n"
                          "[System Properties][BLDC Mode][0x00000001]\r\n"
                          "[System Properties][BLDC Record Mode][0x00000000]\r\n"
                          "[System Properties][BLDC Diagnosis Mode][0x00000001]\r\n"
                          "[System Properties][BLDC Comparators Mode][0x00000001]\r\n"
                          "[System Properties][PWM Frequency][0x00000010]\r\n"
                          "[System Properties][Clock Frequency][10MHz]\r\n"
                          "[System Properties][Bridge Configuration][0x00000000]\r\n"
                          "[System Properties][Bridge Driver][0x00000000]\r\n"
                          "[Motor Properties][Number of Pole-Pairs][0x00000002]\r\n"
                          "[Motor Properties\\Positionning Ramp][Settling Time][1.500000]\r\n"
                          "[Motor Properties\\Positionning Ramp][Maximum Duty Cycle][20.000000]\r\n"
                          "[Motor Properties\\Positionning Ramp][Profile][0x00000001]\r\n"
                          "[Motor Properties\\Accelerating Ramp\\Table][Value0][0x00001000]\r\n"
                          "[Motor Properties\\Accelerating Ramp\\Table][Value1][0x00000800]\r\n"
                          "[Motor Properties\\Accelerating Ramp\\Table][Value2][0x00000400]\r\n"
                          "[Motor Properties\\Accelerating Ramp][Nb Points][0x00000003]\r\n"
                          "[Motor Properties\\Ramp Up][Duty Cycle Start][12.000000]\r\n"
                          "[Motor Properties\\Ramp Up][Duty Cycle End][60.000000]\r\n"
                          "[Motor Properties\\Ramp Up][End Time][0.500000]\r\n"
                          "[Motor Properties][Number of Locking Events][0x00000003]\r\n"
                          "[Motor Properties][Number of Non Sampling Events][0x00000014]\r\n"
                          "[Main Properties][Motor Direction][0x00000001]\r\n";

QByteArray saved(CBLDCParameters& set)
{
    return CaptureText([&](CTextFile& file) { set.SaveContent(file); });
}

// The generated .c file of a set, written into a folder of its own.
QByteArray generatedSource(CBLDCParameters& set, const char* folderName)
{
    const QString folder = TestEnv::WorkDir() + QLatin1Char('/') + QLatin1String(folderName);
    QDir().mkpath(folder);
    const QString header = folder + QStringLiteral("/BLDC_Params.h");
    const QString source = folder + QStringLiteral("/BLDC_Params.c");
    EXPECT_TRUE(CodeGen::WriteSources(set, header, source));
    return ReadWorkFile(source);
}

} // namespace

TEST(TwoSets, EachKeepsItsOwnFileThroughLoadSaveAndGenerate)
{
    const QString pathA = WriteWorkFile(QStringLiteral("a.parameters"), kFileA);
    const QString pathB = WriteWorkFile(QStringLiteral("b.parameters"), kFileB);
    CBLDCParameters a;
    CBLDCParameters b;
    a.Load(pathA);
    b.Load(pathB); // must not reach into a

    EXPECT_EQ(a.m_rampUp.m_fDutyCycleStart, 7.5f);
    EXPECT_EQ(b.m_rampUp.m_fDutyCycleStart, 12.0f);
    EXPECT_EQ(a.m_states.GetNbStates(), 3);
    EXPECT_EQ(b.m_acceleratingRamp.m_table, (std::vector<uint16_t>{0x1000, 0x800, 0x400}));
    EXPECT_EQ(a.m_nTimer13Period, 1599); // 25 kHz on 10.667 MHz
    EXPECT_EQ(b.m_nTimer13Period, 2342); // 16 kHz on 10 MHz

    // Saving gives back each file byte for byte, in either order.
    EXPECT_EQ(saved(b), kFileB);
    EXPECT_EQ(saved(a), kFileA);

    // Each generates from its own settings and its own timer period.
    const QByteArray sourceA = generatedSource(a, "out-a");
    const QByteArray sourceB = generatedSource(b, "out-b");
    EXPECT_TRUE(sourceA.contains("unsigned short code Timer13_PeriodValue = 0x063f;\r\n"));
    EXPECT_TRUE(sourceB.contains("unsigned short code Timer13_PeriodValue = 0x0926;\r\n"));
    // Ramp-up point 0: P - trunc(P * start / 100): 1599 - 119 and 2342 - 281.
    EXPECT_TRUE(sourceA.contains("unsigned short code RampUpTable[RAMP_UP_NB_POINTS]=\r\n\t{\r\n\t\t0x05c8,"));
    EXPECT_TRUE(sourceB.contains("unsigned short code RampUpTable[RAMP_UP_NB_POINTS]=\r\n\t{\r\n\t\t0x080d,"));
    EXPECT_TRUE(sourceA.contains("ubyte code RampUpCountLimit = 0x32;\r\n"));
    EXPECT_TRUE(sourceB.contains("ubyte code RampUpCountLimit = 0x0a;\r\n"));
    EXPECT_TRUE(sourceA.contains("ubyte code PositioningTableCountLimit = 0x05;\r\n"));
    EXPECT_TRUE(sourceB.contains("ubyte code PositioningTableCountLimit = 0x1e;\r\n"));
    EXPECT_TRUE(sourceA.contains("\t\t0x0384,0x0320\r\n\t};\r\n"));
    EXPECT_TRUE(sourceB.contains("\t\t0x1000,0x0800,0x0400\r\n\t};\r\n"));

    // Generating and saving the other set changed nothing in either.
    EXPECT_EQ(saved(a), kFileA);
    EXPECT_EQ(saved(b), kFileB);
    // and the program's own set was never involved
    EXPECT_TRUE(theParameters.m_strHexFolder.isEmpty());
    EXPECT_TRUE(theParameters.m_states.m_stateTable.empty());
}
