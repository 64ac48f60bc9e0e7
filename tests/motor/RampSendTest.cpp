#include "link/LinkTestSupport.h"

#include "motor/AcceleratingRamp.h"
#include "motor/PositioningRamp.h"
#include "motor/RampUp.h"
#include "params/BLDCParameters.h"
#include "platform/PortError.h"

#include <gtest/gtest.h>

namespace {

struct Write {
    int index, subIndex, value;
    bool operator==(const Write&) const = default;
};

void PrintTo(const Write& write, std::ostream* os)
{
    *os << "(" << write.index << "," << write.subIndex << "," << write.value << ")";
}

// The parameter writes the board decoded, in order.
std::vector<Write> Writes(const CLinkBench& link)
{
    std::vector<Write> writes;
    for (const CBoardFrame& frame : link.board.Frames()) {
        if (frame.type != 0xC0 || frame.data.size() != 5)
            continue;
        writes.push_back({frame.data[0], frame.data[1] << 8 | frame.data[2], frame.data[3] << 8 | frame.data[4]});
    }
    return writes;
}

// Every ramp pending, the defaults loaded, a quiet board on COM1.
class RampSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        theParameters.Load(QString());
        link.Connect();
        link.board.SetSilent(true);
    }

    // Runs send and returns the writes it put on the wire (none when it sent nothing).
    template <typename Send>
    std::vector<Write> Sent(Send send, size_t expected)
    {
        link.board.ClearReceived();
        send();
        if (expected > 0) {
            EXPECT_TRUE(link.WaitForFrames(expected));
        }
        QTest::qWait(50); // nothing more follows
        return Writes(link);
    }

    CLinkBench link;
};

std::vector<Write> RampWrites(int tableIndex, const RampTable::Values& values, int stepLengthIndex, int stepLength)
{
    std::vector<Write> writes;
    for (int i = 0; i < RAMP_NB_POINTS; ++i)
        writes.push_back({tableIndex, i, values[i] & 0xFFFF});
    writes.push_back({stepLengthIndex, 0, stepLength & 0xFFFF});
    return writes;
}

} // namespace

TEST_F(RampSend, FiftyPointRampsSendOnceWithThePeriodHeldNow)
{
    CPositioningRamp& positioning = theParameters.m_positioningRamp;
    std::vector<Write> writes = Sent([&] { positioning.SendTable(theParameters); }, 51);
    EXPECT_EQ(writes, RampWrites(2, positioning.GetTable(1874), 3, 10));
    EXPECT_EQ(writes.front(), (Write{2, 0, 1874}));
    EXPECT_EQ(writes[1], (Write{2, 1, 0x0726}));
    EXPECT_FALSE(positioning.m_bChanged);
    EXPECT_TRUE(Sent([&] { positioning.SendTable(theParameters); }, 0).empty());

    // The ramp-up on another period, with a step length above one byte.
    CRampUp& rampUp = theParameters.m_rampUp;
    rampUp.m_fEndTime = 12.8f;
    theParameters.m_nTimer13Period = 1999;
    writes = Sent([&] { rampUp.SendTable(theParameters); }, 51);
    EXPECT_EQ(writes, RampWrites(15, rampUp.GetTable(1999), 16, 256));
    EXPECT_FALSE(rampUp.m_bChanged);
    EXPECT_TRUE(Sent([&] { rampUp.SendTable(theParameters); }, 0).empty());
}

TEST_F(RampSend, AcceleratingTableFollowsTheMode)
{
    CAcceleratingRamp& ramp = theParameters.m_acceleratingRamp;
    ramp.m_nNbPoints = 3;
    ramp.m_table = {0xffff, 7, 300};

    theParameters.m_nBldcMode = 1;
    EXPECT_EQ(Sent([&] { ramp.SendTable(theParameters); }, 4), (std::vector<Write>{{5, 0, 3}, {4, 0, 0xffff}, {4, 1, 7}, {4, 2, 300}}));
    EXPECT_FALSE(ramp.m_bChanged);
    EXPECT_TRUE(Sent([&] { ramp.SendTable(theParameters); }, 0).empty());

    ramp.m_nNbPoints = 0;
    ramp.ResizeTable();
    ramp.m_bChanged = true;
    EXPECT_EQ(Sent([&] { ramp.SendTable(theParameters); }, 1), (std::vector<Write>{{5, 0, 0}}));

    // Hall sensors: the number of points to record in record mode, else nothing, and the
    // table counts as sent either way.
    ramp.m_nNbPoints = 1000;
    ramp.ResizeTable();
    theParameters.m_nBldcMode = 0;
    theParameters.m_bRecordMode = true;
    ramp.m_bChanged = true;
    EXPECT_EQ(Sent([&] { ramp.SendTable(theParameters); }, 1), (std::vector<Write>{{14, 0, 1000}}));
    theParameters.m_bRecordMode = false;
    ramp.m_bChanged = true;
    EXPECT_TRUE(Sent([&] { ramp.SendTable(theParameters); }, 0).empty());
    EXPECT_FALSE(ramp.m_bChanged);
}

TEST(RampSendFailure, APortErrorLeavesTheTablePending)
{
    theParameters.Load(QString());
    theParameters.m_nBldcMode = 1;
    CMSComm closed;
    theParameters.m_pComm = &closed;
    EXPECT_THROW(theParameters.m_positioningRamp.SendTable(theParameters), CPortError);
    EXPECT_THROW(theParameters.m_acceleratingRamp.SendTable(theParameters), CPortError);
    EXPECT_THROW(theParameters.m_rampUp.SendTable(theParameters), CPortError);
    theParameters.m_pComm = nullptr;
    EXPECT_TRUE(theParameters.m_positioningRamp.m_bChanged);
    EXPECT_TRUE(theParameters.m_acceleratingRamp.m_bChanged);
    EXPECT_TRUE(theParameters.m_rampUp.m_bChanged);
}
