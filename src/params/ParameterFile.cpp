#include "params/ParameterFile.h"

#include "platform/TextFile.h"

#include <cstring>

namespace {
std::string_view view(QByteArrayView bytes)
{
    return {bytes.data(), static_cast<size_t>(bytes.size())};
}

// Position of the first "]" at or after `from`, or -1.
qsizetype closingBracket(QByteArrayView line, qsizetype from)
{
    if (from >= line.size())
        return -1;
    const void* found = std::memchr(line.data() + from, ']', size_t(line.size() - from));
    return found ? static_cast<const char*>(found) - line.data() : -1;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const std::vector<CParameterFile::Fields> kNoLines;
} // namespace

CParameterFile::CParameterFile(QByteArray content)
    : m_content(std::move(content))
{
    const char* const begin = m_content.constData();
    const char* const end = begin + m_content.size();
    // Files keep a section's lines together: most lines go where the one before went.
    std::string_view lastSection;
    std::vector<Fields>* lastLines = nullptr;
    for (const char* start = begin; start < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
        if (!lineEnd)
            lineEnd = end;
        const char* textEnd = static_cast<const char*>(std::memchr(start, '\0', size_t(lineEnd - start)));
        if (!textEnd)
            textEnd = lineEnd;
        const Fields fields = SplitLine(QByteArrayView(start, textEnd - start));
        const std::string_view section = view(fields.section);
        if (!lastLines || section != lastSection) {
            lastSection = section;
            lastLines = &m_sections[section];
        }
        lastLines->push_back(fields);
        start = lineEnd + 1;
    }
}

CParameterFile::Fields CParameterFile::SplitLine(QByteArrayView line)
{
    Fields fields;
    const qsizetype sectionEnd = closingBracket(line, 1);
    if (sectionEnd < 0)
        return fields;
    fields.section = line.sliced(1, sectionEnd - 1);
    const qsizetype keyStart = sectionEnd + 2;
    const qsizetype keyEnd = closingBracket(line, keyStart);
    if (keyEnd < 0)
        return fields;
    fields.key = line.sliced(keyStart, keyEnd - keyStart);
    const qsizetype valueStart = keyEnd + 2;
    const qsizetype valueEnd = closingBracket(line, valueStart);
    if (valueEnd < 0)
        return fields;
    fields.value = line.sliced(valueStart, valueEnd - valueStart);
    return fields;
}

const std::vector<CParameterFile::Fields>& CParameterFile::SectionLines(QByteArrayView section) const
{
    const auto found = m_sections.find(view(section));
    return found == m_sections.end() ? kNoLines : found->second;
}

QByteArrayView CParameterFile::FindValue(QByteArrayView section, QByteArrayView key) const
{
    // The first line wins, also when its value is empty.
    for (const Fields& line : SectionLines(section))
        if (line.key == key)
            return line.value;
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
    qsizetype i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // "0x" with no digit after it converts the "0".
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')
        && hexDigit(text[i + 2]) >= 0)
        i += 2;
    uint32_t value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        value = value * 16u + static_cast<uint32_t>(digit);
        any = true;
    }
    if (!any)
        return false;
    if (negative)
        value = 0u - value;
    result = static_cast<int>(value);
    return true;
}

void CParameterFile::WriteInt(CTextFile& file, const char* section, const char* key, int value)
{
    file.Printf("[%s][%s][0x%.8x]\n", section, key, static_cast<unsigned>(value));
}

void CParameterFile::WriteString(CTextFile& file, const char* section, const char* key, const QString& value)
{
    // One byte per character; a character beyond ISO 8859-1, which no file can have given us,
    // is written as '?'.
    file.Printf("[%s][%s][%s]\n", section, key, value.toLatin1().constData());
}
