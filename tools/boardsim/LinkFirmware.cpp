#include "boardsim/LinkFirmware.h"

#include <algorithm>
#include <cmath>

namespace {
enum RxState { WaitStart, Header, Data, LengthHigh, LengthLow };

constexpr uint8_t kStart = 0xFF;
constexpr int kStepTimerDivider = 128;
constexpr int kRampPoints = 50;
} // namespace

CLinkFirmware::CLinkFirmware(CMotorConfig config)
    : m_config(config)
{
}

void CLinkFirmware::Restart()
{
    m_rxState = WaitStart;
    m_rxData.clear();
    m_parameters.clear();
    m_modes = Modes();
    m_phase = Stopped;
    // Makes the next Tick use a dt of 0 instead of the time since the last tick before the
    // restart.
    m_ticked = false;
    m_rpm = 0.0;
    m_stepPhase = 0.0;
    m_commutationState = 0;
    m_controlValue = kDefaultPeriod;
    m_recording = false;
    m_recordTarget = 0;
    m_record.clear();
}

std::optional<int> CLinkFirmware::Parameter(int index, int subIndex) const
{
    const auto it = m_parameters.find({index, subIndex});
    if (it == m_parameters.end())
        return std::nullopt;
    return it->second;
}

// The fallback stands in for a parameter that was not received; a received 0 is returned as 0.
int CLinkFirmware::Param(int index, int subIndex, int fallback) const
{
    return Parameter(index, subIndex).value_or(fallback);
}

int CLinkFirmware::Period() const
{
    return Param(17, 0, kDefaultPeriod);
}

// A higher control value means less drive: period 1000 and value 700 give 0.3. The clamp covers a
// period that changed after the value was set.
double CLinkFirmware::DutyCycle() const
{
    const int period = Period();
    if (period <= 0)
        return 0.0;
    return std::clamp(double(period - m_controlValue) / period, 0.0, 1.0);
}

// Six commutation steps per electrical turn: 3000 rpm with 4 pole pairs gives 50 * 6 * 4 = 1200.
double CLinkFirmware::StepsPerSecond() const
{
    return m_rpm / 60.0 * 6.0 * m_config.polePairs;
}

// For example, FF C5 0E 00 00 00 64 is type 0xC0 with 5 data bytes and sets parameter 14,
// sub-index 0, to 100. A 0xFF inside a frame is data, as a start is looked for between frames.
void CLinkFirmware::Receive(uint8_t byte, Clock::time_point now)
{
    switch (m_rxState) {
    case WaitStart:
        if (byte == kStart)
            m_rxState = Header;
        return;
    case Header:
        m_rxType = byte & 0xF0;
        m_rxLength = byte & 0x0F;
        m_rxData.clear();
        // A length nibble of 15 is no length but announces two length bytes, high byte first.
        if (m_rxLength == 15)
            m_rxState = LengthHigh;
        else if (m_rxLength == 0)
            Dispatch(now);
        else
            m_rxState = Data;
        return;
    case LengthHigh:
        m_rxLength = size_t(byte) << 8;
        m_rxState = LengthLow;
        return;
    case LengthLow:
        m_rxLength |= byte;
        // An empty frame must be dispatched here: the data state adds a byte before it compares
        // sizes, so a length of 0 would not match there.
        if (m_rxLength == 0)
            Dispatch(now);
        else
            m_rxState = Data;
        return;
    default:
        m_rxData.push_back(byte);
        if (m_rxData.size() == m_rxLength)
            Dispatch(now);
        return;
    }
}

void CLinkFirmware::Dispatch(Clock::time_point now)
{
    m_rxState = WaitStart;
    m_frames.push_back({m_rxType, m_rxData});
    const std::vector<uint8_t>& d = m_rxData;
    switch (m_rxType) {
    case 0x00:
        Stop();
        break;
    case 0x10:
        Start(now);
        break;
    case 0x20:
        if (d.size() >= 4)
            m_modes = {d[0], d[1] != 0, d[2] != 0, d[3] != 0};
        break;
    case 0x40:
    case 0x50:
        if (d.size() >= 2) {
            const int n = d[0] << 8 | d[1];
            // The frame carries a change, not a new value. While positioning or accelerating, the
            // next Tick replaces the result with a ramp point, so a change lasts when the motor is
            // locked.
            const int value = m_rxType == 0x40 ? m_controlValue + n : m_controlValue - n;
            m_controlValue = std::clamp(value, 0, std::max(Period(), 0));
            SendControlValue();
        }
        break;
    case 0x60: // the program has started: tell it where the motor stands
        SendStatus(Status(), m_phase == Stopped ? 0 : int(m_phase));
        break;
    case 0xC0:
        if (d.size() >= 5)
            m_parameters[{d[0], d[1] << 8 | d[2]}] = d[3] << 8 | d[4];
        break;
    case 0xF0:
        SendRecordBuffer();
        break;
    default:
        break;
    }
}

// The control value starts at the full period, a duty cycle of 0. The commutation state is kept,
// since the rotor stays where it was.
void CLinkFirmware::Start(Clock::time_point now)
{
    m_controlValue = Period();
    m_rpm = 0.0;
    m_stepPhase = 0.0;
    m_nextReport = now + std::chrono::milliseconds(kReportIntervalMs);
    m_record.clear();
    m_recording = false;
    EnterPhase(Positioning, now);
}

// Speed and record are left alone: later ticks let the motor run down, and a 0xF0 frame can still
// fetch the record.
void CLinkFirmware::Stop()
{
    m_phase = Stopped;
    m_recording = false;
    SendStatus(0, 0);
}

void CLinkFirmware::EnterPhase(Phase phase, Clock::time_point now)
{
    m_phase = phase;
    m_phaseStart = now;
    SendStatus(1, int(phase));
    if (phase == Accelerating && m_modes.record && m_modes.bldcMode == 0) {
        m_recording = true;
        m_recordTarget = size_t(std::max(Param(14, 0, kDefaultRecordPoints), 0));
        // Reported as complete at once, because AdvanceMotor stores a value before it checks the
        // target and would record one step too many.
        if (m_recordTarget == 0) {
            m_recording = false;
            SendFrame(0xE0, {});
        }
    }
    if (phase == Locked && m_modes.record && m_modes.bldcMode != 0) {
        // Sensorless record: one flag per accelerating step, 0 where no zero crossing was seen.
        const int points = std::max(Param(5, 0, 0), 0);
        m_record.clear();
        std::vector<uint8_t> flags;
        // The first quarter counts as unseen: 100 points give 25 zeros, then 75 ones.
        for (int i = 0; i < points; ++i)
            flags.push_back(i < points / 4 ? 0 : 1);
        if (!flags.empty())
            SendFrame(0xF0, flags);
    }
}

void CLinkFirmware::Tick(Clock::time_point now)
{
    const double dt = m_ticked ? std::chrono::duration<double>(now - m_lastTick).count() : 0.0;
    m_lastTick = now;
    m_ticked = true;
    if (m_phase == Stopped) {
        AdvanceMotor(dt);
        return;
    }

    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_phaseStart).count();
    if (m_phase == Positioning) {
        // Step length in milliseconds, at least 1 because it divides below. With 10, 125 ms is
        // point 12, and the phase ends at 500 ms, after all 50 points.
        const int step = std::max(Param(3, 0, kDefaultStepLength), 1);
        const int point = int(std::min<long long>(elapsedMs / step, kRampPoints - 1));
        m_controlValue = Param(2, point, Period());
        if (elapsedMs >= (long long)step * kRampPoints)
            EnterPhase(Accelerating, now);
    } else if (m_phase == Accelerating) {
        const int step = std::max(Param(16, 0, kDefaultStepLength * 2), 1);
        const int point = int(std::min<long long>(elapsedMs / step, kRampPoints - 1));
        // Without a table the value is 70 % of the period, a duty cycle of about 0.3. A motor that
        // never locks stays on the last point.
        m_controlValue = Param(15, point, Period() * 7 / 10);
        if (elapsedMs >= (long long)step * kRampPoints && !m_config.neverLocks)
            EnterPhase(Locked, now);
    }
    AdvanceMotor(dt);

    if (now >= m_nextReport) {
        m_nextReport += std::chrono::milliseconds(kReportIntervalMs);
        if (m_nextReport <= now) // the board was held up: no burst of stale reports
            m_nextReport = now + std::chrono::milliseconds(kReportIntervalMs);
        SendSpeed();
        if (m_modes.diagnosis) {
            const int hall = Param(0, m_commutationState, 0);
            SendFrame(0x40, {1, uint8_t(m_commutationState), uint8_t(hall)});
        }
    }
}

void CLinkFirmware::AdvanceMotor(double dt)
{
    // The rotor only aligns while positioning; after that the speed follows the duty cycle.
    const double target = (m_phase == Accelerating || m_phase == Locked) ? m_config.maxRpm * DutyCycle() : 0.0;
    // The exponential form makes the result independent of the tick length: for a constant target,
    // two ticks of 5 ms end at the same speed as one of 10 ms.
    if (dt > 0.0 && m_config.timeConstant > 0.0)
        m_rpm += (target - m_rpm) * (1.0 - std::exp(-dt / m_config.timeConstant));
    if (m_phase == Stopped || m_phase == Positioning)
        return;

    const double stepsPerSecond = StepsPerSecond();
    m_stepPhase += stepsPerSecond * dt;
    // One tick can cover several steps. The phase is below 1 between calls, so getting in here
    // means the speed is above 0 and the division below is sound.
    while (m_stepPhase >= 1.0) {
        m_stepPhase -= 1.0;
        m_commutationState = (m_commutationState + 1) % 6;
        if (m_recording) {
            const double counts = double(m_config.timerClock) / kStepTimerDivider / stepsPerSecond;
            m_record.push_back(uint16_t(std::min(counts, 65535.0)));
            if (m_record.size() >= m_recordTarget) {
                m_recording = false;
                SendFrame(0xE0, {});
            }
        }
    }
}

void CLinkFirmware::SendFrame(uint8_t type, const std::vector<uint8_t>& data)
{
    const size_t length = std::min<size_t>(data.size(), 0xFFFF);
    // Room for the longest header, four bytes; the resize below trims what a short one leaves
    // over. Data of 14 bytes still fits the nibble, while 15 needs the long form FF, type | 0F,
    // 00, 0F.
    std::vector<uint8_t> frame(length + 4);
    size_t at = 0;
    frame[at++] = kStart;
    if (length < 15) {
        frame[at++] = uint8_t(type | length);
    } else {
        frame[at++] = uint8_t(type | 0x0F);
        frame[at++] = uint8_t(length >> 8);
        frame[at++] = uint8_t(length);
    }
    std::copy_n(data.begin(), length, frame.begin() + long(at));
    frame.resize(at + length);
    Send(frame);
}

void CLinkFirmware::SendStatus(int status, int state)
{
    SendFrame(0x00, {uint8_t(status), uint8_t(state)});
}

void CLinkFirmware::SendSpeed()
{
    if (m_config.reportedPeriod >= 0) {
        SendFrame(0x10, {uint8_t(m_config.reportedPeriod >> 8), uint8_t(m_config.reportedPeriod), 0});
        return;
    }
    const double stepsPerSecond = StepsPerSecond();
    if (stepsPerSecond < 1e-3) {
        SendFrame(0x10, {0xFF, 0xFF, 0});
        return;
    }
    // The smallest prescaler that keeps the commutation period within 16 bits.
    for (int e = 0; e < 32; ++e) {
        const double counts = double(m_config.timerClock) / double(1u << e) / stepsPerSecond;
        if (counts < 65535.0) {
            const int v = int(counts);
            SendFrame(0x10, {uint8_t(v >> 8), uint8_t(v), uint8_t(e)});
            return;
        }
    }
    SendFrame(0x10, {0xFF, 0xFF, 0});
}

void CLinkFirmware::SendControlValue()
{
    const int value = m_config.reportedControlValue >= 0 ? m_config.reportedControlValue : m_controlValue;
    SendFrame(0x20, {uint8_t(value >> 8), uint8_t(value)});
}

void CLinkFirmware::SendRecordBuffer()
{
    std::vector<uint8_t> bytes;
    for (const uint16_t value : m_record) {
        bytes.push_back(uint8_t(value >> 8));
        bytes.push_back(uint8_t(value));
    }
    SendFrame(0xF0, bytes);
}
