#pragma once

#include "link/FileTraces.h"
#include "link/MSComm.h"

#include <QString>

#include <functional>
#include <memory>

class CMotorLink;

namespace Cli {

class CInterrupts;

// The motor link of a command-line run: the serial control the desktop tool's Main page owns
// and, once listening, the tool's link (CMotorLink) on it with the tool's traces. Port errors
// reach stderr through the message hook (install Cli::CMessagesToStderr first).
class CLinkSession final {
public:
    CLinkSession();
    ~CLinkSession();
    CLinkSession(const CLinkSession&) = delete;
    CLinkSession& operator=(const CLinkSession&) = delete;

    // "COMn" (or n) picks the parameter set's port number; anything else is a device path.
    // Returns what is wrong with a port number that no port can have, else an empty text.
    QString UsePort(const QString& port);
    // How the user knows the port: "COM1 (/dev/ttyUSB0)", or the device path given.
    QString PortLabel() const { return m_comm.PortLabel(); }
    // Runs link operations of the parameter set (opening the port, commands); false after a
    // port error, which has been reported.
    bool Send(const std::function<void()>& operations);
    // From now on the link decodes what the board says, answers it as the tool does and writes
    // the tool's traces into the current folder; the caller may listen to the link's signals.
    CMotorLink& Listen();
    // Runs the port for this long (decoding while listening), then waits until every byte has
    // left. False when the port was lost or would not take the bytes, or when one of the
    // interrupts came (Interrupted() then tells it).
    bool Watch(double seconds, const CInterrupts* interrupts = nullptr);
    bool Interrupted() const { return m_bInterrupted; }
    // Whether the board has sent a whole message since listening began.
    bool Answered() const { return m_bAnswered; }

private:
    CMSComm m_comm;
    std::unique_ptr<CFileTraces> m_traces;
    std::unique_ptr<CMotorLink> m_link;
    bool m_bFailed = false;
    bool m_bInterrupted = false;
    bool m_bAnswered = false;
};

} // namespace Cli
