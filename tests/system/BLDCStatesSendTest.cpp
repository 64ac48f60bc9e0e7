#include "link/LinkTestSupport.h"

#include "params/BLDCParameters.h"
#include "platform/PortError.h"
#include "system/BLDCStates.h"

#include <gtest/gtest.h>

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

class StatesSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        theParameters.m_nBridgeConfiguration = 0;
        theParameters.m_nBridgeModulation = 0;
        theParameters.Load(QString()); // the default six states, both tables pending
        link.Connect();
        link.board.SetSilent(true);
    }

    QStringList Sent(size_t expected)
    {
        link.board.ClearReceived();
        theParameters.m_states.SendPatterns(theParameters);
        if (expected > 0) {
            EXPECT_TRUE(link.WaitForFrames(expected));
        }
        QTest::qWait(50); // nothing more follows
        return Writes(link);
    }

    CLinkBench link;
};

} // namespace

TEST_F(StatesSend, HallSensorModeSendsHallAndPWMTables)
{
    theParameters.m_nBldcMode = 0;
    EXPECT_EQ(Sent(24), (QStringList{
                            // clockwise Hall patterns, then counter-clockwise from entry N on
                            "0 0 25", "0 1 29", "0 2 0b", "0 3 1a", "0 4 16", "0 5 34",
                            "0 6 0d", "0 7 2c", "0 8 26", "0 9 32", "0 10 13", "0 11 19",
                            // each state's PWM pattern and its counter-clockwise partner
                            "1 0 24", "1 6 21", "1 1 06", "1 7 09", "1 2 12", "1 8 18",
                            "1 3 18", "1 9 12", "1 4 09", "1 10 06", "1 5 21", "1 11 24"}));
    EXPECT_FALSE(theParameters.m_states.m_bHallPatternsChanged);
    EXPECT_FALSE(theParameters.m_states.m_bPWMPatternsChanged);
    EXPECT_TRUE(Sent(0).isEmpty());
}

TEST_F(StatesSend, SensorlessModeSendsBackEMFWithTheCurrentBridgeConfiguration)
{
    theParameters.m_nBldcMode = 1;
    // Changed after the table was loaded: what goes out must still match it.
    theParameters.m_nBridgeConfiguration = 1;
    const QStringList writes = Sent(24);
    EXPECT_EQ(writes, (QStringList{"1 0 24", "1 6 21", "12 0 00", "13 0 00", "1 1 06", "1 7 09", "12 1 02", "13 1 01",
                                   "1 2 12", "1 8 18", "12 2 01", "13 2 00", "1 3 18", "1 9 12", "12 3 00", "13 3 01",
                                   "1 4 09", "1 10 06", "12 4 02", "13 4 00", "1 5 21", "1 11 24", "12 5 01", "13 5 01"}));
    // The Hall tables are not for this mode, but count as sent.
    EXPECT_FALSE(theParameters.m_states.m_bHallPatternsChanged);
    EXPECT_TRUE(Sent(0).isEmpty());

    // Only the pending table goes.
    theParameters.m_nBldcMode = 0;
    theParameters.m_states.m_bHallPatternsChanged = true;
    EXPECT_EQ(Sent(12).size(), 12);
}

TEST(StatesSendFailure, APortErrorLeavesBothTablesPending)
{
    theParameters.Load(QString());
    theParameters.m_nBldcMode = 0;
    CMSComm closed;
    theParameters.m_pComm = &closed;
    EXPECT_THROW(theParameters.m_states.SendPatterns(theParameters), CPortError);
    theParameters.m_pComm = nullptr;
    EXPECT_TRUE(theParameters.m_states.m_bHallPatternsChanged);
    EXPECT_TRUE(theParameters.m_states.m_bPWMPatternsChanged);
}
