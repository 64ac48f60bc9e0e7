#pragma once

#include "motor/ComputedRamp.h"

class CParameterFile;
class CTextFile;

// The ramp-up: the duty cycle rises linearly from the start towards the end duty cycle over
// the ramp-up time. Like the positioning ramp, its table is computed whenever it is written
// or sent, never stored.
class CRampUp : public CComputedRamp {
public:
    CRampUp();

    // Reads the settings from a parameter file being loaded (defaults for missing keys) and
    // marks the table for sending; Save writes them in the same order.
    void Load(const CParameterFile& file);
    void Save(CTextFile& file) const;

    long double GetDutyCycle(int i) const override;
    // trunc(end time * 20).
    int GetStepLength() const override;

    float m_fEndTime = 0.0f;
    float m_fDutyCycleStart = 0.0f;
    float m_fDutyCycleEnd = 0.0f;
};
