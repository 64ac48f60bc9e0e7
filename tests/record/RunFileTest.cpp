#include "support/LinkTestSupport.h"

#include "link/LinkTraffic.h"
#include "record/FrameLog.h"
#include "record/FrameText.h"
#include "record/RunFile.h"
#include "record/RunReplayer.h"

#include "support/TextCapture.h"

#include <QElapsedTimer>
#include <QSignalSpy>

namespace {

QString runFile(const char* name)
{
    return TestEnv::WorkDir() + QLatin1Char('/') + QLatin1String(name);
}

// A board link of a set at its defaults, listening without traces: a replay's target.
struct ReplayBench {
    ReplayBench()
        : boardLink(set)
    {
        LoadDefaults(set);
        boardLink.Listen(nullptr);
    }
    CBLDCParameters set;
    CBoardLink boardLink;
};

} // namespace

// What the live link sees, written and read back: every delivery and write with its time, the
// port's openings, the settings before the bytes they decode, the parameter file.
TEST(RunFile, ARecordingReadsBackAsTheTrafficItKept)
{
    CLinkBench bench;
    bench.set.m_nPolePairs = 2;
    bench.Connect();
    CLinkTraffic& traffic = *bench.boardLink.Traffic();
    const qint64 openedAt = traffic.OpenedAtUs();
    CRunFileWriter writer(traffic, bench.set);
    const QString path = runFile("bench.tqrun");
    QString error;
    const qint64 before = traffic.NowUs();
    ASSERT_TRUE(writer.Open(path, &error)) << error.toStdString();
    const qint64 after = traffic.NowUs();

    bench.Commands().SendStartupCommand();
    ASSERT_TRUE(bench.WaitForCall(QStringLiteral("SetMotorStatus(0,0)")));
    bench.set.m_nPolePairs = 3; // decodes what comes from now on
    bench.board.Inject(Bytes({0xFF, 0x13, 0x03, 0xE8, 0x07}));
    ASSERT_TRUE(bench.WaitForCall(QStringLiteral("SetSpeed(976.56)")));
    bench.Commands().OpenCommPort(); // closes and opens again
    ASSERT_TRUE(writer.Close());
    EXPECT_FALSE(writer.Failed());
    EXPECT_EQ(writer.RecordedBytes(), 2 + 4 + 5);

    const QList<QByteArray> lines = ReadWorkFileLines(path);
    ASSERT_GT(lines.size(), 5);
    EXPECT_EQ(lines[0], "torquell-run 1");
    EXPECT_TRUE(lines[1].startsWith("# Torquell ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("param ")) << lines[2].toStdString();

    RunFile run;
    ASSERT_TRUE(ReadRunFile(path, run, &error)) << error.toStdString();
    EXPECT_EQ(run.version, 1);
    // The parameter file as Save writes it.
    CTextFile saved;
    saved.OpenInMemory();
    bench.set.m_nPolePairs = 2;
    bench.set.SaveContent(saved);
    EXPECT_EQ(run.parameters, saved.Content());

    QStringList shown;
    for (const RunEvent& event : run.events) {
        switch (event.kind) {
        case RunEvent::Settings: shown << QStringLiteral("set ") + QString::fromUtf8(event.data); break;
        case RunEvent::Opened: shown << QStringLiteral("open ") + QString::fromUtf8(event.data); break;
        case RunEvent::Closed: shown << QStringLiteral("close"); break;
        case RunEvent::End: shown << QStringLiteral("end"); break;
        case RunEvent::Received:
        case RunEvent::Sent: {
            // A frame may come in more than one delivery.
            const QString kind = event.kind == RunEvent::Received ? QStringLiteral("rx ") : QStringLiteral("tx ");
            if (!shown.isEmpty() && shown.last().startsWith(kind))
                shown.last() += QString::fromLatin1(event.data.toHex());
            else
                shown << kind + QString::fromLatin1(event.data.toHex());
            break;
        }
        }
    }
    const QString label = bench.comm.PortLabel();
    const QStringList expected = {
        QStringLiteral("set clock=10MHz pole-pairs=2 bldc-mode=1 diagnosis=0 timer13-period=%1").arg(bench.set.m_nTimer13Period),
        QStringLiteral("open ") + label,
        QStringLiteral("tx ff60"),
        QStringLiteral("rx ff020000"),
        QStringLiteral("set clock=10MHz pole-pairs=3 bldc-mode=1 diagnosis=0 timer13-period=%1").arg(bench.set.m_nTimer13Period),
        QStringLiteral("rx ff1303e807"),
        QStringLiteral("close"),
        QStringLiteral("open ") + label,
        QStringLiteral("end"),
    };
    EXPECT_EQ(shown, expected);
    // Times since the recording began; the port had opened before.
    EXPECT_LT(run.events[1].us, 0);
    EXPECT_GE(run.events[1].us, openedAt - after);
    EXPECT_LE(run.events[1].us, openedAt - before);
    for (size_t i = 3; i < run.events.size(); ++i)
        if (run.events[i].kind != RunEvent::Settings) {
            EXPECT_GE(run.events[i].us, run.events[2].us) << i;
        }
}

TEST(RunFile, AFileThatIsNoRunFileSaysWhichLineIsWrong)
{
    const struct {
        const char* what;
        QByteArray content;
        QString error; // empty: it reads
        size_t events = 0;
    } rows[] = {
        {"empty", "", QStringLiteral("line 1: the file is empty")},
        {"something else", "[Motor] [PolePairs] [2]\r\n", QStringLiteral("line 1: not a run file (it does not begin with \"torquell-run 1\")")},
        {"a later version", "torquell-run 2\nrx 0.1 ff00\n", QStringLiteral("line 1: a run file of version 2; this program reads version 1")},
        {"a time that is none", "torquell-run 1\n# fine\nrx soon ff00\n", QStringLiteral("line 3: \"soon\" is no time in seconds")},
        {"more than microseconds", "torquell-run 1\nrx 0.0000001 ff00\n", QStringLiteral("line 2: \"0.0000001\" is no time in seconds")},
        {"odd hex", "torquell-run 1\ntx 0.5 ff0\n", QStringLiteral("line 2: the bytes are not pairs of hex digits")},
        {"no bytes", "torquell-run 1\nrx 0.5\n", QStringLiteral("line 2: the bytes are not pairs of hex digits")},
        {"CR LF, comments, unknown keywords and no end", "torquell-run 1\r\n\r\n# c\r\nnote 1 2 3\r\nopen -1.5 COM1 (x)\r\nrx 0.000001 FF00\r\n", QString(), 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        RunFile run;
        QString error;
        EXPECT_EQ(ParseRunFile(row.content, run, &error), row.error.isEmpty());
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(run.events.size(), row.events);
    }
    RunFile run;
    ASSERT_TRUE(ParseRunFile("torquell-run 1\nopen -1.5 COM1 (x)\nrx 0.000001 FF00\n", run, nullptr));
    EXPECT_EQ(run.events[0].us, -1500000);
    EXPECT_EQ(run.events[0].data, "COM1 (x)");
    EXPECT_EQ(run.events[1].us, 1);
    EXPECT_EQ(run.events[1].data, Bytes({0xFF, 0x00}));

    QString error;
    EXPECT_FALSE(ReadRunFile(TestEnv::WorkDir(), run, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot read %1: ").arg(TestEnv::WorkDir()))) << error.toStdString();
}

// A replay is the board speaking: the link decodes, traces and reports; the bytes the tool sent
// then are shown, and nothing reaches any board now, not even the link's own answers.
TEST(RunReplay, PlaysIntoTheLinkAsIfTheBoardSpokeAndSendsNothing)
{
    CLinkBench bench;
    bench.Connect();
    const QByteArray content = "torquell-run 1\n"
                               "set clock=10MHz pole-pairs=1 bldc-mode=1 diagnosis=0 timer13-period=1874\n"
                               "open -0.25 COM7 (/dev/ttyUSB3)\n"
                               "tx 0.001 ff60\n"
                               "rx 0.010 ff020104\n"   // locked: the link would answer FF 52 00 00
                               "tx 0.011 ff520000\n"
                               "rx 0.020 ff22\n"
                               "rx 0.021 03a9\n"
                               "set pole-pairs=2\n"
                               "rx 0.030 ff1303e80712\n"
                               "rx 0.040 ffe0\n"         // and here FF F0
                               "close 0.050\n"
                               "end 0.060\n";
    RunFile run;
    ASSERT_TRUE(ParseRunFile(content, run, nullptr));
    bench.board.ClearReceived();
    CRunReplayer replayer(bench.boardLink, std::move(run), QStringLiteral("replay of bench.tqrun"));
    CFrameLog log(bench.set);
    log.Attach(*bench.boardLink.Traffic());
    EXPECT_TRUE(bench.comm.IsPlayback());
    EXPECT_TRUE(bench.comm.GetPortOpen()) << "the playback port stands in for the board's";
    EXPECT_EQ(bench.comm.PortLabel(), QStringLiteral("replay of bench.tqrun"));
    while (replayer.PlayNext()) {
    }
    EXPECT_TRUE(replayer.AtEnd());

    EXPECT_EQ(bench.calls, (QStringList{QStringLiteral("SetMotorStatus(1,4)"), QStringLiteral("SetDutyCycle(50.00)"),
                                        QStringLiteral("SetSpeed(1464.84)")}));
    EXPECT_EQ(bench.set.m_nPolePairs, 2);
    EXPECT_EQ(bench.link.ReceivedCount(), 4 + 2 + 2 + 6 + 2);
    QStringList lines;
    for (quint64 n = log.Begin(); n < log.End(); ++n)
        lines << FrameText::Line(log.At(n)).simplified();
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("0.000 -- Port opened: COM7 (/dev/ttyUSB3)"),
                         QStringLiteral("0.251 tx Start-up ff 60"),
                         QStringLiteral("0.260 rx Status: Running, Locked ff 02 01 04"),
                         QStringLiteral("0.261 tx Decrease control value by 0 ff 52 00 00"),
                         QStringLiteral("0.270 rx Control value 937 (duty cycle 50.0 %) ff 22 03 a9"),
                         QStringLiteral("0.280 rx Speed 1465 rpm ff 13 03 e8 07"),
                         QStringLiteral("0.280 rx Bytes outside frames (1) 12"),
                         QStringLiteral("0.290 rx End of record log ff e0"),
                         QStringLiteral("0.300 -- Port closed"),
                     }));

    // The board heard nothing: the fence through a port of its own is the first it decoded.
    bench.Commands().StopMotor(); // what the user does meanwhile goes nowhere either
    ASSERT_TRUE(FenceBoard(bench.board));
    EXPECT_EQ(ToolFrames(bench.board), QStringList());
}

TEST(RunReplay, KeepsThePaceOfTheRunOnTheClockItIsGiven)
{
    ReplayBench bench;
    CLinkRecorder recorder(*bench.boardLink.Link());
    RunFile run;
    ASSERT_TRUE(ParseRunFile("torquell-run 1\nrx 5.000 ff020000\nrx 5.400 ff020101\nrx 6.000 ff020102\nend 6.0\n", run, nullptr));
    // A clock that stands still and counts how often it was read: the replayer has looked at
    // 199 ms once it read the clock again after the move.
    class CCountingClock final : public CClock {
    public:
        qint64 NowMs() const override
        {
            ++m_nReads;
            return m_nNow;
        }
        void Advance(qint64 ms) { m_nNow += ms; }
        int Reads() const { return m_nReads; }

    private:
        qint64 m_nNow = 0;
        mutable int m_nReads = 0;
    } clock;
    CRunReplayer replayer(bench.boardLink, std::move(run), QStringLiteral("replay"), clock);
    QSignalSpy finished(&replayer, &CRunReplayer::Finished);
    replayer.Play(2.0); // twice as fast: the records are due at 0, 200 and 500 ms

    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls.size() == 1; }, 2000));
    clock.Advance(199);
    const int reads = clock.Reads();
    // Two more looks at the clock: at least one whole step saw 199 ms and let the record wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.Reads() >= reads + 4; }, 2000));
    EXPECT_EQ(recorder.calls.size(), 1);
    clock.Advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls.size() == 2; }, 2000));
    clock.Advance(300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 2000));
    EXPECT_EQ(recorder.calls.size(), 3);
    EXPECT_FALSE(replayer.Playing());
}

// The one replay on the real clock: as it happened, and as fast as it goes.
TEST(RunReplay, PlaysInRealTimeOrAsFastAsItGoes)
{
    QByteArray content = "torquell-run 1\n";
    for (int i = 0; i <= 10; ++i)
        content += "rx " + QByteArray::number(i * 0.03, 'f', 6) + " ff020000\n";
    for (const double speed : {1.0, 0.0}) {
        SCOPED_TRACE(speed);
        ReplayBench bench;
        RunFile run;
        ASSERT_TRUE(ParseRunFile(content, run, nullptr));
        CRunReplayer replayer(bench.boardLink, std::move(run), QStringLiteral("replay"));
        QSignalSpy finished(&replayer, &CRunReplayer::Finished);
        QElapsedTimer timer;
        timer.start();
        replayer.Play(speed);
        ASSERT_TRUE(finished.wait(5000));
        if (speed > 0) {
            EXPECT_GE(timer.elapsed(), 290);
        }
        EXPECT_EQ(bench.boardLink.Link()->ReceivedCount(), 11 * 4);
    }
}

// A replay reads the file as it plays: the reader holds a line at a time, however the reads cut
// the file, passes over a "param" line after the first record, and refuses a line longer than
// any recording writes instead of holding it.
TEST(RunFile, TheStreamedReaderGivesWhatTheWholeFileHoldsALineAtATime)
{
    const QByteArray content = "torquell-run 1\r\n# made by hand\r\nparam [Motor Properties][Pole Pairs][0x2]\r\n"
                               "param [System Properties][BLDC Mode][0x0]\r\nset pole-pairs=2\r\nrx 0.1 ff020000\r\n"
                               "param [Motor Properties][Pole Pairs][0x5]\r\ntx 0.2 ff60\r\nend 0.3\r\n";
    RunFile whole;
    ASSERT_TRUE(ParseRunFile(content, whole, nullptr));
    EXPECT_EQ(whole.parameters, "[Motor Properties][Pole Pairs][0x2]\r\n[System Properties][BLDC Mode][0x0]\r\n")
        << "the parameter file the run began with";
    ASSERT_EQ(whole.events.size(), 4u);
    const QString path = WriteWorkFile(QStringLiteral("streamed.tqrun"), content);
    for (const qsizetype chunk : {qsizetype(1), qsizetype(7), qsizetype(64 * 1024)}) {
        SCOPED_TRACE(chunk);
        CRunFileReader reader;
        reader.SetChunkSize(chunk);
        QString error;
        ASSERT_TRUE(reader.Open(path, &error)) << error.toStdString();
        EXPECT_EQ(reader.Parameters(), whole.parameters);
        RunEvent event;
        size_t n = 0;
        for (; reader.Next(event); ++n) {
            ASSERT_LT(n, whole.events.size());
            EXPECT_EQ(event.kind, whole.events[n].kind);
            EXPECT_EQ(event.us, whole.events[n].us);
            EXPECT_EQ(event.data, whole.events[n].data);
        }
        EXPECT_EQ(n, whole.events.size());
        EXPECT_TRUE(reader.Error().isEmpty()) << reader.Error().toStdString();
        EXPECT_TRUE(reader.Ended());
    }

    // Where the run ends, for the replay's position, from the file's last lines only.
    RunFile opened;
    ASSERT_TRUE(OpenRunFile(path, opened, nullptr));
    EXPECT_TRUE(opened.events.empty());
    EXPECT_EQ(opened.parameters, whole.parameters);
    EXPECT_EQ(opened.streamEndUs, 300000);
    QByteArray longRun = "torquell-run 1\n";
    for (int i = 0; i < 20000; ++i)
        longRun += "rx " + QByteArray::number(i) + ".000000 ff020000\n";
    ASSERT_TRUE(OpenRunFile(WriteWorkFile(QStringLiteral("long.tqrun"), longRun + "end 20000.5\n"), opened, nullptr));
    EXPECT_EQ(opened.streamEndUs, 20000500000);

    // One line of 17 MB: refused when the reader has 16 MB of it, not read whole.
    QByteArray huge = "torquell-run 1\nrx 0.1 ff020000\nrx 0.2 ";
    huge += QByteArray(17 * 1024 * 1024, 'a');
    huge += "\nend 0.3\n";
    CRunFileReader reader;
    QString error;
    ASSERT_TRUE(reader.Open(WriteWorkFile(QStringLiteral("huge.tqrun"), huge), &error)) << error.toStdString();
    RunEvent event;
    EXPECT_TRUE(reader.Next(event));
    EXPECT_FALSE(reader.Next(event));
    EXPECT_EQ(reader.Error(), QStringLiteral("line 3: longer than 16 MB, more than any recording writes in a line"));
    EXPECT_FALSE(reader.Ended());

    // What is not a regular file is refused before it is read.
    EXPECT_FALSE(reader.Open(TestEnv::WorkDir(), &error));
    EXPECT_EQ(error, QStringLiteral("cannot read %1: It is a folder, not a file.").arg(TestEnv::WorkDir()));
}
