#pragma once

// What the parameter-file reader and its scan share: the byte tests and the hexadecimal digit
// table. Within store/ only.

#include "platform/HexDigit.h"
#include "store/ParameterFile.h"

#include <QByteArrayView>

#include <cstdint>
#include <string_view>

namespace ParameterScan {

inline std::string_view view(QByteArrayView bytes)
{
    return {bytes.data(), static_cast<size_t>(bytes.size())};
}

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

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

// The three fields of a line's text; the section's "]" is not looked for when its place is
// known (`sectionEnd`, the line begins as the one before).
CParameterFile::Fields splitText(QByteArrayView line, qsizetype sectionEnd);

} // namespace ParameterScan
