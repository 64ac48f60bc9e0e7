#pragma once

#include "link/LinkPages.h"
#include "link/MSComm.h"

#include <QString>

#include <functional>
#include <memory>

class CLinkReceiver;

namespace Cli {

// The motor link of a command-line run: the serial control the desktop tool's Main page owns,
// the sheet's receiver, and the Main page's answers to the board, without windows. Port errors
// reach stderr through the message hook (install Cli::CMessagesToStderr first).
class CLinkSession final : public CLinkPages {
public:
    CLinkSession();
    ~CLinkSession() override;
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

    void SetMotorStatus(int status, int state) override;
    void SetSpeed(float) override {}
    void SetDutyCycle(float) override {}
    void SetDiagnosisState(bool, int, int, char) override {}
    void SetRecordFlags(const uint8_t*, int) override {}
    void AddRecordedCurve(const uint16_t*, int) override {}

private:
    void OnComm();

    CMSComm m_comm;
    std::unique_ptr<CLinkReceiver> m_receiver;
    bool m_bFailed = false;
};

} // namespace Cli
