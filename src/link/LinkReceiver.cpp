/*
 * Collects the board's bytes into messages and acts on each one inside the call that delivers its
 * last byte. ProcessLinkByte traces the byte and steps the state machine; DispatchLinkMessage then
 * picks a handler by type, which decodes the data through DataAt, updates the pages and writes a
 * debug line. Type, length and buffer are shared members, so handlers must run before the next
 * byte arrives. Pages and traces are both optional.
 */
#include "link/LinkReceiver.h"

#include "link/LinkPages.h"
#include "link/PortErrorReport.h"
#include "link/TraceFailure.h"
#include "params/BLDCParameters.h"
#include "platform/Paths.h"
#include "platform/PortError.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
constexpr uint8_t kStartOfFrame = 0xFF;
constexpr int kBytesPerTraceLine = 32;
constexpr int kStepTimerDivider = 128;
const QString kRs232Trace = QStringLiteral("rs232.txt");
const QString kDebugTrace = QStringLiteral("debug.txt");
const QString kRecordDump = QStringLiteral("DebugBuffer.txt");

// The values are the header's high nibble left in place, so they compare directly with m_rxType.
enum MessageType : uint8_t {
    MotorStatus = 0x00,
    Speed = 0x10,
    ControlValue = 0x20,
    StateReport = 0x40,
    EndOfRecord = 0xE0,
    RecordBuffer = 0xF0,
};
} // namespace

CLinkReceiver::CLinkReceiver(CLinkPages* pages, Traces traces)
    : CLinkReceiver(pages, traces, theParameters)
{
}

// The parameters are kept by reference and the pages by pointer, so both must outlive the
// receiver.
CLinkReceiver::CLinkReceiver(CLinkPages* pages, Traces traces, CBLDCParameters& parameters)
    : m_pages(pages)
    , m_parameters(parameters)
    , m_bTraces(traces == Traces::Write)
{
    // A trace that cannot be opened is not written; the user hears of it once.
    if (m_bTraces) {
        if (!m_rs232Log.Open(Paths::TracePath(kRs232Trace)))
            TraceFailure::Report(kRs232Trace, m_rs232Log.ErrorString());
        if (!m_debugLog.Open(Paths::TracePath(kDebugTrace)))
            TraceFailure::Report(kDebugTrace, m_debugLog.ErrorString());
    }
}

CLinkReceiver::~CLinkReceiver()
{
    FlushTraces();
}

void CLinkReceiver::FlushTraces()
{
    if (m_rs232Log.IsOpen()) {
        m_rs232Log.Flush();
        TraceFailure::Check(m_rs232Log, kRs232Trace);
    }
    if (m_debugLog.IsOpen()) {
        m_debugLog.Flush();
        TraceFailure::Check(m_debugLog, kDebugTrace);
    }
}

void CLinkReceiver::ProcessLinkByte(uint8_t byte)
{
    if (m_rs232Log.IsOpen()) {
        m_rs232Log.Printf("0x%.2x ", byte);
        // The count runs across message boundaries, so a trace line holds 32 bytes wherever frames
        // begin or end.
        if (++m_rs232Count % kBytesPerTraceLine == 0) {
            m_rs232Log.Write("\n");
            m_rs232Log.Flush();
            TraceFailure::Check(m_rs232Log, kRs232Trace);
        }
    }

    switch (m_rxState) {
    case WaitStart:
        // The last message's buffer is released only here, on the first byte after it; until then
        // its data can still be read.
        m_rxData.reset();
        m_rxCapacity = 0;
        if (byte == kStartOfFrame)
            m_rxState = Header;
        break;
    case Header:
        m_rxLength = byte & 0x0F;
        m_rxType = byte & 0xF0;
        m_rxIndex = 0;
        if (m_rxLength == 0) {
            DispatchLinkMessage();
            m_rxState = WaitStart;
        } else if (m_rxLength == 15) {
            m_rxState = LengthHigh;
        } else {
            m_rxState = Data;
        }
        break;
    case Data:
        // The buffer is allocated at the first data byte, once the final length is known, and is
        // zero-filled.
        if (!m_rxData || m_rxCapacity < m_rxLength + 1) {
            m_rxData = std::make_unique<uint8_t[]>(m_rxLength + 1);
            m_rxCapacity = m_rxLength + 1;
        }
        m_rxData[m_rxIndex++] = byte;
        if (m_rxIndex >= m_rxLength) {
            DispatchLinkMessage();
            m_rxState = WaitStart;
        }
        break;
    case LengthHigh:
        m_rxLength = uint32_t(byte) * 256;
        m_rxState = LengthLow;
        break;
    case LengthLow:
        // High byte first: 0x01 then 0x2C gives 256 + 44 = 300. An extended length may also be 0,
        // which completes the message without data.
        m_rxLength = (m_rxLength + byte) & 0xFFFF;
        if (m_rxLength == 0) {
            DispatchLinkMessage();
            m_rxState = WaitStart;
        } else {
            m_rxState = Data;
        }
        break;
    default:
        m_rxState = WaitStart;
        break;
    }
}

// Each case checks the length its handler needs; a shorter message or an unknown type is dropped
// without a word. The traces are flushed either way.
void CLinkReceiver::DispatchLinkMessage()
{
    const uint32_t length = m_rxLength;
    switch (m_rxType) {
    case MotorStatus:
        if (length >= 2) {
            if (m_pages)
                m_pages->SetMotorStatus(DataAt(0), DataAt(1));
            DebugLine("Motor Status : %d %d\n", DataAt(0), DataAt(1));
        }
        break;
    case Speed:
        if (length >= 3)
            DispatchSpeed();
        break;
    case ControlValue:
        if (length >= 2)
            DispatchControlValue();
        break;
    case StateReport:
        // State reports reach the page only in diagnosis mode.
        if (m_parameters.m_bDiagnosisMode && length >= 3 && m_pages)
            m_pages->SetDiagnosisState(true, DataAt(0), DataAt(1), char(DataAt(2)));
        break;
    case EndOfRecord:
        DebugLine("End hall log \n");
        // The end of a recording makes the receiver ask for the buffer; a type 0xF0 message coming
        // in is then handled by DispatchRecordBuffer.
        RequestRecordBuffer();
        break;
    case RecordBuffer:
        if (length > 0)
            DispatchRecordBuffer();
        break;
    default:
        break;
    }
    FlushTraces();
}

void CLinkReceiver::DispatchSpeed()
{
    const int period = DataAt(0) * 256 + DataAt(1);
    // The mask keeps the exponent within 0 to 31, so the shift of a 32-bit 1 below stays defined.
    const int exponent = DataAt(2) & 0x1F;
    float speed = 0.0f;
    // A period of 0xFFFF is shown as standstill, speed 0.
    if (period != 0xFFFF) {
        // One mechanical revolution takes 6 commutation steps per pole pair.
        const double countsPerSecond = double(m_parameters.GetTimerClock()) / double(1u << exponent);
        // With a timer clock of 1000000, exponent 4 and period 625, this is 625 / 62500 = 0.01 s;
        // 4 pole pairs then give 60 / (0.01 * 24) = 250 rpm.
        const double stepSeconds = period / countsPerSecond;
        speed = float(60.0 / (stepSeconds * 6.0 * m_parameters.m_nPolePairs));
    }
    if (m_pages)
        m_pages->SetSpeed(speed);
    DebugLine("Motor Speed : %d %d %f\n", DataAt(0), DataAt(1), double(speed));
}

void CLinkReceiver::DispatchControlValue()
{
    const int value = DataAt(0) * 256 + DataAt(1);
    const int period = m_parameters.m_nTimer13Period;
    // The duty cycle falls as the value rises: with a period of 1000, a value of 250 gives 75
    // percent and 0 gives 100.
    const float dutyCycle = float(double(period - value) * 100.0 / double(period));
    if (m_pages)
        m_pages->SetDutyCycle(dutyCycle);
    m_parameters.m_nControlValue = value;
    DebugLine("Control Value : %d %d %d\n", DataAt(0), DataAt(1), value);
}

void CLinkReceiver::DispatchRecordBuffer()
{
    const uint32_t length = m_rxLength;
    DebugLine("Record buffer : %d %d %d\n", int(length), DataAt(0), DataAt(1));
    // Any mode but 0 hands the bytes on undecoded as flags, and no dump is written.
    if (m_parameters.m_nBldcMode != 0) {
        if (m_pages)
            m_pages->SetRecordFlags(m_rxData.get(), int(length));
        return;
    }
    // Hall sensors: big-endian step times; a missing last low byte counts as 0.
    const uint32_t count = (length + 1) / 2;
    std::vector<uint16_t> values(count);
    for (uint32_t k = 0; k < count; ++k)
        values[k] = uint16_t(DataAt(2 * k) << 8 | DataAt(2 * k + 1));
    WriteRecordDump(values.data(), count);
    if (m_pages)
        m_pages->AddRecordedCurve(values.data(), int(count));
}

void CLinkReceiver::WriteRecordDump(const uint16_t* values, uint32_t count)
{
    // Returning early here or on a failed open loses only the dump; the caller still passes the
    // curve to the page.
    if (!m_bTraces)
        return;
    CTextFile dump;
    if (!dump.Open(Paths::TracePath(kRecordDump))) {
        TraceFailure::Report(kRecordDump, dump.ErrorString());
        return;
    }
    const double clock = m_parameters.GetTimerClock();
    for (uint32_t k = 0; k < count; ++k) {
        // The third byte is the first of the next entry, as the firmware's log lays them out.
        const uint8_t next = DataAt(2 * k + 2);
        dump.Printf("0x%.2x 0x%.2x 0x%.2x globaltime: 0x%.4x\tstate: 0x%.2x\t", DataAt(2 * k), DataAt(2 * k + 1),
                    next, values[k], next);
        // Ticks become seconds: a value of 1000 at a clock of 1000000 is 1000 * 128 / 1000000 =
        // 0.128.
        dump.Printf("time: %f\n", values[k] * double(kStepTimerDivider) / clock);
    }
    dump.Flush();
    TraceFailure::Check(dump, kRecordDump);
    dump.Close();
}

void CLinkReceiver::RequestRecordBuffer()
{
    // Sent from the receive event, not from a user's command: a port error is reported here and
    // goes no further, so the receiver keeps its state.
    try {
        m_parameters.SendFrame(0xF0, 0, nullptr);
    } catch (const CPortError& error) {
        ReportPortError(error);
    }
}

void CLinkReceiver::DebugLine(const char* format, ...)
{
    // Nothing is formatted unless the file or the echo will take it.
    if (!m_debugLog.IsOpen() && !m_debugEcho)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0)
        return;
    // vsnprintf returns the length the full text would have had, so a line cut to fit is capped at
    // the 255 characters actually stored.
    const QByteArrayView text(line, std::min<int>(length, int(sizeof line) - 1));
    m_debugLog.Write(text);
    // A cut line may have lost its line break, so the break is removed only if it is there.
    if (m_debugEcho)
        m_debugEcho(text.endsWith('\n') ? text.chopped(1).toByteArray() : text.toByteArray());
}
