#pragma once

#include "protocol/ParameterWrites.h"

#include "motor/RampTable.h"

class CParameterFile;
class CTextFile;

// The positioning ramp: the duty cycle rises from 0 % towards the end duty cycle over the
// settling time, linearly or exponentially. Its table of Timer13 compare values is never
// stored; it is computed from these settings and the period whenever it is written or sent.
class CPositioningRamp {
public:
    enum Profile { Linear = 0, Exponential = 1 };

    CPositioningRamp() = default;
    virtual ~CPositioningRamp() = default;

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
    // Compare value of point i for the Timer13 period, with the factor the board gets.
    int GetCompareValue(int i, int period) const;
    // The fifty compare values; the generated file uses RampTable::kHundredthSingle.
    RampTable::Values GetTable(int period, long double factor = RampTable::kHundredth) const;
    // Milliseconds per point: trunc(settling time * 20).
    int GetStepLength() const;

    int m_nProfile = 0;
    float m_fMaxDutyCycle = 0.0f;
    float m_fSettlingTime = 0.0f;
    bool m_bChanged = true;
};
