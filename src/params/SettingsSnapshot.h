#pragma once

#include "system/BLDCStates.h"

#include <QString>

#include <cstdint>
#include <vector>

class CBLDCParameters;

// What the user sets in a parameter set, taken as one value: the sheet's undo keeps one before
// and one after every finished edit. The board's reports, the recorded runs, the file name and
// the pending flags are not part of it: undoing an edit never takes back what the board sent.
class CSettingsSnapshot {
public:
    static CSettingsSnapshot Of(const CBLDCParameters& set);
    // Puts the values back into the set and marks every table and scalar for the board again:
    // the board may hold either side of the edit. The set counts as modified.
    void ApplyTo(CBLDCParameters& set) const;
    bool operator==(const CSettingsSnapshot& other) const;

private:
    bool m_bComparatorsMode = false;
    bool m_bRecordMode = false;
    bool m_bDiagnosisMode = false;
    bool m_bMotorDirection = false;
    int m_nBridgeDriver = 0;
    int m_nBridgeConfiguration = 0;
    int m_nBridgeModulation = 0;
    int m_nInactiveHighSide = 0;
    int m_nInactiveLowSide = 0;
    int m_nBldcMode = 0;
    int m_nPolePairs = 0;
    int m_nPwmFrequency = 0;
    int m_nLockingEvents = 0;
    int m_nNonSamplingEvents = 0;
    QString m_strClock;
    QString m_strHexFolder;
    std::vector<BLDCState> m_stateTable;
    int m_nProfile = 0;
    float m_fMaxDutyCycle = 0;
    float m_fSettlingTime = 0;
    int m_nNbPoints = 0;
    std::vector<uint16_t> m_table;
    int m_nTableFromRun = 0;
    float m_fRampUpEndTime = 0;
    float m_fRampUpStart = 0;
    float m_fRampUpEnd = 0;
};
