#include "motor/RampTable.h"

#include "files/TextFile.h"
#include "store/ParameterFile.h"

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <limits>

namespace RampTable {

int64_t Trunc64(long double value)
{
    // 64-bit extended precision holds -2^63 - 1 and 2^63 exactly.
    if (!(value > -9223372036854775809.0L && value < 9223372036854775808.0L))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int Trunc(long double value)
{
    // Going through unsigned keeps the low 32 bits: 2^32 + 5 gives 5, and the out-of-range marker
    // of Trunc64 gives 0.
    return static_cast<int>(static_cast<uint32_t>(Trunc64(value)));
}

// Period 1000 at 25 % gives an offset of 250 and a compare value of 750; 0 % gives the period
// itself, so a higher duty cycle means a lower value.
int CompareValue(int period, long double dutyCycle, long double factor)
{
    const long double product = static_cast<long double>(period) * dutyCycle * factor;
    const uint32_t offset = static_cast<uint32_t>(Trunc64(product));
    // The subtraction is unsigned because signed overflow would be undefined.
    return static_cast<int>(static_cast<uint32_t>(period) - offset);
}

int StepLength(float time)
{
    // Fractions are dropped: 0.51 s gives 10 ms, and 0.04 s gives 0.
    return Trunc(static_cast<long double>(time) * 20.0L);
}

void Write(CTextFile& file, const char* heading, const char* declaration, const Values& values,
           const char* countLimitFormat, int stepLength)
{
    file.Printf("%s", heading);
    file.Printf("%s", declaration);
    QByteArray text = "\t{\n\t\t";
    for (int i = 0; i < RAMP_NB_POINTS; ++i) {
        text.append("0x", 2);
        CTextFile::AppendHex(text, static_cast<uint32_t>(values[static_cast<size_t>(i)]), 4);
        if (i != RAMP_NB_POINTS - 1)
            text.append(',');
        // Rows break after indices 7, 15 and so on up to 47, leaving 48 and 49 on the last row.
        if (i % 8 == 7 && i < RAMP_NB_POINTS - 1)
            text.append("\n\t\t", 3);
    }
    text.append("\n  };\n", 6);
    file.Write(text);
    // The format comes from the caller and must take exactly one unsigned argument.
    file.Printf(countLimitFormat, static_cast<unsigned>(stepLength & 0xFF));
    file.Printf("\n");
}

namespace {

bool IsScanfSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A number too large or too small even for long double: infinity unless the exponent is
// negative, as strtof answers.
float OutOfRange(const char* begin, const char* end)
{
    for (const char* p = begin; p + 1 < end; ++p) {
        const char c = *p;
        if ((c == 'e' || c == 'E' || c == 'p' || c == 'P') && p[1] == '-')
            return 0.0f;
    }
    return std::numeric_limits<float>::infinity();
}

} // namespace

bool ScanFloat(const QString& text, float& value)
{
    // The temporary Latin-1 bytes live until the end of this full expression, so the view stays
    // valid during the call.
    return ScanFloat(QByteArrayView(text.toLatin1()), value);
}

bool ScanFloat(QByteArrayView text, float& value)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && IsScanfSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes a minus sign of its own; scanf does not take a second sign.
    if (p == end || *p == '+' || *p == '-')
        return false;

    std::chars_format format = std::chars_format::general;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        // from_chars does not accept a "0x" prefix even in hex format, so it is skipped here and
        // the sign check repeated.
        p += 2;
        if (p == end || *p == '+' || *p == '-')
            return false;
        format = std::chars_format::hex;
    }

    float result = 0.0f;
    auto [next, error] = std::from_chars(p, end, result, format);
    if (error == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow alike, so the number is read again in a wider
        // type where long double has more range. There "1e50" exceeds the float maximum and
        // becomes infinity, while "1e-50" narrows to 0.
        long double wide = 0.0L;
        const auto [wideNext, wideError] = std::from_chars(p, end, wide, format);
        if (wideError == std::errc())
            result = std::fabs(wide) > std::numeric_limits<float>::max()
                ? std::numeric_limits<float>::infinity()
                : static_cast<float>(wide);
        else
            result = OutOfRange(p, next);
        error = std::errc();
    }
    if (error != std::errc())
        return false;
    // The only write to value, reached after all the failure returns; the sign skipped earlier is
    // applied here.
    value = negative ? -result : result;
    return true;
}

void ReadFloat(const CParameterFile& file, const char* section, const char* key, const char* defaultText,
               float& value)
{
    const QByteArrayView text = file.FindValue(section, key);
    ScanFloat(text.isEmpty() ? QByteArrayView(defaultText) : text, value);
}

QString FormatFloat(float value)
{
    // QString's own printf formats with the C locale.
    return QString::asprintf("%f", static_cast<double>(value));
}

} // namespace RampTable
