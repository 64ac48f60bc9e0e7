#include "support/CliRun.h"
#include "support/DownloadTestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <array>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

// Four simulated boards, each on its own pseudo-terminal.
class ParallelFlash : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (CSimBoard& board : m_boards) {
            QString error;
            ASSERT_TRUE(board.Open(&error)) << error.toStdString();
        }
    }

    QString Device(int i) const { return m_boards[size_t(i)].DevicePath(); }

    // The data bytes of the test image: what a whole download loads.
    static qint64 ImageBytes()
    {
        CFirmwareImage image;
        EXPECT_TRUE(image.ReadContent(FixtureContent()));
        qint64 bytes = 0;
        for (const CFirmwareImage::Record& record : image.Records())
            bytes += record.type == 0 ? qint64(record.data.size()) : 0;
        return bytes;
    }

    // The table after the lines: a heading, then each port in the order given with device,
    // result, bytes and time; the good boards acknowledged the whole image.
    void ExpectSummaryTable(const CliRun& run, const QStringList& lines) const;

    std::array<CSimBoard, 4> m_boards;
};

// The summary table's row of a port: its cells, split where two spaces or more part them.
QStringList summaryRow(const QString& out, const QString& port)
{
    return ReadCliTable(out).Row(port);
}

int writtenBytes(const CSimBoard& board)
{
    return board.WithLoader([](const CBootLoader& loader) {
        return int(std::count(loader.Written().begin(), loader.Written().end(), true));
    });
}

void ParallelFlash::ExpectSummaryTable(const CliRun& run, const QStringList& lines) const
{
    const int heading = int(lines.indexOf(QRegularExpression(QStringLiteral("^Port +Device +Result +Bytes +Time$"))));
    ASSERT_GE(heading, 0) << run.out.toStdString();
    ASSERT_EQ(lines.size(), heading + 5) << run.out.toStdString();
    const qint64 bytes = ImageBytes();
    const struct {
        int board;
        const char* result;
        bool whole;
    } rows[] = {{0, "complete", true}, {1, "Data trasmission failed.", false}, {2, "Data trasmission failed.", false},
                {3, "complete", true}};
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(lines[heading + 1 + r].startsWith(Device(rows[r].board) + QLatin1Char(' '))) << run.out.toStdString();
        const QStringList cells = summaryRow(run.out, Device(rows[r].board));
        ASSERT_EQ(cells.size(), 5) << lines[heading + 1 + r].toStdString();
        EXPECT_EQ(cells[1], Device(rows[r].board));
        EXPECT_EQ(cells[2], QLatin1String(rows[r].result));
        // The bytes the board acknowledged: all of them, or what its memory holds.
        if (rows[r].whole)
            EXPECT_EQ(cells[3].toLongLong(), bytes);
        else
            EXPECT_EQ(cells[3].toLongLong(), writtenBytes(m_boards[size_t(rows[r].board)]));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d s$")).match(cells[4]).hasMatch()) << cells[4].toStdString();
    }
}

} // namespace

TEST_F(ParallelFlash, TwoBoardsCompleteWhileOneRefusesABlockAndOneGoesSilent)
{
    CBootLoader::Faults refusing;
    refusing.refuseBlock = 6;
    m_boards[1].SetLoaderFaults(refusing);
    CBootLoader::Faults hanging;
    hanging.silentFromBlock = 6;
    m_boards[2].SetLoaderFaults(hanging);

    // --port twice and --ports with two: four boards.
    QProcess process;
    process.setWorkingDirectory(TestEnv::WorkDir());
    process.start(QStringLiteral(TORQUELL_CLI), {QStringLiteral("flash"), QStringLiteral("--hex"), FixturePath(), QStringLiteral("--port"),
                                                 Device(0), QStringLiteral("--ports"), Device(1) + QLatin1Char(',') + Device(2),
                                                 QStringLiteral("-p"), Device(3)});
    ASSERT_TRUE(process.waitForStarted());
    // The good boards end up running their new program.
    const CExpectedMemory expected(FixtureContent());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(m_boards.begin(), m_boards.end(), [&](const CSimBoard& board) {
            return &board == &m_boards[1] || &board == &m_boards[2]
                   || (board.GetMode() == CSimBoard::Mode::Firmware && MemoryEquals(board, expected));
        });
    }, 20000));
    const CliRun run = FinishCli(process);
    // The worst of 0, 6, 6 and 0.
    EXPECT_EQ(run.code, 6) << run.out.toStdString() << run.err.toStdString();

    // The two good boards hold the whole image; the others part of it.
    EXPECT_TRUE(MemoryEquals(m_boards[0], expected));
    EXPECT_TRUE(MemoryEquals(m_boards[3], expected));
    const int whole = int(std::count(expected.written.begin(), expected.written.end(), true));
    for (const int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_GT(writtenBytes(m_boards[size_t(i)]), 0);
        EXPECT_LT(writtenBytes(m_boards[size_t(i)]), whole);
    }

    // Not a terminal: plain lines, each with its port.
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.first(), QStringLiteral("Image: ") + FixturePath());
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(lines.contains(Device(i) + QStringLiteral(": Downloading..."))) << run.out.toStdString();
    }
    // The silent board, tried for 17 writes of 200 ms, held up nobody: the good ones were done
    // before it gave up.
    const qsizetype silentFailed = lines.indexOf(Device(2) + QStringLiteral(": Data trasmission failed."));
    for (const int i : {0, 3}) {
        EXPECT_TRUE(lines.contains(Device(i) + QStringLiteral(": 50 %"))) << run.out.toStdString();
        const qsizetype complete = lines.indexOf(Device(i) + QStringLiteral(": Download complete !"));
        EXPECT_GE(complete, 0) << run.out.toStdString();
        EXPECT_LT(complete, silentFailed) << run.out.toStdString();
    }

    ASSERT_NO_FATAL_FAILURE(ExpectSummaryTable(run, lines));

    // Each failure on stderr with its port, and the boards that hold part of an image.
    EXPECT_TRUE(run.err.contains(QStringLiteral("torquell-cli: error: %1: Data trasmission failed.\n").arg(Device(1))))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("torquell-cli: error: %1: Data trasmission failed.\n").arg(Device(2))));
    // What to try, once, after the failures.
    EXPECT_EQ(run.err.count(CDownloadThread::TransmissionFailedHint() + QLatin1Char('\n')), 1) << run.err.toStdString();
    EXPECT_GT(run.err.indexOf(CDownloadThread::TransmissionFailedHint()),
              run.err.indexOf(QStringLiteral("%1: Data trasmission failed.").arg(Device(2))));
    EXPECT_TRUE(run.err.contains(QStringLiteral("torquell-cli: error: %1, %2 may now hold a partial image: load them "
                                                "again before use\n").arg(Device(1), Device(2))))
        << run.err.toStdString();
    // The good board is named nowhere there (as a whole name: /dev/pts/1 is part of /dev/pts/10).
    EXPECT_FALSE(QRegularExpression(QStringLiteral("%1(?![\\w])").arg(QRegularExpression::escape(Device(0)))).match(run.err).hasMatch())
        << run.err.toStdString();
}

TEST_F(ParallelFlash, CtrlCStopsEveryDownloadAndNamesTheBoardsWithAPartialImage)
{
    // Paced: the downloads take seconds, so the signal finds the two first ones half done, and
    // the third one never synchronised (its loader answers nothing).
    m_boards[0].SetPaced(true);
    m_boards[1].SetPaced(true);
    CBootLoader::Faults mute;
    mute.silent = true;
    m_boards[2].SetLoaderFaults(mute);
    QProcess process;
    process.setWorkingDirectory(TestEnv::WorkDir());
    process.start(QStringLiteral(TORQUELL_CLI), {QStringLiteral("flash"), QStringLiteral("--hex"), FixturePath(),
                                                 QStringLiteral("--ports"), Device(0) + QLatin1Char(',') + Device(1) + QLatin1Char(',') + Device(2)});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return writtenBytes(m_boards[0]) > 0 && writtenBytes(m_boards[1]) > 0; }, 20000));
    ::kill(pid_t(process.processId()), SIGINT);
    const CliRun run = FinishCli(process);
    EXPECT_EQ(run.code, 130) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("torquell-cli: error: interrupted: every download stopped and its port is closed\n")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("torquell-cli: error: %1, %2 may now hold a partial image: load them again "
                                                "before use\n").arg(Device(0), Device(1))))
        << run.err.toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(summaryRow(run.out, Device(i)).value(2), QStringLiteral("interrupted")) << run.out.toStdString();
}

TEST(ParallelFlashCommandLine, APortNamedTwiceOrAnEmptyListIsRefused)
{
    const struct {
        QStringList args;
        QString error;
    } rows[] = {
        {{QStringLiteral("--port"), QStringLiteral("/dev/null"), QStringLiteral("--ports"), QStringLiteral("/dev/null")},
         QStringLiteral("torquell-cli flash: port /dev/null given twice\n")},
        {{QStringLiteral("--ports"), QStringLiteral("COM2,2")}, QStringLiteral("torquell-cli flash: port 2 given twice\n")},
        {{QStringLiteral("--ports"), QStringLiteral(",")}, QStringLiteral("torquell-cli flash: --ports needs ports separated by commas\n")},
        {{QStringLiteral("--ports"), QStringLiteral("COM1,COM40000")},
         QStringLiteral("torquell-cli flash: COM40000 is not a port this tool can open: COM ports go from COM1 to COM32767.\n")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.join(QLatin1Char(' ')).toStdString());
        const CliRun run = RunCli(QStringList{QStringLiteral("flash")} + row.args);
        EXPECT_EQ(run.code, 2);
        EXPECT_TRUE(run.err.startsWith(row.error)) << run.err.toStdString();
    }
}

// Four paced boards, the second refusing block 2: its failure is on its line while the others
// still load, on a terminal (a real pseudo-terminal as stdout) and in plain lines alike.
TEST_F(ParallelFlash, ABoardsFailureShowsOnItsLineAsItHappens)
{
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "plain lines");
        for (CSimBoard& board : m_boards) {
            board.ClearLoader();
            board.Reset();
            board.SetPaced(true); // about nine seconds of blocks
            board.SetLoaderFaults({});
        }
        m_boards[1].SetLoaderFaults({.refuseBlock = 2});

        int master = -1;
        int slave = -1;
        if (terminal) {
            ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        }
        QProcess process;
        process.setWorkingDirectory(TestEnv::WorkDir());
        if (terminal)
            process.setChildProcessModifier([slave] { ::dup2(slave, STDOUT_FILENO); });
        process.start(QStringLiteral(TORQUELL_CLI), {QStringLiteral("flash"), QStringLiteral("--hex"), FixturePath(), QStringLiteral("--ports"),
                                                     Device(0) + QLatin1Char(',') + Device(1) + QLatin1Char(',') + Device(2)
                                                         + QLatin1Char(',') + Device(3)});
        ASSERT_TRUE(process.waitForStarted());
        if (terminal)
            ::close(slave);
        QByteArray out;
        const auto read = [&] {
            if (!terminal) {
                out += process.readAllStandardOutput();
                return;
            }
            char chunk[4096];
            for (ssize_t n; (n = ::read(master, chunk, sizeof chunk)) > 0;)
                out.append(chunk, n);
        };
        const QRegularExpression failed(QRegularExpression::escape(Device(1))
                                        + (terminal ? QStringLiteral(" +") : QStringLiteral(": ")) + QStringLiteral("Data trasmission failed\\."));
        bool shown = false;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            read();
            shown = failed.match(QString::fromLocal8Bit(out)).hasMatch();
            return shown || process.state() == QProcess::NotRunning;
        }, 30000));
        ASSERT_TRUE(shown) << out.toStdString();
        // Within a second of the board's last refusal, while the others still load.
        const auto since = std::chrono::steady_clock::now() - m_boards[1].LastByteTime();
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(since).count(), 1000);
        EXPECT_FALSE(out.contains("Download complete !")) << out.toStdString();
        EXPECT_EQ(process.state(), QProcess::Running);
        const CliRun run = FinishCli(process);
        read();
        if (terminal)
            ::close(master);
        EXPECT_EQ(run.code, 6) << run.err.toStdString();
        // Told once on its line, and once on stderr.
        if (!terminal) {
            EXPECT_EQ(QString::fromLocal8Bit(out).count(failed), 1) << out.toStdString();
        }
        EXPECT_EQ(run.err.count(QStringLiteral("Data trasmission failed.")), 1) << run.err.toStdString();
    }
}
