#include "params/BLDCParameters.h"
#include "system/BLDCStates.h"

#include "support/TextCapture.h"

#include <gtest/gtest.h>

namespace {

// The state table of a parameter set of the test's own, through Load and Save.
class BLDCStatesStore : public ::testing::Test {
protected:
    // Loads a parameter file made of these lines (CR LF line breaks).
    void LoadLines(const QByteArray& lines)
    {
        QByteArray content = lines;
        content.replace("\n", "\r\n");
        m_set.Load(WriteWorkFile(QStringLiteral("states.parameters"), content));
    }

    CBLDCParameters m_set;
};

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

TEST_F(BLDCStatesStore, DefaultTableWithoutAFile)
{
    m_set.m_states.m_bHallPatternsChanged = false;
    m_set.m_states.m_bPWMPatternsChanged = false;
    m_set.Load(QString());
    const CBLDCStates& states = m_set.m_states;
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

TEST_F(BLDCStatesStore, SaveThenLoadKeepsAllThirtyTwoStates)
{
    const QString path = TestEnv::WorkDir() + QStringLiteral("/states.parameters");
    // Every bit of the words in use.
    std::vector<BLDCState> table(32);
    for (int i = 0; i < 32; ++i) {
        table[i].bHall[i % 3] = 1;
        table[i].bCOUT6[(i / 3) % 3] = 1;
        table[i].bCC6[2] = i == 31 ? 1 : 0;
    }
    m_set.m_states.m_stateTable = table;
    m_set.Save(path);
    m_set.Load(QString());
    m_set.Load(path);
    ASSERT_EQ(m_set.m_states.GetNbStates(), 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(Hall(m_set.m_states.m_stateTable[i]), Hall(table[i])) << "state " << i;
        EXPECT_EQ(Outputs(m_set.m_states.m_stateTable[i]), Outputs(table[i])) << "state " << i;
    }
}

TEST_F(BLDCStatesStore, StoredNumberOfStates)
{
    struct Row {
        const char* stored;
        int expected;
    };
    const Row rows[] = {{"3", 3}, {"0", 0}, {"ffffffff", 0}, {"28", 40}, {"186a0", CBLDCStates::MAX_STATES}};
    for (const Row& row : rows) {
        LoadLines(QByteArray("[System Properties][Number of States][") + row.stored + "]\n");
        const CBLDCStates& states = m_set.m_states;
        ASSERT_EQ(states.GetNbStates(), row.expected) << row.stored;
        for (int i = 0; i < std::min(row.expected, 6); ++i)
            EXPECT_EQ(Hall(states.m_stateTable[i]), QByteArray(kDefaultHall[i])) << row.stored << " state " << i;
        // The words hold 32 states; the rest have every bit clear.
        for (int i = 32; i < row.expected; ++i)
            EXPECT_EQ(Hall(states.m_stateTable[i]) + Outputs(states.m_stateTable[i]), QByteArray("000"))
                << row.stored << " state " << i;
    }
    LoadLines("[System Properties][Number of States][3]\n");
    EXPECT_EQ(m_set.m_states.GetHallPattern(2, true), 0x0c); // wraps to state 0
}

TEST_F(BLDCStatesStore, LoadDerivesWithTheConfigurationHeldAtThatMoment)
{
    // The states block comes before the bridge settings in a file, so Load derives with
    // what the set held; sending recomputes with the current settings.
    m_set.m_nBridgeConfiguration = 1;
    m_set.m_nBridgeModulation = 0;
    LoadLines("[System Properties][Bridge Configuration][0x00000000]\n");
    EXPECT_EQ(m_set.m_nBridgeConfiguration, 0);
    EXPECT_EQ(m_set.m_states.GetBEMFTable()[0].nDirection, 0); // configuration 1's
    m_set.m_states.UpdatePhaseStates(m_set.m_nBridgeConfiguration, m_set.m_nBridgeModulation);
    EXPECT_EQ(m_set.m_states.GetBEMFTable()[0].nDirection, 1);
}
