#pragma once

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
    void Redraw();
    void Draw(QPainter& painter, const QRect& rect);

    const std::deque<SpeedSample>& Samples() const { return m_samples; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::deque<SpeedSample> m_samples; // newest first
    // The averaging window and the grid counter belong to each chart, so two charts never
    // disturb each other's average.
    std::array<float, 10> m_window{};  // newest first
    int m_nGridCounter = 0;
};
