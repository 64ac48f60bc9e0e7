#include "boardsim/LinkFirmware.h"
#include "boardsim/SimBoard.h"

#include "support/TestEnvironment.h"

#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;
using Clock = CBoardModel::Clock;

// Drives the firmware model on a simulated clock and collects the frames it sends.
class FirmwareRun {
public:
    CLinkFirmware firmware;
    Clock::time_point now = Clock::time_point() + 1h;
    std::vector<std::pair<Clock::duration, CBoardFrame>> sent; // time since the first byte fed
    Clock::time_point start = now;

    FirmwareRun()
    {
        firmware.SetSender([this](const std::vector<uint8_t>& bytes) {
            // The firmware sends whole frames; extended lengths included.
            CBoardFrame frame{uint8_t(bytes.at(1) & 0xF0), {}};
            const size_t offset = (bytes[1] & 0x0F) == 0x0F ? 4 : 2;
            frame.data.assign(bytes.begin() + long(offset), bytes.end());
            sent.push_back({now - start, frame});
        });
    }

    void Feed(std::initializer_list<int> bytes)
    {
        for (const int byte : bytes)
            firmware.Receive(uint8_t(byte), now);
    }
    void Param(int index, int subIndex, int value)
    {
        Feed({0xFF, 0xC5, index, subIndex >> 8, subIndex & 0xFF, value >> 8, value & 0xFF});
    }
    void Run(Clock::duration span)
    {
        for (const Clock::time_point end = now + span; now < end;) {
            now += 10ms;
            firmware.Tick(now);
        }
    }
    std::vector<CBoardFrame> Sent(uint8_t type) const
    {
        std::vector<CBoardFrame> frames;
        for (const auto& [when, frame] : sent)
            if (frame.type == type)
                frames.push_back(frame);
        return frames;
    }
    Clock::duration When(const CBoardFrame& wanted) const
    {
        for (const auto& [when, frame] : sent)
            if (frame == wanted)
                return when;
        return Clock::duration::max();
    }
};

} // namespace

TEST(LinkFirmware, StoresWhatTheProgramSends)
{
    FirmwareRun run;
    run.Feed({0x12, 0xFF, 0xC5, 0x02, 0x01, 0x02, 0x07, 0x52}); // noise first, sub-index 0x0102
    run.Feed({0xFF, 0x24, 0x00, 0x01, 0x01, 0x00});
    run.Feed({0xFF, 0xCF, 0x00, 0x05, 0x11, 0x00, 0x00, 0x05, 0xDB}); // an extended length works too
    EXPECT_EQ(run.firmware.Parameter(2, 0x0102), 0x0752);
    EXPECT_EQ(run.firmware.Parameter(17, 0), 0x05DB);
    EXPECT_FALSE(run.firmware.Parameter(2, 0).has_value());
    EXPECT_EQ(run.firmware.GetModes().bldcMode, 0);
    EXPECT_TRUE(run.firmware.GetModes().record);
    EXPECT_TRUE(run.firmware.GetModes().diagnosis);
    EXPECT_FALSE(run.firmware.GetModes().comparators);
    ASSERT_EQ(run.firmware.Frames().size(), 3u);
    EXPECT_EQ(run.firmware.Frames()[1], (CBoardFrame{0x20, {0x00, 0x01, 0x01, 0x00}}));
}

TEST(LinkFirmware, MotorPositionsAcceleratesLocksAndReports)
{
    FirmwareRun run;
    run.Param(3, 0, 4);  // positioning: 50 points of 4 ms
    run.Param(16, 0, 6); // ramp-up: 50 points of 6 ms
    for (int i = 0; i < 50; ++i)
        run.Param(15, i, 1874 - 1874 * i / 100); // up to about 50 %
    run.Feed({0xFF, 0x24, 0x01, 0x00, 0x01, 0x00}); // sensorless, diagnosis
    run.Feed({0xFF, 0x10});
    run.Run(1500ms);
    EXPECT_EQ(run.When({0x00, {1, 1}}), 0ms);
    EXPECT_EQ(run.When({0x00, {1, 2}}), 200ms);
    EXPECT_EQ(run.When({0x00, {1, 3}}), 500ms);
    const std::vector<CBoardFrame> speeds = run.Sent(0x10);
    ASSERT_GE(speeds.size(), 14u);
    EXPECT_EQ(speeds.front(), (CBoardFrame{0x10, {0xFF, 0xFF, 0}})); // still while positioning
    const CBoardFrame& last = speeds.back();
    const int period = last.data[0] << 8 | last.data[1];
    const double rpm = 60.0 / (period / (37500000.0 / (1 << last.data[2])) * 6.0);
    EXPECT_NEAR(rpm, 6000.0 * 0.51, 300.0); // near the steady speed of about 51 % duty
    EXPECT_GE(run.Sent(0x40).size(), 14u);

    // Nudges come back as the control value, held within the period.
    const int locked = run.firmware.ControlValue();
    run.Feed({0xFF, 0x52, 0x00, 0x12});
    run.Feed({0xFF, 0x42, 0xFF, 0xFF});
    EXPECT_EQ(run.Sent(0x20).at(0), (CBoardFrame{0x20, {uint8_t((locked - 18) >> 8), uint8_t(locked - 18)}}));
    EXPECT_EQ(run.Sent(0x20).at(1), (CBoardFrame{0x20, {0x07, 0x52}}));

    run.Feed({0xFF, 0x00});
    EXPECT_EQ(run.sent.back().second, (CBoardFrame{0x00, {0, 0}}));
    const size_t count = run.sent.size();
    run.Run(500ms);
    EXPECT_EQ(run.sent.size(), count); // a stopped motor is quiet
}

TEST(LinkFirmware, RecordModes)
{
    // Hall sensors: the asked number of step times, the end message, the buffer on request.
    FirmwareRun hall;
    hall.Param(14, 0, 5);
    hall.Feed({0xFF, 0x24, 0x00, 0x01, 0x00, 0x00});
    hall.Feed({0xFF, 0x10});
    hall.Run(2s);
    ASSERT_EQ(hall.Sent(0xE0).size(), 1u);
    EXPECT_TRUE(hall.Sent(0xF0).empty());
    hall.Feed({0xFF, 0xF0});
    const std::vector<CBoardFrame> buffers = hall.Sent(0xF0);
    ASSERT_EQ(buffers.size(), 1u);
    ASSERT_EQ(buffers[0].data.size(), 10u);
    const int first = buffers[0].data[0] << 8 | buffers[0].data[1];
    const int fifth = buffers[0].data[8] << 8 | buffers[0].data[9];
    EXPECT_GT(first, fifth); // step times shrink while the motor accelerates

    // Sensorless: one flag per accelerating point when the motor locks, long enough to need
    // an extended length.
    FirmwareRun sensorless;
    sensorless.Param(5, 0, 40);
    sensorless.Feed({0xFF, 0x24, 0x01, 0x01, 0x00, 0x00});
    sensorless.Feed({0xFF, 0x10});
    sensorless.Run(2s);
    const std::vector<CBoardFrame> flags = sensorless.Sent(0xF0);
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].data.size(), 40u);
    EXPECT_TRUE(sensorless.Sent(0xE0).empty());
}

TEST(SimBoard, FaultsOnTheLine)
{
    CSimBoard board;
    QString error;
    ASSERT_TRUE(board.Open(&error)) << error.toStdString();
    const int fd = ::open(board.DevicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto readFor = [fd](int msecs) {
        QByteArray got;
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, msecs) > 0 && (p.revents & POLLIN)) {
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, n);
        }
        return got;
    };
    const auto send = [fd](const QByteArray& bytes) { ASSERT_EQ(::write(fd, bytes.data(), size_t(bytes.size())), bytes.size()); };

    send(QByteArray::fromHex("ff60"));
    EXPECT_EQ(readFor(200), QByteArray::fromHex("ff020000")); // status on the start-up message

    board.SetSilent(true);
    send(QByteArray::fromHex("ff60"));
    EXPECT_EQ(readFor(200), QByteArray());
    board.Inject(QByteArray::fromHex("1234")); // hand-made bytes pass even so
    EXPECT_EQ(readFor(200), QByteArray::fromHex("1234"));

    board.SetSilent(false);
    board.SetDropEvery(2);
    send(QByteArray::fromHex("ff60"));
    EXPECT_EQ(readFor(200), QByteArray::fromHex("ff00"));
    board.SetDropEvery(0);
    board.SetCorruptEvery(4);
    send(QByteArray::fromHex("ff60"));
    EXPECT_EQ(readFor(200), QByteArray::fromHex("ff0200ff"));

    board.PullCableAfter(3);
    send(QByteArray::fromHex("ff00ff00"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board.IsConnected(); }, 2000));
    EXPECT_EQ(board.ReceivedCount(), 4 * 2 + 3);
    EXPECT_EQ(board.Frames().size(), 5u); // four start-up messages and one stop; the second never arrived
    ::close(fd);
}
