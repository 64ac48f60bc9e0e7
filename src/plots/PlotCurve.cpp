/*
 * Gives the plots a common frame, one decade rule for grid steps and a bounded conversion to
 * pixels.
 */
#include "plots/PlotCurve.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace Plot {

void BeginFrame(QPainter& painter, const QRect& rect)
{
    painter.save();
    painter.translate(rect.topLeft());
    painter.setPen(QPen(kInk, 1));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawRect(0, 0, rect.width() - 1, rect.height() - 1);
    painter.setBrush(Qt::NoBrush);
}

float DecadeExponent(float x)
{
    if (!(x > 0))
        return 0.33f;
    if (x >= 1)
        return std::floor(std::log10(x));
    // For 0.05 this is -ceil(log10(20)) = -2.
    return -std::ceil(std::log10(1.0f / x));
}

int Trunc(float value)
{
    // Converting a float beyond the range of int is undefined, so the bounds are tested first.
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
    // drawText expects the baseline, which lies one ascent below the top.
    painter.drawText(x, y + painter.fontMetrics().ascent(), text);
}

} // namespace Plot
