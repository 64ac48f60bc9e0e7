#pragma once

#include "protocol/ParameterWrites.h"

#include <cstdint>
#include <functional>

#include <QString>

class CBLDCParameters;

// The one place where settings become traffic on the board's serial link: the frame primitives
// and the motor commands, on the port that a board link has bound to the parameter set
// (m_pComm). Each operation throws CPortError when the port fails; what was not sent stays
// pending. Holds nothing of the link but the download hook, so a page may make one for a
// single command.
class CMotorCommands final : public CParameterSender {
public:
    explicit CMotorCommands(CBLDCParameters& set);

    // --- frames
    void SendByte(uint8_t byte);
    void SendFrame(uint8_t type, int length, const uint8_t* data);
    void SendParameter(int index, int subIndex, int value);
    void SendParameters(const ParameterWrites& writes) override;
    void IncreaseControlValue(int n);
    void DecreaseControlValue(int n);
    void SendStartupCommand();

    // --- motor commands
    void OpenCommPort();
    void StopMotor();
    void StartMotor();
    void SendTimerValues();
    // Marks everything for sending, stops the motor (the stop leaves before the port goes),
    // lets go of the port for the download hook, opens it again afterwards and asks the board
    // where it stands (the start-up message).
    void ReloadFirmware();

    // What ReloadFirmware runs while the port is closed: the desktop tool's Download dialog.
    // With none, no download runs and the rest of ReloadFirmware still happens.
    void SetDownloadHook(std::function<void()> runDownload) { m_downloadHook = std::move(runDownload); }

    // How a lost port is told: the desktop tool's notice, which closes when the link is back.
    // With none, the loss is a port error through the message hook (the command line).
    void SetLossNotice(std::function<void(const QString& text)> notice) { m_lossNotice = std::move(notice); }

private:
    CBLDCParameters& m_set;
    std::function<void()> m_downloadHook;
    std::function<void(const QString&)> m_lossNotice;
};
