#pragma once

#include "protocol/ParameterWrites.h"

#include <cstdint>
#include <vector>

class CParameterFile;
class CTextFile;

// Drive state of one phase in one commutation state.
enum PhaseState : int {
    PHASE_FLOATING = 0, // neither switch on: the back-EMF can be measured on it
    PHASE_PWM = 1,      // the switch that is on is the modulated one
    PHASE_HIGH = 2,     // held high by its high-side switch
    PHASE_LOW = 3,      // held low by its low-side switch
    PHASE_BOTH_ON = 4,
};

// One commutation state. The first three fields are stored (0 or 1 each, index = phase or
// Hall input); the others are derived by CBLDCStates::UpdatePhaseStates.
struct BLDCState {
    uint8_t bHall[3] = {0, 0, 0};
    uint8_t bCC6[3] = {0, 0, 0};
    uint8_t bCOUT6[3] = {0, 0, 0};
    uint8_t bRising[3] = {0, 0, 0};
    uint8_t bFloating[3] = {0, 0, 0};
    int32_t nPhaseState[3] = {PHASE_FLOATING, PHASE_FLOATING, PHASE_FLOATING};
};

// Back-EMF measurement of one state in sensorless mode.
struct BEMFEntry {
    int nChannel = 0;   // the floating phase measured
    int nDirection = 0; // its bRising
};

// The commutation sequence of the motor: per state the Hall levels and the six bridge
// outputs switched on, and everything derived from them (phase drive states, Hall and PWM
// pattern bytes, back-EMF channel and direction).
class CBLDCStates {
public:
    // The stored form keeps one bit per state in a 32-bit word.
    static constexpr int MAX_STORED_STATES = 32;
    // A loaded count beyond this is cut: the counter-clockwise entries N..2N-1 must still
    // fit the link's 16-bit sub-index.
    static constexpr int MAX_STATES = 32768;

    CBLDCStates() = default;
    virtual ~CBLDCStates() = default;

    // Replaces the table with the one a parameter file being loaded stores (the default
    // table for missing keys), derives it with the given bridge configuration and
    // modulation, and marks both pattern tables for sending.
    void Load(const CParameterFile& file, int nBridgeConfiguration, int nBridgeModulation);
    void Save(CTextFile& file) const;
    void WriteDefines(CTextFile& file);
    void WriteExterns(CTextFile& file);
    void WriteTables(CTextFile& file);
    // Recomputes the derived fields with the bridge configuration and modulation, so the
    // directions sent match the settings, then sends what is pending through the link.
    void SendPatterns(CParameterSender& link, int nBldcMode, int nBridgeConfiguration, int nBridgeModulation);
    // Hall tables (index 0), in Hall-sensor mode only; clears m_bHallPatternsChanged.
    void SendHallPatterns(CParameterSender& link, int nBldcMode);
    // PWM tables (index 1) and, in sensorless mode, back-EMF channels and directions
    // (indices 12, 13); clears m_bPWMPatternsChanged.
    void SendPWMPatterns(CParameterSender& link, int nBldcMode);
    // What the two senders above would send now (none for a table that is not pending).
    ParameterWrites PendingHallWrites(int nBldcMode) const;
    ParameterWrites PendingPWMWrites(int nBldcMode) const;

    // Recomputes the derived fields of every state. Configuration 0: COUT6x drives the high
    // side and CC6x the low side, otherwise the reverse; modulation 0: the low side is
    // modulated, 1: the high side.
    void UpdatePhaseStates(int nBridgeConfiguration, int nBridgeModulation);

    int GetNbStates() const;
    // Bits 5..3: Hall2..Hall0 of state index mod N; bits 2..0: those of the next state
    // (clockwise) or the one before; 0 for an empty table.
    uint8_t GetHallPattern(int index, bool clockwise) const;
    // Bits 5..0: COUT62, CC62, COUT61, CC61, COUT60, CC60; 0 outside the table.
    uint8_t GetPWMPattern(int index) const;
    // The state of entry j of the counter-clockwise Hall table.
    int GetCounterClockwiseHallState(int j) const;
    // The state of entry k of the counter-clockwise PWM table.
    int GetCounterClockwisePWMState(int k) const;
    // Channel and direction per state, from the derived fields as last computed.
    std::vector<BEMFEntry> GetBEMFTable() const;

    std::vector<BLDCState> m_stateTable;
    bool m_bHallPatternsChanged = true;
    bool m_bPWMPatternsChanged = true;
};
