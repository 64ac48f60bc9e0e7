#pragma once

#include "motor/SpeedCurve.h"

#include <QColor>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class QRect;
class QString;

// The curves' points are the core's (the Motor Properties page computes them there).
using PlotPoint = CurvePoint;

// One curve of a CRampPlot: points in drawing order, one colour, a pen width for the solid
// segments and optional dotted flags, one per segment: segment j (from point j-1 to point j)
// is drawn dotted and one pixel wide when m_dotted[j-1] is non-zero. Missing flags read as 0.
class CPlotCurve final {
public:
    std::vector<PlotPoint> m_points;
    QColor m_color{0, 0, 0};
    std::vector<uint8_t> m_dotted;
    int m_nPenWidth = 1;

    bool IsDotted(size_t segment) const { return segment < m_dotted.size() && m_dotted[segment] != 0; }
};

// The curves a plot shows; owned by whoever fills the array (the Motor Properties page).
using CPlotCurveArray = std::vector<std::unique_ptr<CPlotCurve>>;

namespace Plot {

// The frame, the speed trace and the texts: the painter's default black pen.
inline const QColor kInk{0, 0, 0};

// Starts a paint of a plot control: the painter's origin moves to rect's corner, and the
// client area gets its white background and a one-pixel black frame. Ends with painter.restore().
void BeginFrame(QPainter& painter, const QRect& rect);

// The decade of a range: floor(log10 x) for x > 0; 0.33 for x <= 0 or a NaN, so that an
// empty range gives a step of 10^0.33 and no grid line but the one at 0.
float DecadeExponent(float x);

// Float to pixel coordinate, truncating toward zero; values far outside any screen (a huge
// speed, a NaN) are held to a range that the painter can still handle.
int Trunc(float value);

// Text drawn with its top-left corner at (x, y), as the classic TextOut does.
void TextOut(QPainter& painter, int x, int y, const QString& text);

} // namespace Plot
