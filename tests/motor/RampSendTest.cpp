#include "support/LinkTestSupport.h"

#include "motor/AcceleratingRamp.h"
#include "motor/PositioningRamp.h"
#include "motor/RampUp.h"
#include "params/BLDCParameters.h"
#include "serial/PortError.h"

#include <gtest/gtest.h>

#include <optional>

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

// Every ramp pending, the defaults loaded, a quiet board on COM1; the ramps send through the
// motor commands of the bench's board link.
class RampSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        link.Connect();
        link.board.SetSilent(true);
    }

    // Runs send and returns the writes it put on the wire (none when it sent nothing).
    template <typename Send>
    std::vector<Write> Sent(Send send)
    {
        link.board.ClearReceived();
        send();
        EXPECT_TRUE(link.Settle()); // whatever the send put on the wire has arrived
        return Writes(link);
    }

    CLinkBench link;
    CBLDCParameters& set = link.set;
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
    CMotorCommands& commands = link.Commands();
    CPositioningRamp& positioning = set.m_positioningRamp;
    std::vector<Write> writes = Sent([&] { positioning.SendTable(commands, set.m_nTimer13Period); });
    EXPECT_EQ(writes, RampWrites(2, positioning.GetTable(1874), 3, 10));
    EXPECT_EQ(writes.front(), (Write{2, 0, 1874}));
    EXPECT_EQ(writes[1], (Write{2, 1, 0x0726}));
    EXPECT_FALSE(positioning.m_bChanged);
    EXPECT_TRUE(Sent([&] { positioning.SendTable(commands, set.m_nTimer13Period); }).empty());

    // The ramp-up on another period, with a step length above one byte.
    CRampUp& rampUp = set.m_rampUp;
    rampUp.m_fEndTime = 12.8f;
    set.m_nTimer13Period = 1999;
    writes = Sent([&] { rampUp.SendTable(commands, set.m_nTimer13Period); });
    EXPECT_EQ(writes, RampWrites(15, rampUp.GetTable(1999), 16, 256));
    EXPECT_FALSE(rampUp.m_bChanged);
    EXPECT_TRUE(Sent([&] { rampUp.SendTable(commands, set.m_nTimer13Period); }).empty());
}

TEST_F(RampSend, AcceleratingTableFollowsTheMode)
{
    CAcceleratingRamp& ramp = set.m_acceleratingRamp;
    const auto send = [&] { ramp.SendTable(link.Commands(), set.m_nBldcMode, set.m_bRecordMode); };
    ramp.m_nNbPoints = 3;
    ramp.m_table = {0xffff, 7, 300};

    set.m_nBldcMode = 1;
    EXPECT_EQ(Sent(send), (std::vector<Write>{{5, 0, 3}, {4, 0, 0xffff}, {4, 1, 7}, {4, 2, 300}}));
    EXPECT_FALSE(ramp.m_bChanged);
    EXPECT_TRUE(Sent(send).empty());

    ramp.m_nNbPoints = 0;
    ramp.ResizeTable();
    ramp.m_bChanged = true;
    EXPECT_EQ(Sent(send), (std::vector<Write>{{5, 0, 0}}));

    // Hall sensors: the number of points to record in record mode, else nothing, and the
    // table counts as sent either way.
    ramp.m_nNbPoints = 1000;
    ramp.ResizeTable();
    set.m_nBldcMode = 0;
    set.m_bRecordMode = true;
    ramp.m_bChanged = true;
    EXPECT_EQ(Sent(send), (std::vector<Write>{{14, 0, 1000}}));
    set.m_bRecordMode = false;
    ramp.m_bChanged = true;
    EXPECT_TRUE(Sent(send).empty());
    EXPECT_FALSE(ramp.m_bChanged);
}

// Senders that throw: a port that is not open, and a set with no port bound at all.
TEST(RampSendFailure, APortErrorLeavesTheTablePending)
{
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "port closed" : "no port bound");
        CBLDCParameters set;
        set.Load(QString());
        set.m_nBldcMode = 1;
        std::optional<CBoardLink> closed;
        if (bound)
            closed.emplace(set);
        CMotorCommands commands(set);
        EXPECT_THROW(set.m_positioningRamp.SendTable(commands, set.m_nTimer13Period), CPortError);
        EXPECT_THROW(set.m_acceleratingRamp.SendTable(commands, set.m_nBldcMode, set.m_bRecordMode), CPortError);
        EXPECT_THROW(set.m_rampUp.SendTable(commands, set.m_nTimer13Period), CPortError);
        EXPECT_TRUE(set.m_positioningRamp.m_bChanged);
        EXPECT_TRUE(set.m_acceleratingRamp.m_bChanged);
        EXPECT_TRUE(set.m_rampUp.m_bChanged);
    }
}
