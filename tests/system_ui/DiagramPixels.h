#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

// Where the diagrams put things, computed as they compute it, for looking at pixels.
struct DiagramGeometry {
    DiagramGeometry(QSize size, int rows, int states, int columnOffset)
        : m_h(float(size.height()) * (rows == 9 ? 0.11111111f : 0.33333334f))
        , m_w(states > 0 ? float(size.width() - 60) / float(states) : 0.0f)
        , m_offset(columnOffset)
    {
    }

    int Left(int s) const { return int(float(s) * m_w) + m_offset; }
    int Right(int s) const { return int(float(s + 1) * m_w) + m_offset; }
    int Middle(int s) const { return (Left(s) + Right(s)) / 2; }
    // Row top, the high and low lines, and a point at a fraction of the row's height.
    int Top(int r) const { return int(float(r) * m_h); }
    int High(int r) const { return int(float(r) * m_h + m_h / 8); }
    int Low(int r) const { return int(float(r) * m_h + 7 * m_h / 8); }
    int At(int r, float fraction) const { return int(float(r) * m_h + fraction * m_h); }
    float RowHeight() const { return m_h; }

private:
    float m_h;
    float m_w;
    int m_offset;
};

// A two-pixel line lies on y or next to it: looks two pixels up and down.
inline bool HasColourNear(const QImage& image, int x, int y, const QColor& colour)
{
    for (int dy = -2; dy <= 2; ++dy)
        if (image.valid(x, y + dy) && image.pixelColor(x, y + dy) == colour)
            return true;
    return false;
}

// Pixels of a colour inside a rectangle.
inline int CountColour(const QImage& image, const QRect& area, const QColor& colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && image.pixelColor(x, y) == colour)
                ++count;
    return count;
}
