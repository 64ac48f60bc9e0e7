#include "system/BLDCStates.h"

#include "params/BLDCParameters.h"

namespace {

uint8_t HallBits(const BLDCState& state)
{
    return static_cast<uint8_t>((state.bHall[2] << 2) | (state.bHall[1] << 1) | state.bHall[0]);
}

} // namespace

int CBLDCStates::GetNbStates() const
{
    return static_cast<int>(m_stateTable.size());
}

void CBLDCStates::UpdatePhaseStates(int nBridgeConfiguration, int nBridgeModulation)
{
    const int count = GetNbStates();
    for (int i = 0; i < count; ++i) {
        BLDCState& state = m_stateTable[static_cast<size_t>(i)];
        const BLDCState& next = m_stateTable[static_cast<size_t>((i + 1) % count)];
        for (int j = 0; j < 3; ++j) {
            const bool cc = state.bCC6[j] == 1;
            const bool cout = state.bCOUT6[j] == 1;
            if (cc && cout) {
                state.nPhaseState[j] = PHASE_BOTH_ON;
            } else if (cc || cout) {
                state.bFloating[j] = 0;
                state.bRising[j] = 0;
                const bool highSide = nBridgeConfiguration == 0 ? cout : cc;
                if (highSide)
                    state.nPhaseState[j] = nBridgeModulation == 1 ? PHASE_PWM : PHASE_HIGH;
                else
                    state.nPhaseState[j] = nBridgeModulation == 0 ? PHASE_PWM : PHASE_LOW;
            } else {
                state.nPhaseState[j] = PHASE_FLOATING;
                state.bFloating[j] = 1;
                state.bRising[j] = nBridgeConfiguration != 0 ? 1 : 0;
                // A floating phase heads for the level the next state drives it to.
                if (next.bCC6[j] != 1 && next.bCOUT6[j] == 1)
                    state.bRising[j] ^= 1;
            }
        }
    }
}

void CBLDCStates::UpdatePhaseStates()
{
    UpdatePhaseStates(theParameters.m_nBridgeConfiguration, theParameters.m_nBridgeModulation);
}

uint8_t CBLDCStates::GetHallPattern(int index, bool clockwise) const
{
    const int count = GetNbStates();
    if (count == 0)
        return 0;
    const int a = (index % count + count) % count;
    const int b = clockwise ? (a + 1) % count : (a + count - 1) % count;
    return static_cast<uint8_t>((HallBits(m_stateTable[static_cast<size_t>(a)]) << 3)
                                | HallBits(m_stateTable[static_cast<size_t>(b)]));
}

uint8_t CBLDCStates::GetPWMPattern(int index) const
{
    if (index < 0 || index >= GetNbStates())
        return 0;
    const BLDCState& state = m_stateTable[static_cast<size_t>(index)];
    uint8_t pattern = 0;
    for (int j = 2; j >= 0; --j)
        pattern = static_cast<uint8_t>((pattern << 2) | (state.bCOUT6[j] << 1) | state.bCC6[j]);
    return pattern;
}

int CBLDCStates::GetCounterClockwiseHallState(int j) const
{
    const int count = GetNbStates();
    return count == 0 ? 0 : ((count - j + 2) % count + count) % count;
}

int CBLDCStates::GetCounterClockwisePWMState(int k) const
{
    const int count = GetNbStates();
    return count == 0 ? 0 : ((count - k - 1) % count + count) % count;
}

std::vector<BEMFEntry> CBLDCStates::GetBEMFTable() const
{
    std::vector<BEMFEntry> table;
    table.reserve(m_stateTable.size());
    // A first state without a floating phase measures phase 0; later ones keep the channel
    // of the state before them.
    int channel = 0;
    for (const BLDCState& state : m_stateTable) {
        for (int j = 2; j >= 0; --j) {
            if (state.bFloating[j]) {
                channel = j;
                break;
            }
        }
        table.push_back({channel, state.bRising[channel]});
    }
    return table;
}
