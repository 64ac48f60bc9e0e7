#include "motor/AcceleratingRamp.h"

#include "params/BLDCParameters.h"
#include "platform/TextFile.h"

#include <algorithm>

namespace {
constexpr QLatin1StringView kSection("Motor Properties\\Accelerating Ramp");
constexpr QLatin1StringView kTableSection("Motor Properties\\Accelerating Ramp\\Table");
constexpr QLatin1StringView kNbPoints("Nb Points");

QString ValueKey(int i)
{
    return QLatin1StringView("Value") + QString::number(i);
}
} // namespace

size_t CAcceleratingRamp::TableSize() const
{
    return static_cast<size_t>(std::max(m_nNbPoints, 0));
}

uint16_t CAcceleratingRamp::Entry(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_table.size() ? m_table[static_cast<size_t>(i)] : 0;
}

void CAcceleratingRamp::Load()
{
    // A negative count is an empty table; more points than the link can announce are cut.
    m_nNbPoints = std::clamp(theParameters.ReadInt(kSection, kNbPoints, 100), 0, MAX_NB_POINTS);
    ResetTable();
    for (int i = 0; i < m_nNbPoints; ++i)
        m_table[static_cast<size_t>(i)] = static_cast<uint16_t>(theParameters.ReadInt(kTableSection, ValueKey(i), 0));
    // Runs recorded before this file was loaded still win.
    UseLastRecording();
    m_bChanged = true;
}

void CAcceleratingRamp::Save()
{
    for (int i = 0; i < m_nNbPoints; ++i)
        theParameters.WriteInt(kTableSection, ValueKey(i), Entry(i));
    theParameters.WriteInt(kSection, kNbPoints, m_nNbPoints);
}

void CAcceleratingRamp::ResetTable()
{
    m_table.assign(TableSize(), 0);
}

void CAcceleratingRamp::ResizeTable()
{
    const uint16_t fill = m_table.empty() ? 0 : m_table.back();
    m_table.resize(TableSize(), fill);
}

void CAcceleratingRamp::UseLastRecording()
{
    if (m_recordings.empty())
        return;
    const std::vector<uint16_t>& recording = m_recordings.back();
    const size_t size = TableSize();
    const size_t copied = std::min(size, recording.size());
    m_table.assign(recording.begin(), recording.begin() + static_cast<std::ptrdiff_t>(copied));
    m_table.resize(size, recording.empty() ? 0 : recording.back());
}

void CAcceleratingRamp::ClearRecordings()
{
    m_recordings.clear();
}

void CAcceleratingRamp::AddRecording(const uint16_t* values, int count)
{
    if (values == nullptr || count <= 0)
        m_recordings.emplace_back();
    else
        m_recordings.emplace_back(values, values + count);
}

void CAcceleratingRamp::WriteDefines(CTextFile& file)
{
    file.Printf("#ifdef BLDC_SENSORLESS_MODE\n");
    file.Printf("// Number of points for accelerating ramp\n");
    file.Printf("#define ACCELERATING_RAMP_NB_POINTS %d\n", m_nNbPoints);
    file.Printf("#endif\t// #ifdef BLDC_SENSORLESS_MODE\n");
}

void CAcceleratingRamp::WriteExterns(CTextFile& file)
{
    file.Printf("#ifdef BLDC_SENSORLESS_MODE\n");
    file.Printf("extern unsigned short code AcceleratingTable[];\n");
    file.Printf("extern unsigned short code AcceleratingTableNbPoints;\n");
    file.Printf("#endif\t// #ifdef BLDC_SENSORLESS_MODE\n");
}

void CAcceleratingRamp::WriteTables(CTextFile& file)
{
    file.Printf("#ifdef BLDC_SENSORLESS_MODE\n");
    file.Printf("// Accelerating table\n");
    file.Printf("#ifdef BLDC_USE_GUI_INTERFACE\n");
    // Firmware built for our link takes its table from the link, into one fixed entry.
    file.Printf("unsigned short code AcceleratingTable[1] _at_ 0x1200;\n");
    file.Printf("#else\t// #ifdef BLDC_USE_GUI_INTERFACE\n");
    file.Printf("unsigned short code AcceleratingTable[ACCELERATING_RAMP_NB_POINTS]=\n");
    file.Printf("\t{\n\t\t");
    for (int j = 0; j < m_nNbPoints; ++j) {
        file.Printf("0x%.4x", static_cast<unsigned>(Entry(j)));
        if (j < m_nNbPoints - 1)
            file.Printf(",");
        if (j % 8 == 7)
            file.Printf("\n\t\t");
    }
    file.Printf("\n\t};\n");
    file.Printf("#endif\t// #ifdef BLDC_USE_GUI_INTERFACE\n");
    file.Printf("unsigned short code AcceleratingTableNbPoints = ACCELERATING_RAMP_NB_POINTS;\n");
    file.Printf("#endif\t// #ifdef BLDC_SENSORLESS_MODE\n\n");
}
