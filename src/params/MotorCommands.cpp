// The link operations of the parameter set: frame primitives and the motor commands that turn
// the settings into traffic on the board's serial link.

#include "params/BLDCParameters.h"

#include "link/MSComm.h"
#include "link/PortErrorReport.h"
#include "link/Protocol.h"
#include "params/FirmwareDownloadHook.h"
#include "platform/Paths.h"
#include "platform/PortError.h"

#include <cmath>
#include <cstdint>

namespace {

std::function<void()>& downloadHook()
{
    static std::function<void()> hook;
    return hook;
}

// The freshly loaded firmware, or a board that may have missed bytes, knows none of the settings.
void markEverythingPending(CBLDCParameters& parameters)
{
    parameters.m_positioningRamp.m_bChanged = true;
    parameters.m_acceleratingRamp.m_bChanged = true;
    parameters.m_states.m_bHallPatternsChanged = true;
    parameters.m_states.m_bPWMPatternsChanged = true;
    parameters.m_rampUp.m_bChanged = true;
    parameters.m_bSendScalars = true;
}
} // namespace

namespace FirmwareDownloadHook {

void Install(std::function<void()> runDownload)
{
    downloadHook() = std::move(runDownload);
}

void Run()
{
    if (downloadHook())
        downloadHook()();
}

} // namespace FirmwareDownloadHook

void CBLDCParameters::SendByte(uint8_t byte)
{
    if (!m_pComm)
        throw CPortError(QStringLiteral("No port is set up for the motor link."));
    m_pComm->SetOutput(QByteArray(1, char(byte)));
}

void CBLDCParameters::SendFrame(uint8_t type, int length, const uint8_t* data)
{
    Q_ASSERT(length >= 0 && length <= Protocol::kMaxShortLength);
    SendByte(Protocol::kStartOfFrame);
    SendByte(uint8_t((type & Protocol::kTypeMask) | (length & Protocol::kLengthMask)));
    for (int i = 0; i < length; ++i)
        SendByte(data[i]);
}

void CBLDCParameters::SendParameter(int index, int subIndex, int value)
{
    const uint8_t data[5] = {uint8_t(index), uint8_t(subIndex >> 8), uint8_t(subIndex), uint8_t(value >> 8),
                             uint8_t(value)};
    SendFrame(Protocol::ParameterWrite, 5, data);
}

void CBLDCParameters::IncreaseControlValue(int n)
{
    const uint8_t data[2] = {uint8_t(n >> 8), uint8_t(n)};
    SendFrame(Protocol::IncreaseControl, 2, data);
}

void CBLDCParameters::DecreaseControlValue(int n)
{
    const uint8_t data[2] = {uint8_t(n >> 8), uint8_t(n)};
    SendFrame(Protocol::DecreaseControl, 2, data);
}

void CBLDCParameters::SendStartupCommand()
{
    SendFrame(Protocol::Startup, 0, nullptr);
}

void CBLDCParameters::OpenCommPort()
{
    if (!m_pComm)
        throw CPortError(QStringLiteral("No port is set up for the motor link."));
    // Bytes handed to a port that then died may never have arrived: the next Start sends all.
    m_pComm->SetLossHandler([this](const QString& text) {
        markEverythingPending(*this);
        ReportPortError(CPortError(text));
    });
    if (m_pComm->GetPortOpen())
        m_pComm->SetPortOpen(false);
    // A number from the parameter file that the control cannot hold would open another port
    // (unless a device was named in its place).
    if (m_pComm->GetDevice().isEmpty() && (m_nComPort < 1 || m_nComPort > Paths::kMaxComPort))
        throw CPortError(Paths::ComPortRangeError(QStringLiteral("COM%1").arg(m_nComPort)));
    m_pComm->SetCommPort(short(m_nComPort));
    m_pComm->SetSettings(QStringLiteral("9600,N,8,1"));
    m_pComm->SetInputLen(0);
    m_pComm->SetInBufferSize(8192);
    m_pComm->SetInputMode(CMSComm::comInputModeBinary);
    m_pComm->SetRThreshold(1);
    m_pComm->SetPortOpen(true);
}

void CBLDCParameters::StopMotor()
{
    SendFrame(Protocol::Stop, 0, nullptr);
}

void CBLDCParameters::StartMotor()
{
    StopMotor();
    const uint8_t modes[4] = {uint8_t(m_nBldcMode), uint8_t(m_bRecordMode ? 1 : 0), uint8_t(m_bDiagnosisMode ? 1 : 0),
                              uint8_t(m_bComparatorsMode ? 1 : 0)};
    SendFrame(Protocol::Modes, 4, modes);
    StopMotor();

    // Each object sends only its pending tables and clears its own flags.
    m_states.SendPatterns(*this);
    m_positioningRamp.SendTable(*this);
    m_acceleratingRamp.SendTable(*this);
    m_rampUp.SendTable(*this);

    if (m_bSendScalars) {
        SendParameter(Protocol::PassiveState, 0, GetPassiveState());
        SendParameter(Protocol::BridgeModulation, 0, m_nBridgeModulation);
        SendParameter(Protocol::BridgeConfiguration, 0, m_nBridgeConfiguration);
        SendParameter(Protocol::LockingEvents, 0, m_nLockingEvents);
        SendParameter(Protocol::NonSamplingEvents, 0, m_nNonSamplingEvents);
        SendParameter(Protocol::MotorDirection, 0, m_bMotorDirection ? 1 : 0);
        m_bSendScalars = false;
    }

    SendTimerValues();
    SendFrame(Protocol::Start, 0, nullptr);
}

void CBLDCParameters::SendTimerValues()
{
    // The duty cycle the motor runs at now, kept across the change of period below. A control
    // value above the period is a duty cycle below 0 %, not a wrapped-around huge one.
    const int oldPeriod = m_nTimer13Period;
    const int controlValue = m_nControlValue;
    const float dutyCycle = float(double(oldPeriod - controlValue) * 100.0 / double(oldPeriod));

    ComputeTimer13();
    const int newPeriod = m_nTimer13Period;

    SendParameter(Protocol::Timer13Period, 0, m_nTimer13Period);
    SendParameter(Protocol::Timer13Divider, 0, m_nTimer13Divider);
    SendParameter(Protocol::Timer13Reserved, 0, 0);

    if (m_nMotorStatus != Protocol::kStatusRunning)
        return;
    const double compare = std::trunc(double(uint32_t(newPeriod)) * double(dutyCycle) * 0.01);
    if (!std::isfinite(compare)) // no period to take a duty cycle from
        return;
    const long long difference = (long long)newPeriod - (long long)compare - controlValue;
    if (difference > 0)
        IncreaseControlValue(int(difference));
    else if (difference < 0)
        DecreaseControlValue(int(-difference));
}

void CBLDCParameters::ReloadFirmware()
{
    markEverythingPending(*this);
    if (m_pComm && m_pComm->GetPortOpen())
        m_pComm->SetPortOpen(false);
    FirmwareDownloadHook::Run();
    OpenCommPort();
}
