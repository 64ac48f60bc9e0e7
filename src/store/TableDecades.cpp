#include "store/ScanWords.h"

#include <algorithm>

namespace ParameterScan {
namespace {

using Octets16 = uint8_t __attribute__((vector_size(16)));
using Words4 = uint32_t __attribute__((vector_size(16)));
using Halves2 = uint64_t __attribute__((vector_size(16)));

// Bytes that differ from a line's form, none when the line has it.
Q_ALWAYS_INLINE Bytes16 formDifference(const char* line, const LineForm& form)
{
    return (bytes16(line) ^ form.block[0]) | (bytes16(line + 16) ^ form.block[1]) | (bytes16(line + 32) ^ form.block[2])
        | ((bytes16(line + 48) ^ form.block[3]) & form.mask[0])
        | ((bytes16(line + form.length - 16) ^ form.block[4]) & form.mask[1]);
}

// Four groups of four hexadecimal digits, the first the highest, to their values: false when
// a byte is not a digit.
Q_ALWAYS_INLINE bool fourHexDigits(Words4 text, Words4& values)
{
    const auto bytes = reinterpret_cast<Octets16>(text);
    const auto digit = reinterpret_cast<Octets16>(Octets16(bytes - uint8_t('0')) < uint8_t(10));
    const auto letter = reinterpret_cast<Octets16>(Octets16((bytes | uint8_t(0x20)) - uint8_t('a')) < uint8_t(6));
    const Octets16 valid = digit | letter;
    const auto halves = reinterpret_cast<Halves2>(valid);
    if ((halves[0] & halves[1]) != ~uint64_t(0))
        return false;
    const auto nibbles = reinterpret_cast<Words4>(Octets16((bytes & uint8_t(0x0f)) + (letter & uint8_t(9))));
    const Words4 pairs = ((nibbles << 4) | (nibbles >> 8)) & 0x00ff00ffu;
    values = ((pairs << 8) | (pairs >> 16)) & 0xffffu;
    return true;
}

} // namespace

void LineForm::Make(const QByteArray& headText, size_t indexDigits, char separator, bool cr)
{
    head = headText.constData();
    digits = indexDigits;
    crBefore = cr;
    const auto headLength = size_t(headText.size());
    QByteArray line = headText + QByteArray(qsizetype(digits), '0') + "][0x00000000]";
    hexAt = size_t(line.size()) - 5;
    if (cr)
        line += '\r';
    line += separator;
    length = size_t(line.size());
    usable = length <= kLongest && headLength >= 48;
    if (!usable)
        return;
    line += QByteArray(64, '\0'); // where a block reaches past the line
    const size_t at[5] = {0, 16, 32, 48, length - 16};
    for (size_t b = 0; b < 5; ++b) {
        char bytes[16];
        char keep[16];
        for (size_t i = 0; i < 16; ++i) {
            const size_t pos = at[b] + i;
            const bool varies = pos >= length || (pos >= headLength && pos < headLength + digits)
                || (pos >= hexAt && pos < hexAt + 4);
            bytes[i] = varies ? '\0' : line[qsizetype(pos)];
            keep[i] = varies ? '\0' : '\xff';
        }
        std::memcpy(&block[b], bytes, 16);
        if (b >= 3)
            std::memcpy(&mask[b - 3], keep, 16);
    }
}

const char* DecadesAsWritten(const char* p, const char* end, char separator, const QByteArray& head, int size,
                             TableEntries& entries, LineForm& form)
{
    // The words and lanes below hold the first byte lowest.
    if (std::endian::native != std::endian::little || entries.empty() || entries.size() % 10 != 0)
        return p;
    const auto headLength = size_t(head.size());
    NextIndex decade(int(entries.size() / 10));
    // Room for as many decades as the table and the bytes left can hold (a line of a decade
    // has two digits at least), made once, then written and trimmed to what was read.
    const size_t first = entries.size();
    const auto limit = size_t(std::max(size, 0));
    const size_t room = first < limit ? std::min(limit - first, size_t(end - p) / (headLength + 16)) / 10 * 10 : 0;
    entries.resize(first + room);
    size_t read = 0;
    for (; read < room; read += 10) {
        // The index 10 q as a word: the decade's digits, "0" and "]".
        const size_t digits = decade.length + 1;
        const uint64_t digitBits = decade.word & ((uint64_t(1) << 8 * decade.length) - 1);
        const uint64_t index = digitBits | uint64_t('0') << 8 * decade.length | uint64_t(']') << 8 * digits;
        const uint64_t indexMask = (uint64_t(1) << 8 * (digits + 1)) - 1;
        const uint64_t step = uint64_t(1) << 8 * decade.length;
        const size_t breakAt = headLength + digits + 13;
        // A line of another index (a table read again, lines out of order) ends the decades
        // before their form is looked at.
        if (size_t(end - p) <= breakAt || (word(p + headLength) & indexMask) != index)
            break;
        const bool cr = separator == '\n' && p[breakAt] == '\r';
        if (form.head != head.constData() || form.digits != digits || form.crBefore != cr)
            form.Make(head, digits, separator, cr);
        if (!form.usable)
            break;
        const size_t length = form.length;
        if (size_t(end - p) < 9 * length + std::max<size_t>(length, 64))
            break;
        Bytes16 differ = {};
        uint64_t indexDiffer = 0;
        uint32_t hex[12];
#pragma GCC unroll 10
        for (size_t j = 0; j < 10; ++j) {
            const char* const line = p + j * length;
            differ |= formDifference(line, form);
            indexDiffer |= (word(line + headLength) & indexMask) ^ (index + j * step);
            hex[j] = halfWord(line + form.hexAt);
        }
        hex[10] = hex[8];
        hex[11] = hex[9];
        Words4 values[3];
        if (!isZero(differ) || indexDiffer != 0 || !fourHexDigits(Words4{hex[0], hex[1], hex[2], hex[3]}, values[0])
            || !fourHexDigits(Words4{hex[4], hex[5], hex[6], hex[7]}, values[1])
            || !fourHexDigits(Words4{hex[8], hex[9], hex[10], hex[11]}, values[2]))
            break;
        std::memcpy(entries.data() + first + read, values, 10 * sizeof(int32_t));
        p += 10 * length;
        decade.Advance();
    }
    entries.resize(first + read);
    return p;
}

} // namespace ParameterScan
