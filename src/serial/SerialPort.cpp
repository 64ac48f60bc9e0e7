#include "serial/SerialPort.h"

#include "platform/Paths.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include <algorithm>
#include <cstring>

namespace {
// Blocking calls wait in slices this long, so that a cancel takes effect soon.
constexpr int kSliceMs = 10;

// Whatever went wrong on the port besides a plain time-out.
bool isFailure(QSerialPort::SerialPortError error)
{
    return error != QSerialPort::NoError && error != QSerialPort::TimeoutError;
}
} // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort()
{
    Close();
}

bool CSerialPort::IsOpen() const
{
    return m_port && m_port->isOpen();
}

QString CSerialPort::DevicePath() const
{
    if (!m_device.isEmpty())
        return m_device;
    return Paths::ResolvePortName(PortName());
}

int CSerialPort::Open(const char* name, int baudRate, int parity)
{
    Close();
    if (!name)
        return OpenNoName;
    std::memset(m_portName, 0, sizeof m_portName);
    std::strncpy(m_portName, name, kMaxNameLength);
    m_baudRate = baudRate;
    m_parity = parity;
    m_readInterval = m_readMultiplier = m_readConstant = m_writeMultiplier = m_writeConstant = 0;
    m_bLost = false;
    m_errorText.clear();

    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(DevicePath());
    // QSerialPort opens exclusively (a lock file and, where the system offers it, an exclusive
    // terminal): a port that the link or another program holds does not open.
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_errorText = m_port->errorString();
        m_port.reset();
        return OpenFailed;
    }

    // No events and no time-outs to set up here: reads wait until the byte comes until
    // SetTimeouts says otherwise. The line state: 8 data bits, the parity asked, one stop
    // bit, no flow control of any kind.
    QSerialPort::Parity lineParity = QSerialPort::NoParity;
    if (parity == 1)
        lineParity = QSerialPort::OddParity;
    else if (parity == 2)
        lineParity = QSerialPort::EvenParity;
    const bool stateSet = m_port->setBaudRate(baudRate) && m_port->setDataBits(QSerialPort::Data8)
                          && m_port->setParity(lineParity) && m_port->setStopBits(QSerialPort::OneStop)
                          && m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!stateSet) {
        m_errorText = m_port->errorString();
        Close();
        return OpenStateFailed;
    }
    // DTR and RTS low, as the line is left with modem control off. A device without modem
    // lines (a pseudo-terminal) has nothing to lower.
    m_port->setDataTerminalReady(false);
    m_port->setRequestToSend(false);
    m_port->clearError();
    m_bDtr = false;
    m_bRts = false;
    return OpenOk;
}

void CSerialPort::Close()
{
    if (m_port) {
        m_port->close();
        m_port.reset();
    }
}

bool CSerialPort::Cancelled() const
{
    return m_cancel && m_cancel->load();
}

// After a failed wait: a time-out is no failure; anything else means the port is gone (a
// pseudo-terminal whose other side closed reports a read error, a USB adapter a resource error).

bool CSerialPort::CheckLost()
{
    const QSerialPort::SerialPortError error = m_port->error();
    if (!isFailure(error)) {
        m_port->clearError();
        return false;
    }
    m_bLost = true;
    m_errorText = m_port->errorString();
    Close();
    return true;
}

int CSerialPort::ReadTimeoutMs() const
{
    const uint32_t total = m_readMultiplier + m_readConstant;
    if (total > 0)
        return int(std::min<uint32_t>(total, 0x7FFFFFFF));
    if (m_readInterval > 0)
        return int(std::min<uint32_t>(m_readInterval, 0x7FFFFFFF));
    return -1;
}

int CSerialPort::Write(const uint8_t* data, int count)
{
    if (!IsOpen() || Cancelled() || count < 0 || (count > 0 && !data))
        return 0;
    if (count == 0)
        return 1;
    if (m_port->write(reinterpret_cast<const char*>(data), count) != count) {
        CheckLost();
        return 0;
    }
    const uint64_t limit = uint64_t(m_writeMultiplier) * uint64_t(count) + m_writeConstant;
    QDeadlineTimer deadline(limit > 0 ? qint64(std::min<uint64_t>(limit, 0x7FFFFFFF)) : -1);
    while (m_port->bytesToWrite() > 0) {
        if (Cancelled() || deadline.hasExpired())
            return 0;
        const int slice = int(std::min<qint64>(kSliceMs, deadline.isForever() ? kSliceMs : deadline.remainingTime()));
        if (!m_port->waitForBytesWritten(std::max(slice, 1)) && CheckLost())
            return 0;
    }
    return 1;
}

int CSerialPort::WriteByte(uint8_t byte)
{
    return Write(&byte, 1);
}

int CSerialPort::ReadByte(uint8_t& byte)
{
    byte = 0;
    if (!IsOpen())
        return 0;
    const int timeout = ReadTimeoutMs();
    QDeadlineTimer deadline(timeout < 0 ? qint64(-1) : qint64(timeout));
    for (;;) {
        if (Cancelled())
            return 0;
        if (m_port->bytesAvailable() > 0) {
            char c = 0;
            if (!m_port->getChar(&c))
                return 0;
            byte = uint8_t(c);
            return 1;
        }
        if (deadline.hasExpired())
            return 0;
        const qint64 left = deadline.isForever() ? kSliceMs : deadline.remainingTime();
        const int slice = int(std::clamp<qint64>(left, 1, kSliceMs));
        if (!m_port->waitForReadyRead(slice) && CheckLost())
            return 0;
    }
}

int CSerialPort::PurgeInput()
{
    if (!IsOpen())
        return 0;
    const bool cleared = m_port->clear(QSerialPort::Input);
    m_port->clearError();
    return cleared ? 1 : 0;
}

int CSerialPort::SetDTR(bool raise)
{
    if (!IsOpen())
        return 0;
    if (!m_port->setDataTerminalReady(raise)) {
        // A pseudo-terminal has no modem lines: switching DTR there counts as applied.
        if (m_port->error() != QSerialPort::UnsupportedOperationError) {
            m_errorText = m_port->errorString();
            m_port->clearError();
            return 0;
        }
        m_port->clearError();
    }
    m_bDtr = raise;
    return 1;
}

int CSerialPort::SetTimeouts(uint32_t readInterval, uint32_t readMultiplier, uint32_t readConstant,
                             uint32_t writeMultiplier, uint32_t writeConstant)
{
    if (!IsOpen())
        return 0;
    m_readInterval = readInterval;
    m_readMultiplier = readMultiplier;
    m_readConstant = readConstant;
    m_writeMultiplier = writeMultiplier;
    m_writeConstant = writeConstant;
    return 1;
}
