#pragma once

#include "link/FileTraces.h"
#include "link/MSComm.h"

#include <QString>

#include <functional>
#include <memory>

class CMotorLink;

namespace Cli {

// The motor link of a command-line run: the serial control the desktop tool's Main page owns
// and, while watching, the tool's link (CMotorLink) on it with the tool's traces, whose debug
// lines are also printed. Port errors reach stderr through the message hook (install
// Cli::CMessagesToStderr first).
class CLinkSession final {
public:
    CLinkSession();
    ~CLinkSession();
    CLinkSession(const CLinkSession&) = delete;
    CLinkSession& operator=(const CLinkSession&) = delete;

    // "COMn" (or n) picks the parameter set's port number; anything else is a device path.
    // Returns what is wrong with a port number that no port can have, else an empty text.
    QString UsePort(const QString& port);
    // Runs link operations of the parameter set (opening the port, commands); false after a
    // port error, which has been reported.
    bool Send(const std::function<void()>& operations);
    // Decodes and prints what the board says for this long, answering it as the tool does and
    // writing the tool's traces, then waits until every byte has left. False when the port
    // was lost or would not take the bytes.
    bool Watch(double seconds);

private:
    // The tool's trace files, and every debug line on stdout as well.
    class CPrintingTraces final : public CFileTraces {
    public:
        void DebugLine(QByteArrayView line) override;
    };

    CMSComm m_comm;
    std::unique_ptr<CPrintingTraces> m_traces;
    std::unique_ptr<CMotorLink> m_link;
    bool m_bFailed = false;
};

} // namespace Cli
