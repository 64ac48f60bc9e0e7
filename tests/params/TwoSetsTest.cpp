#include "codegen/GenerateCode.h"
#include "params/BLDCParameters.h"

#include "support/SourceFiles.h"
#include "support/TextCapture.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Two motors whose files differ in every block: states, scalars, the three ramps.
QByteArray fileA()
{
    return ReadTestFixture(QStringLiteral("params/fixtures/motor-a.parameters"));
}

QByteArray fileB()
{
    return ReadTestFixture(QStringLiteral("params/fixtures/motor-b.parameters"));
}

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

// Two sets, each loaded from its own file, the second after the first.
class TwoSets : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_a.Load(WriteWorkFile(QStringLiteral("a.parameters"), fileA()));
        m_b.Load(WriteWorkFile(QStringLiteral("b.parameters"), fileB())); // must not reach into a
    }

    CBLDCParameters m_a;
    CBLDCParameters m_b;
};

} // namespace

TEST_F(TwoSets, EachLoadsOnlyItsOwnFile)
{
    EXPECT_EQ(m_a.m_rampUp.m_fDutyCycleStart, 7.5f);
    EXPECT_EQ(m_b.m_rampUp.m_fDutyCycleStart, 12.0f);
    EXPECT_EQ(m_a.m_states.GetNbStates(), 3);
    EXPECT_EQ(m_b.m_acceleratingRamp.m_table, (std::vector<uint16_t>{0x1000, 0x800, 0x400}));
    EXPECT_EQ(m_a.m_nTimer13Period, 1599); // 25 kHz on 10.667 MHz
    EXPECT_EQ(m_b.m_nTimer13Period, 2342); // 16 kHz on 10 MHz
}

TEST_F(TwoSets, EachSavesItsOwnFileByteForByteInEitherOrder)
{
    EXPECT_EQ(saved(m_b), fileB());
    EXPECT_EQ(saved(m_a), fileA());
}

TEST_F(TwoSets, EachGeneratesFromItsOwnSettingsAndChangesNeither)
{
    // Each generates from its own settings and its own timer period.
    const QByteArray sourceA = generatedSource(m_a, "out-a");
    const QByteArray sourceB = generatedSource(m_b, "out-b");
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

    // Generating the other set changed nothing in either.
    EXPECT_EQ(saved(m_a), fileA());
    EXPECT_EQ(saved(m_b), fileB());
}
