// The snippets of BLDC_Params.h and BLDC_Params.c that come from the state table.
#include "system/BLDCStates.h"

#include "files/TextFile.h"

#include <QByteArray>

#include <charconv>
#include <cstring>

namespace {

// The rows are formatted here rather than by printf, which would cost a parse of its format per
// row (a table of many states is the longest part of the generated source): each row is put
// together in a buffer as printf would print it, and appended at once.
class CRow final {
public:
    void Text(const char* text, size_t length)
    {
        std::memcpy(m_end, text, length);
        m_end += length;
    }
    template <size_t N>
    void Text(const char (&literal)[N])
    {
        Text(literal, N - 1);
    }
    void Char(char c) { *m_end++ = c; }
    // "%d" of a field (0 to 255).
    void Int(int value) { m_end = std::to_chars(m_end, m_buffer + sizeof m_buffer, value).ptr; }
    // "0x%.2x" of a pattern.
    void Pattern(uint8_t pattern)
    {
        static constexpr char kDigits[] = "0123456789abcdef";
        Text("0x");
        Char(kDigits[pattern >> 4]);
        Char(kDigits[pattern & 0xfu]);
    }
    void AppendTo(QByteArray& text) const { text.append(m_buffer, m_end - m_buffer); }

private:
    char m_buffer[128]; // the longest row, three-digit fields and all, has 82 characters
    char* m_end = m_buffer;
};

char BitDigit(unsigned value, int bit)
{
    return char('0' + ((value >> bit) & 1u));
}

// "\t\t0x%.2x,\t\t//  Current=%d%d%d Expected=%d%d%d\n", without the comma on the last row.
void AppendHallRow(QByteArray& text, uint8_t pattern, bool last)
{
    CRow row;
    row.Text("\t\t");
    row.Pattern(pattern);
    if (!last)
        row.Char(',');
    row.Text("\t\t//  Current=");
    for (int bit = 5; bit >= 3; --bit)
        row.Char(BitDigit(pattern, bit));
    row.Text(" Expected=");
    for (int bit = 2; bit >= 0; --bit)
        row.Char(BitDigit(pattern, bit));
    row.Char('\n');
    row.AppendTo(text);
}

char PhaseLetter(const BLDCState& state, int phase)
{
    if (state.bCOUT6[phase])
        return '+';
    return state.bCC6[phase] ? '-' : '0';
}

// "\t\t0x%.2x,\t\t//\tU=%c V=%c W=%c COUT62/CC62=%d%d COUT61/CC61=%d%d COUT60/CC60=%d%d \n",
// without the comma on the last row.
void AppendPWMRow(QByteArray& text, const BLDCState& state, uint8_t pattern, bool last)
{
    CRow row;
    row.Text("\t\t");
    row.Pattern(pattern);
    if (!last)
        row.Char(',');
    row.Text("\t\t//\tU=");
    row.Char(PhaseLetter(state, 0));
    row.Text(" V=");
    row.Char(PhaseLetter(state, 1));
    row.Text(" W=");
    row.Char(PhaseLetter(state, 2));
    for (int phase = 2; phase >= 0; --phase) {
        const char digit = char('0' + phase);
        const char label[] = {' ', 'C', 'O', 'U', 'T', '6', digit, '/', 'C', 'C', '6', digit, '='};
        row.Text(label, sizeof label); // not a literal: no NUL to leave out
        row.Int(state.bCOUT6[phase]);
        row.Int(state.bCC6[phase]);
    }
    row.Text(" \n");
    row.AppendTo(text);
}

// "\t   " then the values on one line, separated by commas.
void WriteValueLine(CTextFile& file, const std::vector<int>& values)
{
    QByteArray text("\t   ");
    text.reserve(8 + qsizetype(values.size()) * 12);
    for (size_t i = 0; i < values.size(); ++i) {
        char digits[12];
        text.append(digits, std::to_chars(digits, digits + sizeof digits, values[i]).ptr - digits);
        text.append(i + 1 < values.size() ? ',' : '\n');
    }
    file.Write(text);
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
    QByteArray rows;
    rows.reserve(qsizetype(count) * 90 + 64);

    file.Printf("#ifdef BLDC_HALL_SENSORS_MODE\n");
    file.Printf("// Hall patterns\n");
    file.Printf("ubyte code HallPatternsClockWise[BLDC_STATES_NUMBER]=\n");
    file.Printf("\t{\n");
    for (int i = 0; i < count; ++i)
        AppendHallRow(rows, GetHallPattern(i, true), i == count - 1);
    file.Write(rows);
    file.Printf("  };\n");
    file.Printf("ubyte code HallPatternsCounterClockWise[BLDC_STATES_NUMBER]=\n");
    file.Printf("\t{\n");
    rows.resize(0); // keeps its room
    for (int j = 0; j < count; ++j)
        AppendHallRow(rows, GetHallPattern(GetCounterClockwiseHallState(j), false), j == count - 1);
    file.Write(rows);
    file.Printf("  };\n#endif\t// #ifdef BLDC_HALL_SENSORS_MODE\n");
    file.Printf("\n");

    file.Printf("// PWM patterns\n");
    file.Printf("ubyte code PWMPatternsClockWise[BLDC_STATES_NUMBER]=\n");
    file.Printf("\t{\n");
    rows.resize(0); // keeps its room
    for (int i = 0; i < count; ++i)
        AppendPWMRow(rows, m_stateTable[static_cast<size_t>(i)], GetPWMPattern(i), i == count - 1);
    file.Write(rows);
    file.Printf("\t};\n");
    file.Printf("ubyte code PWMPatternsCounterClockWise[BLDC_STATES_NUMBER]=\n");
    file.Printf("\t{\n");
    rows.resize(0); // keeps its room
    for (int k = 0; k < count; ++k) {
        const int state = GetCounterClockwisePWMState(k);
        AppendPWMRow(rows, m_stateTable[static_cast<size_t>(state)], GetPWMPattern(state), k == count - 1);
    }
    file.Write(rows);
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
