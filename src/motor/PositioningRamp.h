#pragma once

#include "motor/ComputedRamp.h"

class CParameterFile;
class CTextFile;

// The positioning ramp: the duty cycle rises from 0 % towards the end duty cycle over the
// settling time, linearly or exponentially. Its table of Timer13 compare values is never
// stored; it is computed from these settings and the period whenever it is written or sent.
class CPositioningRamp : public CComputedRamp {
public:
    enum Profile { Linear = 0, Exponential = 1 };

    CPositioningRamp();

    // Reads the settings from a parameter file being loaded (defaults for missing keys) and
    // marks the table for sending; Save writes them in the same order.
    void Load(const CParameterFile& file);
    void Save(CTextFile& file) const;

    long double GetDutyCycle(int i) const override;
    // trunc(settling time * 20).
    int GetStepLength() const override;

    int m_nProfile = 0;
    float m_fMaxDutyCycle = 0.0f;
    float m_fSettlingTime = 0.0f;
};
