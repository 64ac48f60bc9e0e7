// What the ramp objects have pending for the board at Start: each value one parameter write,
// and only when the object's pending flag says so. The flag is cleared only once the sender
// has taken every write: a port error leaves it set, so the table goes again at the next Start.
#include "motor/AcceleratingRamp.h"
#include "motor/ComputedRamp.h"

#include "protocol/Protocol.h"

#include <algorithm>

ParameterWrites CComputedRamp::PendingWrites(int nTimer13Period) const
{
    ParameterWrites writes;
    if (!m_bChanged)
        return writes;
    const RampTable::Values values = GetTable(nTimer13Period);
    writes.reserve(RAMP_NB_POINTS + 1);
    for (int i = 0; i < RAMP_NB_POINTS; ++i)
        writes.push_back({m_pNames->tableIndex, i, values[static_cast<size_t>(i)]});
    writes.push_back({m_pNames->stepLengthIndex, 0, GetStepLength()});
    return writes;
}

void CComputedRamp::SendTable(CParameterSender& link, int nTimer13Period)
{
    link.SendParameters(PendingWrites(nTimer13Period));
    m_bChanged = false;
}

ParameterWrites CAcceleratingRamp::PendingWrites(int nBldcMode, bool bRecordMode) const
{
    ParameterWrites writes;
    if (!m_bChanged)
        return writes;
    if (nBldcMode == 0) {
        // Hall sensors: only how many step times the board is to record.
        if (bRecordMode)
            writes.push_back({Protocol::RecordNbPoints, 0, m_nNbPoints});
    } else if (nBldcMode == 1) {
        writes.reserve(size_t(std::max(m_nNbPoints, 0)) + 1);
        writes.push_back({Protocol::AcceleratingNbPoints, 0, m_nNbPoints});
        for (int i = 0; i < m_nNbPoints; ++i)
            writes.push_back({Protocol::AcceleratingTable, i, Entry(i)});
    }
    return writes;
}

void CAcceleratingRamp::SendTable(CParameterSender& link, int nBldcMode, bool bRecordMode)
{
    if (!m_bChanged)
        return;
    link.SendParameters(PendingWrites(nBldcMode, bRecordMode));
    m_bChanged = false;
}
