#include "motor/AcceleratingRamp.h"

#include "files/TextFile.h"
#include "store/ParameterFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {
constexpr const char* kSection = "Motor Properties\\Accelerating Ramp";
constexpr const char* kTableSection = "Motor Properties\\Accelerating Ramp\\Table";
const char* const kNbPoints = "Nb Points";
} // namespace

size_t CAcceleratingRamp::TableSize() const
{
    return static_cast<size_t>(std::max(m_nNbPoints, 0));
}

uint16_t CAcceleratingRamp::Entry(int i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_table.size() ? m_table[static_cast<size_t>(i)] : 0;
}

const ParameterTable& CAcceleratingRamp::FileTable()
{
    // "Value" and the index in decimal, as the tool writes it.
    static constexpr ParameterTable kTable = {kTableSection, "Value", MAX_NB_POINTS};
    return kTable;
}

void CAcceleratingRamp::Load(const CParameterFile& file)
{
    // A negative count is an empty table; more points than the link can announce are cut.
    m_nFileNbPoints = file.ReadInt(kSection, kNbPoints, 100);
    m_nNbPoints = std::clamp(m_nFileNbPoints, 0, MAX_NB_POINTS);
    ResetTable();
    // The first line of an entry won, even when its value was empty (the default 0), as for
    // every key; an entry without a line is 0 too.
    const TableEntries& entries = file.Entries(FileTable());
    const size_t found = std::min(m_table.size(), entries.size());
    size_t i = 0;
    // Eight at a time, which the compiler does in one vector (65,535 entries one by one took
    // as long as reading their 4 MB file).
    for (; i + 8 <= found; i += 8)
        for (size_t k = i; k < i + 8; ++k)
            m_table[k] = static_cast<uint16_t>(std::max(entries[k], 0));
    for (; i < found; ++i)
        m_table[i] = static_cast<uint16_t>(std::max(entries[i], 0));
    // Runs recorded before this file was loaded still win; the page says so.
    UseLastRecording();
    m_nTableFromRun = m_table.empty() ? 0 : static_cast<int>(m_recordings.size());
    m_bChanged = true;
}

void CAcceleratingRamp::Save(CTextFile& file) const
{
    // "[section][Value%d][0x%.8x]\n" each, put together in one block and written at once.
    static constexpr char kDigits[] = "0123456789abcdef";
    const QByteArray prefix = QByteArray("[") + kTableSection + "][Value";
    const qsizetype longest = prefix.size() + 5 + 4 + 8 + 2; // index, "][0x", value, "]\n"
    QByteArray lines(qsizetype(TableSize()) * longest, Qt::Uninitialized);
    char* out = lines.data();
    for (int i = 0; i < m_nNbPoints; ++i) {
        std::memcpy(out, prefix.constData(), size_t(prefix.size()));
        out = std::to_chars(out + prefix.size(), out + longest, i).ptr;
        std::memcpy(out, "][0x", 4);
        out += 4;
        const uint32_t value = Entry(i);
        for (int shift = 28; shift >= 0; shift -= 4)
            *out++ = kDigits[(value >> shift) & 0xfu];
        *out++ = ']';
        *out++ = '\n';
    }
    lines.truncate(out - lines.constData());
    file.Write(lines);
    CParameterFile::WriteInt(file, kSection, kNbPoints, m_nNbPoints);
}

void CAcceleratingRamp::ResetTable()
{
    m_table.assign(TableSize(), 0);
    m_nTableFromRun = 0;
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
    m_nTableFromRun = 0; // taken on purpose
    const std::vector<uint16_t>& recording = m_recordings.back();
    const size_t size = TableSize();
    const size_t copied = std::min(size, recording.size());
    m_table.assign(recording.begin(), recording.begin() + static_cast<std::ptrdiff_t>(copied));
    m_table.resize(size, recording.empty() ? 0 : recording.back());
}

void CAcceleratingRamp::ClearRecordings()
{
    m_recordings.clear();
    m_runSettings.clear();
}

void CAcceleratingRamp::AddRecording(const uint16_t* values, int count, RunSettings settings)
{
    if (values == nullptr || count <= 0)
        m_recordings.emplace_back();
    else
        m_recordings.emplace_back(values, values + count);
    m_runSettings.resize(m_recordings.size() - 1);
    m_runSettings.push_back(std::move(settings));
}

const CAcceleratingRamp::RunSettings* CAcceleratingRamp::SettingsOfRun(int run) const
{
    if (run < 1 || size_t(run) > m_runSettings.size() || m_runSettings[size_t(run - 1)].clock.isEmpty())
        return nullptr;
    return &m_runSettings[size_t(run - 1)];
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
    // "0x%.4x" each, a comma between, a new line after every eighth; put together in one block.
    static constexpr char kDigits[] = "0123456789abcdef";
    QByteArray values(10 + qsizetype(TableSize()) * 10, Qt::Uninitialized);
    char* out = values.data();
    std::memcpy(out, "\t{\n\t\t", 5);
    out += 5;
    for (int j = 0; j < m_nNbPoints; ++j) {
        const unsigned value = Entry(j);
        const char hex[6] = {'0', 'x', kDigits[value >> 12], kDigits[(value >> 8) & 0xfu], kDigits[(value >> 4) & 0xfu],
                             kDigits[value & 0xfu]};
        std::memcpy(out, hex, sizeof hex);
        out += sizeof hex;
        if (j < m_nNbPoints - 1)
            *out++ = ',';
        if (j % 8 == 7) {
            std::memcpy(out, "\n\t\t", 3);
            out += 3;
        }
    }
    std::memcpy(out, "\n\t};\n", 5);
    out += 5;
    values.truncate(out - values.constData());
    file.Write(values);
    file.Printf("#endif\t// #ifdef BLDC_USE_GUI_INTERFACE\n");
    file.Printf("unsigned short code AcceleratingTableNbPoints = ACCELERATING_RAMP_NB_POINTS;\n");
    file.Printf("#endif\t// #ifdef BLDC_SENSORLESS_MODE\n\n");
}
