#include "support/LinkTestSupport.h"

#include "serial/PortError.h"

#include <QSignalSpy>

namespace {

// Running at a known duty cycle on a known period, nothing pending.
void settle(CBLDCParameters& set, int pwmFrequency, int controlValue, int status)
{
    // The period depends on the clock and the frequency, so both are set before ComputeTimer13().
    // With this clock it is 1874 at 20 kHz and 1499 at 25 kHz.
    set.m_strClock = QStringLiteral("10MHz");
    set.m_nPwmFrequency = pwmFrequency;
    set.ComputeTimer13();
    set.m_nControlValue = controlValue;
    set.m_nMotorStatus = status;
    // The flags are cleared last, so nothing marked by the steps above stays pending.
    set.m_bSendScalars = false;
    set.m_states.m_bHallPatternsChanged = false;
    set.m_states.m_bPWMPatternsChanged = false;
    set.m_positioningRamp.m_bChanged = false;
    set.m_acceleratingRamp.m_bChanged = false;
    set.m_rampUp.m_bChanged = false;
}

// The text of the port error that `command` raises; empty when it raises none.
template <typename Command>
QString portError(Command command)
{
    // Only CPortError is turned into text; another exception passes through and fails the test.
    try {
        command();
    } catch (const CPortError& error) {
        return error.Text();
    }
    return QString();
}

// The defaults on COM3, which the profile points at a device that is not there.
class LinkPortClosed : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadDefaults(m_set);
        m_set.m_nComPort = 3;
        Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM3"), TestEnv::WorkDir() + QStringLiteral("/no-such-tty"));
    }

    // Declared before m_link, which refers to it. Members are destroyed in reverse, so the set
    // still exists when the link resets its m_pComm.
    CBLDCParameters m_set;
    CBoardLink m_link{m_set};
};

} // namespace

TEST_F(LinkPortClosed, APortThatCannotBeOpenedRaisesThePortsError)
{
    const QString text = portError([&] { m_link.Commands().OpenCommPort(); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot open COM3 (") + TestEnv::WorkDir())) << text.toStdString();
    EXPECT_FALSE(m_link.Comm().GetPortOpen());
}

TEST_F(LinkPortClosed, NothingGoesToAClosedPortAndWhatWasPendingStaysPending)
{
    // The failed open leaves the port closed, which is the state the start below needs.
    EXPECT_FALSE(portError([&] { m_link.Commands().OpenCommPort(); }).isEmpty());
    // Saying so is the port's error, not a crash.
    EXPECT_THROW(m_link.Commands().StartMotor(), CPortError);
    // A start that goes through clears this flag. Here the error comes first, so a later start
    // still sends the scalars.
    EXPECT_TRUE(m_set.m_bSendScalars);
}

TEST_F(LinkPortClosed, SettingsTheControlCannotUseAreRefused)
{
    // The fields are baud rate, parity, data bits and stop bits; X is no parity letter. The
    // settings are refused although the port is not open.
    EXPECT_THROW(m_link.Comm().SetSettings(QStringLiteral("9600,X,8,1")), CPortError);
}

TEST(LinkPort, ASetWithoutABoardLinkHasNoPortToSendTo)
{
    CBLDCParameters set;
    LoadDefaults(set);
    CMotorCommands commands(set);
    EXPECT_EQ(portError([&] { commands.StopMotor(); }), QStringLiteral("No port is set up for the motor link."));
    EXPECT_EQ(portError([&] { commands.OpenCommPort(); }), QStringLiteral("No port is set up for the motor link."));
    // A board link that has gone lets go of the set.
    {
        CBoardLink link(set);
        EXPECT_EQ(set.m_pComm, &link.Comm());
    }
    EXPECT_EQ(set.m_pComm, nullptr);
    EXPECT_EQ(portError([&] { commands.StopMotor(); }), QStringLiteral("No port is set up for the motor link."));
}

// A parameter frame carries the number in one byte, then index and value in two bytes each, high
// byte first: 17, 0, 1874 gives 11 00 00 07 52. SendByte() adds no start byte or header, so the
// last 00 stands alone.
TEST(LinkPort, PrimitivesPutExactBytesOnTheWire)
{
    CLinkBench link;
    link.Connect();
    EXPECT_EQ(link.comm.GetSettings(), QStringLiteral("9600,N,8,1"));
    EXPECT_EQ(link.comm.GetInBufferSize(), 8192);
    EXPECT_EQ(link.comm.GetRThreshold(), 1);
    CMotorCommands& commands = link.Commands();
    commands.SendParameter(17, 0, 1874);
    commands.IncreaseControlValue(18);
    commands.DecreaseControlValue(0);
    commands.SendStartupCommand();
    commands.SendParameter(4, 0x1234, 0x12345); // wider values travel as their low 16 bits
    commands.SendByte(0);
    const QByteArray expected = Bytes({0xFF, 0xC5, 0x11, 0x00, 0x00, 0x07, 0x52, 0xFF, 0x42, 0x00, 0x12, 0xFF, 0x52,
                                       0x00, 0x00, 0xFF, 0x60, 0xFF, 0xC5, 0x04, 0x12, 0x34, 0x23, 0x45, 0x00});
    // Waiting for at least the expected size lets surplus bytes end the wait too, and the
    // comparison then shows them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.board.ReceivedCount() >= expected.size(); }, 5000));
    EXPECT_EQ(link.board.Received(), expected);
}

TEST(LinkPort, ReceivedBytesAreTracedDecodedAndAnswered)
{
    CLinkBench link;
    link.Connect();
    link.set.m_strClock = QStringLiteral("10MHz");
    link.set.m_nPolePairs = 1;
    QSignalSpy events(&link.comm, &CMSComm::OnComm);
    link.board.SetSilent(true); // only the bytes below come back
    // Two bytes of noise, then status 1 3, a speed message and the empty E0 message: 2 + 4 + 5 + 2
    // = 13 bytes. The noise yields no message but is still counted and traced.
    link.board.Inject(Bytes({0x12, 0x34, 0xFF, 0x02, 0x01, 0x03, 0xFF, 0x13, 0x03, 0xE8, 0x07, 0xFF, 0xE0}));
    ASSERT_TRUE(link.WaitForFrames(1));
    // The locked motor is nudged for its control value, the end of the record log answered.
    ASSERT_TRUE(link.WaitForFrames(2));
    // Frames() leaves out the start byte and the length half of the header, so FF 52 00 00 reads
    // "50 00 00".
    EXPECT_EQ(link.Frames(), (QStringList{QStringLiteral("50 00 00"), QStringLiteral("f0")}));
    EXPECT_EQ(link.board.Received(), Bytes({0xFF, 0x52, 0x00, 0x00, 0xFF, 0xF0}));
    EXPECT_EQ(link.calls, (QStringList{QStringLiteral("SetMotorStatus(1,3)"), QStringLiteral("SetSpeed(2929.69)")}));
    // The port may deliver the bytes in one piece or several, so the number of events is not
    // fixed.
    EXPECT_GE(events.count(), 1);
    EXPECT_EQ(link.link.ReceivedCount(), 13);
    // "test.txt" holds every byte the port delivered, on one line, from the link's first byte.
    EXPECT_EQ(ReadFile(QStringLiteral("test.txt")), "0x12 0x34 0xff 0x02 0x01 0x03 0xff 0x13 0x03 0xe8 0x07 0xff 0xe0 ");
    EXPECT_EQ(ReadFile(QStringLiteral("rs232.txt")), "0x12 0x34 0xff 0x02 0x01 0x03 0xff 0x13 0x03 0xe8 0x07 0xff 0xe0 ");
    EXPECT_EQ(ReadFile(QStringLiteral("debug.txt")),
              QByteArray("Motor Status : 1 3\r\nMotor Speed : 3 232 2929.687500\r\nEnd hall log \r\n"));
}

// With every change flag cleared no tables are sent, yet the three timer parameters 0x11 to 0x13
// still go out before the start.
TEST(LinkPort, StartWithNothingPendingSendsTheShortSequence)
{
    CLinkBench link;
    link.Connect();
    settle(link.set, 20, 0, 0);
    link.set.m_nBldcMode = 1;
    link.set.m_bRecordMode = true;
    link.set.m_bComparatorsMode = true;
    link.Commands().StartMotor();
    ASSERT_TRUE(link.Settle());
    EXPECT_EQ(link.Frames(), (QStringList{"00", "20 01 01 00 01", "00", "c0 11 00 00 07 52", "c0 12 00 00 00 00",
                                          "c0 13 00 00 00 00", "10"}));
}

// The control value counts against the duty cycle: 0 is 100 % and the full period is 0 %. From 20
// to 25 kHz the period falls from 1874 to 1499, so 937 must become 750, sent as a decrease of 187
// (0xBB). A value of 2000, about -6.7 %, drops by 401 (0x191) to 1599. At 100 % the value stays 0,
// and a stopped motor gets no step.
TEST(LinkPort, TimerValuesFollowTheDutyCycleWhileRunning)
{
    struct Case {
        const char* name;
        int fromKHz, toKHz, controlValue, status;
        QStringList frames;
    };
    const Case cases[] = {
        {"50 % from 20 to 25 kHz", 20, 25, 937, 1, {"c0 11 00 00 05 db", "c0 12 00 00 00 00", "c0 13 00 00 00 00", "50 00 bb"}},
        {"0 % from 20 to 25 kHz", 20, 25, 1874, 1, {"c0 11 00 00 05 db", "c0 12 00 00 00 00", "c0 13 00 00 00 00", "50 01 77"}},
        {"100 % from 25 to 20 kHz", 25, 20, 0, 1, {"c0 11 00 00 07 52", "c0 12 00 00 00 00", "c0 13 00 00 00 00"}},
        {"stopped", 20, 25, 937, 0, {"c0 11 00 00 05 db", "c0 12 00 00 00 00", "c0 13 00 00 00 00"}},
        {"below 0 % keeps its duty cycle", 20, 25, 2000, 1,
         {"c0 11 00 00 05 db", "c0 12 00 00 00 00", "c0 13 00 00 00 00", "50 01 91"}},
    };
    CLinkBench link;
    link.Connect();
    // A silent board sends no reports, so no answers to them get mixed into the frames compared.
    link.board.SetSilent(true);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        link.board.ClearReceived();
        settle(link.set, row.fromKHz, row.controlValue, row.status);
        // Changed without ComputeTimer13(), so the set still holds the old period, from which the
        // old duty cycle follows, when SendTimerValues() runs.
        link.set.m_nPwmFrequency = row.toKHz;
        link.Commands().SendTimerValues();
        ASSERT_TRUE(link.Settle());
        EXPECT_EQ(link.Frames(), row.frames);
    }
}

TEST(LinkPort, ReloadStopsTheMotorMarksEverythingAndReopensThePortAroundTheDownload)
{
    enum Download { Runs, Cancelled, NoHook };
    CLinkBench link;
    link.Connect();
    for (const Download download : {Runs, Cancelled, NoHook}) {
        SCOPED_TRACE(download == Runs ? "download ran" : download == Cancelled ? "download cancelled" : "no download hook");
        // Clears the flags left by the previous round, so those found set below were marked by
        // this reload.
        settle(link.set, 20, 0, 0);
        link.board.ClearReceived();
        bool hookRan = false;
        bool portWasClosed = false;
        QByteArray beforeHandOver;
        // The hook captures this round's locals by reference and must not run after the round. The
        // next round replaces it, and the last one, NoHook, leaves it empty.
        link.Commands().SetDownloadHook(download == NoHook ? std::function<void()>() : [&] {
            // The download opens the same port itself: the link has let go of it, and the
            // stop was on the wire before that, whatever the motor's last status.
            hookRan = true;
            // Has to be read inside the hook, because the port is open again once ReloadFirmware()
            // returns.
            portWasClosed = !link.comm.GetPortOpen();
            // Bytes that left before the port closed reach the board; bytes left behind never do.
            if (QTest::qWaitFor([&] { return link.board.Received().size() >= 2; }, 1000))
                beforeHandOver = link.board.Received();
            if (download == Runs) {
                // QSerialPort opens a device exclusively, so success shows that the link has let
                // go. The local port closes at the end of this block, before the link reopens the
                // device.
                QSerialPort port(link.board.DevicePath());
                EXPECT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
            }
        });
        link.Commands().ReloadFirmware();
        EXPECT_EQ(hookRan, download != NoHook);
        EXPECT_EQ(portWasClosed, download != NoHook);
        if (download != NoHook) {
            EXPECT_EQ(beforeHandOver, Bytes({0xFF, 0x00}));
        }
        EXPECT_TRUE(link.comm.GetPortOpen());
        const CBLDCParameters& p = link.set;
        EXPECT_TRUE(p.m_bSendScalars && p.m_states.m_bHallPatternsChanged && p.m_states.m_bPWMPatternsChanged
                    && p.m_positioningRamp.m_bChanged && p.m_acceleratingRamp.m_bChanged && p.m_rampUp.m_bChanged);
        // The reopened port asked the board where it stands, and works.
        ASSERT_TRUE(link.Settle());
        // The stop and the status request go out in all three rounds, even with no hook to run.
        EXPECT_EQ(link.Frames(), (QStringList{QStringLiteral("00"), QStringLiteral("60")}));
    }
}

// What Reload holds: a loss is closed at once and told only once released, and not at all
// when the port is open again by then.
TEST(LinkPort, ALossHeldBackIsToldWhenReleasedUnlessThePortIsBack)
{
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "the port is back" : "the port stays lost");
        CLinkBench link;
        link.Connect(true);
        QSignalSpy lost(&link.comm, &CMSComm::PortLost);
        link.comm.HoldLossReports(true);
        link.board.Close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !link.comm.GetPortOpen(); }, 5000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(lost.count(), 0);
        EXPECT_TRUE(TestEnv::Messages().messages.empty());
        if (back) {
            ASSERT_TRUE(link.board.Open());
            link.Commands().OpenCommPort();
            ASSERT_TRUE(link.comm.GetPortOpen());
        }
        link.comm.HoldLossReports(false);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(lost.count(), back ? 0 : 1);
        EXPECT_EQ(TestEnv::Messages().messages.size(), back ? 0u : 1u);
        TestEnv::Messages().Clear();
    }
}
