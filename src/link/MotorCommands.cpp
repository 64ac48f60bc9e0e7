#include "link/MotorCommands.h"

#include "params/BLDCParameters.h"
#include "platform/Paths.h"
#include "protocol/Protocol.h"
#include "serial/MSComm.h"
#include "serial/PortError.h"
#include "serial/PortErrorReport.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>

namespace {

CMSComm& portOf(const CBLDCParameters& set)
{
    if (!set.m_pComm)
        throw CPortError(QStringLiteral("No port is set up for the motor link."));
    return *set.m_pComm;
}

void appendFrame(QByteArray& bytes, uint8_t type, int length, const uint8_t* data)
{
    Q_ASSERT(length >= 0 && length <= Protocol::kMaxShortLength);
    bytes.append(char(Protocol::kStartOfFrame));
    bytes.append(char((type & Protocol::kTypeMask) | (length & Protocol::kLengthMask)));
    bytes.append(reinterpret_cast<const char*>(data), length);
}

void appendParameter(QByteArray& bytes, const ParameterWrite& write)
{
    const uint8_t data[5] = {uint8_t(write.index), uint8_t(write.subIndex >> 8), uint8_t(write.subIndex),
                             uint8_t(write.value >> 8), uint8_t(write.value)};
    appendFrame(bytes, Protocol::ParameterWrite, 5, data);
}

// Parameter writes handed to the port in blocks of this many frames: a long table leaves in a
// few large writes, and a port that fails on the way stops the rest.
constexpr size_t kWritesPerBlock = 256;

// How long Reload lets the stop (and whatever was queued before it) leave before the download
// takes the port: a whole Start sequence takes about a second at 9600 baud.
constexpr int kStopDrainMs = 2000;

} // namespace

CMotorCommands::CMotorCommands(CBLDCParameters& set)
    : m_set(set)
{
}

void CMotorCommands::SendByte(uint8_t byte)
{
    portOf(m_set).SetOutput(QByteArray(1, char(byte)));
}

void CMotorCommands::SendFrame(uint8_t type, int length, const uint8_t* data)
{
    CMSComm& port = portOf(m_set);
    QByteArray bytes;
    appendFrame(bytes, type, length, data);
    port.SetOutput(bytes);
}

void CMotorCommands::SendParameter(int index, int subIndex, int value)
{
    SendParameters({{index, subIndex, value}});
}

void CMotorCommands::SendParameters(const ParameterWrites& writes)
{
    if (writes.empty())
        return;
    CMSComm& port = portOf(m_set);
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min(writes.size(), kWritesPerBlock) * 7));
    for (size_t i = 0; i < writes.size(); ++i) {
        appendParameter(bytes, writes[i]);
        if ((i + 1) % kWritesPerBlock == 0 || i + 1 == writes.size()) {
            port.SetOutput(bytes);
            bytes.clear();
        }
    }
}

void CMotorCommands::IncreaseControlValue(int n)
{
    const uint8_t data[2] = {uint8_t(n >> 8), uint8_t(n)};
    SendFrame(Protocol::IncreaseControl, 2, data);
}

void CMotorCommands::DecreaseControlValue(int n)
{
    const uint8_t data[2] = {uint8_t(n >> 8), uint8_t(n)};
    SendFrame(Protocol::DecreaseControl, 2, data);
}

void CMotorCommands::SendStartupCommand()
{
    SendFrame(Protocol::Startup, 0, nullptr);
}

void CMotorCommands::OpenCommPort()
{
    CMSComm& comm = portOf(m_set);
    // Bytes handed to a port that then died may never have arrived: the next Start sends all.
    comm.SetLossHandler([set = &m_set, notice = m_lossNotice](const QString& text) {
        set->MarkEverythingPending();
        if (notice)
            notice(text);
        else
            ReportPortError(CPortError(text));
    });
    if (comm.GetPortOpen())
        comm.SetPortOpen(false);
    // A number from the parameter file that the control cannot hold would open another port
    // (unless a device was named in its place).
    const int number = m_set.m_nComPort;
    if (comm.GetDevice().isEmpty() && (number < 1 || number > Paths::kMaxComPort))
        throw CPortError(Paths::ComPortRangeError(QStringLiteral("COM%1").arg(number)));
    comm.SetCommPort(short(number));
    comm.SetSettings(QStringLiteral("9600,N,8,1"));
    comm.SetInputLen(0);
    comm.SetInBufferSize(8192);
    comm.SetInputMode(CMSComm::comInputModeBinary);
    comm.SetRThreshold(1);
    comm.SetPortOpen(true);
}

void CMotorCommands::StopMotor()
{
    SendFrame(Protocol::Stop, 0, nullptr);
}

void CMotorCommands::StartMotor()
{
    CBLDCParameters& set = m_set;
    StopMotor();
    const uint8_t modes[4] = {uint8_t(set.m_nBldcMode), uint8_t(set.m_bRecordMode ? 1 : 0),
                              uint8_t(set.m_bDiagnosisMode ? 1 : 0), uint8_t(set.m_bComparatorsMode ? 1 : 0)};
    SendFrame(Protocol::Modes, 4, modes);
    StopMotor();

    // Each object sends only its pending tables and clears its own flags. The ramps are
    // computed with the period held now; SendTimerValues derives it again after them.
    set.m_states.SendPatterns(*this, set.m_nBldcMode, set.m_nBridgeConfiguration, set.m_nBridgeModulation);
    set.m_positioningRamp.SendTable(*this, set.m_nTimer13Period);
    set.m_acceleratingRamp.SendTable(*this, set.m_nBldcMode, set.m_bRecordMode);
    set.m_rampUp.SendTable(*this, set.m_nTimer13Period);

    if (set.m_bSendScalars) {
        SendParameters({
            {Protocol::PassiveState, 0, set.GetPassiveState()},
            {Protocol::BridgeModulation, 0, set.m_nBridgeModulation},
            {Protocol::BridgeConfiguration, 0, set.m_nBridgeConfiguration},
            {Protocol::LockingEvents, 0, set.m_nLockingEvents},
            {Protocol::NonSamplingEvents, 0, set.m_nNonSamplingEvents},
            {Protocol::MotorDirection, 0, set.m_bMotorDirection ? 1 : 0},
        });
        set.m_bSendScalars = false;
    }

    SendTimerValues();
    SendFrame(Protocol::Start, 0, nullptr);
}

void CMotorCommands::SendTimerValues()
{
    CBLDCParameters& set = m_set;
    // The duty cycle the motor runs at now, kept across the change of period below. A control
    // value above the period is a duty cycle below 0 %, not a wrapped-around huge one.
    const int oldPeriod = set.m_nTimer13Period;
    const int controlValue = set.m_nControlValue;
    const float dutyCycle = float(double(oldPeriod - controlValue) * 100.0 / double(oldPeriod));

    set.ComputeTimer13();
    const int newPeriod = set.m_nTimer13Period;

    SendParameters({
        {Protocol::Timer13Period, 0, set.m_nTimer13Period},
        {Protocol::Timer13Divider, 0, set.m_nTimer13Divider},
        {Protocol::Timer13Reserved, 0, 0},
    });

    if (set.m_nMotorStatus != Protocol::kStatusRunning)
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

void CMotorCommands::ReloadFirmware()
{
    m_set.MarkEverythingPending();
    CMSComm& comm = portOf(m_set);
    // Nothing of the window runs in the middle of Reload: the stop leaves without the event
    // loop, and a loss on the way is told once Reload is over (told meanwhile, its box would
    // stand in the middle of Reload, and the reconnection would open the port the download holds).
    struct CHeld {
        CMSComm& comm;
        explicit CHeld(CMSComm& c) : comm(c) { comm.HoldLossReports(true); }
        ~CHeld() { comm.HoldLossReports(false); }
        CHeld(const CHeld&) = delete;
        CHeld& operator=(const CHeld&) = delete;
    } held(comm);
    // The motor stops before the board goes into its loader, whatever the last status said:
    // the stop is on the wire before the port is handed over. A port that will not open for
    // the stop would not serve the download either: the error ends the command here.
    if (!comm.GetPortOpen())
        OpenCommPort();
    StopMotor();
    comm.FlushOutput(kStopDrainMs);
    comm.SetPortOpen(false);
    if (m_downloadHook)
        m_downloadHook();
    // The board (new firmware, or a loader broken off) says where it stands. A device gone
    // meanwhile (a cable pulled during the download) is a lost port: it comes back by itself
    // when the board does, as after a loss during a run.
    try {
        OpenCommPort();
    } catch (const CPortError& error) {
        comm.NoteLost(error.Text());
        return;
    }
    SendStartupCommand();
}
