#pragma once

#include <cstdint>

// What the link receiver tells the pages about the board: the sheet forwards these to its Main,
// System Properties and Motor Properties pages; the command-line tool has its own.
class CLinkPages {
public:
    virtual ~CLinkPages() = default;

    // Main page
    virtual void SetMotorStatus(int status, int state) = 0;
    virtual void SetSpeed(float rpm) = 0;
    virtual void SetDutyCycle(float percent) = 0;
    // System Properties page
    virtual void SetDiagnosisState(bool on, int marker, int state, char extra) = 0;
    // Motor Properties page; the arrays are valid during the call only
    virtual void SetRecordFlags(const uint8_t* data, int count) = 0;
    virtual void AddRecordedCurve(const uint16_t* values, int count) = 0;
};
