/*
 * Keeps a scrolling history of smoothed speeds, newest first, and draws it from right to left.
 * AddSample and AddGap extend the history and raise m_bChanged, without which Redraw asks for no
 * paint. A paint has two layers on one scale, set by the largest sample: a cached pixmap with
 * frame, grid and labels, then the marks and the trace over it.
 */
#include "plots/SpeedPlot.h"

#include "plots/PlotCurve.h"

#include <QPainter>

#include <cmath>
#include <vector>

namespace {
const QColor kGrid(100, 200, 100);
constexpr float kIgnoredAbove = 100000.0f; // a sample above this does not set the scale
constexpr int kGridPeriod = 20;
constexpr int kMaxGridLines = 1000;
} // namespace

CSpeedPlot::CSpeedPlot(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The history starts with zeros, so the first real sample joins a flat line instead of an
    // empty chart.
    for (int i = 0; i < 500; ++i)
        AddSample(0);
}

void CSpeedPlot::AddSample(float v)
{
    for (size_t i = m_window.size() - 1; i > 0; --i)
        m_window[i] = m_window[i - 1];
    m_window[0] = v;
    float sum = 0;
    for (float value : m_window)
        sum += value;
    // The factor makes this the mean of a window of ten values, so it must change together with
    // the window's length.
    const float average = sum * 0.1f;

    // The mark is stored with its sample, so the vertical grid lines scroll along with the trace.
    const int mark = m_nGridCounter;
    m_nGridCounter = (m_nGridCounter + 1) % kGridPeriod;
    m_samples.push_front({mark, average});
    if (m_samples.size() > size_t(SPEED_PLOT_SAMPLES))
        m_samples.pop_back();
    m_bChanged = true;
}

void CSpeedPlot::AddGap()
{
    // Speeds from before the gap no longer count in the average: a steady 1000 after it starts at
    // 100, then 200.
    m_window.fill(0.0f);
    const int mark = m_nGridCounter;
    m_nGridCounter = (m_nGridCounter + 1) % kGridPeriod;
    m_samples.push_front({mark, 0.0f, true});
    if (m_samples.size() > size_t(SPEED_PLOT_SAMPLES))
        m_samples.pop_back();
    m_bChanged = true;
}

void CSpeedPlot::Redraw()
{
    // A chart that did not move costs nothing: with a silent board the window idles.
    if (!m_bChanged)
        return;
    m_bChanged = false;
    update();
}

void CSpeedPlot::paintEvent(QPaintEvent*)
{
    ++m_nPaints;
    // This paint shows whatever was added so far, so the next Redraw need not ask for another.
    m_bChanged = false;
    const float maximum = Maximum();
    // The frame, the grid and the labels are kept as painted while the scale and the size stay;
    // only the marks and the trace are drawn anew.
    const qreal ratio = devicePixelRatioF();
    const QString fontKey = font().key();
    if (m_static.isNull() || m_static.size() != size() * ratio || m_static.devicePixelRatio() != ratio
        || m_fStaticMaximum != maximum || m_strStaticFont != fontKey) {
        m_static = QPixmap(size() * ratio);
        m_static.setDevicePixelRatio(ratio);
        QPainter layer(&m_static);
        // A painter on a pixmap does not take over the widget's font.
        layer.setFont(this->font());
        DrawStatic(layer, rect(), maximum);
        layer.end();
        m_fStaticMaximum = maximum;
        m_strStaticFont = fontKey;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_static);
    DrawSamples(painter, rect(), maximum);
}

float CSpeedPlot::Maximum() const
{
    float M = 0;
    for (const SpeedSample& sample : m_samples) {
        // A sample of 250000 beside one of 1200 leaves the scale at 1200. A NaN fails the
        // comparison below and is passed over too.
        const float value = sample.fSpeed > kIgnoredAbove ? 0.0f : sample.fSpeed;
        if (value > M)
            M = value;
    }
    return M;
}

float CSpeedPlot::PixelsPerRpm(const QRect& rect, float M)
{
    // The maximum sits at 7/8 of the usable height: a height of 162 and M = 1000 give 0.14, which
    // puts 1000 at 140 pixels up.
    return M != 0 ? float(rect.height() - 2) * 7 / (M * 8) : 0.0f;
}

void CSpeedPlot::Draw(QPainter& p, const QRect& rect)
{
    const float maximum = Maximum();
    DrawStatic(p, rect, maximum);
    DrawSamples(p, rect, maximum);
}

void CSpeedPlot::DrawStatic(QPainter& p, const QRect& rect, float M) const
{
    Plot::BeginFrame(p, rect);
    const int W = rect.width();
    const int H = rect.height();
    const QPen ink(Plot::kInk, 1);
    const QPen grid(kGrid, 1, Qt::DotLine);
    const float sy = PixelsPerRpm(rect, M);

    // Horizontal grid from 0 up to just above the maximum, labels where they fit.
    const float e = Plot::DecadeExponent(M - M * 0.01f);
    const float step = std::pow(10.0f, e);
    // The 1% of slack keeps a line at the maximum despite rounding in the additions. With M = 0
    // just the line at 0 is drawn.
    const float limit = M * 1.01f;
    const int h = p.fontMetrics().height();
    float v = 0;
    for (int i = 0; v <= limit && i < kMaxGridLines; ++i, v += step) {
        const int y = H - Plot::Trunc(v * sy) - 2;
        p.setPen(grid);
        p.drawLine(0, y, W - 1, y);
        const int k = Plot::Trunc(v);
        const float u = float(H - 2) - float(k) * sy;
        // The whole label must fit inside the frame. With H 162 and a text height of 13, the label
        // at 0 is left out, as 160 + 6 is not below 161.
        if (u - float(h / 2) > 1 && u + float(h / 2) < float(H - 1)) {
            p.setPen(ink);
            Plot::TextOut(p, 2, H - h / 2 - Plot::Trunc(float(k) * sy) - 2, QString::asprintf("%d", k));
        }
    }
    p.restore();
}

void CSpeedPlot::DrawSamples(QPainter& p, const QRect& rect, float M) const
{
    p.save();
    p.translate(rect.topLeft());
    const int W = rect.width();
    const int H = rect.height();
    const QPen ink(Plot::kInk, 1);
    const QPen grid(kGrid, 1, Qt::DotLine);
    // The width holds 300 sample steps: at W = 302 they are one pixel apart, and samples beyond
    // the 300th fall outside on the left.
    const float px = float(W - 2) * 0.0033333334f;
    const float sy = PixelsPerRpm(rect, M);

    // The samples, newest at the right: a grid line through every 20th, and the trace as a row
    // of one-pixel steps.
    std::vector<QLine> marks;
    std::vector<QLine> trace;
    trace.reserve(m_samples.size());
    int previous = 0;
    bool previousGap = false;
    int i = 0;
    for (const SpeedSample& sample : m_samples) {
        const int x = W - Plot::Trunc(float(i) * px) - 2;
        const int current = H - Plot::Trunc(sy * sample.fSpeed) - 2;
        // The newest sample and the one next to a gap have no neighbour to join, so their step is
        // flat.
        if (i == 0 || previousGap)
            previous = current;
        if (sample.nMark == 0)
            marks.emplace_back(x, 0, x, H - 1);
        if (!sample.bGap)
            trace.emplace_back(x - 1, previous, x, current);
        previous = current;
        previousGap = sample.bGap;
        ++i;
    }
    p.setPen(grid);
    p.drawLines(marks.data(), int(marks.size()));
    p.setPen(ink);
    p.drawLines(trace.data(), int(trace.size()));
    p.restore();
}
