#include "serial/MSComm.h"
#include "serial/SerialPort.h"

#include "support/DownloadTestSupport.h"
#include "support/LinkTestSupport.h"

#include <QElapsedTimer>
#include <QSerialPort>

#include <thread>

namespace {

// COM1 leads to a simulated board over a real pseudo-terminal.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_board.Open(&error)) << error.toStdString();
        PointComPort(1, m_board.DevicePath());
    }

    CSimBoard m_board;
    CSerialPort m_port;
};

} // namespace

TEST_F(SerialPortTest, OpensComnThroughTheProfileAt9600WithDtrAndRtsLow)
{
    ASSERT_EQ(m_port.Open("COM1", 9600, 0), CSerialPort::OpenOk);
    EXPECT_TRUE(m_port.IsOpen());
    EXPECT_EQ(m_port.DevicePath(), m_board.DevicePath());
    EXPECT_FALSE(m_port.Dtr());
    EXPECT_FALSE(m_port.Rts());
    const auto line = m_board.GetLineSettings();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->baudRate, 9600);
    EXPECT_EQ(line->dataBits, 8);
    EXPECT_EQ(line->parity, 'N');
    EXPECT_EQ(line->stopBits, 1);
    EXPECT_FALSE(line->flowControl);

    // A pseudo-terminal has no modem lines: switching DTR counts as applied and changes
    // nothing else.
    EXPECT_NE(m_port.SetDTR(true), 0);
    EXPECT_TRUE(m_port.Dtr());
    EXPECT_FALSE(m_port.Rts());
    EXPECT_EQ(m_board.GetLineSettings()->baudRate, 9600);
    EXPECT_EQ(m_board.GetLineSettings()->parity, 'N');
    EXPECT_NE(m_port.SetDTR(false), 0);
    EXPECT_FALSE(m_port.Dtr());
}

TEST_F(SerialPortTest, UnknownParityCodesMeanNoParity)
{
    // A pseudo-terminal keeps 8 data bits without parity whatever it is told, so only the
    // codes that mean "none" can be seen on its line.
    for (const int code : {0, 5, -1, 3}) {
        SCOPED_TRACE(code);
        ASSERT_EQ(m_port.Open("COM1", 4800, code), CSerialPort::OpenOk);
        EXPECT_EQ(m_port.Parity(), code);
        EXPECT_EQ(m_port.BaudRate(), 4800);
        EXPECT_EQ(m_board.GetLineSettings()->parity, 'N');
        EXPECT_EQ(m_board.GetLineSettings()->baudRate, 4800);
    }
}

TEST_F(SerialPortTest, OpenFailsWithoutANameOrAPortAndLeavesItClosed)
{
    EXPECT_EQ(m_port.Open(nullptr, 9600, 0), CSerialPort::OpenNoName);
    EXPECT_FALSE(m_port.IsOpen());

    PointComPort(3, TestEnv::WorkDir() + QStringLiteral("/no-such-tty"));
    EXPECT_EQ(m_port.Open("COM3", 9600, 0), CSerialPort::OpenFailed);
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_FALSE(m_port.ErrorText().isEmpty());
}

TEST_F(SerialPortTest, OnlyTheFirstTenCharactersOfTheNameCount)
{
    PointComPort(12, m_board.DevicePath());
    ASSERT_EQ(m_port.Open("COM000001234", 9600, 0), CSerialPort::OpenOk);
    EXPECT_EQ(m_port.PortName(), QStringLiteral("COM0000012"));
    EXPECT_EQ(m_port.DevicePath(), m_board.DevicePath());
    m_port.Close();

    // Cut to "COM1234567", a number beyond any port: refused, never wrapped to another port.
    EXPECT_EQ(m_port.Open("COM12345678", 9600, 0), CSerialPort::OpenFailed);
    EXPECT_FALSE(m_port.IsOpen());
}

TEST_F(SerialPortTest, APortHeldElsewhereDoesNotOpen)
{
    {
        QSerialPort other(m_board.DevicePath());
        ASSERT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
        EXPECT_EQ(m_port.Open("COM1", 9600, 0), CSerialPort::OpenFailed);
        EXPECT_FALSE(m_port.IsOpen());
    }
    {
        // The motor link's control holding it, as while the tool is connected.
        CMSComm link;
        link.SetCommPort(1);
        link.SetPortOpen(true);
        EXPECT_EQ(m_port.Open("COM1", 9600, 0), CSerialPort::OpenFailed);
    }
    EXPECT_EQ(m_port.Open("COM1", 9600, 0), CSerialPort::OpenOk);
    // And the other way round: the download holds it, the link cannot have it.
    QSerialPort other(m_board.DevicePath());
    EXPECT_FALSE(other.open(QIODevice::ReadWrite));
}

TEST_F(SerialPortTest, OpeningAgainClosesTheOldHandleFirst)
{
    ASSERT_EQ(m_port.Open("COM1", 9600, 0), CSerialPort::OpenOk);
    ASSERT_EQ(m_port.Open("COM1", 9600, 0), CSerialPort::OpenOk); // would be held by itself otherwise
    m_port.Close();
    m_port.Close(); // twice is harmless
    EXPECT_FALSE(m_port.IsOpen());
    QSerialPort other(m_board.DevicePath());
    EXPECT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
}

TEST_F(SerialPortTest, AClosedPortDoesNothing)
{
    uint8_t byte = 0x77;
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_EQ(m_port.Write(data, 3), 0);
    EXPECT_EQ(m_port.WriteByte(0x80), 0);
    EXPECT_EQ(m_port.SetDTR(true), 0);
    EXPECT_EQ(m_port.SetTimeouts(200, 200, 0, 0, 0), 0);
    EXPECT_EQ(m_port.ReadByte(byte), 0);
    EXPECT_EQ(byte, 0);
    ASSERT_TRUE(FenceBoard(m_board)); // whatever the closed port might have sent has arrived
    EXPECT_EQ(m_board.Received(), FenceBytes()); // and it sent nothing
}

TEST_F(SerialPortTest, ReadsAndWritesTheBoardsBytes)
{
    ASSERT_EQ(m_port.Open("COM1", 9600, 0), CSerialPort::OpenOk);
    ASSERT_EQ(m_port.SetTimeouts(1000, 1000, 0, 0, 0), 1);
    // A 0x80 between frames resets the board into its loader, which answers 0x55.
    ASSERT_NE(m_port.WriteByte(0x80), 0);
    uint8_t byte = 0;
    ASSERT_EQ(m_port.ReadByte(byte), 1);
    EXPECT_EQ(byte, 0x55);
    EXPECT_EQ(m_board.GetMode(), CSimBoard::Mode::Loader);

    // A block goes out as it is.
    const uint8_t header[8] = {0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
    ASSERT_NE(m_port.Write(header, 8), 0);
    ASSERT_EQ(m_port.ReadByte(byte), 1);
    EXPECT_EQ(byte, 0x55);
    EXPECT_EQ(m_board.Received(), QByteArray::fromHex("800002000000000002"));
}

TEST_F(SerialPortTest, AReadWithNothingComingEndsAfterItsTimeOutWithByteZero)
{
    ASSERT_EQ(m_port.Open("COM1", 9600, 0), CSerialPort::OpenOk);
    ASSERT_EQ(m_port.SetTimeouts(30, 30, 0, 0, 0), 1);
    uint8_t byte = 0x77;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(m_port.ReadByte(byte), 0);
    EXPECT_GE(timer.elapsed(), 29);
    EXPECT_EQ(byte, 0);
    EXPECT_TRUE(m_port.IsOpen());
    EXPECT_FALSE(m_port.WasLost());
}

TEST_F(SerialPortTest, ACancelEndsAReadThatWouldWaitForEver)
{
    ASSERT_EQ(m_port.Open("COM1", 9600, 0), CSerialPort::OpenOk);
    std::atomic<bool> cancel{false};
    m_port.SetCancelFlag(&cancel);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel = true;
    });
    uint8_t byte = 0;
    EXPECT_EQ(m_port.ReadByte(byte), 0); // no time-outs set: without the cancel this would hang
    canceller.join();
    EXPECT_EQ(m_port.WriteByte(0x80), 0);
}

TEST_F(SerialPortTest, APulledCableEndsReadsAndWritesAndClosesThePort)
{
    ASSERT_EQ(m_port.Open("COM1", 9600, 0), CSerialPort::OpenOk);
    ASSERT_EQ(m_port.SetTimeouts(2000, 2000, 0, 0, 0), 1);
    m_board.Close();
    uint8_t byte = 0;
    EXPECT_EQ(m_port.ReadByte(byte), 0);
    EXPECT_TRUE(m_port.WasLost());
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_FALSE(m_port.ErrorText().isEmpty());
    EXPECT_EQ(m_port.WriteByte(0x80), 0);
}
