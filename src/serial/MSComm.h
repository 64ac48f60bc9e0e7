#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QVariant>

#include <functional>

class QEventLoop;

// The serial communications control of the motor link: the properties and the receive event the
// link uses, over QSerialPort on the user-interface thread. Writes are buffered and drain while
// the event loop runs, so no command waits on the wire. Opening a port that cannot be opened, and
// writing to a closed or lost port, throw CPortError with the port's error text.
class CMSComm final : public QObject {
    Q_OBJECT

public:
    static constexpr short comEvReceive = 2; // CommEvent: data received
    static constexpr long comInputModeText = 0;
    static constexpr long comInputModeBinary = 1;

    explicit CMSComm(QObject* parent = nullptr);
    ~CMSComm() override;

    // Port number n opens "COMn" (profile key Ports/COMn, else the platform's device).
    void SetCommPort(short port);
    short GetCommPort() const { return m_nCommPort; }
    // A device path that takes the place of CommPort (the command line's --port DEVICE);
    // empty again to use CommPort.
    void SetDevice(const QString& device) { m_strDevice = device; }
    const QString& GetDevice() const { return m_strDevice; }
    // The device the control opens, and how the user knows it ("COM1 (/dev/pts/3)").
    QString DevicePath() const;
    QString PortLabel() const;

    // "baud,parity,data,stop", as "9600,N,8,1"; throws CPortError for settings it cannot use.
    void SetSettings(const QString& settings);
    QString GetSettings() const { return m_strSettings; }

    void SetInputLen(short length) { m_nInputLen = length; }
    short GetInputLen() const { return m_nInputLen; }
    void SetInBufferSize(short size);
    short GetInBufferSize() const { return m_nInBufferSize; }
    void SetInputMode(long mode) { m_nInputMode = mode; }
    long GetInputMode() const { return m_nInputMode; }
    void SetRThreshold(short threshold) { m_nRThreshold = threshold; }
    short GetRThreshold() const { return m_nRThreshold; }

    void SetPortOpen(bool open);
    bool GetPortOpen() const;

    // Queues the bytes for sending; they leave while the event loop runs.
    void SetOutput(const QByteArray& bytes);
    // Bytes handed over but not yet written to the device.
    qint64 GetOutBufferCount() const;
    // Bytes handed over since the control was made: whoever follows the link's state sees
    // from it that something was asked of the board.
    qint64 BytesHandedOver() const { return m_nHandedOver; }
    // Binary mode: a QByteArray of everything received (at most InputLen bytes when that is
    // not 0); text mode: the same as a QString.
    QVariant GetInput();
    short GetCommEvent() const { return m_nCommEvent; }

    // Bytes handed over that have not left yet: those still queued here and, where the system
    // tells, those still in the driver's queue.
    qint64 PendingOutput() const;
    // Runs the event loop, without user input, until every byte handed over has left (or the
    // port closed or was lost) or msecs have passed. False when bytes are left.
    bool DrainOutput(int msecs);
    // Ends a DrainOutput under way at once; it returns false unless everything has left.
    void AbortDrain();
    // The same wait without the event loop: nothing else runs meanwhile (no box, no key, no
    // timer), for the window's thread in the middle of an operation. False when bytes are left.
    bool FlushOutput(int msecs);
    // While held, a lost port is closed at once as always, but PortLost and the loss handler
    // wait; released, they come once the event loop is back, unless the port is open again by
    // then (the loss is over).
    void HoldLossReports(bool hold);

    // Playback of a recorded run (torquell --replay): the control stands for no device and
    // sends nothing. Opening and closing only change its state, bytes handed over are dropped,
    // and nothing is received but what the replay feeds the link. `label` names the run
    // ("replay of run.tqrun") where the device would be named. A port open now is closed, and
    // the playback port stands open in its place. For good: there is no way back.
    void SetPlayback(const QString& label);
    bool IsPlayback() const { return !m_strPlayback.isEmpty(); }

    // The device went away while the port was closed (a pulled cable during a download, found
    // when the port would not open again): told as a loss of the open port is, once the event
    // loop is back, so that whoever brings lost ports back tries this one too.
    void NoteLost(const QString& text);
    // Runs when the device went away, after PortLost; one handler, replaced by the next.
    void SetLossHandler(std::function<void(const QString& text)> handler) { m_lossHandler = std::move(handler); }

signals:
    // Received data (CommEvent 2) with RThreshold not 0.
    void OnComm();
    // The device went away (cable pulled, adapter unplugged): the port is closed already.
    void PortLost(const QString& text);
    // The port was opened, or closed by PortOpen = false (a lost port reports PortLost).
    void OpenChanged(bool open);
    // Bytes went from the control's queue to the device.
    void BytesWritten();
    // Bytes were handed over and queued for the device (never in playback).
    void OutputQueued(const QByteArray& bytes);

private:
    void ReportLossLater(const QString& lost);
    void HandleError(QSerialPort::SerialPortError error, const QString& text);
    void HandleReadyRead();
    void AnnounceLoss(const QString& text);

    QSerialPort m_port;
    short m_nCommPort = 1;
    QString m_strDevice;
    QString m_strSettings = QStringLiteral("9600,N,8,1");
    qint32 m_nBaudRate = 9600;
    QSerialPort::Parity m_parity = QSerialPort::NoParity;
    QSerialPort::DataBits m_dataBits = QSerialPort::Data8;
    QSerialPort::StopBits m_stopBits = QSerialPort::OneStop;
    short m_nInputLen = 0;
    short m_nInBufferSize = 1024;
    long m_nInputMode = comInputModeText;
    short m_nRThreshold = 0;
    short m_nCommEvent = 0;
    QString m_strLost; // why the port closed by itself; the next write reports it
    qint64 m_nHandedOver = 0;
    std::function<void(const QString&)> m_lossHandler;
    QEventLoop* m_pDrainLoop = nullptr;
    bool m_bHoldLoss = false;
    QString m_strHeldLoss;
    QString m_strPlayback;        // not empty: playback of a recorded run
    bool m_bPlaybackOpen = false; // playback: the port counts as open
};
