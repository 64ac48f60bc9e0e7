#include "plots/RampPlot.h"
#include "plots/SpeedPlot.h"

#include "plots/PaintRecorder.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

// Grid lines are found by these exact colours, so they must equal what the plots paint with;
// otherwise the searches come back empty.
const QColor kRampGrid(128, 255, 128);
const QColor kSpeedGrid(100, 200, 100);
const QColor kBlue(0, 0, 255);
constexpr QSize kRampSize(576, 299);  // the Motor Properties page's speed plot
constexpr QSize kSpeedSize(505, 263); // the Main page's speed chart

// Leaves m_dotted untouched, so a test that wants dotted segments sets the flags itself after
// adding the curve.
std::unique_ptr<CPlotCurve> curveOf(std::initializer_list<PlotPoint> points, int width = 3)
{
    auto curve = std::make_unique<CPlotCurve>();
    curve->m_points = points;
    curve->m_color = kBlue;
    curve->m_nPenWidth = width;
    return curve;
}

// The painter is ended before the data is copied out, and the copy is needed because the recorder
// dies on return. The two overloads below supply the size for their plot and end up here.
template <class Plot>
CPaintRecording record(Plot& plot, QSize size)
{
    CPaintRecorder recorder(size);
    QPainter painter(&recorder);
    plot.Draw(painter, QRect(QPoint(0, 0), size));
    painter.end();
    return recorder.data;
}
CPaintRecording record(CRampPlot& plot)
{
    return record(plot, kRampSize);
}
CPaintRecording record(CSpeedPlot& plot)
{
    return record(plot, kSpeedSize);
}

// Grid lines of a ramp plot: horizontal ones (same y at both ends) and vertical ones.
std::vector<QLine> gridLines(const CPaintRecording& recorder, bool horizontal)
{
    // Comparing the two booleans serves both directions: a line from (30, 50) to (551, 50) is kept
    // when horizontal is true and dropped when it is false.
    std::vector<QLine> lines;
    for (const auto& s : recorder.SegmentsOf(kRampGrid))
        if ((s.line.y1() == s.line.y2()) == horizontal)
            lines.push_back(s.line);
    return lines;
}

// The grey fill gives the fresh image defined pixels and makes spots that draw leaves unpainted
// visible.
void saveShot(const QString& name, const std::function<void(QPainter&, QRect)>& draw, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QPainter painter(&image);
    draw(painter, image.rect());
    painter.end();
    image.save(QDir(TestEnv::ScreenshotDir()).filePath(name));
}

} // namespace

TEST(DecadeExponent, IsTheDecadeOfPositiveValuesAndAThirdOtherwise)
{
    // The rows sit on both sides of the decade borders: 9.99 is still 0 while 10 is 1, and 0.099
    // falls to -2 because it lies between 0.01 and 0.1. Zero, a negative number and NaN have no
    // logarithm to use and must give 0.33.
    const struct {
        float x;
        float exponent;
    } rows[] = {
        {1.0f, 0}, {9.99f, 0}, {10.0f, 1}, {99.0f, 1}, {4.851f, 0}, {0.4851f, -1},
        {0.5f, -1}, {0.099f, -2}, {0.0f, 0.33f}, {-3.0f, 0.33f}, {std::nanf(""), 0.33f},
    };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(Plot::DecadeExponent(row.x), row.exponent) << "x = " << row.x;
}

TEST(RampPlot, GridFollowsTheDecadeOfTheLargestValues)
{
    // The grid is expected to stop short of the largest value: 4.9 gets lines at 0 to 3, and 50
    // gets 0 to 40. Exactly 100 is still divided in tens, and exactly 1 gets no line while 1.02
    // gets the one at 0.
    const struct {
        const char* what;
        float maxX, maxY;
        std::vector<QString> vertical, horizontal;
    } rows[] = {
        {"settling time 0.5 s", 0.49f, 50.0f, {}, {"0", "10", "20", "30", "40"}},
        {"settling time 5 s", 4.9f, 50.0f, {"0", "1", "2", "3"}, {"0", "10", "20", "30", "40"}},
        {"largest y exactly 100", 20.0f, 100.0f, {"0", "10"},
         {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90"}},
        {"just above one", 1.02f, 1.02f, {"0"}, {"0"}},
        {"exactly one", 1.0f, 1.0f, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CPlotCurveArray curves;
        // The largest y belongs to the middle point and the largest x to the last, so a plot that
        // took both from one point would fail the checks on m_fMaxX and m_fMaxY.
        curves.push_back(curveOf({{0, 0}, {row.maxX * 0.5f, row.maxY}, {row.maxX, row.maxY * 0.5f}}));
        CRampPlot plot;
        plot.SetCurves(&curves);
        const CPaintRecording recorder = record(plot);

        const std::vector<QLine> vertical = gridLines(recorder, false);
        const std::vector<QLine> horizontal = gridLines(recorder, true);
        // These stop the test on a mismatch because the code below relies on the counts when it
        // indexes the lines.
        ASSERT_EQ(vertical.size(), row.vertical.size());
        ASSERT_EQ(horizontal.size(), row.horizontal.size());
        // Every line has its label: below the axis for x, left of the axis for y.
        const int axis = kRampSize.height() - (vertical.empty() ? 0 : kRampSize.height() - vertical[0].y2());
        std::vector<QString> below, left;
        for (const auto& t : recorder.texts) {
            // This test sets no captions, so texts X and Y are left out of the comparison with the
            // grid labels.
            if (t.text == QStringLiteral("X") || t.text == QStringLiteral("Y"))
                continue;
            (!vertical.empty() && t.topLeft.y() > axis ? below : left).push_back(t.text);
        }
        EXPECT_EQ(below, row.vertical);
        EXPECT_EQ(left, row.horizontal);
        for (size_t i = 0; i < horizontal.size(); ++i) {
            EXPECT_EQ(horizontal[i].x2(), kRampSize.width() - 25);
            if (i > 0) {
                EXPECT_LT(horizontal[i].y1(), horizontal[i - 1].y1());
            }
        }
        // Lines step upward from the x axis, equally spaced within a pixel.
        if (horizontal.size() > 2) {
            // The first gap serves as the reference; one pixel of tolerance allows for rounding
            // each line to a whole pixel.
            const int pitch = horizontal[0].y1() - horizontal[1].y1();
            for (size_t i = 1; i < horizontal.size(); ++i)
                EXPECT_NEAR(horizontal[i - 1].y1() - horizontal[i].y1(), pitch, 1);
        }
        EXPECT_EQ(plot.m_fMaxX, row.maxX);
        EXPECT_EQ(plot.m_fMaxY, row.maxY);
    }
}

TEST(RampPlot, WithoutARangeDrawsFrameCaptionsAndAxesOnly)
{
    // Runs once without calling SetCurves and once with an array that holds no curve; both must
    // look the same.
    for (const bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "empty array" : "no array");
        CPlotCurveArray curves;
        CRampPlot plot;
        plot.SetLabels(QStringLiteral("time (s)"), QStringLiteral("speed (rpm)"));
        if (attached)
            plot.SetCurves(&curves);
        const CPaintRecording recorder = record(plot);
        EXPECT_TRUE(recorder.SegmentsOf(kRampGrid).empty());
        EXPECT_NE(recorder.TextAt(QStringLiteral("time (s)")), nullptr);
        EXPECT_NE(recorder.TextAt(QStringLiteral("speed (rpm)")), nullptr);
        // Two texts means the captions alone, so no number was drawn along either axis.
        EXPECT_EQ(recorder.texts.size(), 2u);
        // Two axes, each with two arrow-head lines, all in black.
        EXPECT_EQ(recorder.SegmentsOf(Qt::black).size(), 6u);
        ASSERT_EQ(recorder.rects.size(), 1u);
        // The frame covers the outermost pixels of the control.
        EXPECT_EQ(recorder.rects[0], QRect(0, 0, kRampSize.width() - 1, kRampSize.height() - 1));
    }

    // Points on the axes only: both scales are 0 and everything lands on the origin.
    CPlotCurveArray curves;
    curves.push_back(curveOf({{0, 0}, {0, 5}, {0, 8}}));
    CRampPlot plot;
    plot.SetCurves(&curves);
    const CPaintRecording recorder = record(plot);
    const auto blue = recorder.SegmentsOf(kBlue);
    // Without this the loop would pass on a plot that drew no curve at all.
    ASSERT_FALSE(blue.empty());
    for (const auto& s : blue)
        EXPECT_EQ(s.line.p1(), s.line.p2());
}

TEST(RampPlot, OnlyTheFlaggedSegmentIsDottedAndThin)
{
    CPlotCurveArray curves;
    curves.push_back(curveOf({{0, 0}, {1, 100}, {2, 200}, {3, 300}, {4, 400}}));
    // Flag i belongs to the segment from point i to point i + 1, so the 1 marks the stretch from
    // (1, 100) to (2, 200). Five points make four segments, one more than there are flags.
    curves[0]->m_dotted = {0, 1, 0}; // the fourth segment has no flag: solid
    CRampPlot plot;
    plot.SetCurves(&curves);
    const CPaintRecording recorder = record(plot);

    const auto blue = recorder.SegmentsOf(kBlue);
    ASSERT_EQ(blue.size(), 4u);
    const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DotLine, Qt::SolidLine, Qt::SolidLine};
    // The dotted segment drops to width 1 although the curve asks for 3, and the next one must get
    // the full width back.
    const int widths[] = {3, 1, 3, 3};
    for (size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(blue[j].style, styles[j]) << "segment " << j + 1;
        EXPECT_EQ(blue[j].width, widths[j]) << "segment " << j + 1;
        if (j > 0) {
            // Neighbouring segments share a point, so changing the pen in between must not break
            // the curve.
            EXPECT_EQ(blue[j].line.p1(), blue[j - 1].line.p2());
        }
    }
    // The last point sits 25 pixels left of the right edge, the largest y 20 below the top margin.
    EXPECT_EQ(blue[3].line.x2(), kRampSize.width() - 25);

    // Rendered, the dotted segment leaves gaps where the solid ones do not.
    QImage image(kRampSize, QImage::Format_RGB32);
    QPainter painter(&image);
    plot.Draw(painter, image.rect());
    painter.end();
    // Samples one pixel per step along the longer axis and returns the blue ones with the number
    // sampled. Both ends are skipped, since they are shared with neighbouring segments: a line
    // with dx = 130 and dy = -50 gives 129 samples. The recorded coordinates fit the image because
    // both were painted at kRampSize.
    const auto bluePixelsAlong = [&](const QLine& line) {
        int count = 0;
        const int steps = qMax(qAbs(line.dx()), qAbs(line.dy()));
        for (int k = 1; k < steps; ++k) {
            const QPoint at = line.p1() + (line.p2() - line.p1()) * k / steps;
            count += image.pixelColor(at) == kBlue;
        }
        return std::pair(count, steps - 1);
    };
    const auto [solidHits, solidTotal] = bluePixelsAlong(blue[0].line);
    const auto [dottedHits, dottedTotal] = bluePixelsAlong(blue[1].line);
    EXPECT_EQ(solidHits, solidTotal);
    // With 129 samples the limit is 96 blue ones, so a solid line fails; the check for more than 0
    // rejects a segment that was not drawn.
    EXPECT_LT(dottedHits, dottedTotal * 3 / 4);
    EXPECT_GT(dottedHits, 0);
}

TEST(RampPlot, DeleteCurvesEmptiesTheArrayAndHugeValuesStayOnTheCanvas)
{
    CPlotCurveArray curves;
    // Infinity, NaN and 1e30 would not fit an int once scaled to pixels, so Draw has to cope with
    // them before its coordinates become whole numbers.
    curves.push_back(curveOf({{0, 0}, {1, std::numeric_limits<float>::infinity()}}));
    curves.push_back(curveOf({{0, 0}, {std::nanf(""), 3}, {1e30f, 1e30f}}));
    CRampPlot plot;
    plot.SetCurves(&curves);
    const CPaintRecording recorder = record(plot); // must neither crash nor loop
    for (const auto& s : recorder.segments)
        EXPECT_LE(qAbs(s.line.y2()), 20000000);
    // Works through the address given to SetCurves, which is why the test's own array ends up
    // empty.
    plot.DeleteCurves();
    EXPECT_TRUE(curves.empty());
}

TEST(SpeedPlot, AveragesTheLastTenValuesAndKeepsThreeHundred)
{
    CSpeedPlot plot;
    ASSERT_EQ(plot.Samples().size(), 300u);
    // The average always divides by ten, also while fewer values have come: one 100 gives 10, ten
    // of them give 100, and a following 0 leaves nine, hence 90. The newest sample is at the
    // front.
    plot.AddSample(100);
    EXPECT_FLOAT_EQ(plot.Samples().front().fSpeed, 10.0f);
    for (int i = 0; i < 9; ++i)
        plot.AddSample(100);
    EXPECT_FLOAT_EQ(plot.Samples().front().fSpeed, 100.0f);
    plot.AddSample(0);
    EXPECT_FLOAT_EQ(plot.Samples().front().fSpeed, 90.0f);
    // Eleven samples were added and the size is still 300, so old entries drop out as new ones
    // arrive.
    EXPECT_EQ(plot.Samples().size(), 300u);
}

TEST(SpeedPlot, GapsScrollWithTheMarksButDrawNoTrace)
{
    CSpeedPlot plot;
    for (int i = 0; i < 20; ++i)
        plot.AddSample(1000);
    // Counts black lines rather than naming trace segments; other black lines cancel out as long
    // as both paints draw the same number.
    const size_t traced = record(plot).SegmentsOf(Qt::black).size();
    const int mark = plot.Samples().front().nMark;
    for (int i = 0; i < 5; ++i)
        plot.AddGap();
    EXPECT_EQ(plot.Samples().size(), 300u);
    EXPECT_TRUE(plot.Samples().front().bGap);
    // Marks count 0 to 19 and wrap, and a gap advances them just as a sample does: from 17, five
    // gaps lead to 22 % 20 = 2.
    EXPECT_EQ(plot.Samples().front().nMark, (mark + 5) % 20);
    // Five ticks without a trace; the older samples are still drawn.
    EXPECT_EQ(record(plot).SegmentsOf(Qt::black).size(), traced - 5);
    // The average starts afresh after a gap.
    plot.AddSample(1000);
    // A single 1000 over ten places gives 100. Had the values from before the gap still counted,
    // the result would be 1000.
    EXPECT_FLOAT_EQ(plot.Samples().front().fSpeed, 100.0f);
    EXPECT_FALSE(plot.Samples().front().bGap);
}

TEST(SpeedPlot, AllZeroDrawsOneUnlabelledLineAFlatTraceAndTheMarks)
{
    CSpeedPlot plot;
    const CPaintRecording recorder = record(plot);
    const int H = kSpeedSize.height();
    std::vector<QLine> horizontal, vertical;
    for (const auto& s : recorder.SegmentsOf(kSpeedGrid))
        (s.line.y1() == s.line.y2() ? horizontal : vertical).push_back(s.line);
    ASSERT_EQ(horizontal.size(), 1u);
    // With a height of 263 the zero line lies at y = 261 and runs the full width, from x = 0 to
    // 504.
    EXPECT_EQ(horizontal[0], QLine(0, H - 2, kSpeedSize.width() - 1, H - 2));
    EXPECT_TRUE(recorder.texts.empty());
    // Fifteen marks fit 300 samples with one mark in every twenty.
    EXPECT_EQ(vertical.size(), 15u);
    const auto trace = recorder.SegmentsOf(Qt::black);
    // Also guards the subtraction below, which would wrap around as an unsigned number with fewer
    // than 300 segments. Only the last 300 are checked, so black lines drawn before the trace do
    // no harm.
    ASSERT_GE(trace.size(), 300u);
    for (size_t i = trace.size() - 300; i < trace.size(); ++i) {
        EXPECT_EQ(trace[i].line.y1(), H - 2);
        EXPECT_EQ(trace[i].line.y2(), H - 2);
        EXPECT_EQ(trace[i].line.dx(), 1); // one-pixel steps
    }
}

TEST(SpeedPlot, GridMarksScrollAndComeBackAfterTwentySamples)
{
    CSpeedPlot plot;
    // Paints the plot anew on each call and collects the x positions of its vertical grid lines,
    // so the results before and after adding samples can be compared as sets.
    const auto marks = [&plot] {
        std::set<int> xs;
        for (const auto& s : record(plot).SegmentsOf(kSpeedGrid))
            if (s.line.x1() == s.line.x2())
                xs.insert(s.line.x1());
        return xs;
    };
    const std::set<int> before = marks();
    plot.AddSample(0);
    const std::set<int> shifted = marks();
    EXPECT_NE(shifted, before);
    // The count must hold as well: a mark that scrolls out at one side is made up for at the
    // other.
    EXPECT_EQ(shifted.size(), before.size());
    // Nineteen more samples after the first complete a cycle of twenty. They are zeros like the
    // initial data, so nothing but the marks can move.
    for (int i = 0; i < 19; ++i)
        plot.AddSample(0);
    EXPECT_EQ(marks(), before);
}

TEST(SpeedPlot, LabelsFitTheScaleAndAWildSampleDoesNotSetIt)
{
    CSpeedPlot plot;
    // Ten samples fill the averaging window; from then on the stored value is the full 1000.
    for (int i = 0; i < 40; ++i)
        plot.AddSample(1000);
    plot.AddSample(5.0e7f); // averages to about 5 million: drawn, but not the scale
    plot.AddSample(std::numeric_limits<float>::infinity());
    const CPaintRecording recorder = record(plot);
    std::vector<QString> labels;
    for (const auto& t : recorder.texts)
        labels.push_back(t.text);
    // Largest counted value 1000: decade 100, lines up to 1010, the 0 label cut at the bottom.
    const std::vector<QString> expected = {"100", "200", "300", "400", "500", "600", "700", "800", "900", "1000"};
    EXPECT_EQ(labels, expected);
    const auto horizontal = recorder.SegmentsOf(kSpeedGrid);
    // The line at 0 is drawn without its label, so 0 to 1000 in steps of 100 gives eleven lines
    // for ten labels.
    EXPECT_EQ(std::count_if(horizontal.begin(), horizontal.end(), [](const auto& s) { return s.line.dy() == 0; }), 11);
    // The maximum reaches seven eighths of the height.
    const CPaintRecording::Text* top = recorder.TextAt(QStringLiteral("1000"));
    ASSERT_NE(top, nullptr);
    // The font height is measured on a recorder as well, so it has the same 96 dpi as the recorded
    // label.
    CPaintRecorder device(kSpeedSize);
    const int h = QFontMetrics(QFont(), &device).height();
    // Half the font height below its top, the label is centred on its line. The drawing height is
    // 261, seven eighths of it is 228 in whole pixels, so the centre is expected at y = 33, give
    // or take 2.
    EXPECT_NEAR(top->topLeft.y() + h / 2, kSpeedSize.height() - 2 - (kSpeedSize.height() - 2) * 7 / 8, 2);
}

TEST(Plots, Screenshots)
{
    // Makes pictures for people to look at; nothing about their content is checked.
    CPlotCurveArray curves;
    auto table = std::make_unique<CPlotCurve>();
    auto recorded = std::make_unique<CPlotCurve>();
    table->m_color = kBlue;
    table->m_nPenWidth = 3;
    recorded->m_color = QColor(255, 64, 64);
    float t = 0;
    for (int i = 0; i <= 100; ++i) {
        // A rise that levels off towards 3000: after 0.6 s it has reached about 1896. The recorded
        // curve climbs more slowly and ends a little lower, which keeps the two apart in the
        // picture.
        table->m_points.push_back({t, 3000.0f * (1 - std::exp(-t / 0.6f))});
        recorded->m_points.push_back({t * 1.05f, 2900.0f * (1 - std::exp(-t / 0.7f))});
        t += 0.03f;
    }
    // The 101 points form 100 segments, one flag each. Flags 40 to 49 cover points 40 to 50, which
    // is about 1.2 to 1.5 s.
    table->m_dotted.assign(100, 0);
    for (int i = 40; i < 50; ++i)
        table->m_dotted[size_t(i)] = 1;
    curves.push_back(std::move(table));
    curves.push_back(std::move(recorded));
    CRampPlot ramp;
    ramp.SetCurves(&curves);
    ramp.SetLabels(QStringLiteral("time (s)"), QStringLiteral("speed (rpm)"));
    saveShot(QStringLiteral("plot-ramp.png"), [&](QPainter& p, QRect r) { ramp.Draw(p, r); }, kRampSize);

    CSpeedPlot speed;
    // Standstill for 40 samples, then a steady 2800. The comparison at the end counts as 0 or 1,
    // so the ripple of up to 150 either way starts at sample 121.
    for (int i = 0; i < 300; ++i)
        speed.AddSample(i < 40 ? 0 : 2800 + 150 * std::sin(i * 0.2f) * (i > 120));
    saveShot(QStringLiteral("plot-speed.png"), [&](QPainter& p, QRect r) { speed.Draw(p, r); }, kSpeedSize);
    SUCCEED();
}

// On screen the chart repaints when a sample or a gap came, and then looks exactly as Draw
// paints it (its grid kept as painted while the scale stays); a tick with nothing new costs no
// paint.
TEST(SpeedPlot, OnScreenItRepaintsOnlyWhatMovedAndLooksAsDrawPaintsIt)
{
    CSpeedPlot plot;
    plot.resize(kSpeedSize);
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    ASSERT_TRUE(QTest::qWaitFor([&] { return plot.PaintCount() > 0; }));
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        const int before = plot.PaintCount();
        if (tick == 1)
            plot.AddGap();
        else
            plot.AddSample(1000.0f * float(tick + 1)); // the scale changes too
        plot.Redraw();
        ASSERT_TRUE(QTest::qWaitFor([&] { return plot.PaintCount() > before; }));
        const QImage shown = plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage drawn(kSpeedSize, QImage::Format_RGB32);
        drawn.setDevicePixelRatio(shown.devicePixelRatio());
        {
            QPainter painter(&drawn);
            painter.setFont(plot.font());
            plot.Draw(painter, QRect(QPoint(0, 0), kSpeedSize));
        }
        EXPECT_EQ(shown, drawn);

        // Nothing new: Redraw paints nothing.
        const int painted = plot.PaintCount();
        plot.Redraw();
        // An update asked for would be posted by now: deliver whatever was.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(plot.PaintCount(), painted);
    }
}
