#pragma once

#include <cstdint>

// Every number of the motor link between the tool and the board's firmware. A frame is the
// start byte, a header (message type in the high nibble, data length in the low nibble, 15
// announcing a 16-bit big-endian length in the next two bytes) and the data; no checksum.
namespace Protocol {

constexpr uint8_t kStartOfFrame = 0xFF;
constexpr uint8_t kTypeMask = 0xF0;
constexpr uint8_t kLengthMask = 0x0F;
// A low nibble of 15: the length follows in two bytes. The tool itself never sends one.
constexpr uint8_t kExtendedLength = 0x0F;
// The longest data a frame of the tool carries in its header.
constexpr int kMaxShortLength = 14;
constexpr uint32_t kMaxLength = 0xFFFF;

// Messages from the tool to the board.
enum Command : uint8_t {
    Stop = 0x00,
    Start = 0x10,
    Modes = 0x20,           // BLDC mode, record, diagnosis, comparators
    IncreaseControl = 0x40, // n, big-endian: raises the compare value, lowers the duty cycle
    DecreaseControl = 0x50, // n, big-endian: lowers the compare value, raises the duty cycle
    Startup = 0x60,
    ParameterWrite = 0xC0, // index, sub-index (16 bits), value (16 bits), big-endian
    RecordRequest = 0xF0,  // asks for the record buffer once the record log has ended
};

// Messages from the board to the tool, and the data each needs at least.
enum Message : uint8_t {
    MotorStatus = 0x00,  // status, state
    Speed = 0x10,        // period high, period low, prescaler exponent
    ControlValue = 0x20, // 16-bit big-endian compare value
    StateReport = 0x40,  // commutation state, in diagnosis mode
    EndOfRecord = 0xE0,
    RecordBuffer = 0xF0, // sensorless: flags; Hall sensors: big-endian step times
};
constexpr uint32_t kMotorStatusLength = 2;
constexpr uint32_t kSpeedLength = 3;
constexpr uint32_t kControlValueLength = 2;
constexpr uint32_t kStateReportLength = 3;

// Motor status reported by the board.
constexpr int kStatusStopped = 0;
constexpr int kStatusRunning = 1;
// Running states from this one on are a locked motor.
constexpr int kStateLocked = 3;
// A speed period of all ones is a motor at standstill; the third byte's low five bits are the
// timer prescaler's exponent.
constexpr int kNoSpeedPeriod = 0xFFFF;
constexpr uint8_t kPrescalerMask = 0x1F;
// The firmware counts step times (the accelerating table's, a record buffer's) in ticks of the
// timer clock divided by this.
constexpr int kStepTimerDivider = 128;

// Parameter indices of ParameterWrite; values wider than 16 bits travel as their low 16 bits.
enum Parameter : int {
    HallPatterns = 0,          // sub-index i: clockwise, N + i: counter-clockwise
    PWMPatterns = 1,           // sub-index i and N + i
    PositioningTable = 2,      // sub-index 0..49
    PositioningStepLength = 3,
    AcceleratingTable = 4,     // sub-index 0..N-1, sensorless
    AcceleratingNbPoints = 5,  // sensorless
    PassiveState = 6,
    BridgeModulation = 7,
    BridgeConfiguration = 8,
    LockingEvents = 9,
    NonSamplingEvents = 10,
    MotorDirection = 11,       // 1 clockwise, 0 counter-clockwise
    BEMFChannel = 12,          // sub-index i, sensorless
    BEMFDirection = 13,        // sub-index i, sensorless
    RecordNbPoints = 14,       // Hall sensors with record mode
    RampUpTable = 15,          // sub-index 0..49
    RampUpStepLength = 16,
    Timer13Period = 17,
    Timer13Divider = 18,
    Timer13Reserved = 19,      // always 0
};

} // namespace Protocol
