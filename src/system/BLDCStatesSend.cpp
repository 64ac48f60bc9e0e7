// What the state table has pending for the board at Start: each value one parameter write. A
// pending flag is cleared only once the sender has taken its writes: a port error leaves it
// set, so the table goes again at the next Start.
#include "system/BLDCStates.h"

#include "protocol/Protocol.h"

#include <cstddef>

ParameterWrites CBLDCStates::PendingHallWrites(int nBldcMode) const
{
    ParameterWrites writes;
    if (!m_bHallPatternsChanged || nBldcMode != 0)
        return writes;
    const int count = GetNbStates();
    writes.reserve(std::size_t(2 * count));
    for (int i = 0; i < count; ++i)
        writes.push_back({Protocol::HallPatterns, i, GetHallPattern(i, true)});
    for (int j = 0; j < count; ++j)
        writes.push_back({Protocol::HallPatterns, count + j, GetHallPattern(GetCounterClockwiseHallState(j), false)});
    return writes;
}

ParameterWrites CBLDCStates::PendingPWMWrites(int nBldcMode) const
{
    ParameterWrites writes;
    if (!m_bPWMPatternsChanged)
        return writes;
    const int count = GetNbStates();
    const bool sensorless = nBldcMode == 1;
    const std::vector<BEMFEntry> bemf = GetBEMFTable();
    writes.reserve(std::size_t(count) * (sensorless ? 4 : 2));
    for (int i = 0; i < count; ++i) {
        writes.push_back({Protocol::PWMPatterns, i, GetPWMPattern(i)});
        writes.push_back({Protocol::PWMPatterns, count + i, GetPWMPattern(GetCounterClockwisePWMState(i))});
        if (sensorless) {
            writes.push_back({Protocol::BEMFChannel, i, bemf[static_cast<std::size_t>(i)].nChannel});
            writes.push_back({Protocol::BEMFDirection, i, bemf[static_cast<std::size_t>(i)].nDirection});
        }
    }
    return writes;
}

void CBLDCStates::SendPatterns(CParameterSender& link, int nBldcMode, int nBridgeConfiguration, int nBridgeModulation)
{
    UpdatePhaseStates(nBridgeConfiguration, nBridgeModulation);
    SendHallPatterns(link, nBldcMode);
    SendPWMPatterns(link, nBldcMode);
}

void CBLDCStates::SendHallPatterns(CParameterSender& link, int nBldcMode)
{
    if (!m_bHallPatternsChanged)
        return;
    link.SendParameters(PendingHallWrites(nBldcMode));
    m_bHallPatternsChanged = false;
}

void CBLDCStates::SendPWMPatterns(CParameterSender& link, int nBldcMode)
{
    if (!m_bPWMPatternsChanged)
        return;
    link.SendParameters(PendingPWMWrites(nBldcMode));
    m_bPWMPatternsChanged = false;
}
