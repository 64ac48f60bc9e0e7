#include "params/SettingsSnapshot.h"

#include "params/BLDCParameters.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace {

template <class T, size_t N>
bool SameArray(const T (&a)[N], const T (&b)[N])
{
    return std::equal(std::begin(a), std::end(a), std::begin(b));
}

// The stored fields only: the derived ones follow the bridge settings, whenever they are derived.
bool SameState(const BLDCState& a, const BLDCState& b)
{
    return SameArray(a.bHall, b.bHall) && SameArray(a.bCC6, b.bCC6) && SameArray(a.bCOUT6, b.bCOUT6);
}

} // namespace

CSettingsSnapshot CSettingsSnapshot::Of(const CBLDCParameters& set)
{
    CSettingsSnapshot s;
    s.m_bComparatorsMode = set.m_bComparatorsMode;
    s.m_bRecordMode = set.m_bRecordMode;
    s.m_bDiagnosisMode = set.m_bDiagnosisMode;
    s.m_bMotorDirection = set.m_bMotorDirection;
    s.m_nBridgeDriver = set.m_nBridgeDriver;
    s.m_nBridgeConfiguration = set.m_nBridgeConfiguration;
    s.m_nBridgeModulation = set.m_nBridgeModulation;
    s.m_nInactiveHighSide = set.m_nInactiveHighSide;
    s.m_nInactiveLowSide = set.m_nInactiveLowSide;
    s.m_nBldcMode = set.m_nBldcMode;
    s.m_nPolePairs = set.m_nPolePairs;
    s.m_nPwmFrequency = set.m_nPwmFrequency;
    s.m_nLockingEvents = set.m_nLockingEvents;
    s.m_nNonSamplingEvents = set.m_nNonSamplingEvents;
    s.m_strClock = set.m_strClock;
    s.m_strHexFolder = set.m_strHexFolder;
    s.m_stateTable = set.m_states.m_stateTable;
    s.m_nProfile = set.m_positioningRamp.m_nProfile;
    s.m_fMaxDutyCycle = set.m_positioningRamp.m_fMaxDutyCycle;
    s.m_fSettlingTime = set.m_positioningRamp.m_fSettlingTime;
    s.m_nNbPoints = set.m_acceleratingRamp.m_nNbPoints;
    s.m_table = set.m_acceleratingRamp.m_table;
    s.m_nTableFromRun = set.m_acceleratingRamp.m_nTableFromRun;
    s.m_fRampUpEndTime = set.m_rampUp.m_fEndTime;
    s.m_fRampUpStart = set.m_rampUp.m_fDutyCycleStart;
    s.m_fRampUpEnd = set.m_rampUp.m_fDutyCycleEnd;
    return s;
}

void CSettingsSnapshot::ApplyTo(CBLDCParameters& set) const
{
    set.m_bComparatorsMode = m_bComparatorsMode;
    set.m_bRecordMode = m_bRecordMode;
    set.m_bDiagnosisMode = m_bDiagnosisMode;
    set.m_bMotorDirection = m_bMotorDirection;
    set.m_nBridgeDriver = m_nBridgeDriver;
    set.m_nBridgeConfiguration = m_nBridgeConfiguration;
    set.m_nBridgeModulation = m_nBridgeModulation;
    set.m_nInactiveHighSide = m_nInactiveHighSide;
    set.m_nInactiveLowSide = m_nInactiveLowSide;
    set.m_nBldcMode = m_nBldcMode;
    set.m_nPolePairs = m_nPolePairs;
    set.m_nPwmFrequency = m_nPwmFrequency;
    set.m_nLockingEvents = m_nLockingEvents;
    set.m_nNonSamplingEvents = m_nNonSamplingEvents;
    set.m_strClock = m_strClock;
    set.m_strHexFolder = m_strHexFolder;
    set.m_states.m_stateTable = m_stateTable;
    set.m_positioningRamp.m_nProfile = m_nProfile;
    set.m_positioningRamp.m_fMaxDutyCycle = m_fMaxDutyCycle;
    set.m_positioningRamp.m_fSettlingTime = m_fSettlingTime;
    set.m_acceleratingRamp.m_nNbPoints = m_nNbPoints;
    set.m_acceleratingRamp.m_table = m_table;
    set.m_acceleratingRamp.m_nTableFromRun = m_nTableFromRun;
    set.m_rampUp.m_fEndTime = m_fRampUpEndTime;
    set.m_rampUp.m_fDutyCycleStart = m_fRampUpStart;
    set.m_rampUp.m_fDutyCycleEnd = m_fRampUpEnd;
    set.m_states.UpdatePhaseStates(m_nBridgeConfiguration, m_nBridgeModulation);
    set.ComputeTimer13();

    set.MarkEverythingPending();
    set.m_bModified = true;
}

bool CSettingsSnapshot::operator==(const CSettingsSnapshot& o) const
{
    return m_bComparatorsMode == o.m_bComparatorsMode && m_bRecordMode == o.m_bRecordMode
        && m_bDiagnosisMode == o.m_bDiagnosisMode && m_bMotorDirection == o.m_bMotorDirection
        && m_nBridgeDriver == o.m_nBridgeDriver && m_nBridgeConfiguration == o.m_nBridgeConfiguration
        && m_nBridgeModulation == o.m_nBridgeModulation && m_nInactiveHighSide == o.m_nInactiveHighSide
        && m_nInactiveLowSide == o.m_nInactiveLowSide && m_nBldcMode == o.m_nBldcMode
        && m_nPolePairs == o.m_nPolePairs && m_nPwmFrequency == o.m_nPwmFrequency
        && m_nLockingEvents == o.m_nLockingEvents && m_nNonSamplingEvents == o.m_nNonSamplingEvents
        && m_strClock == o.m_strClock && m_strHexFolder == o.m_strHexFolder
        && std::equal(m_stateTable.begin(), m_stateTable.end(), o.m_stateTable.begin(), o.m_stateTable.end(), SameState)
        && m_nProfile == o.m_nProfile
        // Bit for bit: a NaN a file brought is no change, and neither side is lost.
        && std::bit_cast<uint32_t>(m_fMaxDutyCycle) == std::bit_cast<uint32_t>(o.m_fMaxDutyCycle)
        && std::bit_cast<uint32_t>(m_fSettlingTime) == std::bit_cast<uint32_t>(o.m_fSettlingTime)
        && m_nNbPoints == o.m_nNbPoints && m_table == o.m_table && m_nTableFromRun == o.m_nTableFromRun
        && std::bit_cast<uint32_t>(m_fRampUpEndTime) == std::bit_cast<uint32_t>(o.m_fRampUpEndTime)
        && std::bit_cast<uint32_t>(m_fRampUpStart) == std::bit_cast<uint32_t>(o.m_fRampUpStart)
        && std::bit_cast<uint32_t>(m_fRampUpEnd) == std::bit_cast<uint32_t>(o.m_fRampUpEnd);
}
