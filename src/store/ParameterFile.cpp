#include "store/ParameterFile.h"

#include "files/TextFile.h"
#include "platform/HexDigit.h"
#include "store/ParameterText.h"

#include <cstring>

namespace {
std::string_view view(QByteArrayView bytes)
{
    return {bytes.data(), static_cast<size_t>(bytes.size())};
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Position of the first "]" at or after `from`, or -1.
qsizetype closingBracket(QByteArrayView line, qsizetype from)
{
    if (from >= line.size())
        return -1;
    const void* found = std::memchr(line.data() + from, ']', size_t(line.size() - from));
    return found ? static_cast<const char*>(found) - line.data() : -1;
}

// The three fields of a line's text; the section's "]" is not looked for when its place is
// known (`sectionEnd`, the line begins as the one before).
CParameterFile::Fields splitText(QByteArrayView line, qsizetype sectionEnd)
{
    CParameterFile::Fields fields;
    if (sectionEnd < 0)
        sectionEnd = closingBracket(line, 1);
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

} // namespace

CParameterFile::CParameterFile(QByteArray content)
    : m_content(std::move(content))
{
    // Some editors write a UTF-8 mark first and some systems end lines with CR alone: neither
    // should cost the file its first line or every line.
    const QByteArrayView all(m_content.constData(), m_content.size());
    const char* const begin = m_content.constData() + (all.startsWith("\xef\xbb\xbf") ? 3 : 0);
    const char* const end = m_content.constData() + m_content.size();
    const char separator = ParameterText::CrOnlyLines(all) ? '\r' : '\n';
    // A NUL ends a line's text; a file without one (every file the tool writes) is not searched
    // for it line by line.
    const bool hasNul = std::memchr(begin, '\0', size_t(end - begin)) != nullptr;
    // A line as the tool writes it is about 60 bytes; the list grows if the guess is short.
    m_lines.reserve(size_t(all.size() / 48 + 16));
    m_sections.reserve(16); // a file as the tool writes it has 12 sections
    // Files keep a section's lines together: most lines begin as the one before, so their
    // section is compared, not searched for, and goes where the one before went.
    std::string_view lastSection;
    Chain* lastChain = nullptr;
    for (const char* start = begin; start < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(start, separator, size_t(end - start)));
        if (!lineEnd)
            lineEnd = end;
        const char* textEnd = hasNul ? static_cast<const char*>(std::memchr(start, '\0', size_t(lineEnd - start))) : nullptr;
        if (!textEnd)
            textEnd = lineEnd;
        const QByteArrayView text(start, textEnd - start);
        // The last section cannot hold a "]", a NUL or a line break: where the text begins with
        // it and a "]", that "]" is the first after the skipped first character.
        const auto lastLength = qsizetype(lastSection.size());
        const bool sameSection = lastChain && text.size() > lastLength + 1 && text[lastLength + 1] == ']'
            && (lastLength == 0 || std::memcmp(start + 1, lastSection.data(), size_t(lastLength)) == 0);
        const Fields fields = splitText(text, sameSection ? lastLength + 1 : -1);
        const std::string_view section = view(fields.section);
        if (!lastChain || section != lastSection) {
            lastSection = section;
            lastChain = &m_sections[section];
        }
        const qsizetype index = qsizetype(m_lines.size());
        m_lines.push_back({fields.key, fields.value, -1});
        if (lastChain->last < 0)
            lastChain->first = index;
        else
            m_lines[size_t(lastChain->last)].next = index;
        lastChain->last = index;
        start = lineEnd + 1;
    }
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

namespace {
// HexDigitValue for every byte, looked up rather than compared: a table of 65,535 points is
// 65,535 conversions.
struct HexDigits {
    int8_t value[256];
    constexpr HexDigits()
        : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = static_cast<int8_t>(HexDigitValue(static_cast<char>(c)));
    }
    int operator()(char c) const { return value[static_cast<unsigned char>(c)]; }
};
constexpr HexDigits kHexDigit;
} // namespace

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

namespace {
// One line "[section][key][value]\n" as printf's "%s" puts the three texts: each up to its NUL.
// The line is put together in one buffer and written at once (a line of the tool's files fits
// on the stack).
void writeLine(CTextFile& file, const char* section, const char* key, const char* value, size_t valueLength)
{
    const size_t sectionLength = std::strlen(section);
    const size_t keyLength = std::strlen(key);
    const size_t length = sectionLength + keyLength + valueLength + 7;
    char small[256];
    QByteArray large;
    char* const line = length <= sizeof small ? small : (large.resize(qsizetype(length)), large.data());
    char* out = line;
    const auto put = [&out](const char* text, size_t count) {
        std::memcpy(out, text, count);
        out += count;
    };
    put("[", 1);
    put(section, sectionLength);
    put("][", 2);
    put(key, keyLength);
    put("][", 2);
    put(value, valueLength);
    put("]\n", 2);
    file.Write(QByteArrayView(line, qsizetype(length)));
}
} // namespace

void CParameterFile::WriteInt(CTextFile& file, const char* section, const char* key, int value)
{
    // "0x%.8x": eight lower-case digits of the value as unsigned.
    static constexpr char kDigits[] = "0123456789abcdef";
    char text[10] = {'0', 'x'};
    auto bits = static_cast<uint32_t>(value);
    for (int i = 9; i >= 2; --i, bits >>= 4)
        text[i] = kDigits[bits & 0xfu];
    writeLine(file, section, key, text, sizeof text);
}

void CParameterFile::WriteString(CTextFile& file, const char* section, const char* key, const QString& value)
{
    // One byte per character; a character beyond ISO 8859-1, which no file can have given us,
    // is written as '?'.
    const QByteArray bytes = value.toLatin1();
    writeLine(file, section, key, bytes.constData(), std::strlen(bytes.constData()));
}
