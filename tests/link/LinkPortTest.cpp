#include "LinkTestSupport.h"

#include "params/FirmwareDownloadHook.h"
#include "platform/PortError.h"

#include <QSignalSpy>

namespace {

// Running at a known duty cycle on a known period, nothing pending.
void settle(int pwmFrequency, int controlValue, int status)
{
    theParameters.m_strClock = QStringLiteral("10MHz");
    theParameters.m_nPwmFrequency = pwmFrequency;
    theParameters.ComputeTimer13();
    theParameters.m_nControlValue = controlValue;
    theParameters.m_nMotorStatus = status;
    theParameters.m_bSendScalars = false;
    theParameters.m_states.m_bHallPatternsChanged = false;
    theParameters.m_states.m_bPWMPatternsChanged = false;
    theParameters.m_positioningRamp.m_bChanged = false;
    theParameters.m_acceleratingRamp.m_bChanged = false;
    theParameters.m_rampUp.m_bChanged = false;
}

} // namespace

TEST(LinkPort, PortsThatCannotBeOpenedRaiseThePortsError)
{
    LoadDefaults();
    CMSComm comm;
    theParameters.m_pComm = &comm;
    theParameters.m_nComPort = 3;
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM3"), TestEnv::WorkDir() + QStringLiteral("/no-such-tty"));
    try {
        theParameters.OpenCommPort();
        ADD_FAILURE() << "opened a missing device";
    } catch (const CPortError& error) {
        EXPECT_TRUE(error.Text().startsWith(QStringLiteral("Cannot open COM3 (") + TestEnv::WorkDir())) << error.what();
    }
    EXPECT_FALSE(comm.GetPortOpen());
    // Nothing goes to a closed port, and saying so is the port's error, not a crash.
    EXPECT_THROW(theParameters.StartMotor(), CPortError);
    EXPECT_TRUE(theParameters.m_bSendScalars);
    EXPECT_THROW(comm.SetSettings(QStringLiteral("9600,X,8,1")), CPortError);
    theParameters.m_pComm = nullptr;
    EXPECT_THROW(theParameters.StopMotor(), CPortError);
}

TEST(LinkPort, PrimitivesPutExactBytesOnTheWire)
{
    CLinkBench link;
    link.Connect();
    EXPECT_EQ(link.comm.GetSettings(), QStringLiteral("9600,N,8,1"));
    EXPECT_EQ(link.comm.GetInBufferSize(), 8192);
    EXPECT_EQ(link.comm.GetRThreshold(), 1);
    theParameters.SendParameter(17, 0, 1874);
    theParameters.IncreaseControlValue(18);
    theParameters.DecreaseControlValue(0);
    theParameters.SendStartupCommand();
    theParameters.SendParameter(4, 0x1234, 0x12345); // wider values travel as their low 16 bits
    theParameters.SendByte(0);
    const QByteArray expected = Bytes({0xFF, 0xC5, 0x11, 0x00, 0x00, 0x07, 0x52, 0xFF, 0x42, 0x00, 0x12, 0xFF, 0x52,
                                       0x00, 0x00, 0xFF, 0x60, 0xFF, 0xC5, 0x04, 0x12, 0x34, 0x23, 0x45, 0x00});
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.board.ReceivedCount() >= expected.size(); }, 5000));
    EXPECT_EQ(link.board.Received(), expected);
}

TEST(LinkPort, ReceivedBytesAreTracedDecodedAndAnswered)
{
    CLinkBench link;
    link.Connect();
    theParameters.m_strClock = QStringLiteral("10MHz");
    theParameters.m_nPolePairs = 1;
    QSignalSpy events(&link.comm, &CMSComm::OnComm);
    link.board.SetSilent(true); // only the bytes below come back
    link.board.Inject(Bytes({0x12, 0x34, 0xFF, 0x02, 0x01, 0x03, 0xFF, 0x13, 0x03, 0xE8, 0x07, 0xFF, 0xE0}));
    ASSERT_TRUE(link.WaitForFrames(1));
    // The locked motor is nudged for its control value, the end of the record log answered.
    ASSERT_TRUE(link.WaitForFrames(2));
    EXPECT_EQ(link.Frames(), (QStringList{QStringLiteral("50 00 00"), QStringLiteral("f0")}));
    EXPECT_EQ(link.board.Received(), Bytes({0xFF, 0x52, 0x00, 0x00, 0xFF, 0xF0}));
    EXPECT_EQ(link.calls, (QStringList{QStringLiteral("SetMotorStatus(1,3)"), QStringLiteral("SetSpeed(2929.69)")}));
    EXPECT_GE(events.count(), 1);
    EXPECT_EQ(link.link.ReceivedCount(), 13);
    // "test.txt" holds every byte the port delivered, on one line, from the link's first byte.
    EXPECT_EQ(ReadFile(QStringLiteral("test.txt")), "0x12 0x34 0xff 0x02 0x01 0x03 0xff 0x13 0x03 0xe8 0x07 0xff 0xe0 ");
    EXPECT_EQ(ReadFile(QStringLiteral("rs232.txt")), "0x12 0x34 0xff 0x02 0x01 0x03 0xff 0x13 0x03 0xe8 0x07 0xff 0xe0 ");
    EXPECT_EQ(ReadFile(QStringLiteral("debug.txt")),
              QByteArray("Motor Status : 1 3\r\nMotor Speed : 3 232 2929.687500\r\nEnd hall log \r\n"));
}

TEST(LinkPort, StartWithNothingPendingSendsTheShortSequence)
{
    CLinkBench link;
    link.Connect();
    settle(20, 0, 0);
    theParameters.m_nBldcMode = 1;
    theParameters.m_bRecordMode = true;
    theParameters.m_bComparatorsMode = true;
    theParameters.StartMotor();
    ASSERT_TRUE(link.WaitForFrames(7));
    QTest::qWait(50);
    EXPECT_EQ(link.Frames(), (QStringList{"00", "20 01 01 00 01", "00", "c0 11 00 00 07 52", "c0 12 00 00 00 00",
                                          "c0 13 00 00 00 00", "10"}));
}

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
    link.board.SetSilent(true);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        link.board.ClearReceived();
        settle(row.fromKHz, row.controlValue, row.status);
        theParameters.m_nPwmFrequency = row.toKHz;
        theParameters.SendTimerValues();
        ASSERT_TRUE(link.WaitForFrames(size_t(row.frames.size())));
        QTest::qWait(50); // nothing more follows
        EXPECT_EQ(link.Frames(), row.frames);
    }
}

TEST(LinkPort, ReloadMarksEverythingAndReopensThePortAroundTheDownload)
{
    CLinkBench link;
    link.Connect();
    for (const bool downloadRuns : {true, false}) {
        SCOPED_TRACE(downloadRuns ? "download ran" : "download cancelled");
        settle(20, 0, 0);
        bool portWasClosed = false;
        FirmwareDownloadHook::Install([&] {
            // The download opens the same port itself: the link has let go of it.
            portWasClosed = !link.comm.GetPortOpen();
            if (downloadRuns) {
                QSerialPort port(link.board.DevicePath());
                EXPECT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
            }
        });
        theParameters.ReloadFirmware();
        EXPECT_TRUE(portWasClosed);
        EXPECT_TRUE(link.comm.GetPortOpen());
        const CBLDCParameters& p = theParameters;
        EXPECT_TRUE(p.m_bSendScalars && p.m_states.m_bHallPatternsChanged && p.m_states.m_bPWMPatternsChanged
                    && p.m_positioningRamp.m_bChanged && p.m_acceleratingRamp.m_bChanged && p.m_rampUp.m_bChanged);
    }
    FirmwareDownloadHook::Install(nullptr);
    // The reopened port works.
    link.board.ClearReceived();
    theParameters.StopMotor();
    ASSERT_TRUE(link.WaitForFrames(1));
    EXPECT_EQ(link.Frames(), QStringList{QStringLiteral("00")});
}
