#pragma once

#include "protocol/ParameterWrites.h"

#include "motor/RampTable.h"

class CParameterFile;
class CTextFile;

// The ramp-up: the duty cycle rises linearly from the start towards the end duty cycle over
// the ramp-up time. Like the positioning ramp, its table is computed whenever it is written
// or sent, never stored.
class CRampUp {
public:
    CRampUp() = default;
    virtual ~CRampUp() = default;

    // Reads the settings from a parameter file being loaded (defaults for missing keys) and
    // marks the table for sending; Save writes them in the same order.
    void Load(const CParameterFile& file);
    void Save(CTextFile& file) const;
    void WriteDefines(CTextFile& file);
    void WriteExterns(CTextFile& file);
    // The table for the Timer13 period that the generated file declares.
    void WriteTables(CTextFile& file, int nTimer13Period);
    // The writes of the table for this Timer13 period and its step length, when pending (none
    // otherwise); SendTable hands them to the link and clears the pending flag.
    ParameterWrites PendingWrites(int nTimer13Period) const;
    void SendTable(CParameterSender& link, int nTimer13Period);

    // Duty cycle in percent of point i; 0 outside the table.
    long double GetDutyCycle(int i) const;
    int GetCompareValue(int i, int period) const;
    RampTable::Values GetTable(int period) const;
    // Milliseconds per point: trunc(end time * 20).
    int GetStepLength() const;

    bool m_bChanged = true;
    float m_fEndTime = 0.0f;
    float m_fDutyCycleStart = 0.0f;
    float m_fDutyCycleEnd = 0.0f;
};
