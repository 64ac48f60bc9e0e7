#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <deque>

struct SpeedSample {
    int nMark = 0;     // 0..19; a vertical grid line goes through samples with mark 0
    float fSpeed = 0;  // rpm, a 10-sample moving average
    bool bGap = false; // nothing was known at this tick (no link): no trace is drawn here
};

// The Main page's scrolling strip chart of the motor speed: the newest of the last 300 samples
// at the right edge, a vertical grid line every 20 samples, a dotted horizontal grid with
// integer labels.
class CSpeedPlot final : public QWidget {
    Q_OBJECT
public:
    static constexpr int SPEED_PLOT_SAMPLES = 300;

    explicit CSpeedPlot(QWidget* parent = nullptr);

    // Pushes a raw speed through the moving average into the sample list.
    void AddSample(float rpm);
    // A tick with nothing to show (the link is gone): the chart scrolls on with a gap, and the
    // average starts afresh from nothing afterwards.
    void AddGap();
    // Repaints the chart when a sample or a gap came since the last time; else nothing.
    void Redraw();
    void Draw(QPainter& painter, const QRect& rect);
    // Paints so far (on screen), for the tests of what a tick costs.
    int PaintCount() const { return m_nPaints; }

    const std::deque<SpeedSample>& Samples() const { return m_samples; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The scale: the largest sample shown, and pixels per rpm.
    float Maximum() const;
    static float PixelsPerRpm(const QRect& rect, float maximum);
    // What stays while the scale stays: the frame, the horizontal grid and its labels.
    void DrawStatic(QPainter& painter, const QRect& rect, float maximum) const;
    // What scrolls: the vertical marks and the trace.
    void DrawSamples(QPainter& painter, const QRect& rect, float maximum) const;

    std::deque<SpeedSample> m_samples; // newest first
    // The averaging window and the grid counter belong to each chart, so two charts never
    // disturb each other's average.
    std::array<float, 10> m_window{};  // newest first
    int m_nGridCounter = 0;
    bool m_bChanged = true; // a sample came since the last paint
    int m_nPaints = 0;
    // The static layer as last painted on screen, and what it was painted for.
    QPixmap m_static;
    float m_fStaticMaximum = -1;
    QString m_strStaticFont;
};
