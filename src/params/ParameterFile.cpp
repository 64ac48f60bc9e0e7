#include "params/ParameterFile.h"

#include "params/ParameterText.h"

#include <functional>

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
    return line.indexOf(']', from);
}
} // namespace

size_t CParameterFile::KeyHash::operator()(const Key& key) const noexcept
{
    const size_t first = std::hash<std::string_view>{}(key.first);
    const size_t second = std::hash<std::string_view>{}(key.second);
    return first ^ (second + 0x9e3779b97f4a7c15ull + (first << 6) + (first >> 2));
}

CParameterFile::CParameterFile(QByteArray content)
    : m_content(std::move(content))
{
    const QByteArrayView all(m_content.constData(), m_content.size());
    // Some editors write a UTF-8 mark first and some systems end lines with CR alone: neither
    // should cost the file its first line or every line.
    qsizetype start = all.startsWith("\xef\xbb\xbf") ? 3 : 0;
    const char lineEnd = ParameterText::CrOnlyLines(all) ? '\r' : '\n';
    while (start < all.size()) {
        qsizetype end = all.indexOf(lineEnd, start);
        if (end < 0)
            end = all.size();
        QByteArrayView line = all.sliced(start, end - start);
        const qsizetype nul = line.indexOf('\0');
        if (nul >= 0)
            line.truncate(nul);
        const Fields fields = SplitLine(line);
        // emplace keeps the first line of a section and key: the first match wins.
        m_firstValues.emplace(Key{view(fields.section), view(fields.key)}, view(fields.value));
        start = end + 1;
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

QByteArrayView CParameterFile::FindValue(QByteArrayView section, QByteArrayView key) const
{
    const auto found = m_firstValues.find(Key{view(section), view(key)});
    if (found == m_firstValues.end())
        return {};
    ++m_nFound;
    return QByteArrayView(found->second.data(), static_cast<qsizetype>(found->second.size()));
}
