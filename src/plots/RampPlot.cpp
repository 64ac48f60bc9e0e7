/*
 * Paints the attached curves on two linear axes, with the scale taken afresh from the points at
 * each paint. Draw sizes the margins from the texts, derives the pixels per unit, then paints
 * grid, axes and curves in that order, so the curves lie on top. The array belongs to the caller
 * and may be null, which leaves bare axes.
 */
#include "plots/RampPlot.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {
const QColor kGrid(128, 255, 128);

// Grid lines per axis are about ten; more would only come from a broken range.
constexpr int kMaxGridLines = 1000;

int gridCount(float range, float step)
{
    const float n = range / step;
    // Written this way round, the test also turns away a NaN. The cap below is applied before the
    // conversion to int.
    if (!(n > 0))
        return 0;
    return n > kMaxGridLines ? kMaxGridLines : int(n);
}
} // namespace

CRampPlot::CRampPlot(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CRampPlot::SetLabels(const QString& xLabel, const QString& yLabel)
{
    m_strXLabel = xLabel;
    m_strYLabel = yLabel;
    Redraw();
}

void CRampPlot::Redraw()
{
    update();
}

void CRampPlot::DeleteCurves()
{
    if (!m_pCurves)
        return;
    // The array stays attached, and the old picture stays up until the next paint.
    m_pCurves->clear();
    m_pCurves->shrink_to_fit();
}

void CRampPlot::ComputeRanges()
{
    // The search starts from 0, so negative coordinates do not change the range.
    m_fMaxX = 0;
    m_fMaxY = 0;
    if (!m_pCurves)
        return;
    for (const auto& curve : *m_pCurves)
        for (const PlotPoint& point : curve->m_points) {
            if (point.x > m_fMaxX)
                m_fMaxX = point.x;
            if (point.y > m_fMaxY)
                m_fMaxY = point.y;
        }
}

void CRampPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Draw(painter, rect());
}

void CRampPlot::Draw(QPainter& p, const QRect& rect)
{
    Plot::BeginFrame(p, rect);
    const int W = rect.width();
    const int H = rect.height();
    const QPen ink(Plot::kInk, 1);
    const QPen grid(kGrid, 1, Qt::DotLine);

    // Must come before the margins, which depend on the width of the largest y label.
    ComputeRanges();

    const QFontMetrics metrics = p.fontMetrics();
    const auto extent = [&metrics](const QString& text) {
        return QSize(metrics.horizontalAdvance(text), metrics.height());
    };
    const auto g = [](float v) { return QString::asprintf("%g", double(v)); };
    const QSize x = extent(m_strXLabel);
    const QSize y = extent(m_strYLabel);
    const int labelWidth = qMax(extent(g(m_fMaxY)).width(), extent(g(m_fMaxY * 0.5f)).width());

    // The left margin has to hold the y labels and also half the y caption, which is centred on
    // the axis.
    const int L = qMax(labelWidth, y.width() / 2) + 2;
    const int T = y.height() + 5;
    // Two rows of text fit below the x axis, tick labels and then the caption: a text height of 13
    // gives 32 pixels.
    const int B = 2 * x.height() + 6;

    Plot::TextOut(p, L - y.width() / 2, 1, m_strYLabel);
    Plot::TextOut(p, W - x.width() - 3, H - x.height() - 1, m_strXLabel);

    float sx = 0;
    float sy = 0;
    // If either maximum is 0, both scales stay 0 and every point falls on the origin. Otherwise
    // the largest x ends 25 pixels from the right edge: with W 400, L 40 and a maximum of 10, sx
    // is 33.5 and x = 10 lands on 375.
    if (m_fMaxX != 0 && m_fMaxY != 0) {
        sx = float(W - L - 25) / m_fMaxX;
        sy = float(H - B - T - 20) / m_fMaxY;
    }

    // Horizontal grid: a line per decade step from 0, labelled at the left.
    if (const float e = Plot::DecadeExponent(m_fMaxY - m_fMaxY * 0.01f); e >= 0) {
        // Taking 1% off keeps an exact power of ten in the decade below: a maximum of 1000 gives
        // step 100 and lines from 0 to 900, while 3000 gives step 1000 and lines at 0, 1000 and
        // 2000. A positive maximum up to 1 has a negative exponent and gets no grid.
        const float step = std::pow(10.0f, e);
        const int n = gridCount(m_fMaxY, step);
        float v = 0;
        for (int i = 0; i < n; ++i) {
            const int yy = (H - B) - Plot::Trunc(v * sy);
            p.setPen(grid);
            p.drawLine(L, yy, W - 25, yy);
            p.setPen(ink);
            const QSize label = extent(g(v));
            Plot::TextOut(p, L - label.width() - 2, yy - label.height() / 2, g(v));
            v = v + step;
        }
    }
    // Vertical grid, labelled below the x axis.
    if (const float e = Plot::DecadeExponent(m_fMaxX - m_fMaxX * 0.01f); e >= 0) {
        const float step = std::pow(10.0f, e);
        const int n = gridCount(m_fMaxX, step);
        float v = 0;
        for (int i = 0; i < n; ++i) {
            const int xx = Plot::Trunc(v * sx) + L;
            p.setPen(grid);
            p.drawLine(xx, T + 20, xx, H - B);
            p.setPen(ink);
            const QSize label = extent(g(v));
            Plot::TextOut(p, xx - label.width() / 2, H - B + 3, g(v));
            v = v + step;
        }
    }

    // Axes with their arrow heads.
    p.setPen(ink);
    p.drawLine(W - 5, H - B, L, H - B);
    p.drawLine(W - 5, H - B, W - 15, H - B + 3);
    p.drawLine(W - 5, H - B, W - 15, H - B - 3);
    p.drawLine(L, T, L, H - B);
    p.drawLine(L, T, L - 3, T + 10);
    p.drawLine(L, T, L + 3, T + 10);

    if (m_pCurves)
        for (const auto& curve : *m_pCurves)
            DrawCurve(p, *curve, sx, sy, L, B, H);
    p.restore();
}

// Consecutive segments of the same style go out as one polyline, with repeated screen points
// dropped; the picture is the one a line per segment gives, at a fraction of the cost.
void CRampPlot::DrawCurve(QPainter& p, const CPlotCurve& curve, float sx, float sy, int left, int bottom, int height)
{
    const std::vector<PlotPoint>& points = curve.m_points;
    if (points.size() < 2)
        return;
    const auto screen = [&](const PlotPoint& point) {
        return QPoint(Plot::Trunc(point.x * sx) + left, (height - Plot::Trunc(point.y * sy)) - bottom);
    };
    const QPen solid(curve.m_color, curve.m_nPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QPen dotted(curve.m_color, 1, Qt::DotLine);

    std::vector<QPoint> run;
    run.reserve(points.size());
    bool runDotted = false;
    const auto flush = [&] {
        if (run.size() < 2)
            return;
        p.setPen(runDotted ? dotted : solid);
        p.drawPolyline(run.data(), int(run.size()));
    };
    QPoint previous = screen(points[0]);
    for (size_t j = 1; j < points.size(); ++j) {
        const bool segmentDotted = curve.IsDotted(j - 1);
        const QPoint next = screen(points[j]);
        if (run.empty() || segmentDotted != runDotted) {
            // The finished run must be drawn before runDotted changes. The new run starts at the
            // shared point, so the curve stays joined.
            flush();
            run.assign(1, previous);
            runDotted = segmentDotted;
        }
        // A run needs at least one segment, even a zero-length one, to leave its dot.
        if (next != run.back() || run.size() == 1)
            run.push_back(next);
        previous = next;
    }
    // No change of style follows the last run, so it is drawn here.
    flush();
}
