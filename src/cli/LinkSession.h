#pragma once

#include "link/BoardLink.h"

#include <QString>

#include <functional>
#include <optional>

class CBLDCParameters;
class CMotorCommands;
class CLinkTraffic;
class CMotorLink;

namespace Cli {

class CInterrupts;

// The motor link of a command-line run: the board link of the command's parameter set, which
// starts listening (decoding, answering, tracing into the current folder) when asked to. Port
// errors reach stderr through the message hook (install Cli::CMessagesToStderr first).
class CLinkSession final {
public:
    explicit CLinkSession(CBLDCParameters& set);
    ~CLinkSession();
    CLinkSession(const CLinkSession&) = delete;
    CLinkSession& operator=(const CLinkSession&) = delete;

    // "COMn" (or n) picks the parameter set's port number; anything else is a device path.
    // Returns what is wrong with a port number that no port can have, else an empty text.
    QString UsePort(const QString& port) { return m_board.UsePort(port); }
    // How the user knows the port: "COM1 (/dev/ttyUSB0)", or the device path given.
    QString PortLabel() const { return m_board.PortLabel(); }
    // Why a start must not be sent to this port (its board holds a partial image), or nothing.
    QString StartRefusal() const { return m_board.StartRefusal(); }
    // The port's label before it is opened.
    QString LabelToOpen() const { return m_board.LabelToOpen(); }
    // Runs motor commands (opening the port, sending); false after a port error, which has
    // been reported.
    bool Send(const std::function<void(CMotorCommands&)>& operations);
    // From now on the link decodes what the board says, answers it as the tool does and writes
    // the tool's traces into the current folder (unless told not to); the caller may listen to
    // the link's signals.
    CMotorLink& Listen(bool writeTraces = true);
    // Runs the port for this long (decoding while listening), then lets every byte leave. False
    // when the port was lost or would not take the bytes, or when one of the interrupts came
    // (Interrupted() then tells it). Ends on those events, never by looking at the clock.
    bool Watch(double seconds, const CInterrupts* interrupts = nullptr);
    bool Interrupted() const { return m_bInterrupted; }
    // Every byte both ways while listening (a run file records it); null before Listen.
    CLinkTraffic* Traffic() const { return m_board.Traffic(); }
    // Whether the board has sent a whole message since listening began.
    bool Answered() const { return m_bAnswered; }
    // A port error was reported, or the port was lost.
    bool Failed() const { return m_bFailed; }
    // Bytes handed to the port so far.
    qint64 BytesSent() const { return m_nBytesSent; }

    // How long the board has to confirm a stop.
    static constexpr int kStopConfirmMs = 1000;
    struct MotorStatus {
        int status = 0;
        int state = 0;
    };
    // Sends Stop and runs the port (listening: call Listen first) until the board reports its
    // motor stopped, or kStopConfirmMs pass. Returns the status the board reported last, none
    // when it said nothing of its motor; after a port error (see Failed) none either.
    std::optional<MotorStatus> StopAndConfirm();

private:
    CBoardLink m_board;
    bool m_bFailed = false;
    bool m_bInterrupted = false;
    bool m_bAnswered = false;
    qint64 m_nBytesSent = 0;
};

} // namespace Cli
