#pragma once

// The word-at-a-time tests the scan of a table's lines is made of: bytes compared eight or
// sixteen at once, hexadecimal digits checked and converted within one word, the decimal text
// of the next index kept as a word. Within store/ only.

#include <QByteArray>
#include <QtGlobal>

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "store/ParameterScan.h"

namespace ParameterScan {

inline uint64_t word(const char* p)
{
    uint64_t bits;
    std::memcpy(&bits, p, 8);
    return bits;
}

// The eight hexadecimal digits at p, as the tool writes a value, checked and converted all
// at once within one word (byte by byte, a table line cost several times more) to the low 16
// bits of their value, all that a table entry keeps; false when one is not a digit.
Q_ALWAYS_INLINE bool eightHexDigits(const char* p, uint32_t& value)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kOnes = 0x0101010101010101u;
        const uint64_t x = word(p);
        // Per byte of a word of 7-bit bytes, 0x80 where the byte is at least c.
        const auto atLeast = [](uint64_t bytes, unsigned c) { return (bytes + kOnes * (0x80u - c)) & (kOnes * 0x80u); };
        const uint64_t lower = x | (kOnes * 0x20u);
        const uint64_t digit = atLeast(x, '0') & ~atLeast(x, '9' + 1);
        const uint64_t letter = atLeast(lower, 'a') & ~atLeast(lower, 'f' + 1);
        if ((x & (kOnes * 0x80u)) != 0 || (digit | letter) != kOnes * 0x80u)
            return false;
        // A table entry keeps the low 16 bits, the last four digits: those alone are combined,
        // the first byte of them holding the highest digit.
        const auto nibbles = static_cast<uint32_t>(((x & (kOnes * 0x0fu)) + (letter >> 7) * 9u) >> 32);
        const uint32_t pairs = ((nibbles << 4) | (nibbles >> 8)) & 0x00ff00ffu;
        value = ((pairs << 8) | (pairs >> 16)) & 0xffffu;
        return true;
    }
    uint32_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        const int digit = kHexDigit(p[i]);
        if (digit < 0)
            return false;
        bits = (bits << 4) | static_cast<uint32_t>(digit);
    }
    value = bits & 0xffffu;
    return true;
}

// Whether n bytes at a and b are the same: a section compared on every line is a few dozen
// bytes, which words compare faster than a call of memcmp.
inline uint32_t halfWord(const char* p)
{
    uint32_t bits;
    std::memcpy(&bits, p, 4);
    return bits;
}

Q_ALWAYS_INLINE bool sameBytes(const char* a, const char* b, size_t n)
{
    if (n >= 8) {
        // Whole words, the last one overlapping the one before, and one test at the end.
        uint64_t differ = word(a + n - 8) ^ word(b + n - 8);
        for (size_t i = 0; i + 8 < n; i += 8)
            differ |= word(a + i) ^ word(b + i);
        return differ == 0;
    }
    if (n >= 4)
        return halfWord(a) == halfWord(b) && halfWord(a + n - 4) == halfWord(b + n - 4);
    for (; n > 0; --n)
        if (*a++ != *b++)
            return false;
    return true;
}

// The decimal text of the index a table in order has on its next line, and the "]" after it,
// as a word to compare a line's bytes with at once.
struct NextIndex {
    int index = 0;
    size_t length = 0; // of the digits
    uint64_t word = 0;
    uint64_t mask = 0;
    unsigned lastShift = 0; // of the last digit in the word

    explicit NextIndex(int first) { Become(first); }

    // One on, counting up the digits within the word (a carry past the first makes a new one),
    // as a byte written and the word read back would wait on each other.
    void Advance()
    {
        ++index;
        if constexpr (std::endian::native == std::endian::little) {
            if (((word >> lastShift) & 0xffu) != '9') {
                word += uint64_t(1) << lastShift;
                return;
            }
            for (size_t i = length; i > 0; --i) {
                const auto shift = unsigned(8 * (i - 1));
                if (((word >> shift) & 0xffu) != '9') {
                    word += uint64_t(1) << shift;
                    return;
                }
                word -= uint64_t('9' - '0') << shift;
            }
        }
        Become(index);
    }

    void Become(int first)
    {
        index = first;
        char text[8] = {};
        length = size_t(std::to_chars(text, text + 7, first).ptr - text);
        lastShift = unsigned(8 * (length - 1));
        text[length] = ']';
        char ones[8] = {};
        std::memset(ones, 0xff, length + 1);
        std::memcpy(&word, text, 8);
        std::memcpy(&mask, ones, 8);
    }
};

// Sixteen bytes, compared at once: the head of a table line is some fifty bytes, compared on
// every line.
using Bytes16 = char __attribute__((vector_size(16)));

inline Bytes16 bytes16(const char* p)
{
    Bytes16 bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return bytes;
}

inline bool isZero(Bytes16 bytes)
{
    uint64_t halves[2];
    std::memcpy(halves, &bytes, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}

// A table head of 48 to 64 bytes as four blocks of sixteen, the last one overlapping the
// third where it is shorter.
struct Head {
    size_t length;
    Bytes16 block[4];

    explicit Head(const QByteArray& head)
        : length(size_t(head.size()))
    {
        for (size_t i = 0; i < 3; ++i)
            block[i] = bytes16(head.constData() + 16 * i);
        block[3] = bytes16(head.constData() + length - 16);
    }
    static bool Fits(const QByteArray& head) { return head.size() >= 48 && head.size() <= 64; }
    Q_ALWAYS_INLINE bool At(const char* p) const
    {
        return isZero((bytes16(p) ^ block[0]) | (bytes16(p + 16) ^ block[1]) | (bytes16(p + 32) ^ block[2])
                      | (bytes16(p + length - 16) ^ block[3]));
    }
};

// Lines of a table as the tool writes them with a given number of index digits and line
// break: "<head><digits>][0x0000<hhhh>]<break>". Every byte of such a line lies in one of
// the 16-byte blocks at 0, 16, 32, 48 and length - 16; the blocks hold the bytes the line
// must have, and the masks of the last two leave out those that vary from line to line (the
// index's digits, compared as a word, and the last four hexadecimal digits, converted).
struct LineForm {
    const char* head = nullptr; // the text it was made for
    size_t digits = 0;
    bool crBefore = false;
    bool usable = false; // the blocks cover the line
    size_t length = 0;
    size_t hexAt = 0;
    Bytes16 block[5] = {};
    Bytes16 mask[2] = {}; // of the blocks at 48 and length - 16

    static constexpr size_t kLongest = 80; // the blocks cover no more

    void Make(const QByteArray& headText, size_t indexDigits, char separator, bool cr);
};

// Whole decades of a table's lines from p on, each ten lines exactly as the tool writes them
// with the values' first four hexadecimal digits 0 ("<head><index>][0x0000<hhhh>]" and the
// line break), indexes 10 q to 10 q + 9 in order from the table's next index, which must
// begin a decade, and below `size`: ten lines are checked at once and a few blocks a line.
// The first decade in any other form is left to the reading line by line. Returns the start
// of that decade (TableDecades.cpp). `form` keeps the form of the lines from one call to the
// next.
const char* DecadesAsWritten(const char* p, const char* end, char separator, const QByteArray& head, int size,
                             TableEntries& entries, LineForm& form);

} // namespace ParameterScan
