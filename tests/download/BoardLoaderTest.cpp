#include "boardsim/BootLoader.h"

#include "support/CliRun.h"
#include "support/DownloadTestSupport.h"

#include <QProcess>

#include <csignal>

namespace {

// The loader on its own: what it answers to each byte sequence.
class CLoaderProbe {
public:
    // The sender keeps a pointer to this probe, so the object has to stay where it was built.
    CLoaderProbe()
    {
        m_loader.SetSender([this](const std::vector<uint8_t>& bytes) { m_answers.insert(m_answers.end(), bytes.begin(), bytes.end()); });
        m_loader.Enter();
    }

    // Feeds bytes one millisecond apart; returns what the loader answered to them.
    QByteArray Feed(const QByteArray& bytes)
    {
        m_answers.clear();
        for (const char byte : bytes) {
            // Gaps inside one call stay at 1 ms, too short for the loader to drop a half-read
            // block; a longer gap takes Pause() between two calls.
            m_now += std::chrono::milliseconds(1);
            m_loader.Receive(uint8_t(byte), m_now);
        }
        return QByteArray(reinterpret_cast<const char*>(m_answers.data()), qsizetype(m_answers.size()));
    }
    void Pause(std::chrono::milliseconds pause) { m_now += pause; }

    CBootLoader m_loader;

private:
    std::vector<uint8_t> m_answers;
    CBootLoader::Clock::time_point m_now;
};

} // namespace

TEST(BoardLoader, ChecksBlocksAndAnswersEach)
{
    CLoaderProbe probe;
    EXPECT_EQ(probe.Feed(QByteArray::fromHex("01")), QByteArray()); // nothing before synchronisation
    EXPECT_EQ(probe.Feed(QByteArray::fromHex("80")), QByteArray::fromHex("55"));
    struct Row {
        const char* name;
        // The fifth byte of a header is the size of the blocks to follow, data plus 2: 0x43 = 67
        // declares 65 bytes, one too many. That row and the spare-byte row (0x13 ^ 0x01 = 0x12)
        // have correct checksums, so something else must refuse them.
        const char* block;
        const char* answer;
    };
    // The rows share one loader and depend on their order: a refused end block leaves its record
    // open for the retry, an accepted one closes it.
    const Row rows[] = {
        {"a data block before any header is no block", "0102", ""},
        {"a header with a wrong checksum", "0000000013000014", "AA"},
        {"a header declaring more than 64 data bytes", "0000000043000043", "AA"},
        {"a header with its spare bytes set", "0000000013010012", "AA"},
        {"the worked example's header", "0000000013000013", "55"},
        {"its end block with a wrong checksum", "0210020067000022D2C2D2C322020C398E5898", "AA"},
        {"its end block", "0210020067000022D2C2D2C322020C398E5897", "55"},
        {"an end block right after an end block is refused", "0210020067000022D2C2D2C322020C398E5897", "AA"},
        {"the configuration header", "000017FF040000EC", "55"},
        {"the configuration byte for 10.667MHz", "02020101", "55"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(probe.Feed(QByteArray::fromHex(row.block)).toHex().toUpper(), QByteArray(row.answer));
        probe.Pause(std::chrono::milliseconds(500)); // whatever was left over is dropped
    }
    EXPECT_EQ(probe.m_loader.Memory()[0], 0x02);
    EXPECT_EQ(probe.m_loader.Memory()[15], 0x58);
    EXPECT_FALSE(probe.m_loader.Written()[16]);
    EXPECT_EQ(probe.m_loader.ConfigurationByte(), std::optional<uint8_t>(1));

    bool started = false;
    probe.m_loader.m_onStart = [&] { started = true; };
    EXPECT_EQ(probe.Feed(QByteArray::fromHex("0002000000000002")), QByteArray::fromHex("55"));
    EXPECT_TRUE(started);
    // The configuration byte is dumped as its own record: 0x01 + 0x17 + 0xFF + 0x01 = 0x118, so
    // its checksum is 0xE8.
    EXPECT_EQ(QByteArray::fromStdString(probe.m_loader.DumpHex()),
              QByteArray(":10000000020067000022D2C2D2C322020C398E58ED\r\n:0117FF0001E8\r\n:00000001FF\r\n"));
}

TEST(BoardLoader, APauseInsideABlockDropsItAndA0x80StartsOver)
{
    CLoaderProbe probe;
    probe.Feed(QByteArray::fromHex("80"));
    EXPECT_EQ(probe.Feed(QByteArray::fromHex("00000000")), QByteArray());
    probe.Pause(std::chrono::milliseconds(300));
    EXPECT_EQ(probe.Feed(QByteArray::fromHex("0000000013000013")), QByteArray::fromHex("55"));
    // Mid-record, a new download's synchronisation is answered and a header is expected.
    probe.Pause(std::chrono::milliseconds(300));
    EXPECT_EQ(probe.Feed(QByteArray::fromHex("80")), QByteArray::fromHex("55"));
    // The 0x80 made the loader forget the open record, so an end block that fitted it before must
    // not be acknowledged now.
    EXPECT_NE(probe.Feed(QByteArray::fromHex("0210020067000022D2C2D2C322020C398E5897")), QByteArray::fromHex("55"));
}

TEST(BoardLoader, TheBoardProgramDumpsWhatItReceived)
{
    const QString dump = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("dump.hex"));
    QFile::remove(dump);
    QProcess board;
    board.start(QStringLiteral(TORQUELL_BOARDSIM), {QStringLiteral("--setup"), QStringLiteral("COM1"),
                                                    QStringLiteral("--dump-memory"), dump});
    ASSERT_TRUE(board.waitForStarted());
    // Output arrives in pieces and each read empties the buffer, so the text is collected across
    // polls.
    QByteArray out;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        out += board.readAllStandardOutput();
        return out.contains("Stop with Ctrl+C.");
    }, 10000));

    const QString hex = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("fixture.hex"));
    ASSERT_TRUE(WriteFile(hex, FixtureContent()));
    const CliRun run = RunCli({QStringLiteral("flash"), QStringLiteral("--hex"), hex, QStringLiteral("--port"), QStringLiteral("COM1")});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        out += board.readAllStandardOutput();
        return out.contains("program loaded and started");
    }, 10000));
    ::kill(pid_t(board.processId()), SIGTERM);
    ASSERT_TRUE(board.waitForFinished(10000));
    EXPECT_EQ(board.exitCode(), 0);

    // The fixture, and one line more: the configuration byte of "10MHz".
    QByteArray expected = FixtureContent();
    // The dump runs in address order, which puts 0x17FF just before the last record at 0x1FF0.
    expected.replace(":0F1FF000", ":0117FF0000E9\r\n:0F1FF000");
    EXPECT_EQ(ReadAll(dump), expected);
}

TEST(BoardLoader, TheBoardProgramSaysHowItEntersItsLoader)
{
    QProcess board;
    board.start(QStringLiteral(TORQUELL_BOARDSIM), {QStringLiteral("--help")});
    ASSERT_TRUE(board.waitForFinished(10000));
    const QByteArray help = board.readAllStandardOutput();
    // The first text spans a line break, so rewrapping the help makes this test fail.
    for (const char* text : {"a 0x80\nbetween frames", "--dump-memory", "--loader-silent", "--refuse-writes",
                             "--refuse-block", "--pull-at-block", "kill -USR1"})
        EXPECT_TRUE(help.contains(text)) << text << "\n" << help.toStdString();
}
