#include "support/LinkTestSupport.h"

#include "serial/PortError.h"

#include <QSignalSpy>

namespace {

struct StartCase {
    const char* golden; // tests/link/golden/<golden>.frames
    void (*prepare)(CBLDCParameters& set); // settings saved into the file that is then loaded
};

const StartCase kStartCases[] = {
    {"start-defaults", [](CBLDCParameters&) {}},
    {"start-sensorless-record",
     [](CBLDCParameters& set) {
         set.m_bRecordMode = true;
         set.m_bComparatorsMode = true;
         set.m_nBridgeConfiguration = 1;
         set.m_nPwmFrequency = 25;
         set.m_acceleratingRamp.m_nNbPoints = 12;
         set.m_acceleratingRamp.m_table = {900, 800, 700, 650, 600, 560, 530, 500, 480, 460, 450, 0xFFFF};
     }},
    {"start-hall-record-diagnosis",
     [](CBLDCParameters& set) {
         set.m_nBldcMode = 0;
         set.m_bRecordMode = true;
         set.m_bDiagnosisMode = true;
         set.m_nBridgeModulation = 1;
         set.m_bMotorDirection = false;
         set.m_strClock = QStringLiteral("10.667MHz");
         set.m_acceleratingRamp.m_nNbPoints = 40;
         set.m_acceleratingRamp.ResizeTable();
     }},
};

} // namespace

TEST(LinkStart, AfterLoadEverythingGoesThenOnlyTheShortSequence)
{
    CLinkBench link;
    link.Connect();
    link.board.SetSilent(true);
    for (const StartCase& row : kStartCases) {
        SCOPED_TRACE(row.golden);
        CBLDCParameters& set = link.set;
        LoadDefaults(set);
        row.prepare(set);
        const QString file = TestEnv::WorkDir() + QStringLiteral("/start.parameters");
        set.Save(file);
        set.Load(file);

        link.board.ClearReceived();
        const QStringList full = GoldenFrames(row.golden);
        ASSERT_GT(full.size(), 100);
        link.Commands().StartMotor();
        ASSERT_TRUE(link.WaitForFrames(size_t(full.size()))) << link.Frames().size() << " of " << full.size();
        ASSERT_TRUE(link.Settle());
        EXPECT_EQ(link.Frames(), full);
        EXPECT_FALSE(set.m_bSendScalars);
        EXPECT_EQ(link.board.WithFirmware([](const CLinkFirmware& f) { return f.Parameter(17, 0); }), set.m_nTimer13Period);

        // Nothing pending: stop, modes, stop, the timer values, start.
        link.board.ClearReceived();
        const QStringList shortSequence = full.mid(0, 3) + full.mid(full.size() - 4);
        link.Commands().StartMotor();
        ASSERT_TRUE(link.Settle());
        EXPECT_EQ(link.Frames(), shortSequence);
    }
}

TEST(LinkStart, DefaultsCarryTheKnownTableValues)
{
    // Independent of the oracle above: values the defaults are known to give on the wire.
    CLinkBench link;
    link.Connect();
    link.board.SetSilent(true);
    link.Commands().StartMotor(); // the bench's set holds the defaults
    ASSERT_TRUE(link.WaitForFrames(150));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.Frames().last() == QStringLiteral("10"); }, 5000));
    const QStringList frames = link.Frames();
    for (const char* expected : {"c0 02 00 00 07 52", "c0 02 00 01 07 26", "c0 02 00 31 05 81", "c0 03 00 00 00 0a",
                                 "c0 0f 00 00 06 39", "c0 0f 00 31 05 26", "c0 10 00 00 00 14", "c0 06 00 00 00 3f",
                                 "c0 0b 00 00 00 01", "c0 11 00 00 07 52"})
        EXPECT_TRUE(frames.contains(QString::fromLatin1(expected))) << expected;
    EXPECT_EQ(frames.indexOf(QStringLiteral("c0 03 00 00 00 0a")) + 1, frames.indexOf(QStringLiteral("c0 05 00 00 00 64")));
}

TEST(LinkStart, AHallRecordRunComesBackAsACurveAndADump)
{
    // The board's motor positions, accelerates and locks; its record log ends, the program asks
    // for the buffer, and the step times reach the Motor Properties page and "DebugBuffer.txt".
    CLinkBench link;
    link.Connect();
    link.set.m_nBldcMode = 0;
    link.set.m_bRecordMode = true;
    link.set.m_acceleratingRamp.m_nNbPoints = 20;
    link.set.m_acceleratingRamp.m_bChanged = true;
    link.Commands().StartMotor();

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return link.calls.filter(QStringLiteral("AddRecordedCurve")).size() == 1; }, 10000));
    ASSERT_TRUE(link.WaitForCall(QStringLiteral("SetMotorStatus(1,3)"), 10000));
    const QStringList statuses = link.calls.filter(QStringLiteral("SetMotorStatus(1,"));
    EXPECT_EQ(statuses.mid(0, 3), (QStringList{"SetMotorStatus(1,1)", "SetMotorStatus(1,2)", "SetMotorStatus(1,3)"}));
    EXPECT_TRUE(link.calls.filter(QStringLiteral("AddRecordedCurve")).first().startsWith(QStringLiteral("AddRecordedCurve(20:")));
    EXPECT_EQ(ReadFile(QStringLiteral("DebugBuffer.txt")).count("\r\n"), 20);
    EXPECT_TRUE(link.Frames().contains(QStringLiteral("f0")));
    const QByteArray debug = ReadFile(QStringLiteral("debug.txt"));
    // A speed report may come between the end of the log and the buffer.
    EXPECT_GT(debug.indexOf("Record buffer : 40 "), debug.indexOf("End hall log \r\n")) << debug.toStdString();
    EXPECT_GE(debug.indexOf("End hall log \r\n"), 0) << debug.toStdString();
    EXPECT_TRUE(debug.contains("Motor Speed : ")) << debug.toStdString();

    // Stop: the board reports a user stop.
    link.Commands().StopMotor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.calls.last() == QStringLiteral("SetMotorStatus(0,0)"); }, 5000));
}

TEST(LinkStart, CablePulledDuringStartIsReportedAndTheNextStartSendsEverything)
{
    CLinkBench link;
    link.Connect();
    QSignalSpy lost(&link.link, &CMotorLink::PortLost);
    link.board.PullCableAfter(500);  // inside the positioning table
    link.Commands().StartMotor();    // returns at once: the bytes drain while the loop runs

    ASSERT_TRUE(QTest::qWaitFor([&] { return !TestEnv::Messages().messages.empty(); }, 5000));
    EXPECT_EQ(lost.count(), 1);
    const RecordedMessage& message = TestEnv::Messages().messages.front();
    EXPECT_TRUE(message.text.startsWith(QStringLiteral("Lost the connection on COM1 ("))) << message.text.toStdString();
    EXPECT_EQ(message.caption, QStringLiteral("Error"));
    EXPECT_FALSE(link.comm.GetPortOpen());
    EXPECT_EQ(link.board.ReceivedCount(), 500);
    // What went out before the port died may never have arrived.
    const CBLDCParameters& p = link.set;
    EXPECT_TRUE(p.m_bSendScalars && p.m_states.m_bHallPatternsChanged && p.m_states.m_bPWMPatternsChanged
                && p.m_positioningRamp.m_bChanged && p.m_acceleratingRamp.m_bChanged && p.m_rampUp.m_bChanged);
    try {
        link.Commands().StartMotor();
        ADD_FAILURE() << "wrote to a lost port";
    } catch (const CPortError& error) {
        EXPECT_EQ(error.Text(), message.text);
    }

    // Plugged back in (a new device), the port opens again and Start sends everything.
    link.board.ClearReceived();
    link.Connect();
    const QStringList everything = GoldenFrames("start-defaults");
    link.Commands().StartMotor();
    ASSERT_TRUE(link.WaitForFrames(size_t(everything.size())));
    EXPECT_EQ(link.Frames(), everything);
    EXPECT_EQ(TestEnv::Messages().messages.size(), 1u);
}
