#include "system/BLDCStates.h"

#include "files/TextFile.h"
#include "store/ParameterFile.h"

#include <algorithm>

namespace {

uint8_t HallBits(const BLDCState& state)
{
    // The shifts do not mask, so each field must be 0 or 1: bHall {0, 1, 1} gives 6.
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
        // The last state is followed by the first. Only stored bits of the next state are read, so
        // updating the table in place is independent of order.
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
                // This is the value for a next state that does not switch on COUT6x alone. With
                // configuration 0 the default table's state 0 floats phase 0 and state 1 drives it
                // by COUT60, so 0 flips to 1, rising.
                state.bRising[j] = nBridgeConfiguration != 0 ? 1 : 0;
                // A floating phase heads for the level the next state drives it to.
                if (next.bCC6[j] != 1 && next.bCOUT6[j] == 1)
                    state.bRising[j] ^= 1;
            }
        }
    }
}

uint8_t CBLDCStates::GetHallPattern(int index, bool clockwise) const
{
    const int count = GetNbStates();
    if (count == 0)
        return 0;
    // The second modulo brings negative indices into range: with 6 states, -1 becomes 5.
    const int a = (index % count + count) % count;
    const int b = clockwise ? (a + 1) % count : (a + count - 1) % count;
    // In the default table states 0 and 1 have Hall bits 4 and 5, so index 0 clockwise gives 0x25.
    return static_cast<uint8_t>((HallBits(m_stateTable[static_cast<size_t>(a)]) << 3)
                                | HallBits(m_stateTable[static_cast<size_t>(b)]));
}

uint8_t CBLDCStates::GetPWMPattern(int index) const
{
    if (index < 0 || index >= GetNbStates())
        return 0;
    const BLDCState& state = m_stateTable[static_cast<size_t>(index)];
    uint8_t pattern = 0;
    // Phase 2 goes in first and ends in the top bits: COUT62 and CC61 on give 0x24.
    for (int j = 2; j >= 0; --j)
        pattern = static_cast<uint8_t>((pattern << 2) | (state.bCOUT6[j] << 1) | state.bCC6[j]);
    return pattern;
}

int CBLDCStates::GetCounterClockwiseHallState(int j) const
{
    const int count = GetNbStates();
    // With 6 states, entries 0 to 5 take states 2, 1, 0, 5, 4, 3.
    return count == 0 ? 0 : ((count - j + 2) % count + count) % count;
}

int CBLDCStates::GetCounterClockwisePWMState(int k) const
{
    const int count = GetNbStates();
    // Plain reverse order: with 6 states, entry 0 takes state 5 and entry 5 state 0.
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
        // When several phases float, the highest index wins.
        for (int j = 2; j >= 0; --j) {
            if (state.bFloating[j]) {
                channel = j;
                break;
            }
        }
        // The direction is this state's own, even when the channel is carried over.
        table.push_back({channel, state.bRising[channel]});
    }
    return table;
}

namespace {

constexpr const char* kSection = "System Properties";
constexpr const char* kHallSection = "System Properties\\Hall States";
constexpr const char* kPWMSection = "System Properties\\PWM States";
constexpr const char* kNumberOfStates = "Number of States";

// The nine stored bits of a state, in the order of the file, with the default words (the
// six-state table of a motor without a parameter file).
struct StoredField {
    const char* section;
    const char* key;
    // The default 0x0E sets its bit in states 1, 2 and 3.
    int defaultWord;
    // The member pointer lets Load and Save walk the same list, which keeps their bit layouts
    // alike.
    uint8_t (BLDCState::*array)[3];
    int index;
};

constexpr StoredField kFields[] = {
    {kHallSection, "Hall0", 0x0E, &BLDCState::bHall, 0},
    {kHallSection, "Hall1", 0x38, &BLDCState::bHall, 1},
    {kHallSection, "Hall2", 0x23, &BLDCState::bHall, 2},
    {kPWMSection, "CC60", 0x30, &BLDCState::bCC6, 0},
    {kPWMSection, "CC61", 0x03, &BLDCState::bCC6, 1},
    {kPWMSection, "CC62", 0x0C, &BLDCState::bCC6, 2},
    {kPWMSection, "COUT60", 0x06, &BLDCState::bCOUT6, 0},
    {kPWMSection, "COUT61", 0x18, &BLDCState::bCOUT6, 1},
    {kPWMSection, "COUT62", 0x21, &BLDCState::bCOUT6, 2},
};
constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];

uint8_t& Field(BLDCState& state, const StoredField& field)
{
    return (state.*field.array)[field.index];
}

uint8_t Field(const BLDCState& state, const StoredField& field)
{
    return (state.*field.array)[field.index];
}

} // namespace

void CBLDCStates::Load(const CParameterFile& file, int nBridgeConfiguration, int nBridgeModulation)
{
    const int stored = file.ReadInt(kSection, kNumberOfStates, 6);
    uint32_t words[kFieldCount];
    // Unsigned words make the later right shift bring in zeros, also when bit 31 is set.
    for (size_t f = 0; f < kFieldCount; ++f)
        words[f] = static_cast<uint32_t>(file.ReadInt(kFields[f].section, kFields[f].key, kFields[f].defaultWord));

    // The words hold 32 states; the states after them have every bit clear.
    const int count = std::clamp(stored, 0, MAX_STATES);
    // A negative stored count has become 0 here and leaves an empty table.
    m_stateTable.assign(static_cast<size_t>(count), BLDCState());
    // The limit also keeps the shift below 32, beyond which it would be undefined.
    for (int i = 0; i < std::min(count, MAX_STORED_STATES); ++i) {
        for (size_t f = 0; f < kFieldCount; ++f)
            Field(m_stateTable[static_cast<size_t>(i)], kFields[f]) = (words[f] >> i) & 1u;
    }
    // Must follow the unpacking of all states, since a floating phase looks at the next state's
    // bits.
    UpdatePhaseStates(nBridgeConfiguration, nBridgeModulation);
    m_bHallPatternsChanged = true;
    m_bPWMPatternsChanged = true;
}

void CBLDCStates::Save(CTextFile& file) const
{
    CParameterFile::WriteInt(file, kSection, kNumberOfStates, GetNbStates());
    for (const StoredField& field : kFields) {
        uint32_t word = 0;
        // Going backwards leaves state 0 in bit 0. In a table of more than 32 states the bits of
        // the later ones are shifted out at the top, so states 0 to 31 remain.
        for (auto state = m_stateTable.rbegin(); state != m_stateTable.rend(); ++state)
            word = (word << 1) | (Field(*state, field) == 1 ? 1u : 0u);
        CParameterFile::WriteInt(file, field.section, field.key, static_cast<int>(word));
    }
}
