#include "support/LinkTestSupport.h"

#include "params/BLDCParameters.h"
#include "serial/PortError.h"
#include "system/BLDCStates.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The parameter writes the board decoded, as "index sub value" lines.
QStringList Writes(const CLinkBench& link)
{
    QStringList writes;
    for (const CBoardFrame& frame : link.board.Frames()) {
        if (frame.type == 0xC0 && frame.data.size() == 5)
            writes << QStringLiteral("%1 %2 %3")
                          .arg(frame.data[0])
                          .arg(frame.data[1] << 8 | frame.data[2])
                          .arg(frame.data[3] << 8 | frame.data[4], 2, 16, QLatin1Char('0'));
    }
    return writes;
}

// The default six states, both tables pending (the bench's set loads the defaults), sent through
// the motor commands of the bench's board link to a quiet board.
class StatesSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        link.Connect();
        link.board.SetSilent(true);
    }

    // What SendPatterns put on the wire, with the set's settings as they are now.
    QStringList Sent()
    {
        link.board.ClearReceived();
        set.m_states.SendPatterns(link.Commands(), set.m_nBldcMode, set.m_nBridgeConfiguration, set.m_nBridgeModulation);
        EXPECT_TRUE(link.Settle()); // whatever it put on the wire has arrived
        return Writes(link);
    }

    CLinkBench link;
    CBLDCParameters& set = link.set;
};

} // namespace

TEST_F(StatesSend, HallSensorModeSendsHallAndPWMTables)
{
    set.m_nBldcMode = 0;
    EXPECT_EQ(Sent(), (QStringList{
                            // clockwise Hall patterns, then counter-clockwise from entry N on
                            "0 0 25", "0 1 29", "0 2 0b", "0 3 1a", "0 4 16", "0 5 34",
                            "0 6 0d", "0 7 2c", "0 8 26", "0 9 32", "0 10 13", "0 11 19",
                            // each state's PWM pattern and its counter-clockwise partner
                            "1 0 24", "1 6 21", "1 1 06", "1 7 09", "1 2 12", "1 8 18",
                            "1 3 18", "1 9 12", "1 4 09", "1 10 06", "1 5 21", "1 11 24"}));
    EXPECT_FALSE(set.m_states.m_bHallPatternsChanged);
    EXPECT_FALSE(set.m_states.m_bPWMPatternsChanged);
    EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(StatesSend, SensorlessModeSendsBackEMFWithTheCurrentBridgeConfiguration)
{
    set.m_nBldcMode = 1;
    // Changed after the table was loaded: what goes out must still match it.
    set.m_nBridgeConfiguration = 1;
    const QStringList writes = Sent();
    EXPECT_EQ(writes, (QStringList{"1 0 24", "1 6 21", "12 0 00", "13 0 00", "1 1 06", "1 7 09", "12 1 02", "13 1 01",
                                   "1 2 12", "1 8 18", "12 2 01", "13 2 00", "1 3 18", "1 9 12", "12 3 00", "13 3 01",
                                   "1 4 09", "1 10 06", "12 4 02", "13 4 00", "1 5 21", "1 11 24", "12 5 01", "13 5 01"}));
    // The Hall tables are not for this mode, but count as sent.
    EXPECT_FALSE(set.m_states.m_bHallPatternsChanged);
    EXPECT_TRUE(Sent().isEmpty());

    // Only the pending table goes.
    set.m_nBldcMode = 0;
    set.m_states.m_bHallPatternsChanged = true;
    EXPECT_EQ(Sent().size(), 12);
}

// Senders that throw: a port that is not open, and a set with no port bound at all.
TEST(StatesSendFailure, APortErrorLeavesBothTablesPending)
{
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "port closed" : "no port bound");
        CBLDCParameters set;
        set.Load(QString());
        set.m_nBldcMode = 0;
        std::optional<CBoardLink> closed;
        if (bound)
            closed.emplace(set);
        CMotorCommands commands(set);
        EXPECT_THROW(set.m_states.SendPatterns(commands, set.m_nBldcMode, set.m_nBridgeConfiguration, set.m_nBridgeModulation),
                     CPortError);
        EXPECT_TRUE(set.m_states.m_bHallPatternsChanged);
        EXPECT_TRUE(set.m_states.m_bPWMPatternsChanged);
    }
}
