#include "store/ParameterScan.h"

#include "store/ScanWords.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

using namespace ParameterScan;

namespace {

// Position of the first "]" at or after `from`, or -1.
qsizetype closingBracket(QByteArrayView line, qsizetype from)
{
    if (from >= line.size())
        return -1;
    const void* found = std::memchr(line.data() + from, ']', size_t(line.size() - from));
    return found ? static_cast<const char*>(found) - line.data() : -1;
}

} // namespace

CParameterFile::Fields ParameterScan::splitText(QByteArrayView line, qsizetype sectionEnd)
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

// One pass over the lines of a file. Lines of a table's section as the tool writes them are
// read byte by byte where they stand, straight into the table; any other line is split the
// general way and kept.
class CParameterFile::Scan final {
public:
    Scan(CParameterFile& file, const char* end, char separator)
        : m_file(file)
        , m_end(end)
        , m_separator(separator)
    {
    }

    void Run(const char* p)
    {
        while (p < m_end) {
            if (m_lastChain && m_lastChain->table >= 0) {
                const char* const next = EntryLines(p);
                if (next != p) {
                    p = next;
                    continue;
                }
            }
            AnyLine(p);
        }
    }

private:
    // A byte that ends a line's text.
    bool Stop(char c) const { return c == m_separator || c == '\0'; }

    // The start of the next line after the one whose text went on to `at` and is read.
    const char* NextLine(const char* at)
    {
        const auto* lineEnd = static_cast<const char*>(std::memchr(at, m_separator, size_t(m_end - at)));
        if (!lineEnd)
            lineEnd = m_end;
        if (std::memchr(at, '\0', size_t(lineEnd - at)))
            m_file.m_bHasNul = true;
        return lineEnd == m_end ? m_end : lineEnd + 1;
    }

    const char* EntryLines(const char* p);
    const char* WrittenLines(const char* p, Table& table, const Head& blocks);
    static const char* LinesAsWritten(const char* p, const char* end, char separator, const Head& head, int limit,
                                      TableEntries& entries);
    void AnyLine(const char*& p);

    CParameterFile& m_file;
    const char* const m_end;
    const char m_separator;
    std::string_view m_lastSection;
    Chain* m_lastChain = nullptr;
    LineForm m_form; // of the last decades read
};

// Lines of the last line's section, a table's, in the form the tool writes:
// "[section][<prefix><index>][<hex digits, 0x first or not>]" and the line break (a CR before
// it or not), read from p on into the table; a line that differs from it in any way, even in a
// byte that is skipped, is left to AnyLine. Each byte is looked at once: the fields cannot
// hold a NUL or a line break, as every byte of them is compared or converted. Returns the start
// of the first line not in that form.
const char* CParameterFile::Scan::EntryLines(const char* p)
{
    // Kept here rather than in members, so that they stay in registers from line to line.
    const char* const end = m_end;
    const char separator = m_separator;
    Table& table = m_file.m_tables[size_t(m_lastChain->table)];
    const char* const head = table.head.constData();
    const auto headLength = size_t(table.head.size());
    TableEntries& entries = table.entries;
    const auto stop = [separator](char c) { return c == separator || c == '\0'; };
    // The shortest such line: its head, one digit, "]", a skipped byte, one digit, "]".
    const size_t shortest = headLength + 5;
    const bool fast = Head::Fits(table.head);
    const Head blocks = fast ? Head(table.head) : Head(QByteArray(48, '['));
    NextIndex next(int(entries.size()));
    while (size_t(end - p) >= shortest) {
        if (fast) {
            const char* const after = WrittenLines(p, table, blocks);
            if (after != p) {
                p = after;
                next.Become(int(entries.size()));
                continue;
            }
        }
        if (!sameBytes(p, head, headLength))
            break;
        const char* at = p + headLength;
        int index;
        if (end - at >= 8 && (word(at) & next.mask) == next.word) {
            index = next.index;
            at += next.length;
        } else {
            const char* const digits = at;
            index = 0;
            while (at < end && at - digits < 6 && *at >= '0' && *at <= '9')
                index = index * 10 + (*at++ - '0');
            const auto count = at - digits;
            if (count == 0 || count > 5 || (count > 1 && *digits == '0'))
                break;
        }
        if (at + 2 >= end || *at != ']' || stop(at[1]))
            break;
        at += 2;
        // ScanHex's reading of a value without white space or sign.
        if (at[0] == '0' && end - at > 2 && (at[1] == 'x' || at[1] == 'X')) {
            if (kHexDigit(at[2]) < 0)
                break;
            at += 2;
        }
        const char* const hex = at;
        uint32_t value = 0;
        if (end - at > 8 && at[8] == ']' && eightHexDigits(at, value)) {
            at += 8;
        } else {
            for (int digit; at < end && (digit = kHexDigit(*at)) >= 0; ++at)
                value = value * 16u + static_cast<uint32_t>(digit);
            if (at == hex || at == end || *at != ']')
                break;
        }
        ++at;
        if (separator == '\n' && at < end && *at == '\r')
            ++at;
        if (at == end)
            p = end;
        else if (*at == separator)
            p = at + 1;
        else
            p = NextLine(at);
        // A table as the tool writes it comes in the order of its indexes.
        if (size_t(index) == entries.size() && index < table.layout.size)
            entries.push_back(int32_t(value & 0xffffu));
        else
            AddEntry(table, index, int32_t(value & 0xffffu));
        if (size_t(next.index) + 1 == entries.size())
            next.Advance();
        else if (size_t(next.index) != entries.size())
            next.Become(int(entries.size()));
    }
    return p;
}

// Lines exactly as the tool writes them from p on: whole decades, and line by line up to where
// a decade begins, to try whole decades again from there. Returns p when the first line is in
// another form.
const char* CParameterFile::Scan::WrittenLines(const char* p, Table& table, const Head& blocks)
{
    const char* const after = DecadesAsWritten(p, m_end, m_separator, table.head, table.layout.size, table.entries, m_form);
    if (after != p)
        return after;
    const int decadeEnd = int(table.entries.size() / 10 + 1) * 10;
    return LinesAsWritten(p, m_end, m_separator, blocks, std::min(table.layout.size, decadeEnd), table.entries);
}

// The lines from p on that are exactly as the tool writes them, in order from the table's
// next index up to `limit`: the head, the index, "][0x", eight hexadecimal digits, "]" and
// the line break (LF, or CR LF when lines end with LF). Nothing else is read here, so that
// each line costs a few block compares; the first line in any other form is left to
// EntryLines, which reads it as before. Returns the start of that line.
const char* CParameterFile::Scan::LinesAsWritten(const char* p, const char* end, char separator, const Head& head, int limit,
                                                 TableEntries& entries)
{
    // Every byte looked at lies within the longest such line: the head, five digits and 15 bytes.
    const size_t longest = head.length + 20;
    NextIndex next(int(entries.size()));
    constexpr uint32_t kOpen = uint32_t(']') | uint32_t('[') << 8 | uint32_t('0') << 16 | uint32_t('x') << 24;
    while (size_t(end - p) >= longest && next.index < limit && head.At(p)) {
        const char* at = p + head.length;
        if ((word(at) & next.mask) != next.word)
            break;
        at += next.length;
        uint32_t value;
        if (std::endian::native != std::endian::little || halfWord(at) != kOpen || at[12] != ']'
            || !eightHexDigits(at + 4, value))
            break;
        at += 13;
        if (*at == separator)
            p = at + 1;
        else if (separator == '\n' && at[0] == '\r' && at[1] == '\n')
            p = at + 2;
        else
            break;
        entries.push_back(int32_t(value & 0xffffu));
        next.Advance();
    }
    return p;
}

void CParameterFile::Scan::AnyLine(const char*& p)
{
    const char* const start = p;
    const auto* lineEnd = static_cast<const char*>(std::memchr(start, m_separator, size_t(m_end - start)));
    if (!lineEnd)
        lineEnd = m_end;
    const auto* textEnd = static_cast<const char*>(std::memchr(start, '\0', size_t(lineEnd - start)));
    if (textEnd)
        m_file.m_bHasNul = true;
    else
        textEnd = lineEnd;
    p = lineEnd == m_end ? m_end : lineEnd + 1;
    const QByteArrayView text(start, textEnd - start);
    // The last section cannot hold a "]", a NUL or a line break: where the text begins with
    // it and a "]", that "]" is the first after the skipped first character.
    const auto lastLength = qsizetype(m_lastSection.size());
    const bool sameSection = m_lastChain && text.size() > lastLength + 1 && text[lastLength + 1] == ']'
        && sameBytes(start + 1, m_lastSection.data(), size_t(lastLength));
    const Fields fields = splitText(text, sameSection ? lastLength + 1 : -1);
    const std::string_view section = view(fields.section);
    if (!m_lastChain || section != m_lastSection) {
        m_lastSection = section;
        m_lastChain = &m_file.m_sections[section];
    }
    if (m_lastChain->table >= 0) {
        Table& table = m_file.m_tables[size_t(m_lastChain->table)];
        const int index = EntryIndex(fields.key, table.layout.keyPrefix);
        if (index >= 0) {
            int value = 0;
            AddEntry(table, index, ScanHex(fields.value, value) ? int32_t(value & 0xffff) : 0);
            return;
        }
    }
    std::vector<Line>& lines = m_file.m_lines;
    const qsizetype at = qsizetype(lines.size());
    lines.push_back({fields.key, fields.value, -1});
    if (m_lastChain->last < 0)
        m_lastChain->first = at;
    else
        lines[size_t(m_lastChain->last)].next = at;
    m_lastChain->last = at;
}

void CParameterFile::ScanLines(const char* begin, const char* end, char separator)
{
    Scan(*this, end, separator).Run(begin);
}
