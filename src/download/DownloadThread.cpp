#include "download/DownloadThread.h"

#include "params/BLDCParameters.h"
#include "platform/Paths.h"
#include "protocol/BootBlocks.h"
#include "protocol/HexRecord.h"
#include "serial/PartialImages.h"

#include <algorithm>

namespace {
constexpr uint8_t kModeStart = 0x02;

// Results of SendBlock.
enum SendResult { Accepted = 0, Refused = 1, Ended = 2 };
} // namespace

CDownloadThread::Settings CDownloadThread::SettingsFor(const CBLDCParameters& parameters)
{
    Settings settings;
    settings.comPort = parameters.m_nComPort;
    settings.clock = parameters.m_strClock;
    // Chosen here, on the caller's thread, so the worker later reads a fixed image even if the
    // parameters change meanwhile.
    settings.image = CFirmwareImage::Choose(parameters);
    return settings;
}

QString CDownloadThread::StatusText(int status, int syncAttempt, const CFirmwareImage& image)
{
    switch (status) {
    case StatusComplete: return QStringLiteral("Download complete !");
    case StatusNoBoard: return QStringLiteral("Couldn't find board, try reset !");
    case StatusPortError: return QStringLiteral("Error while configuring port...");
    case StatusHexError: return QStringLiteral("Error reading HEX File...");
    case StatusDownloading: return QStringLiteral("Downloading...");
    case StatusSyncAttempt: return QStringLiteral("Trying to synchronize... %1").arg(syncAttempt);
    case StatusNoImage: return image.Missing();
    case StatusPortLost: return QStringLiteral("Connection to the board lost, check the cable !");
    default: return QString();
    }
}

CDownloadThread::CDownloadThread(Settings settings, QObject* parent)
    : QThread(parent)
    , m_settings(std::move(settings))
{
}

CDownloadThread::~CDownloadThread()
{
    // The abort has to come before the wait, which would otherwise last until the download ends by
    // itself. Both happen while the port and the frame that run() uses still exist.
    Abort();
    wait();
}

void CDownloadThread::Abort()
{
    m_abort = true;
}

bool CDownloadThread::PostStatus(int status)
{
    if (m_abort)
        return false;
    // Only the two progress states keep the port open. For the others it is closed before the
    // signal goes out, so a receiver that reacts by starting another download finds it released.
    if (status != StatusDownloading && status != StatusSyncAttempt)
        m_port.Close();
    emit DownloadStatusChanged(status);
    return true;
}

bool CDownloadThread::PostProgress(int percent)
{
    if (m_abort)
        return false;
    emit SetDownloadProgress(percent);
    return true;
}

bool CDownloadThread::Stopped()
{
    // The abort is tested before the loss, so a user who cancels and pulls the cable gets no
    // message about a lost connection.
    if (m_abort) {
        m_port.Close();
        return true;
    }
    if (m_port.WasLost()) {
        m_detail = m_port.ErrorText();
        PostStatus(StatusPortLost);
        return true;
    }
    return false;
}

// Writes the frame's first length bytes and waits for the acknowledgement. A wrong byte and a
// silent time-out both lead to another write, while a failed write ends the transfer at once. On
// Refused and Ended the port is already closed and the user told, unless the worker was aborted,
// so callers only have to return.
int CDownloadThread::SendBlock(int length)
{
    for (int write = 0; write < kBlockWrites; ++write) {
        if (!m_port.Write(m_frame.data(), length)) {
            // Stopped has already dealt with an abort or a lost device; only a failure that is
            // neither is reported as a port error.
            if (!Stopped()) {
                m_detail = m_port.ErrorText();
                PostStatus(StatusPortError);
            }
            return Ended;
        }
        uint8_t reply = 0;
        if (m_port.ReadByte(reply) && reply == kAck)
            return Accepted;
        if (Stopped())
            return Ended;
    }
    // The user is told by the owner (the dialog's message box, the command line's stderr).
    m_port.Close();
    if (!m_abort)
        emit TransmissionFailed();
    return Refused;
}

// Sends one record as a header, full data blocks and an end block. With 100 data bytes and a block
// size of 64, that is one data block of 64 and an end block with 36 valid bytes and 27 zeros.
bool CDownloadThread::SendRecord(const CFirmwareImage::Record& record, int lineCount)
{
    if (!PostProgress(record.line * 100 / lineCount))
        return false;
    const int n = int(record.data.size());
    // The extra byte is the end block's count of valid bytes. A record of 16 bytes gets L = 17 and
    // travels in the end block alone.
    const uint8_t length = uint8_t(std::min(int(m_blockSize), n + 1));
    if (SendBlock(BootBlocks::BuildHeaderBlock(m_frame, m_blockLength, record.address, length)) != Accepted)
        return false;
    int sent = 0;
    // Must be >=, since an end block holds at most 63 bytes: a record of exactly 64 goes out as a
    // data block, then an end block with no valid bytes. When this loop runs, m_blockLength equals
    // m_blockSize.
    while (n - sent >= m_blockSize) {
        BootBlocks::BuildDataBlock(m_frame, m_blockLength, record.data.data() + sent);
        if (SendBlock(m_blockLength + 2) != Accepted)
            return false;
        sent += m_blockSize;
    }
    if (SendBlock(BootBlocks::BuildEndBlock(m_frame, m_blockLength, uint8_t(n - sent), record.data.data() + sent)) != Accepted)
        return false;
    // Added only after the end block is acknowledged, so a partly sent record does not count.
    m_bytesLoaded += n;
    return true;
}

bool CDownloadThread::ReadImage()
{
    CFirmwareImage& image = m_settings.image;
    if (image.GetSource() == CFirmwareImage::Source::None) {
        m_detail = image.Missing();
        PostStatus(StatusNoImage);
        return false;
    }
    // The whole image is checked before the board is touched: a half-loaded board is worse
    // than one left as it was.
    if (!image.Read()) {
        m_detail = image.Error();
        PostStatus(StatusHexError);
        return false;
    }
    return true;
}

bool CDownloadThread::OpenPort()
{
    m_port.SetCancelFlag(&m_abort);
    if (!m_settings.device.isEmpty())
        m_port.SetDevice(m_settings.device);
    const QByteArray name = QStringLiteral("COM%1").arg(m_settings.comPort).toLatin1();
    if (m_port.Open(name.constData(), kBaudRate, 0) != CSerialPort::OpenOk) {
        m_detail = m_port.ErrorText();
        PostStatus(StatusPortError);
        return false;
    }
    const uint32_t timeout = m_settings.readTimeoutMs;
    if (!m_port.SetTimeouts(timeout, timeout, 0, 0, 0)) {
        PostStatus(StatusPortError);
        return false;
    }
    return true;
}

bool CDownloadThread::ResetIntoLoader()
{
    // The chip resets into its loader as DTR falls and rises; each read is a pause that also
    // drops a stale byte.
    uint8_t byte = 0;
    for (const bool raise : {false, true}) {
        if (!m_port.SetDTR(raise)) {
            m_detail = m_port.ErrorText();
            PostStatus(StatusPortError);
            return false;
        }
        m_port.ReadByte(byte);
        if (Stopped())
            return false;
    }
    return true;
}

bool CDownloadThread::Synchronise()
{
    uint8_t byte = 0;
    for (int attempt = 0; attempt < kSyncAttempts; ++attempt) {
        if (!PostStatus(StatusSyncAttempt)) {
            m_port.Close();
            return false;
        }
        // What came before this attempt is no answer to it: the link firmware's last reports,
        // a late answer to the attempt before.
        m_port.PurgeInput();
        if (!m_port.WriteByte(kSync)) {
            if (!Stopped()) {
                m_detail = m_port.ErrorText();
                PostStatus(StatusPortError);
            }
            return false;
        }
        if (m_port.ReadByte(byte) && byte == kAck)
            return true;
        if (Stopped())
            return false;
    }
    PostStatus(StatusNoBoard);
    return false;
}

bool CDownloadThread::SendImage()
{
    const CFirmwareImage& image = m_settings.image;
    for (const CFirmwareImage::Record& record : image.Records()) {
        if (record.type == kHexRecordEnd)
            break;
        if (record.type != kHexRecordData)
            continue;
        if (!SendRecord(record, image.LineCount()))
            return false;
    }
    // The configuration byte: the clock the firmware runs with.
    const uint8_t configuration = m_settings.clock == QLatin1String("10MHz") ? 0 : 1;
    if (SendBlock(BootBlocks::BuildHeaderBlock(m_frame, m_blockLength, kConfigurationAddress, 2)) != Accepted
        || SendBlock(BootBlocks::BuildEndBlock(m_frame, m_blockLength, 2, &configuration)) != Accepted)
        return false;
    return PostProgress(100) && SendBlock(BootBlocks::BuildExecuteBlock(m_frame, kModeStart)) == Accepted;
}

bool CDownloadThread::Download()
{
    m_blockSize = kBlockSize;
    if (!ReadImage() || m_abort)
        return false;
    if (!OpenPort() || !ResetIntoLoader() || !Synchronise())
        return false;
    // From here on the chip is in its loader and its memory is being written: until the end
    // the board holds a partial image.
    m_bInLoader = true;
    if (!PostStatus(StatusDownloading) || !SendImage()) {
        m_port.Close();
        return false;
    }
    m_port.Close();
    PostStatus(StatusComplete);
    return true;
}

void CDownloadThread::run()
{
    const bool complete = Download();
    m_port.Close(); // every way out leaves the port free
    // Kept before the thread ends: whoever waits for it (the dialog, the command) sees it.
    const QString device = m_settings.device.isEmpty() ? Paths::ResolveComPort(m_settings.comPort) : m_settings.device;
    if (complete)
        PartialImages::Mark(device, false);
    else if (m_bInLoader)
        PartialImages::Mark(device, true);
}
