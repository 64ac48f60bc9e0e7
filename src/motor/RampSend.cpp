// What the ramp objects send at Start: each value one parameter write of the motor link, and
// only when its pending flag says so. A port error ends the sending where it happens and
// leaves the flag set, so the table goes again at the next Start.
#include "motor/AcceleratingRamp.h"
#include "motor/PositioningRamp.h"
#include "motor/RampUp.h"

#include "link/Protocol.h"
#include "params/BLDCParameters.h"

namespace {

// Link indices of the two fifty-point ramps.
constexpr int kPositioningTable = Protocol::PositioningTable;
constexpr int kPositioningStepLength = Protocol::PositioningStepLength;
constexpr int kAcceleratingTable = Protocol::AcceleratingTable;
constexpr int kAcceleratingNbPoints = Protocol::AcceleratingNbPoints;
constexpr int kRecordNbPoints = Protocol::RecordNbPoints;
constexpr int kRampUpTable = Protocol::RampUpTable;
constexpr int kRampUpStepLength = Protocol::RampUpStepLength;

template <typename Ramp>
void SendRamp(CBLDCParameters& set, Ramp& ramp, int tableIndex, int stepLengthIndex)
{
    if (!ramp.m_bChanged)
        return;
    // The period held now; the Start sequence derives it again only after the tables.
    const RampTable::Values values = ramp.GetTable(set.m_nTimer13Period);
    for (int i = 0; i < RAMP_NB_POINTS; ++i)
        set.SendParameter(tableIndex, i, values[static_cast<size_t>(i)]);
    set.SendParameter(stepLengthIndex, 0, ramp.GetStepLength());
    ramp.m_bChanged = false;
}

} // namespace

void CPositioningRamp::SendTable(CBLDCParameters& set)
{
    SendRamp(set, *this, kPositioningTable, kPositioningStepLength);
}

void CRampUp::SendTable(CBLDCParameters& set)
{
    SendRamp(set, *this, kRampUpTable, kRampUpStepLength);
}

void CAcceleratingRamp::SendTable(CBLDCParameters& set)
{
    if (!m_bChanged)
        return;
    if (set.m_nBldcMode == 0) {
        // Hall sensors: only how many step times the board is to record.
        if (set.m_bRecordMode)
            set.SendParameter(kRecordNbPoints, 0, m_nNbPoints);
    } else if (set.m_nBldcMode == 1) {
        set.SendParameter(kAcceleratingNbPoints, 0, m_nNbPoints);
        for (int i = 0; i < m_nNbPoints; ++i)
            set.SendParameter(kAcceleratingTable, i, Entry(i));
    }
    m_bChanged = false;
}
