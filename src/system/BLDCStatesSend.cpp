// What the state table sends at Start: each value one parameter write of the motor link. A
// port error ends the sending where it happens and leaves the pending flag set.
#include "system/BLDCStates.h"

#include "link/Protocol.h"
#include "params/BLDCParameters.h"

namespace {
// Link indices of the state tables.
constexpr int kHallPatterns = Protocol::HallPatterns;
constexpr int kPWMPatterns = Protocol::PWMPatterns;
constexpr int kBEMFChannel = Protocol::BEMFChannel;
constexpr int kBEMFDirection = Protocol::BEMFDirection;
} // namespace

void CBLDCStates::SendPatterns(CBLDCParameters& set)
{
    UpdatePhaseStates(set.m_nBridgeConfiguration, set.m_nBridgeModulation);
    SendHallPatterns(set);
    SendPWMPatterns(set);
}

void CBLDCStates::SendHallPatterns(CBLDCParameters& set)
{
    if (!m_bHallPatternsChanged)
        return;
    if (set.m_nBldcMode == 0) {
        const int count = GetNbStates();
        for (int i = 0; i < count; ++i)
            set.SendParameter(kHallPatterns, i, GetHallPattern(i, true));
        for (int j = 0; j < count; ++j)
            set.SendParameter(kHallPatterns, count + j, GetHallPattern(GetCounterClockwiseHallState(j), false));
    }
    m_bHallPatternsChanged = false;
}

void CBLDCStates::SendPWMPatterns(CBLDCParameters& set)
{
    if (!m_bPWMPatternsChanged)
        return;
    const int count = GetNbStates();
    const bool sensorless = set.m_nBldcMode == 1;
    const std::vector<BEMFEntry> bemf = GetBEMFTable();
    for (int i = 0; i < count; ++i) {
        set.SendParameter(kPWMPatterns, i, GetPWMPattern(i));
        set.SendParameter(kPWMPatterns, count + i, GetPWMPattern(GetCounterClockwisePWMState(i)));
        if (sensorless) {
            set.SendParameter(kBEMFChannel, i, bemf[static_cast<size_t>(i)].nChannel);
            set.SendParameter(kBEMFDirection, i, bemf[static_cast<size_t>(i)].nDirection);
        }
    }
    m_bPWMPatternsChanged = false;
}
