#pragma once

#include "system/ui/TableDiagram.h"

#include <QColor>
#include <QRect>
#include <QStringList>

class CBLDCParameters;
class QPainter;

// Timing diagram of the commutation table (static 1070 of the System Properties page): the
// nine rows of the state list over the states, Hall levels as high (red) or low (blue)
// lines, outputs by their level or, when modulated, as dark grey PWM blocks. It reads the
// parameter set it was given whenever it paints.
class CStatesDiagram final : public CTableDiagram {
    Q_OBJECT
public:
    // The colours of both diagrams.
    static inline const QColor kBackground{255, 255, 255};
    static inline const QColor kGrid{128, 128, 128};
    static inline const QColor kHigh{255, 0, 0};
    static inline const QColor kLow{0, 0, 255};
    static inline const QColor kBlock{64, 64, 64};
    static inline const QColor kStatePen{255, 50, 50};
    // Left of this x the captions stand; the state columns begin after it.
    static constexpr int kCaptionWidth = 60;

    explicit CStatesDiagram(CBLDCParameters& parameters, QWidget* parent = nullptr);

    void Draw(QPainter& painter, const QRect& rect, const QRect& exposed = QRect()) const override;

    // What both diagrams share: the white client area with its black frame, a dotted grid
    // line above every row but the first with the row's caption under it, and the separator
    // after the captions. rowHeight is a float as the rows are spaced in fractions of a pixel.
    // The painter's origin is the client area's corner; size is the client area's.
    static void DrawFrame(QPainter& painter, const QSize& size, const QStringList& captions, float rowHeight);
    // The dotted line before state column s > 0, drawn as that column begins (over the last
    // pixel of the column before).
    static void DrawColumnLine(QPainter& painter, int s, float columnWidth, int bottom);
    // The float to pixel conversion of the drawings: truncation toward zero.
    static int Trunc(float value) { return static_cast<int>(value); }
    // A solid line of width 2, from x0 up to (not including) x1.
    static void DrawLevel(QPainter& painter, const QColor& color, int x0, int x1, int y);
    // A dark grey block covering x0..x1-1 and y0..y1-1.
    static void DrawBlock(QPainter& painter, int x0, int y0, int x1, int y1);
};
