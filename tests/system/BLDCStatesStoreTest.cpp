#include "params/BLDCParameters.h"
#include "system/BLDCStates.h"

#include "support/TextCapture.h"

#include <gtest/gtest.h>

namespace {

void LoadLines(const QByteArray& lines)
{
    QByteArray content = lines;
    content.replace("\n", "\r\n");
    theParameters.Load(WriteWorkFile(QStringLiteral("states.parameters"), content));
}

// Hall2 Hall1 Hall0 of a state, as "100".
QByteArray Hall(const BLDCState& state)
{
    return QByteArray(1, char('0' + state.bHall[2])) + char('0' + state.bHall[1]) + char('0' + state.bHall[0]);
}

// The outputs switched on, as "CC61 COUT62".
QByteArray Outputs(const BLDCState& state)
{
    QByteArray text;
    for (int j = 0; j < 3; ++j)
        if (state.bCC6[j])
            text += "CC6" + QByteArray::number(j) + ' ';
    for (int j = 0; j < 3; ++j)
        if (state.bCOUT6[j])
            text += "COUT6" + QByteArray::number(j) + ' ';
    return text.trimmed();
}

const char* const kDefaultHall[6] = {"100", "101", "001", "011", "010", "110"};
const char* const kDefaultOutputs[6] = {"CC61 COUT62", "CC61 COUT60", "CC62 COUT60",
                                        "CC62 COUT61", "CC60 COUT61", "CC60 COUT62"};

} // namespace

TEST(BLDCStatesStore, DefaultTableWithoutAFile)
{
    theParameters.m_states.m_bHallPatternsChanged = false;
    theParameters.m_states.m_bPWMPatternsChanged = false;
    theParameters.Load(QString());
    const CBLDCStates& states = theParameters.m_states;
    ASSERT_EQ(states.GetNbStates(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Hall(states.m_stateTable[i]), QByteArray(kDefaultHall[i])) << "state " << i;
        EXPECT_EQ(Outputs(states.m_stateTable[i]), QByteArray(kDefaultOutputs[i])) << "state " << i;
    }
    // Derived on load: the back-EMF of the worked example.
    std::vector<int> channels;
    for (const BEMFEntry& entry : states.GetBEMFTable())
        channels.push_back(entry.nChannel);
    EXPECT_EQ(channels, (std::vector<int>{0, 2, 1, 0, 2, 1}));
    EXPECT_EQ(states.m_stateTable[0].nPhaseState[2], PHASE_HIGH);
    EXPECT_TRUE(states.m_bHallPatternsChanged);
    EXPECT_TRUE(states.m_bPWMPatternsChanged);
}

TEST(BLDCStatesStore, SaveThenLoadKeepsAllThirtyTwoStates)
{
    const QString path = TestEnv::WorkDir() + QStringLiteral("/states.parameters");
    // Every bit of the words in use.
    std::vector<BLDCState> table(32);
    for (int i = 0; i < 32; ++i) {
        table[i].bHall[i % 3] = 1;
        table[i].bCOUT6[(i / 3) % 3] = 1;
        table[i].bCC6[2] = i == 31 ? 1 : 0;
    }
    theParameters.m_states.m_stateTable = table;
    theParameters.Save(path);
    theParameters.Load(QString());
    theParameters.Load(path);
    ASSERT_EQ(theParameters.m_states.GetNbStates(), 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(Hall(theParameters.m_states.m_stateTable[i]), Hall(table[i])) << "state " << i;
        EXPECT_EQ(Outputs(theParameters.m_states.m_stateTable[i]), Outputs(table[i])) << "state " << i;
    }
}

TEST(BLDCStatesStore, StoredNumberOfStates)
{
    struct Row {
        const char* stored;
        int expected;
    };
    const Row rows[] = {{"3", 3}, {"0", 0}, {"ffffffff", 0}, {"28", 40}, {"186a0", CBLDCStates::MAX_STATES}};
    for (const Row& row : rows) {
        LoadLines(QByteArray("[System Properties][Number of States][") + row.stored + "]\n");
        const CBLDCStates& states = theParameters.m_states;
        ASSERT_EQ(states.GetNbStates(), row.expected) << row.stored;
        for (int i = 0; i < std::min(row.expected, 6); ++i)
            EXPECT_EQ(Hall(states.m_stateTable[i]), QByteArray(kDefaultHall[i])) << row.stored << " state " << i;
        // The words hold 32 states; the rest have every bit clear.
        for (int i = 32; i < row.expected; ++i)
            EXPECT_EQ(Hall(states.m_stateTable[i]) + Outputs(states.m_stateTable[i]), QByteArray("000"))
                << row.stored << " state " << i;
    }
    LoadLines("[System Properties][Number of States][3]\n");
    EXPECT_EQ(theParameters.m_states.GetHallPattern(2, true), 0x0c); // wraps to state 0
}

TEST(BLDCStatesStore, LoadDerivesWithTheConfigurationHeldAtThatMoment)
{
    // The states block comes before the bridge settings in a file, so Load derives with
    // what the set held; sending recomputes with the current settings.
    theParameters.m_nBridgeConfiguration = 1;
    theParameters.m_nBridgeModulation = 0;
    LoadLines("[System Properties][Bridge Configuration][0x00000000]\n");
    EXPECT_EQ(theParameters.m_nBridgeConfiguration, 0);
    EXPECT_EQ(theParameters.m_states.GetBEMFTable()[0].nDirection, 0); // configuration 1's
    theParameters.m_states.UpdatePhaseStates(theParameters.m_nBridgeConfiguration, theParameters.m_nBridgeModulation);
    EXPECT_EQ(theParameters.m_states.GetBEMFTable()[0].nDirection, 1);
}
