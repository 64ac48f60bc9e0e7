#pragma once

#include "download/FirmwareImage.h"
#include "protocol/BootBlocks.h"
#include "serial/SerialPort.h"

#include <QThread>

#include <atomic>
#include <cstdint>

class CBLDCParameters;

// What the worker reports besides progress. The numbers are those of the download dialog's
// status message; 8 and 9 are ours (the image missing, the port lost on the way).
enum DownloadStatus : int {
    StatusComplete = 0,
    StatusNoBoard = 1,     // no answer to synchronisation
    StatusPortError = 2,   // port could not be opened or configured, or a write failed
    StatusHexError = 3,    // an image record could not be read
    StatusDownloading = 4, // synchronised
    StatusSyncAttempt = 5, // one synchronisation attempt
    StatusNoImage = 8,     // no variant file and no built-in image
    StatusPortLost = 9,    // the device went away during the transfer
};

// The message numbers of the worker's two reports, as the dialog knows them.
inline constexpr int ID_SET_DOWNLOAD_PROGRESS = 32780;
inline constexpr int ID_DOWNLOAD_STATUS = 32781;

// Loads a firmware image into the board through the chip's serial bootstrap loader and starts
// it: reads and checks the whole image, opens the COM port, resets the chip through DTR,
// synchronises, sends every data record as header and data/end blocks with XOR checksums (each
// block repeated until acknowledged, at most 17 writes), the clock's configuration byte at
// 0x17FF and the start header. Reports through queued signals only; opens no window. Abort()
// makes it stop at its next read or write, close its port and report nothing more.
class CDownloadThread final : public QThread {
    Q_OBJECT

public:
    // What the download needs, taken on the user-interface thread before it starts: the worker
    // reads nothing of the parameter set.
    struct Settings {
        int comPort = 1;          // "COM%d"
        QString device;           // when set, opened in place of COMn's device
        QString clock;            // "10MHz" or "10.667MHz": the configuration byte
        CFirmwareImage image;
        // The port's read time-out, also the two pauses around DTR switching. Tests shorten it.
        uint32_t readTimeoutMs = kReadTimeoutMs;
    };

    static constexpr uint32_t kReadTimeoutMs = 200;
    static constexpr int kBaudRate = 9600;
    static constexpr int kSyncAttempts = 1001;
    static constexpr int kBlockWrites = 17;
    static constexpr uint8_t kBlockSize = 64;
    static constexpr uint8_t kSync = 0x80;
    static constexpr uint8_t kAck = 0x55;
    static constexpr int kConfigurationAddress = CFirmwareImage::kConfigurationAddress;

    static Settings SettingsFor(const CBLDCParameters& parameters);
    // What the user reads for a status: the dialog's status line, the command line's message.
    // syncAttempt numbers "Trying to synchronize... %d"; image names what was missing. Empty
    // for a status without a text.
    static QString StatusText(int status, int syncAttempt, const CFirmwareImage& image);
    static QString TransmissionFailedText() { return QStringLiteral("Data trasmission failed."); }
    // The line that follows it: 17 writes without an acknowledgement are as often one lost on
    // a noisy line as a block the board refused.
    static QString TransmissionFailedHint()
    {
        return QStringLiteral("Likely an acknowledgement lost on a noisy line, or a block the board refused: "
                              "check the cable, reset the board and load again.");
    }

    explicit CDownloadThread(Settings settings, QObject* parent = nullptr);
    // Aborts and waits: no worker outlives its owner.
    ~CDownloadThread() override;

    // From any thread: stop at the next read or write, close the port, post nothing more.
    void Abort();
    bool Aborted() const { return m_abort.load(); }

    // After the thread ended: how the port failed or why the image was refused, for the
    // command line's message.
    QString Detail() const { return m_detail; }
    // The image's data bytes the board has acknowledged so far; from any thread.
    qint64 BytesLoaded() const { return m_bytesLoaded.load(); }

signals:
    void SetDownloadProgress(int percent);
    void DownloadStatusChanged(int status);
    // A block was refused 17 times: the transfer stopped and nothing more follows.
    void TransmissionFailed();

protected:
    void run() override;

private:
    // Posts a status; a final one closes the port. False when the worker was aborted.
    bool PostStatus(int status);
    bool PostProgress(int percent);
    int SendBlock(int length);
    // The steps of a download; each tells the owner what went wrong and returns false.
    bool Download();
    bool ReadImage();
    bool OpenPort();
    bool ResetIntoLoader();
    bool Synchronise();
    // The image's data records, the configuration byte and the start.
    bool SendImage();
    bool SendRecord(const CFirmwareImage::Record& record, int lineCount);
    // The worker was told to stop, or the port went away: it closes the port and ends.
    bool Stopped();

    Settings m_settings;
    std::atomic<bool> m_abort{false};
    std::atomic<qint64> m_bytesLoaded{0};
    bool m_bInLoader = false; // synchronised: the board's memory is being written
    uint8_t m_blockSize = kBlockSize;
    uint8_t m_blockLength = 0;
    CSerialPort m_port;
    BootBlocks::Frame m_frame{}; // the block being sent (protocol/BootBlocks.h builds it)
    QString m_detail;
};
