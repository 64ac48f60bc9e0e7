#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class QSerialPort;

// One COM port for the firmware download, used blocking by the download worker alone: opens
// the port exclusively with fixed line settings, switches DTR, and reads and writes with the
// time-outs it is given. Created, used and closed on one thread; it shows nothing and throws
// nothing, and reports with small integer codes as the download expects.
class CSerialPort final {
public:
    // Results of Open; when several configuration steps fail, the last one's code.
    enum OpenResult : int {
        OpenOk = 0,
        OpenMaskFailed = 1,
        OpenTimeoutsFailed = 2,
        OpenStateFailed = 4,
        OpenFailed = 8,  // no such port, or another program holds it
        OpenNoName = 16, // no port name given
    };
    static constexpr int kMaxNameLength = 10;

    CSerialPort();
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // "COMn" opens the device the profile's Ports/COMn names (as the motor link does); any
    // other name is a device. At most 10 characters of the name are used; parity 0 none, 1 odd,
    // 2 even, anything else none. DTR and RTS are low after opening.
    int Open(const char* name, int baudRate, int parity);
    // Opens this device (the command line's --port DEVICE) under the name given to Open.
    void SetDevice(const QString& device) { m_device = device; }
    void Close();
    bool IsOpen() const;

    // Non-zero when the bytes went to the port; 0 when it is closed, lost or the write failed.
    int Write(const uint8_t* data, int count);
    int WriteByte(uint8_t byte);
    // 1 with the byte when one byte came within the read time-out, else 0 with the byte 0.
    int ReadByte(uint8_t& byte);
    // Drops whatever was received and not yet read (stale bytes of the link, late answers).
    int PurgeInput();
    // Non-zero when DTR now stands as asked; a device without modem lines (a pseudo-terminal)
    // counts as applied. 0 on a closed port.
    int SetDTR(bool raise);
    // Read interval, read total multiplier and constant, write total multiplier and constant,
    // in milliseconds. A one-byte read waits multiplier + constant (interval alone when both
    // are 0; none of them: until the byte comes). Writes wait until the bytes are out.
    int SetTimeouts(uint32_t readInterval, uint32_t readMultiplier, uint32_t readConstant, uint32_t writeMultiplier,
                    uint32_t writeConstant);

    // While the flag is set, reads and writes return at once with 0: the owner cancels a
    // blocking call from another thread through it.
    void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }
    // The device went away (a cable pulled, an adapter unplugged) during the last read or write.
    bool WasLost() const { return m_bLost; }
    // The port's own words for the last failure.
    QString ErrorText() const { return m_errorText; }

    QString PortName() const { return QString::fromLatin1(m_portName); }
    QString DevicePath() const;
    int BaudRate() const { return m_baudRate; }
    int Parity() const { return m_parity; }
    bool Dtr() const { return m_bDtr; }
    bool Rts() const { return m_bRts; }

private:
    bool Cancelled() const;
    bool CheckLost();
    int ReadTimeoutMs() const; // -1: no time-out

    char m_portName[kMaxNameLength + 2] = {};
    int m_baudRate = 0;
    int m_parity = 0;
    std::unique_ptr<QSerialPort> m_port; // made on the thread that opens it
    QString m_device;
    uint32_t m_readInterval = 0;
    uint32_t m_readMultiplier = 0;
    uint32_t m_readConstant = 0;
    uint32_t m_writeMultiplier = 0;
    uint32_t m_writeConstant = 0;
    const std::atomic<bool>* m_cancel = nullptr;
    bool m_bDtr = false;
    bool m_bRts = false;
    bool m_bLost = false;
    QString m_errorText;
};
