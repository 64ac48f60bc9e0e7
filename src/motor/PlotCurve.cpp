/*
 * Small plot helpers that pick an axis decade, convert floats to bounded integers and place text
 * by its top edge.
 */
#include "motor/PlotCurve.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace Plot {

float DecadeExponent(float x)
{
    if (!(x > 0))
        return 0.33f;
    if (x >= 1)
        return std::floor(std::log10(x));
    // For x = 0.05, 1/x is 20 and its log10 about 1.3, rounded up to 2, so the result is -2.
    return -std::ceil(std::log10(1.0f / x));
}

int Trunc(float value)
{
    // Casting a float beyond the range of int is undefined, so larger values stop here.
    constexpr float kLimit = 1.0e7f;
    if (std::isnan(value))
        return 0;
    if (value > kLimit)
        return int(kLimit);
    if (value < -kLimit)
        return -int(kLimit);
    return int(value);
}

void TextOut(QPainter& painter, int x, int y, const QString& text)
{
    painter.drawText(x, y + painter.fontMetrics().ascent(), text);
}

} // namespace Plot
