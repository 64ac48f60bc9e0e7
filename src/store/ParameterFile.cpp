#include "store/ParameterFile.h"

#include "platform/HexDigit.h"
#include "store/ParameterText.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "store/ParameterScan.h"

using namespace ParameterScan;

CParameterFile::CParameterFile(QByteArray content, std::span<const ParameterTable> tables)
    : m_content(std::move(content))
{
    // Some editors write a UTF-8 mark first and some systems end lines with CR alone: neither
    // should cost the file its first line or every line.
    const QByteArrayView all(m_content.constData(), m_content.size());
    const char* const begin = m_content.constData() + (all.startsWith("\xef\xbb\xbf") ? 3 : 0);
    const char* const end = m_content.constData() + m_content.size();
    m_bCrOnly = ParameterText::CrOnlyLines(all);
    for (const ParameterTable& layout : tables) {
        m_sections[layout.section].table = int(m_tables.size());
        m_tables.push_back({layout, QByteArray("[") + layout.section + "][" + layout.keyPrefix, {}});
        // A table line as the tool writes it is about 60 bytes.
        m_tables.back().entries.reserve(size_t(std::min<qsizetype>(all.size() / 48, layout.size)));
    }
    // Lines other than the tables' are few in a file as the tool writes it; the list grows
    // when there are more.
    m_lines.reserve(size_t(std::min<qsizetype>(all.size() / 48 + 16, 256)));
    m_sections.reserve(16); // a file as the tool writes it has 12 sections
    ScanLines(begin, end, m_bCrOnly ? '\r' : '\n');
}

void CParameterFile::AddEntry(Table& table, int index, int32_t value)
{
    if (index >= table.layout.size)
        return;
    TableEntries& entries = table.entries;
    if (size_t(index) >= entries.size())
        entries.resize(size_t(index) + 1, -1);
    // The first line of an index wins.
    if (entries[size_t(index)] < 0)
        entries[size_t(index)] = value;
}

const TableEntries& CParameterFile::Entries(const ParameterTable& layout) const
{
    for (const Table& table : m_tables)
        if (std::strcmp(table.layout.section, layout.section) == 0 && std::strcmp(table.layout.keyPrefix, layout.keyPrefix) == 0)
            return table.entries;
    Table& read = m_tables.emplace_back(Table{layout, {}, {}});
    for (const Fields& line : SectionLines(layout.section)) {
        const int index = EntryIndex(line.key, layout.keyPrefix);
        int value = 0;
        if (index >= 0)
            AddEntry(read, index, ScanHex(line.value, value) ? int32_t(value & 0xffff) : 0);
    }
    return read.entries;
}

int CParameterFile::EntryIndex(QByteArrayView key, QByteArrayView prefix)
{
    if (key.size() <= prefix.size() || std::memcmp(key.data(), prefix.data(), size_t(prefix.size())) != 0)
        return -1;
    const QByteArrayView digits = key.sliced(prefix.size());
    if (digits.size() > 5 || (digits[0] == '0' && digits.size() > 1))
        return -1;
    int index = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        index = index * 10 + (c - '0');
    }
    return index;
}

CParameterFile::Fields CParameterFile::SplitLine(QByteArrayView line)
{
    return splitText(line, -1);
}

CParameterFile::SectionRange CParameterFile::SectionLines(QByteArrayView section) const
{
    const auto found = m_sections.find(view(section));
    if (found == m_sections.end())
        return {&m_lines, section, -1};
    return {&m_lines, QByteArrayView(found->first.data(), qsizetype(found->first.size())), found->second.first};
}

QByteArrayView CParameterFile::FindValue(QByteArrayView section, QByteArrayView key) const
{
    // The first line wins, also when its value is empty.
    for (const Fields& line : SectionLines(section))
        if (line.key == key) {
            ++m_nFound;
            return line.value;
        }
    return {};
}

int CParameterFile::ReadInt(QByteArrayView section, QByteArrayView key, int defaultValue) const
{
    int value = defaultValue;
    return ScanHex(FindValue(section, key), value) ? value : defaultValue;
}

QString CParameterFile::ReadString(QByteArrayView section, QByteArrayView key, const QString& defaultValue) const
{
    const QByteArrayView value = FindValue(section, key);
    return value.isEmpty() ? defaultValue : QString::fromLatin1(value);
}


bool CParameterFile::ScanHex(QByteArrayView text, int& result)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && isSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // "0x" with no digit after it converts the "0".
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && kHexDigit(p[2]) >= 0)
        p += 2;
    uint32_t value = 0;
    const char* const digits = p;
    for (int digit; p < end && (digit = kHexDigit(*p)) >= 0; ++p)
        value = value * 16u + static_cast<uint32_t>(digit);
    if (p == digits)
        return false;
    if (negative)
        value = 0u - value;
    result = static_cast<int>(value);
    return true;
}
