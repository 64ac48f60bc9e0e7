#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>

class CParameterFile;
class CTextFile;

// Number of points of the positioning and ramp-up tables.
constexpr int RAMP_NB_POINTS = 50;

// What the positioning ramp and the ramp-up share: the float-to-integer rule, the compare
// value and step length formulas, the layout of their generated table and the "%f" text of
// their stored times and duty cycles.
namespace RampTable {

// The factors of the compare value: the board gets the double-precision 0.01; the
// generated positioning table has always used the single-precision one.
inline constexpr long double kHundredth = 0.01;
inline constexpr long double kHundredthSingle = 0.01f;

using Values = std::array<int, RAMP_NB_POINTS>;

// Rounds toward zero to 64 bits the way the x87 does, so NaN and values beyond 64 bits give
// the integer indefinite 0x8000000000000000 instead of undefined behaviour.
int64_t Trunc64(long double value);

// Low 32 bits of Trunc64, as a signed int.
int Trunc(long double value);

// Compare value of a duty cycle in percent for the Timer13 period: P - trunc(P * D * factor),
// wrapping like the 32-bit int arithmetic the board's tables come from.
int CompareValue(int period, long double dutyCycle, long double factor);

// Milliseconds per point of a ramp lasting the given seconds: trunc(time * 20).
int StepLength(float time);

// The table definition in BLDC_Params.c: heading comment, declaration, the fifty values
// eight to a line, then the count-limit line (step length & 0xFF) and an empty line.
void Write(CTextFile& file, const char* heading, const char* declaration, const Values& values,
           const char* countLimitFormat, int stepLength);

// Reads a number the way "%f" scans one, independent of the C locale: leading white space,
// sign, decimal or hexadecimal digits, exponent, "inf" and "nan"; what follows is ignored.
// False (value untouched) when the text does not begin with a number.
bool ScanFloat(QByteArrayView text, float& value);
bool ScanFloat(const QString& text, float& value);

// A stored time or duty cycle of a parameter file being loaded, read with ScanFloat (the
// default text when the key is missing or empty): a text that does not begin with a number
// leaves the value as it was.
void ReadFloat(const CParameterFile& file, const char* section, const char* key, const char* defaultText,
               float& value);

// "%f" (six decimals) with a '.' whatever the C locale.
QString FormatFloat(float value);

} // namespace RampTable
