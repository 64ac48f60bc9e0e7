#pragma once

#include "motor/RampTable.h"

class CBLDCParameters;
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
    // When pending, sends the table for the set's Timer13 period through the set's link.
    void SendTable(CBLDCParameters& set);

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
