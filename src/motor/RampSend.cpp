// What the ramp objects have pending for the board at Start: each value one parameter write,
// and only when the object's pending flag says so. The flag is cleared only once the sender
// has taken every write: a port error leaves it set, so the table goes again at the next Start.
#include "motor/AcceleratingRamp.h"
#include "motor/PositioningRamp.h"
#include "motor/RampUp.h"

#include "protocol/Protocol.h"

#include <algorithm>

namespace {

template <typename Ramp>
ParameterWrites RampWrites(const Ramp& ramp, int period, int tableIndex, int stepLengthIndex)
{
    ParameterWrites writes;
    if (!ramp.m_bChanged)
        return writes;
    const RampTable::Values values = ramp.GetTable(period);
    writes.reserve(RAMP_NB_POINTS + 1);
    for (int i = 0; i < RAMP_NB_POINTS; ++i)
        writes.push_back({tableIndex, i, values[static_cast<size_t>(i)]});
    writes.push_back({stepLengthIndex, 0, ramp.GetStepLength()});
    return writes;
}

} // namespace

ParameterWrites CPositioningRamp::PendingWrites(int nTimer13Period) const
{
    return RampWrites(*this, nTimer13Period, Protocol::PositioningTable, Protocol::PositioningStepLength);
}

void CPositioningRamp::SendTable(CParameterSender& link, int nTimer13Period)
{
    link.SendParameters(PendingWrites(nTimer13Period));
    m_bChanged = false;
}

ParameterWrites CRampUp::PendingWrites(int nTimer13Period) const
{
    return RampWrites(*this, nTimer13Period, Protocol::RampUpTable, Protocol::RampUpStepLength);
}

void CRampUp::SendTable(CParameterSender& link, int nTimer13Period)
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
