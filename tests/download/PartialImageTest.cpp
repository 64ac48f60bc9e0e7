#include "support/DownloadTestSupport.h"

#include "params/BLDCParameters.h"
#include "protocol/Protocol.h"
#include "serial/PartialImages.h"
#include "support/CliRun.h"

namespace {

// A board behind a stable name, as a USB adapter's /dev/serial/by-id name: the same path each
// time the cable goes back in. COM1 leads there.
class PartialImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_board.SetStablePath(QDir(TestEnv::WorkDir()).filePath(QStringLiteral("ttyBench")));
        QString error;
        ASSERT_TRUE(m_board.Open(&error)) << error.toStdString();
        PointComPort(1, m_board.StablePath());
        m_hex = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("bench.hex"));
        ASSERT_TRUE(WriteFile(m_hex, FixtureContent()));
        CBLDCParameters set;
        set.LoadContent(QByteArray());
        set.m_nComPort = 1;
        m_parameters = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("bench.parameters"));
        set.Save(m_parameters);
    }

    CliRun Flash() { return RunCli({QStringLiteral("flash"), QStringLiteral("--hex"), m_hex, QStringLiteral("--port"), QStringLiteral("COM1")}); }

    CSimBoard m_board;
    QString m_hex;
    QString m_parameters;
};

} // namespace

TEST_F(PartialImageTest, AStartIsRefusedAfterABrokenFlashUntilAFlashCompletes)
{
    const QString device = m_board.StablePath();
    m_board.PullCableAtBlock(40);
    const CliRun broken = Flash();
    ASSERT_EQ(broken.code, 8) << broken.err.toStdString();
    EXPECT_TRUE(PartialImages::Held(device));

    // The cable back: the board waits in its loader, and start sends it nothing at all.
    ASSERT_TRUE(m_board.Open());
    ASSERT_EQ(m_board.GetMode(), CSimBoard::Mode::Loader);
    m_board.ClearReceived();
    for (const QStringList& args : {QStringList{QStringLiteral("start"), m_parameters},
                                    QStringList{QStringLiteral("start"), m_parameters, QStringLiteral("--ports"),
                                                QStringLiteral("COM1,") + device},
                                    QStringList{QStringLiteral("run"), m_parameters, QStringLiteral("--port"), QStringLiteral("COM1")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const CliRun refused = RunCli(args);
        EXPECT_EQ(refused.code, 9) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QStringLiteral("holds a partial image"))) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QStringLiteral("torquell-cli flash"))) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(device)) << refused.err.toStdString();
        EXPECT_TRUE(m_board.Received().isEmpty());
    }

    // Stop is always safe: it goes, with a word about why nothing confirms it.
    const CliRun stop = RunCli({QStringLiteral("stop"), QStringLiteral("--port"), QStringLiteral("COM1")});
    EXPECT_TRUE(stop.err.contains(QStringLiteral("holds a partial image"))) << stop.err.toStdString();
    EXPECT_FALSE(m_board.Received().isEmpty());

    // A completed download takes the mark away, and the motor starts.
    m_board.PullCableAtBlock(-1);
    const CliRun complete = Flash();
    ASSERT_EQ(complete.code, 0) << complete.err.toStdString();
    EXPECT_FALSE(PartialImages::Held(device));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_board.GetMode() == CSimBoard::Mode::Firmware; }, 5000));
    m_board.ClearReceived();
    const CliRun start = RunCli({QStringLiteral("start"), m_parameters});
    EXPECT_EQ(start.code, 0) << start.err.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto frames = m_board.Frames();
        return !frames.empty() && frames.back().type == Protocol::Start;
    }, 5000));
}

TEST_F(PartialImageTest, TheMarkBelongsToOneDevice)
{
    PartialImages::Mark(QStringLiteral("/dev/serial/by-id/usb-Bench_A-if00-port0"), true);
    EXPECT_TRUE(PartialImages::Held(QStringLiteral("/dev/serial/by-id/usb-Bench_A-if00-port0")));
    EXPECT_FALSE(PartialImages::Held(QStringLiteral("/dev/serial/by-id/usb-Bench_B-if00-port0")));
    EXPECT_FALSE(PartialImages::Held(QStringLiteral("/dev/serial/by-id")));
    EXPECT_FALSE(PartialImages::Held(QString()));
    PartialImages::Mark(QStringLiteral("/dev/serial/by-id/usb-Bench_A-if00-port0"), false);
    EXPECT_FALSE(PartialImages::Held(QStringLiteral("/dev/serial/by-id/usb-Bench_A-if00-port0")));
}
