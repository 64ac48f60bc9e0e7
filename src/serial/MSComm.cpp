#include "serial/MSComm.h"

#include "platform/Paths.h"
#include "serial/PortError.h"
#include "serial/PortErrors.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace {
// How often a drain looks at the driver's queue: at 9600 baud a byte takes about 1 ms.
constexpr int kDrainLookMs = 10;
} // namespace

CMSComm::CMSComm(QObject* parent)
    : QObject(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &CMSComm::HandleReadyRead);
    connect(&m_port, &QSerialPort::bytesWritten, this, &CMSComm::BytesWritten);
    connect(&m_port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { HandleError(error, m_port.errorString()); });
}

CMSComm::~CMSComm() = default;

void CMSComm::SetCommPort(short port)
{
    m_nCommPort = port;
}

QString CMSComm::DevicePath() const
{
    if (IsPlayback())
        return m_strPlayback;
    return m_strDevice.isEmpty() ? Paths::ResolveComPort(m_nCommPort) : m_strDevice;
}

QString CMSComm::PortLabel() const
{
    if (IsPlayback())
        return m_strPlayback;
    if (!m_strDevice.isEmpty())
        return m_strDevice;
    return QStringLiteral("COM%1 (%2)").arg(m_nCommPort).arg(DevicePath());
}

void CMSComm::SetSettings(const QString& settings)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)\\s*,\\s*([NOEMS])\\s*,\\s*([5-8])\\s*,\\s*(1|1\\.5|2)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(settings);
    if (!match.hasMatch() || match.captured(1).toInt() <= 0)
        throw CPortError(QStringLiteral("Invalid port settings \"%1\".").arg(settings));

    m_nBaudRate = match.captured(1).toInt();
    switch (match.captured(2).toUpper().at(0).toLatin1()) {
    case 'O': m_parity = QSerialPort::OddParity; break;
    case 'E': m_parity = QSerialPort::EvenParity; break;
    case 'M': m_parity = QSerialPort::MarkParity; break;
    case 'S': m_parity = QSerialPort::SpaceParity; break;
    default: m_parity = QSerialPort::NoParity; break;
    }
    m_dataBits = QSerialPort::DataBits(match.captured(3).toInt());
    const QString stop = match.captured(4);
    m_stopBits = stop == QLatin1String("2") ? QSerialPort::TwoStop
        : stop == QLatin1String("1.5")      ? QSerialPort::OneAndHalfStop
                                            : QSerialPort::OneStop;
    m_strSettings = settings;

    if (m_port.isOpen()
        && !(m_port.setBaudRate(m_nBaudRate) && m_port.setParity(m_parity) && m_port.setDataBits(m_dataBits)
             && m_port.setStopBits(m_stopBits)))
        throw CPortError(QStringLiteral("%1: %2").arg(PortLabel(), m_port.errorString()));
}

void CMSComm::SetInBufferSize(short size)
{
    m_nInBufferSize = size;
    m_port.setReadBufferSize(size > 0 ? size : 0);
}

bool CMSComm::GetPortOpen() const
{
    return IsPlayback() ? m_bPlaybackOpen : m_port.isOpen();
}

void CMSComm::SetPlayback(const QString& label)
{
    if (label.isEmpty() || IsPlayback())
        return;
    // An open port stays open, as the run's.
    const bool open = m_port.isOpen();
    SetPortOpen(false);
    m_strPlayback = label;
    SetPortOpen(open);
}

void CMSComm::SetPortOpen(bool open)
{
    if (IsPlayback()) {
        if (open != m_bPlaybackOpen) {
            m_bPlaybackOpen = open;
            emit OpenChanged(open);
        }
        return;
    }
    if (!open) {
        if (m_port.isOpen()) {
            m_port.close();
            emit OpenChanged(false);
        }
        return;
    }
    if (m_port.isOpen())
        return;

    m_port.setPortName(DevicePath());
    m_port.setReadBufferSize(m_nInBufferSize > 0 ? m_nInBufferSize : 0);
    if (!m_port.open(QIODevice::ReadWrite))
        throw CPortError(PortErrors::OpenFailure(PortLabel(), DevicePath(), m_port.error(), m_port.errorString()));
    if (!(m_port.setBaudRate(m_nBaudRate) && m_port.setParity(m_parity) && m_port.setDataBits(m_dataBits)
          && m_port.setStopBits(m_stopBits) && m_port.setFlowControl(QSerialPort::NoFlowControl))) {
        const QString text = QStringLiteral("Cannot set up %1: %2").arg(PortLabel(), m_port.errorString());
        m_port.close();
        throw CPortError(text);
    }
    m_strLost.clear();
    emit OpenChanged(true);
}

void CMSComm::SetOutput(const QByteArray& bytes)
{
    // A replay shows what the board said then; nothing of it may reach a board now.
    if (IsPlayback())
        return;
    if (!m_port.isOpen())
        throw CPortError(m_strLost.isEmpty() ? QStringLiteral("%1 is not open.").arg(PortLabel()) : m_strLost);
    if (m_port.write(bytes) != bytes.size())
        throw CPortError(QStringLiteral("Cannot write to %1: %2").arg(PortLabel(), m_port.errorString()));
    m_nHandedOver += bytes.size();
    emit OutputQueued(bytes);
}

qint64 CMSComm::GetOutBufferCount() const
{
    return m_port.isOpen() ? m_port.bytesToWrite() : 0;
}

QVariant CMSComm::GetInput()
{
    const QByteArray bytes = m_nInputLen > 0 ? m_port.read(m_nInputLen) : m_port.readAll();
    if (m_nInputMode == comInputModeBinary)
        return bytes;
    return QString::fromLatin1(bytes);
}

qint64 CMSComm::PendingOutput() const
{
    if (!m_port.isOpen())
        return 0;
    qint64 pending = m_port.bytesToWrite();
#ifdef Q_OS_UNIX
    int queued = 0;
    if (::ioctl(int(m_port.handle()), TIOCOUTQ, &queued) == 0 && queued > 0)
        pending += queued;
#endif
    return pending;
}

bool CMSComm::DrainOutput(int msecs)
{
    if (IsPlayback())
        return true; // nothing was ever queued
    if (!m_port.isOpen())
        return false;
    if (PendingOutput() == 0)
        return true;
    // The control's queue empties as the event loop writes it; the driver's queue has no event
    // of its own, so it is looked at on a short timer until it is empty too.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QTimer look;
    const auto check = [&] {
        if (PendingOutput() == 0)
            loop.quit();
    };
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&look, &QTimer::timeout, &loop, check);
    connect(this, &CMSComm::BytesWritten, &loop, check);
    connect(this, &CMSComm::PortLost, &loop, &QEventLoop::quit);
    connect(this, &CMSComm::OpenChanged, &loop, &QEventLoop::quit);
    deadline.start(std::max(msecs, 0));
    look.start(kDrainLookMs);
    m_pDrainLoop = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_pDrainLoop = nullptr;
    return m_port.isOpen() && PendingOutput() == 0;
}

void CMSComm::AbortDrain()
{
    if (m_pDrainLoop)
        m_pDrainLoop->quit();
}

void CMSComm::HandleReadyRead()
{
    if (m_nRThreshold <= 0 || m_port.bytesAvailable() < m_nRThreshold)
        return;
    m_nCommEvent = comEvReceive;
    emit OnComm();
}

void CMSComm::HandleError(QSerialPort::SerialPortError error, const QString& text)
{
    // A device that stops reading or writing has gone away (cable pulled, adapter unplugged):
    // close at once, so that nothing more is handed to it, and say so once the event loop is back.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError && error != QSerialPort::WriteError)
        return;
    if (!m_port.isOpen())
        return;
    const QString kind = error == QSerialPort::ReadError ? QStringLiteral("read error")
        : error == QSerialPort::WriteError               ? QStringLiteral("write error")
                                                         : QStringLiteral("device error");
    m_port.close();
    AnnounceLoss(QStringLiteral("Lost the connection on %1 (%2: %3).").arg(PortLabel(), kind, text));
}

void CMSComm::NoteLost(const QString& text)
{
    if (m_port.isOpen() || IsPlayback())
        return;
    AnnounceLoss(text);
}

void CMSComm::AnnounceLoss(const QString& text)
{
    m_strLost = text;
    ReportLossLater(text);
}

void CMSComm::ReportLossLater(const QString& lost)
{
    QMetaObject::invokeMethod(
        this,
        [this, lost] {
            if (m_bHoldLoss) {
                m_strHeldLoss = lost;
                return;
            }
            // Whatever showed the board is cleared first: a report that waits for the user
            // must not stand over a stale display.
            emit PortLost(lost);
            if (m_lossHandler)
                m_lossHandler(lost);
        },
        Qt::QueuedConnection);
}

void CMSComm::HoldLossReports(bool hold)
{
    m_bHoldLoss = hold;
    if (hold)
        return;
    const QString lost = std::exchange(m_strHeldLoss, QString());
    if (!lost.isEmpty() && !GetPortOpen())
        ReportLossLater(lost);
}

bool CMSComm::FlushOutput(int msecs)
{
    if (IsPlayback())
        return true;
    const QDeadlineTimer deadline(std::max(msecs, 0));
    while (m_port.isOpen() && PendingOutput() > 0 && !deadline.hasExpired()) {
        // The control's queue is written here; the driver's is only looked at.
        const int slice = int(std::clamp<qint64>(deadline.remainingTime(), 1, kDrainLookMs));
        if (m_port.bytesToWrite() > 0)
            m_port.waitForBytesWritten(slice);
        else
            QThread::msleep(1);
    }
    return m_port.isOpen() && PendingOutput() == 0;
}
