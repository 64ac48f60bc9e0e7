#include "download/DownloadThread.h"
#include "link/BoardLink.h"
#include "params/BLDCParameters.h"
#include "protocol/BootBlocks.h"
#include "protocol/HexRecord.h"

#include "support/DownloadTestSupport.h"
#include "support/LinkTestSupport.h"

#include <QElapsedTimer>
#include <QSerialPort>

namespace {

// The builders of protocol/BootBlocks.h on one frame, as the worker calls them.
struct CBlocks {
    // One buffer serves the builders in turn, so a frame has to be read before the next build
    // call.
    BootBlocks::Frame frame{};
    // Carries the length from BuildHeaderBlock() to the data and end blocks after it: with 17 they
    // are 19 bytes long, with 64 they are 66. A header therefore has to be built first.
    uint8_t blockLength = 0;

    int BuildHeaderBlock(int address, uint8_t length) { return BootBlocks::BuildHeaderBlock(frame, blockLength, address, length); }
    int BuildDataBlock(const uint8_t* data) { return BootBlocks::BuildDataBlock(frame, blockLength, data); }
    int BuildEndBlock(uint8_t n, const uint8_t* data) { return BootBlocks::BuildEndBlock(frame, blockLength, n, data); }
    int BuildExecuteBlock(uint8_t mode) { return BootBlocks::BuildExecuteBlock(frame, mode); }
    const uint8_t* Frame() const { return frame.data(); }
};

// Takes the blocks by reference, so a build call written as the length argument has filled the
// frame before this body reads it. The bytes are copied and survive the next build.
QByteArray frameBytes(const CBlocks& blocks, int length)
{
    return QByteArray(reinterpret_cast<const char*>(blocks.Frame()), length);
}

QByteArray blockBytes(const CBootLoader::Block& block)
{
    return QByteArray(reinterpret_cast<const char*>(block.bytes.data()), qsizetype(block.bytes.size()));
}

// The blocks the board accepted, in order.
std::vector<QByteArray> acceptedBlocks(const CSimBoard& board)
{
    return board.WithLoader([](const CBootLoader& loader) {
        std::vector<QByteArray> blocks;
        for (const CBootLoader::Block& block : loader.Blocks())
            if (block.accepted)
                blocks.push_back(blockBytes(block));
        return blocks;
    });
}

// The simulated board on COM1.
class DownloadTest : public ::testing::Test {
protected:
    // The profile entry ties comPort = 1 in the worker's settings to this board, and the device
    // path is asked for after Open() has succeeded. A failed assertion here keeps the test body
    // from running.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_board.Open(&error)) << error.toStdString();
        PointComPort(1, m_board.DevicePath());
    }

    // The port is free again: another program can open it.
    ::testing::AssertionResult PortIsFree()
    {
        // QSerialPort opens a port exclusively, so success means that the worker has let go of it.
        // The local object closes the port again on return.
        QSerialPort port(m_board.DevicePath());
        if (port.open(QIODevice::ReadWrite))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << port.errorString().toStdString();
    }

    CSimBoard m_board;
};

} // namespace

TEST(DownloadBlocks, TheWorkedExampleGoesOnTheWireByteForByte)
{
    CBlocks worker;
    std::array<uint8_t, 256> data{};
    int address = 0;
    int count = 0;
    int type = 0;
    ASSERT_TRUE(ParseHexRecord(":10000000020067000022D2C2D2C322020C398E58ED", data, address, count, type));
    // The length covers n and the data, 1 + 16 = 17. The header sends 17 + 2 = 19 (0x13), which
    // adds the type and the XOR and so gives the size of the whole end block.
    EXPECT_EQ(frameBytes(worker, worker.BuildHeaderBlock(address, uint8_t(count + 1))), QByteArray::fromHex("0000000013000013"));
    // 19 bytes: the type, n = 16, the 16 data bytes and their XOR, 0x97.
    EXPECT_EQ(frameBytes(worker, worker.BuildEndBlock(uint8_t(count), data.data())),
              QByteArray::fromHex("0210020067000022D2C2D2C322020C398E5897"));

    // The configuration byte at 0x17FF for each clock, and the start header.
    EXPECT_EQ(frameBytes(worker, worker.BuildHeaderBlock(0x17FF, 2)), QByteArray::fromHex("000017FF040000EC"));
    // A length of 2 gives end blocks of 4 bytes: the type, n, one data byte and the XOR. For 0 the
    // XOR is 2 ^ 2 ^ 0 = 0, for 1 it is 1.
    const uint8_t zero = 0;
    const uint8_t one = 1;
    EXPECT_EQ(frameBytes(worker, worker.BuildEndBlock(2, &zero)), QByteArray::fromHex("02020000"));
    EXPECT_EQ(frameBytes(worker, worker.BuildEndBlock(2, &one)), QByteArray::fromHex("02020101"));
    EXPECT_EQ(frameBytes(worker, worker.BuildExecuteBlock(2)), QByteArray::fromHex("0002000000000002"));
}

TEST(DownloadBlocks, LongRecordsSplitIntoDataBlocksAndOneEndBlock)
{
    CBlocks worker;
    const QByteArray hundred = PatternBytes(100, 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(hundred.constData());
    // 100 bytes: L = 64, one data block of 64, an end block with n = 36 padded to 63 bytes.
    EXPECT_EQ(worker.BuildHeaderBlock(0x0100, 64), 8);
    EXPECT_EQ(uint8_t(worker.Frame()[4]), 66);
    ASSERT_EQ(worker.BuildDataBlock(bytes), 66);
    EXPECT_EQ(worker.Frame()[0], 0x01);
    EXPECT_EQ(frameBytes(worker, 66).mid(1, 64), hundred.left(64));
    // A data block has no n and holds 64 bytes; an end block of the same 66 bytes has room for 63,
    // here 36 of data and 27 zeros.
    ASSERT_EQ(worker.BuildEndBlock(36, bytes + 64), 66);
    const QByteArray end = frameBytes(worker, 66);
    EXPECT_EQ(end.left(2), QByteArray::fromHex("0224"));
    EXPECT_EQ(end.mid(2, 36), hundred.mid(64));
    EXPECT_EQ(end.mid(38, 27), QByteArray(27, '\0'));
    // The XOR runs over everything in front of it, the type and n included, not just over the
    // data.
    uint8_t sum = 0;
    for (int i = 0; i < 65; ++i)
        sum ^= uint8_t(end[i]);
    EXPECT_EQ(uint8_t(end[65]), sum);
}

TEST_F(DownloadTest, TheFixtureLoadsAndStartsAndTheLinkWorksAfterwards)
{
    const QByteArray fixture = FixtureContent();
    const CExpectedMemory expected(fixture);
    for (const auto& [clock, configuration] : {std::pair{"10MHz", 0}, std::pair{"10.667MHz", 1}}) {
        SCOPED_TRACE(clock);
        CDownloadThread worker(SettingsFor(fixture, QLatin1String(clock)));
        CDownloadRecorder recorder(worker);
        ASSERT_TRUE(RunToEnd(worker));

        // One synchronisation attempt, the progress of every data record, 100, done.
        QStringList expectedEvents{QStringLiteral("s5"), QStringLiteral("s4")};
        for (int line = 1; line <= 285; ++line)
            expectedEvents << QStringLiteral("p%1").arg(line * 100 / 286);
        expectedEvents << QStringLiteral("p100") << QStringLiteral("s0");
        EXPECT_EQ(recorder.Events(), expectedEvents);
        EXPECT_EQ(expectedEvents.mid(2, 3), (QStringList{"p0", "p0", "p1"}));

        ASSERT_TRUE(QTest::qWaitFor([&] { return m_board.GetMode() == CSimBoard::Mode::Firmware; }, 5000));
        EXPECT_TRUE(MemoryEquals(m_board, expected));
        const uint8_t configurationByte = uint8_t(configuration); // clang 14 captures no structured binding
        m_board.WithLoader([&](const CBootLoader& loader) {
            EXPECT_EQ(loader.ConfigurationByte(), std::optional<uint8_t>(configurationByte));
            EXPECT_TRUE(loader.Started());
            return 0;
        });
        // 570 blocks of 7,650 bytes for the image, then configuration and start, nothing refused.
        const std::vector<QByteArray> blocks = acceptedBlocks(m_board);
        ASSERT_EQ(blocks.size(), 573u);
        EXPECT_EQ(BlocksReceived(m_board), 573);
        qsizetype imageBytes = 0;
        for (size_t i = 0; i < 570; ++i)
            imageBytes += blocks[i].size();
        EXPECT_EQ(imageBytes, 7650);
        EXPECT_EQ(blocks[0], QByteArray::fromHex("0000000013000013"));
        EXPECT_EQ(blocks[1], QByteArray::fromHex("0210020067000022D2C2D2C322020C398E5897"));
        EXPECT_EQ(blocks[570], QByteArray::fromHex("000017FF040000EC"));
        EXPECT_EQ(blocks[571], configuration ? QByteArray::fromHex("02020101") : QByteArray::fromHex("02020000"));
        EXPECT_EQ(blocks.back(), QByteArray::fromHex("0002000000000002"));
        // Each block was one write: the board saw the bytes once, after the synchronisation byte.
        QByteArray wire = QByteArray(1, char(0x80));
        for (const QByteArray& block : blocks)
            wire += block;
        EXPECT_EQ(m_board.Received(), wire);
        EXPECT_TRUE(PortIsFree());

        // The board runs its firmware again, and the link's Start reaches it on the same port.
        m_board.ClearReceived();
        {
            CBLDCParameters set;
            set.LoadContent(QByteArray());
            set.m_nComPort = 1;
            CBoardLink link(set);
            link.Commands().OpenCommPort();
            link.Commands().StartMotor();
            const bool started = QTest::qWaitFor(
                [&] { return m_board.WithFirmware([](const CLinkFirmware& f) { return f.Status() == 1; }); }, 10000);
            link.Commands().StopMotor();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return m_board.WithFirmware([](const CLinkFirmware& f) { return f.Status() == 0; }); }, 5000));
            EXPECT_TRUE(started);
        } // the board link closes the port
        m_board.ClearReceived();
        m_board.ClearLoader();
    }
}

TEST_F(DownloadTest, ABoardThatAcknowledgesOnlyThe17thWriteStillCompletes)
{
    m_board.SetLoaderFaults({.refuseWrites = 16});
    const QByteArray hex = HexRecord(0x0000, 0, PatternBytes(16, 3)) + "\n" + HexRecord(0x0100, 0, PatternBytes(3, 4))
                           + "\n:00000001FF\n";
    CDownloadThread worker(SettingsFor(hex));
    CDownloadRecorder recorder(worker);
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_EQ(recorder.Statuses(), (QStringList{"s4", "s0"}));
    EXPECT_EQ(acceptedBlocks(m_board).size(), 7u); // 2 records, configuration, start
    EXPECT_EQ(BlocksReceived(m_board), 7 * 17);
    EXPECT_TRUE(MemoryEquals(m_board, CExpectedMemory(hex)));
}

TEST_F(DownloadTest, ABlockNeverAcknowledgedFailsAndNothingMoreIsPosted)
{
    m_board.SetLoaderFaults({.refuseBlock = 3});
    CDownloadThread worker(SettingsFor(FixtureContent()));
    CDownloadRecorder recorder(worker);
    ASSERT_TRUE(RunToEnd(worker));
    const QStringList events = recorder.Events();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.back(), QStringLiteral("failed"));
    EXPECT_EQ(recorder.Statuses(), (QStringList{"s4", "failed"}));
    EXPECT_EQ(recorder.Count(QStringLiteral("failed")), 1);
    EXPECT_EQ(BlocksReceived(m_board), 3 + 17);
    EXPECT_EQ(acceptedBlocks(m_board).size(), 3u);
    EXPECT_TRUE(PortIsFree());
}

TEST_F(DownloadTest, ASilentBoardGivesStatus1After1001Attempts)
{
    m_board.SetLoaderFaults({.silent = true});
    // With a 2 ms read time-out the 1001 attempts take a few seconds. At the default of 200 ms
    // they would need about 200 seconds, far beyond the 60 that RunToEnd() allows.
    CDownloadThread worker(SettingsFor(FixtureContent(), QStringLiteral("10MHz"), 2));
    CDownloadRecorder recorder(worker);
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_EQ(recorder.Count(QStringLiteral("s5")), 1001);
    EXPECT_EQ(recorder.Statuses(), QStringList{QStringLiteral("s1")});
    EXPECT_EQ(recorder.Events().back(), QStringLiteral("s1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_board.Received().size() >= 1001; }, 5000)); // the last bytes on their way
    EXPECT_EQ(m_board.Received(), QByteArray(1001, char(0x80)));
    EXPECT_TRUE(PortIsFree());
}

TEST_F(DownloadTest, APortHeldByAnotherProgramGivesStatus2AtOnce)
{
    QSerialPort other(m_board.DevicePath());
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    CDownloadThread worker(SettingsFor(FixtureContent()));
    CDownloadRecorder recorder(worker);
    ASSERT_TRUE(RunToEnd(worker, 5000));
    // No s5 comes before the s2: opening the port fails before the first synchronisation attempt,
    // so the board receives nothing.
    EXPECT_EQ(recorder.Events(), QStringList{QStringLiteral("s2")});
    EXPECT_FALSE(worker.Detail().isEmpty());
    EXPECT_EQ(m_board.ReceivedCount(), 0);
}

TEST_F(DownloadTest, ACablePulledMidTransferEndsWithItsOwnStatusAndThePortReleased)
{
    m_board.PullCableAtBlock(100);
    CDownloadThread worker(SettingsFor(FixtureContent()));
    CDownloadRecorder recorder(worker);
    ASSERT_TRUE(RunToEnd(worker));
    // A lost port ends with s9 and not with "failed", which is kept for a block that is not
    // acknowledged while the port still works.
    EXPECT_EQ(recorder.Statuses(), (QStringList{"s4", "s9"}));
    EXPECT_FALSE(worker.Detail().isEmpty());
    EXPECT_FALSE(m_board.IsConnected());

    // Plugged back (a new device), the same download goes through.
    ASSERT_TRUE(m_board.Open());
    // COM1 still names the device that went away, so the profile needs the new path before the
    // second worker starts.
    PointComPort(1, m_board.DevicePath());
    // The board stayed in its loader, mid-record: the new download's synchronisation starts over.
    EXPECT_EQ(m_board.GetMode(), CSimBoard::Mode::Loader);
    CDownloadThread again(SettingsFor(FixtureContent()));
    CDownloadRecorder recorder2(again);
    ASSERT_TRUE(RunToEnd(again));
    EXPECT_EQ(recorder2.Statuses(), (QStringList{"s4", "s0"}));
    // The second download writes the records of the broken-off one again with the same bytes, so
    // the full image is expected without regard to what had already arrived.
    EXPECT_TRUE(MemoryEquals(m_board, CExpectedMemory(FixtureContent())));
}

TEST_F(DownloadTest, AVariantFileWithType04And100ByteRecordsIsSentAsItSays)
{
    const QByteArray hundred = PatternBytes(100, 5);
    const QByteArray sixtyFour = PatternBytes(64, 6);
    // Six lines: a type 04 record, data records of 100, 64 and 3 bytes, the end record and one
    // data record behind it. The type 04 line counts towards progress but posts none itself, so
    // the first value is 2 * 100 / 5 = 40.
    const QByteArray hex = ":020000040000FA\r\n" + HexRecord(0x0100, 0, hundred) + "\r\n" + HexRecord(0x0200, 0, sixtyFour)
                           + "\r\n" + HexRecord(0x0300, 0, PatternBytes(3, 7)) + "\r\n:00000001FF\r\n"
                           + HexRecord(0x0400, 0, PatternBytes(4, 8)) + "\r\n";
    CDownloadThread worker(SettingsFor(hex, QStringLiteral("10.667MHz")));
    CDownloadRecorder recorder(worker);
    ASSERT_TRUE(RunToEnd(worker));
    // Progress by line: the 100-byte record is line 2 of 5 up to the end record.
    EXPECT_EQ(recorder.Events(), (QStringList{"s5", "s4", "p40", "p60", "p80", "p100", "s0"}));

    const std::vector<QByteArray> blocks = acceptedBlocks(m_board);
    // The 100-byte and 64-byte records take three blocks each, the 3-byte record two, the
    // configuration two and the start one: 3 + 3 + 2 + 2 + 1 = 11.
    ASSERT_EQ(blocks.size(), 11u);
    EXPECT_EQ(blocks[0], QByteArray::fromHex("0000010042000043"));
    EXPECT_EQ(blocks[1].size(), 66);
    EXPECT_EQ(blocks[1].mid(1, 64), hundred.left(64));
    EXPECT_EQ(blocks[2].size(), 66);
    EXPECT_EQ(blocks[2].left(2), QByteArray::fromHex("0224"));
    EXPECT_EQ(blocks[3], QByteArray::fromHex("0000020042000040")); // 64 bytes: L = 64
    EXPECT_EQ(blocks[4].mid(1, 64), sixtyFour);
    // The data block already carried all 64 bytes, but a record is closed by an end block, so an
    // empty one follows.
    EXPECT_EQ(blocks[5].left(2), QByteArray::fromHex("0200"));  // and an end block with n = 0
    EXPECT_EQ(blocks[5].mid(2, 63), QByteArray(63, '\0'));
    // Three data bytes and n make a length of 4, sent as 6.
    EXPECT_EQ(blocks[6], QByteArray::fromHex("0000030006000005"));
    EXPECT_EQ(blocks[8], QByteArray::fromHex("000017FF040000EC"));
    EXPECT_EQ(blocks[9], QByteArray::fromHex("02020101"));
    // Neither the type 04 record nor the record after the end record went out.
    EXPECT_TRUE(MemoryEquals(m_board, CExpectedMemory(hex.left(hex.indexOf(":00000001FF") + 13))));
    // The expected memory above is built from the text up to the end record, 11 characters plus CR
    // LF = 13, so it leaves 0x0400 unwritten too.
    m_board.WithLoader([](const CBootLoader& loader) {
        EXPECT_FALSE(loader.Written()[0x0400]);
        return 0;
    });
}

TEST_F(DownloadTest, AnUnreadableRecordIsRefusedBeforeTheBoardIsTouched)
{
    // The last data record's checksum is off by one.
    QByteArray hex = FixtureContent();
    // The 284 records before this one are readable, so a worker that sent records while still
    // reading the file would have reached the board before finding the error.
    hex.replace(":0F1FF0008E838F82EDF075AF8075AFC002005DFC", ":0F1FF0008E838F82EDF075AF8075AFC002005DFD");
    CDownloadThread worker(SettingsFor(hex));
    CDownloadRecorder recorder(worker);
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_EQ(recorder.Events(), QStringList{QStringLiteral("s3")});
    EXPECT_TRUE(worker.Detail().contains(QStringLiteral("line 285"))) << worker.Detail().toStdString();
    EXPECT_TRUE(PortIsFree());
    ASSERT_TRUE(FenceBoard(m_board)); // whatever the worker might have sent has arrived
    EXPECT_EQ(m_board.Received(), FenceBytes()); // and it sent nothing
}

TEST_F(DownloadTest, WithoutAnImageNothingIsSent)
{
    CDownloadThread::Settings settings;
    // The failed choice travels inside the image: the worker reports it as s8 and hands on a text
    // that names the file and the folder searched.
    settings.image = CFirmwareImage::Choose(QStringLiteral("BLDC_Sensorless_10MHZ.hex"), TestEnv::WorkDir() + QStringLiteral("/none/"), {});
    CDownloadThread worker(settings);
    CDownloadRecorder recorder(worker);
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_EQ(recorder.Events(), QStringList{QStringLiteral("s8")});
    EXPECT_EQ(worker.Detail(), QStringLiteral("No firmware file BLDC_Sensorless_10MHZ.hex in ") + TestEnv::WorkDir() + QStringLiteral("/none/"));
    EXPECT_EQ(m_board.ReceivedCount(), 0);
}

TEST_F(DownloadTest, AbortStopsSynchronisationAndTransferAndFreesThePort)
{
    for (const bool duringTransfer : {false, true}) {
        SCOPED_TRACE(duringTransfer ? "during the transfer" : "during synchronisation");
        // Both passes use the same board; the reset keeps what the aborted first pass left behind
        // out of the second.
        m_board.Reset();
        m_board.SetLoaderFaults({.silent = !duringTransfer});
        m_board.SetPaced(duringTransfer); // a transfer that takes seconds
        CDownloadThread worker(SettingsFor(FixtureContent())); // the program's 200 ms read time-out
        CDownloadRecorder recorder(worker);
        worker.start();
        const QString waitFor = duringTransfer ? QStringLiteral("p5") : QStringLiteral("s5");
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.Has(waitFor); }, 20000));
        // Counted before Abort(), because the worker may still post an event between this line and
        // the moment it notices.
        const int seen = int(recorder.Events().size());
        worker.Abort();
        // It stops at its next read or write, well within one read time-out.
        EXPECT_TRUE(worker.wait(QDeadlineTimer(2000)));
        EXPECT_TRUE(PortIsFree());
        // The recorder takes the events on the worker's thread, which has ended.
        EXPECT_LE(recorder.Events().size(), seen + 1); // at most what was on its way
        // An aborted download must not claim an outcome: not done, not unanswered, not failed.
        EXPECT_FALSE(recorder.Has(QStringLiteral("s0")));
        EXPECT_FALSE(recorder.Has(QStringLiteral("s1")));
        EXPECT_FALSE(recorder.Has(QStringLiteral("failed")));
    }
}

TEST_F(DownloadTest, DestroyingARunningWorkerStopsItFirst)
{
    m_board.SetLoaderFaults({.silent = true});
    auto worker = std::make_unique<CDownloadThread>(SettingsFor(FixtureContent()));
    CDownloadRecorder recorder(*worker);
    worker->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.Has(QStringLiteral("s5")); }, 5000));
    // Qt treats destroying a running QThread as fatal, so the worker's destructor has to end the
    // thread first. The recorder must outlive that thread, because its callbacks run there and
    // write into it.
    worker.reset();
    EXPECT_TRUE(PortIsFree());
}

TEST_F(DownloadTest, StaleBytesOfTheLinkAreNoAnswerToSynchronisation)
{
    // The link firmware's last reports, still waiting in the port when the download opens it.
    const QByteArray stale = QByteArray::fromHex("FF020100FF1303E807FF1303E80755");
    // The stale bytes end in 0x55, the same byte the loader acknowledges with. A worker that took
    // it for the answer to its 0x80 would start sending blocks too early.
    m_board.Inject(stale);
    // The bytes have to be sent before the worker opens the port; later ones would not test what
    // it does with old input.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_board.SentCount() >= stale.size(); }, 5000));
    const QByteArray hex = HexRecord(0x0000, 0, PatternBytes(16, 9)) + "\n:00000001FF\n";
    CDownloadThread worker(SettingsFor(hex));
    CDownloadRecorder recorder(worker);
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_EQ(recorder.Events(), (QStringList{"s5", "s4", "p50", "p100", "s0"}));
    EXPECT_TRUE(MemoryEquals(m_board, CExpectedMemory(hex)));
}

// A file from disk that the record reader would take but that would load wrong is refused before
// the board is touched, with its line and the reason.
TEST_F(DownloadTest, AHexFileThatWouldLoadWrongIsRefusedWithItsLineAndNothingIsSent)
{
    const QByteArray data = HexRecord(0x0100, 0, PatternBytes(4, 1));
    const QByteArray end = ":00000001FF\r\n";
    const struct {
        const char* what;
        QByteArray hex;
        const char* error;
    } rows[] = {
        {"two records on one line", data + HexRecord(0x0200, 0, PatternBytes(2, 2)) + "\r\n" + end,
         "line 1: two records on one line"},
        {"characters after the checksum", data + "  x\r\n" + end, "line 1: characters other than spaces after the checksum"},
        {"a tab after the checksum", data + "\t\r\n" + end, "line 1: characters other than spaces after the checksum"},
        {"a record past 0xFFFF", data + "\r\n" + HexRecord(0xFFF8, 0, PatternBytes(16, 3)) + "\r\n" + end,
         "line 2: the record runs past 0xFFFF"},
        {"a type 02 base", ":020000021000EC\r\n" + data + "\r\n" + end, "line 1: an extended address base other than 0"},
        {"a type 04 base", data + "\r\n:020000040001F9\r\n" + data + "\r\n" + end,
         "line 2: an extended address base other than 0"},
        {"a type 04 record of one byte", ":0100000400FB\r\n" + data + "\r\n" + end,
         "line 1: an extended address record without 2 data bytes"},
        {"type 06", data + "\r\n" + HexRecord(0, 6, {}) + "\r\n" + end, "line 2: unknown record type 06"},
        {"type FF", data + "\r\n" + HexRecord(0x10, 0xFF, PatternBytes(1, 4)) + "\r\n" + end, "line 2: unknown record type FF"},
        {"data at 0x17FF", data + "\r\n" + HexRecord(0x17F0, 0, PatternBytes(16, 5)) + "\r\n" + end,
         "line 2: data at 0x17FF, where the download puts the configuration byte"},
        {"only the end record", end, "line 1: the end record comes before any data record"},
        {"only empty data records", HexRecord(0x0100, 0, {}) + "\r\n" + end, "line 2: the end record comes before any data record"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_board.ClearReceived();
        CDownloadThread worker(SettingsFor(row.hex));
        CDownloadRecorder recorder(worker);
        ASSERT_TRUE(RunToEnd(worker));
        EXPECT_EQ(recorder.Events(), QStringList{QStringLiteral("s3")});
        EXPECT_TRUE(worker.Detail().endsWith(QStringLiteral("image.hex, ") + QLatin1String(row.error))) << worker.Detail().toStdString();
        ASSERT_TRUE(FenceBoard(m_board));
        EXPECT_EQ(m_board.Received(), FenceBytes()); // not one byte went to the board
        EXPECT_EQ(BlocksReceived(m_board), 0);
    }
    EXPECT_TRUE(PortIsFree());

    // What a file may hold stays loadable: trailing spaces, lower case, a type 04 base of 0,
    // start address records, CR LF or LF.
    const QByteArray good = HexRecord(0x0100, 0, PatternBytes(4, 1)).toLower() + "   \r\n:020000040000FA\n:0400000500000000F7\r\n"
                            + HexRecord(0x17F0, 0, PatternBytes(15, 6)) + "\r\n" + end;
    CDownloadThread worker(SettingsFor(good));
    CDownloadRecorder recorder(worker);
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_EQ(recorder.Statuses(), (QStringList{"s4", "s0"})) << worker.Detail().toStdString();
    EXPECT_TRUE(MemoryEquals(m_board, CExpectedMemory(good)));
}
