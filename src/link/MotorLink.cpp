#include "link/MotorLink.h"

#include "link/LinkTraceSink.h"
#include "link/MotorCommands.h"
#include "motor/Speed.h"
#include "params/BLDCParameters.h"
#include "protocol/Protocol.h"
#include "serial/MSComm.h"
#include "serial/PortError.h"
#include "serial/PortErrorReport.h"

#include <QMetaMethod>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace {
constexpr int kBytesPerTraceLine = 32;

// "0x%.2x " without printf: the byte traces see every byte.
void appendHex(QByteArray& text, uint8_t byte)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const char chars[5] = {'0', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F], ' '};
    text.append(chars, 5);
}
} // namespace

CMotorLink::CMotorLink(CMSComm* comm, CBLDCParameters& parameters, CLinkTraceSink* traces, QObject* parent)
    : QObject(parent)
    , m_comm(comm)
    , m_parameters(parameters)
    , m_traces(traces)
{
    if (m_comm) {
        connect(m_comm, &CMSComm::OnComm, this, &CMotorLink::OnComm);
        connect(m_comm, &CMSComm::PortLost, this, &CMotorLink::PortLost);
        // Every port starts clean: the rest of a frame cut off by a lost port never arrives,
        // and the next port's bytes are no part of it.
        connect(m_comm, &CMSComm::OpenChanged, this, &CMotorLink::StartClean);
        connect(m_comm, &CMSComm::PortLost, this, [this] {
            if (!m_comm->GetPortOpen())
                StartClean();
        });
    }
}

void CMotorLink::StartClean()
{
    if (m_framer.InFrame())
        ++m_nCutFrames;
    m_framer.Restart();
}

CMotorLink::~CMotorLink() = default;

void CMotorLink::OnComm()
{
    if (m_comm->GetCommEvent() != CMSComm::comEvReceive)
        return;
    const QVariant input = m_comm->GetInput();
    if (input.typeId() != QMetaType::QByteArray)
        return;
    TakeDelivery(input.toByteArray());
}

void CMotorLink::TakeDelivery(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    emit DeliveryArrived(bytes);
    if (m_traces) {
        QByteArray text;
        text.reserve(bytes.size() * 5);
        for (const char byte : bytes)
            appendHex(text, uint8_t(byte));
        m_traces->ReceiveTrace(text);
    }
    ProcessLinkBytes(bytes);
    m_nReceived += bytes.size();
    emit BytesReceived(int(bytes.size()));
}

void CMotorLink::ProcessLinkByte(uint8_t byte)
{
    if (m_traces) {
        QByteArray text;
        appendHex(text, byte);
        if (++m_rs232Count % kBytesPerTraceLine == 0)
            text.append('\n');
        m_traces->ByteTrace(text);
    }
    if (m_framer.Push(byte))
        DispatchLinkMessage();
}

void CMotorLink::ProcessLinkBytes(QByteArrayView bytes)
{
    if (m_traces) {
        for (const char byte : bytes)
            ProcessLinkByte(uint8_t(byte));
        return;
    }
    // Untraced, the bytes go straight to the framer.
    for (const char byte : bytes) {
        if (m_framer.Push(uint8_t(byte)))
            DispatchLinkMessage();
    }
}

void CMotorLink::DispatchLinkMessage()
{
    const uint32_t length = m_framer.Length();
    // The copy is made for listeners only (the Debug page): the link itself reads the framer.
    static const QMetaMethod arriving = QMetaMethod::fromSignal(&CMotorLink::MessageArriving);
    if (isSignalConnected(arriving))
        emit MessageArriving(m_framer.Type(), QByteArray(reinterpret_cast<const char*>(m_framer.Payload()), qsizetype(m_framer.Payload() ? length : 0)));
    switch (m_framer.Type()) {
    case Protocol::MotorStatus:
        if (length >= Protocol::kMotorStatusLength) {
            ApplyMotorStatus(m_framer.At(0), m_framer.At(1));
            DebugLine("Motor Status : %d %d\n", m_framer.At(0), m_framer.At(1));
        }
        break;
    case Protocol::Speed:
        if (length >= Protocol::kSpeedLength)
            DispatchSpeed();
        break;
    case Protocol::ControlValue:
        if (length >= Protocol::kControlValueLength)
            DispatchControlValue();
        break;
    case Protocol::StateReport:
        if (m_parameters.m_bDiagnosisMode && length >= Protocol::kStateReportLength)
            emit DiagnosisStateReported(true, m_framer.At(0), m_framer.At(1), char(m_framer.At(2)));
        break;
    case Protocol::EndOfRecord:
        DebugLine("End hall log \n");
        Answer([](CMotorCommands& commands) { commands.SendFrame(Protocol::RecordRequest, 0, nullptr); });
        break;
    case Protocol::RecordBuffer:
        if (length > 0)
            DispatchRecordBuffer();
        break;
    default:
        break;
    }
    if (m_traces)
        m_traces->MessageDone();
    emit MessageReceived(m_framer.Type());
}

void CMotorLink::ApplyMotorStatus(int status, int state)
{
    m_parameters.m_nMotorStatus = status;
    m_parameters.m_nMotorState = uint8_t(state);
    emit MotorStatusReported(status, state);
    if (status == Protocol::kStatusRunning && state >= Protocol::kStateLocked) {
        // A decrease by nothing makes the board report its control value.
        Answer([](CMotorCommands& commands) { commands.DecreaseControlValue(0); });
    }
}

void CMotorLink::DispatchSpeed()
{
    const int period = m_framer.At(0) * 256 + m_framer.At(1);
    const int exponent = m_framer.At(2) & Protocol::kPrescalerMask;
    float speed = 0.0f;
    if (period != Protocol::kNoSpeedPeriod) {
        const double countsPerSecond = double(m_parameters.GetTimerClock()) / double(1u << exponent);
        // A step of no time, or no pole pairs, is no speed the motor can have: it goes on as
        // infinity, and whoever shows it decides.
        speed = float(Speed::Rpm(period / countsPerSecond, m_parameters.m_nPolePairs)
                          .value_or(std::numeric_limits<double>::infinity()));
    }
    emit SpeedReported(speed);
    DebugLine("Motor Speed : %d %d %f\n", m_framer.At(0), m_framer.At(1), double(speed));
}

void CMotorLink::DispatchControlValue()
{
    const int value = m_framer.At(0) * 256 + m_framer.At(1);
    const int period = m_parameters.m_nTimer13Period;
    const float dutyCycle = float(double(period - value) * 100.0 / double(period));
    emit DutyCycleReported(dutyCycle);
    m_parameters.m_nControlValue = value;
    DebugLine("Control Value : %d %d %d\n", m_framer.At(0), m_framer.At(1), value);
}

void CMotorLink::DispatchRecordBuffer()
{
    const uint32_t length = m_framer.Length();
    DebugLine("Record buffer : %d %d %d\n", int(length), m_framer.At(0), m_framer.At(1));
    if (m_parameters.m_nBldcMode != 0) {
        emit RecordFlagsReceived(QByteArray(reinterpret_cast<const char*>(m_framer.Payload()), qsizetype(length)));
        return;
    }
    // Hall sensors: big-endian step times; a missing last low byte counts as 0.
    const uint32_t count = (length + 1) / 2;
    QList<uint16_t> stepTimes(count);
    for (uint32_t k = 0; k < count; ++k)
        stepTimes[k] = uint16_t(m_framer.At(2 * k) << 8 | m_framer.At(2 * k + 1));
    WriteRecordDump(stepTimes);
    emit RecordedCurveReceived(stepTimes);
}

void CMotorLink::WriteRecordDump(const QList<uint16_t>& stepTimes)
{
    if (!m_traces)
        return;
    const double clock = m_parameters.GetTimerClock();
    QByteArray text;
    char line[160];
    const auto append = [&](int size) { text.append(line, std::clamp(size, 0, int(sizeof line) - 1)); };
    for (qsizetype k = 0; k < stepTimes.size(); ++k) {
        // The third byte is the first of the next entry, as the firmware's log lays them out.
        const uint32_t at = uint32_t(2 * k);
        const uint8_t next = m_framer.At(at + 2);
        append(std::snprintf(line, sizeof line, "0x%.2x 0x%.2x 0x%.2x globaltime: 0x%.4x\tstate: 0x%.2x\t",
                             m_framer.At(at), m_framer.At(at + 1), next, stepTimes[k], next));
        append(std::snprintf(line, sizeof line, "time: %f\n", stepTimes[k] * double(Protocol::kStepTimerDivider) / clock));
    }
    m_traces->RecordDump(text);
}

template <class F>
void CMotorLink::Answer(F send)
{
    // With no port bound to the parameter set (nothing of the tool receives then; a link fed
    // by hand may) there is nobody to answer.
    if (!m_parameters.m_pComm)
        return;
    // Sent from the receive event, not from a user's command: a port error goes no further,
    // so the link keeps its state, and is told once the event loop is back, never from inside
    // the dispatch of a message.
    try {
        CMotorCommands commands(m_parameters);
        send(commands);
    } catch (const CPortError& error) {
        QMetaObject::invokeMethod(this, [error] { ReportPortError(error); }, Qt::QueuedConnection);
    }
}

void CMotorLink::DebugLine(const char* format, ...)
{
    if (!m_traces)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0)
        return;
    m_traces->DebugLine(QByteArrayView(line, std::min<int>(length, int(sizeof line) - 1)));
}
