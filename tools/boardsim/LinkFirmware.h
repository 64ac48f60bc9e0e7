#pragma once

#include "boardsim/BoardModel.h"

#include <map>
#include <optional>
#include <utility>

// One frame as the board decoded it: the type (header with the length nibble cleared) and the data.
struct CBoardFrame {
    uint8_t type = 0;
    std::vector<uint8_t> data;

    bool operator==(const CBoardFrame&) const = default;
};

// The motor the firmware drives: a first-order speed model fed by the duty cycle.
struct CMotorConfig {
    int timerClock = 37500000; // Hz, the board's timer clock with the 10 MHz crystal
    int polePairs = 1;
    double maxRpm = 6000.0;    // steady speed at 100 % duty cycle
    double timeConstant = 0.25; // s
    bool neverLocks = false;    // a motor that does not follow: it accelerates for ever
    // A board whose reports are broken: when 0 or more, every speed report carries this
    // commutation period (prescaler 0), every control value report this value.
    int reportedPeriod = -1;
    int reportedControlValue = -1;
};

// The link firmware of the board: decodes every frame the program sends, keeps the modes and the
// parameter writes, and runs a small motor model that reports status, speed, control value,
// diagnosis states and record buffers the way the real firmware does.
class CLinkFirmware final : public CBoardModel {
public:
    enum Phase { Stopped, Positioning, Accelerating, Locked };

    struct Modes {
        int bldcMode = 1; // 0 Hall sensors, 1 sensorless
        bool record = false;
        bool diagnosis = false;
        bool comparators = false;
    };

    // Used when the program has not sent the parameter (fresh firmware defaults).
    static constexpr int kDefaultPeriod = 1874;
    static constexpr int kDefaultStepLength = 10; // ms per ramp point
    static constexpr int kDefaultRecordPoints = 100;
    static constexpr int kReportIntervalMs = 100;

    explicit CLinkFirmware(CMotorConfig config = {});

    void Receive(uint8_t byte, Clock::time_point now) override;
    void Tick(Clock::time_point now) override;
    // The line broke (cable pulled and plugged back): a frame cut off there is dropped.
    void LineReset() override { m_rxState = 0; }
    // No frame is being received: a byte now would have to be a frame's start.
    bool BetweenFrames() const { return m_rxState == 0; }
    // The chip was reset: the motor stands, the modes and parameters are the firmware's own
    // again. The frames received so far stay on record.
    void Restart();

    const std::vector<CBoardFrame>& Frames() const { return m_frames; }
    void ClearFrames() { m_frames.clear(); }
    std::optional<int> Parameter(int index, int subIndex) const;
    const std::map<std::pair<int, int>, int>& Parameters() const { return m_parameters; }
    const Modes& GetModes() const { return m_modes; }
    Phase GetPhase() const { return m_phase; }
    int Status() const { return m_phase == Stopped ? 0 : 1; }
    int ControlValue() const { return m_controlValue; }
    double Rpm() const { return m_rpm; }

private:
    void Dispatch(Clock::time_point now);
    void Start(Clock::time_point now);
    void Stop();
    void EnterPhase(Phase phase, Clock::time_point now);
    void AdvanceMotor(double dt);
    void SendFrame(uint8_t type, const std::vector<uint8_t>& data);
    void SendStatus(int status, int state);
    void SendSpeed();
    void SendControlValue();
    void SendRecordBuffer();
    int Param(int index, int subIndex, int fallback) const;
    int Period() const;
    double DutyCycle() const;
    double StepsPerSecond() const;

    CMotorConfig m_config;

    // frame decoder
    int m_rxState = 0;
    uint8_t m_rxType = 0;
    size_t m_rxLength = 0;
    std::vector<uint8_t> m_rxData;

    std::vector<CBoardFrame> m_frames;
    std::map<std::pair<int, int>, int> m_parameters;
    Modes m_modes;

    // motor model
    Phase m_phase = Stopped;
    Clock::time_point m_phaseStart;
    Clock::time_point m_lastTick;
    bool m_ticked = false;
    Clock::time_point m_nextReport;
    double m_rpm = 0.0;
    double m_stepPhase = 0.0;
    int m_commutationState = 0;
    int m_controlValue = kDefaultPeriod;

    // record mode
    bool m_recording = false;
    size_t m_recordTarget = 0;
    std::vector<uint16_t> m_record;
};
