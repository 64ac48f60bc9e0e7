// The snippets of BLDC_Params.h and BLDC_Params.c that come from the state table.
#include "system/BLDCStates.h"

#include "platform/TextFile.h"

namespace {

int Bit(unsigned value, int bit)
{
    return static_cast<int>((value >> bit) & 1u);
}

void WriteHallRow(CTextFile& file, uint8_t pattern, bool last)
{
    file.Printf(last ? "\t\t0x%.2x\t\t//  Current=%d%d%d Expected=%d%d%d\n"
                     : "\t\t0x%.2x,\t\t//  Current=%d%d%d Expected=%d%d%d\n",
                static_cast<unsigned>(pattern), Bit(pattern, 5), Bit(pattern, 4), Bit(pattern, 3),
                Bit(pattern, 2), Bit(pattern, 1), Bit(pattern, 0));
}

char PhaseLetter(const BLDCState& state, int phase)
{
    if (state.bCOUT6[phase])
        return '+';
    return state.bCC6[phase] ? '-' : '0';
}

void WritePWMRow(CTextFile& file, const BLDCState& state, uint8_t pattern, bool last)
{
    file.Printf(last ? "\t\t0x%.2x\t\t//\tU=%c V=%c W=%c COUT62/CC62=%d%d COUT61/CC61=%d%d COUT60/CC60=%d%d \n"
                     : "\t\t0x%.2x,\t\t//\tU=%c V=%c W=%c COUT62/CC62=%d%d COUT61/CC61=%d%d COUT60/CC60=%d%d \n",
                static_cast<unsigned>(pattern), PhaseLetter(state, 0), PhaseLetter(state, 1),
                PhaseLetter(state, 2), int(state.bCOUT6[2]), int(state.bCC6[2]), int(state.bCOUT6[1]),
                int(state.bCC6[1]), int(state.bCOUT6[0]), int(state.bCC6[0]));
}

// "\t   " then the values on one line, separated by commas.
void WriteValueLine(CTextFile& file, const std::vector<int>& values)
{
    file.Printf("\t   ");
    for (size_t i = 0; i < values.size(); ++i)
        file.Printf(i + 1 < values.size() ? "%d," : "%d\n", values[i]);
}

} // namespace

void CBLDCStates::WriteDefines(CTextFile& file)
{
    file.Printf("// The controlled motor has %d states\n", GetNbStates());
    file.Printf("#define BLDC_STATES_NUMBER %d\n", GetNbStates());
    file.Printf("\n");
}

void CBLDCStates::WriteExterns(CTextFile& file)
{
    file.Printf("extern ubyte code PWMPatternsClockWise[];\n");
    file.Printf("extern ubyte code PWMPatternsCounterClockWise[];\n");
    file.Printf("#ifdef BLDC_HALL_SENSORS_MODE\n");
    file.Printf("extern ubyte code HallPatternsClockWise[];\n");
    file.Printf("extern ubyte code HallPatternsCounterClockWise[];\n");
    file.Printf("#endif\t// #ifdef BLDC_HALL_SENSORS_MODE\n");
    file.Printf("\n");
}

void CBLDCStates::WriteTables(CTextFile& file)
{
    const int count = GetNbStates();

    file.Printf("#ifdef BLDC_HALL_SENSORS_MODE\n");
    file.Printf("// Hall patterns\n");
    file.Printf("ubyte code HallPatternsClockWise[BLDC_STATES_NUMBER]=\n");
    file.Printf("\t{\n");
    for (int i = 0; i < count; ++i)
        WriteHallRow(file, GetHallPattern(i, true), i == count - 1);
    file.Printf("  };\n");
    file.Printf("ubyte code HallPatternsCounterClockWise[BLDC_STATES_NUMBER]=\n");
    file.Printf("\t{\n");
    for (int j = 0; j < count; ++j)
        WriteHallRow(file, GetHallPattern(GetCounterClockwiseHallState(j), false), j == count - 1);
    file.Printf("  };\n#endif\t// #ifdef BLDC_HALL_SENSORS_MODE\n");
    file.Printf("\n");

    file.Printf("// PWM patterns\n");
    file.Printf("ubyte code PWMPatternsClockWise[BLDC_STATES_NUMBER]=\n");
    file.Printf("\t{\n");
    for (int i = 0; i < count; ++i)
        WritePWMRow(file, m_stateTable[static_cast<size_t>(i)], GetPWMPattern(i), i == count - 1);
    file.Printf("\t};\n");
    file.Printf("ubyte code PWMPatternsCounterClockWise[BLDC_STATES_NUMBER]=\n");
    file.Printf("\t{\n");
    for (int k = 0; k < count; ++k) {
        const int state = GetCounterClockwisePWMState(k);
        WritePWMRow(file, m_stateTable[static_cast<size_t>(state)], GetPWMPattern(state), k == count - 1);
    }
    file.Printf("\t};\n");

    const std::vector<BEMFEntry> bemf = GetBEMFTable();
    std::vector<int> channels;
    std::vector<int> directions;
    channels.reserve(bemf.size());
    directions.reserve(bemf.size());
    for (const BEMFEntry& entry : bemf) {
        channels.push_back(entry.nChannel);
        directions.push_back(entry.nDirection);
    }
    file.Printf("#ifdef BLDC_SENSORLESS_MODE\n");
    file.Printf("// selects which channel to use for back-emf measurement while in sensorless mode and direction\n");
    file.Printf("ubyte code BEMFADCChannel[BLDC_STATES_NUMBER] =\n");
    file.Printf("\t{\n");
    WriteValueLine(file, channels);
    file.Printf("\t};\n");
    file.Printf("ubyte code BEMFDirection[BLDC_STATES_NUMBER] =\n");
    file.Printf("\t{\n");
    WriteValueLine(file, directions);
    file.Printf("\t};\n");
    file.Printf("#endif\t// #ifdef BLDC_SENSORLESS_MODE\n");
}
