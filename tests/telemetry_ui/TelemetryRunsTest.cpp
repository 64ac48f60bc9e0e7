#include "telemetry_ui/TelemetryWindowSupport.h"

namespace {

// The view saved as PNG at the plot's size, as a vector PDF of lines and text, and as CSV.
void expectViewSaved(CTelemetryWindow& window)
{
    const QString png = WorkPath(QStringLiteral("view.png"));
    const QString pdf = WorkPath(QStringLiteral("view.pdf"));
    const QString csv = WorkPath(QStringLiteral("view.csv"));
    ASSERT_TRUE(window.SavePng(png));
    ASSERT_TRUE(window.SavePdf(pdf));
    ASSERT_TRUE(window.SaveCsv(csv));
    EXPECT_EQ(QImage(png).size(), window.Plot()->size());
    QFile pdfFile(pdf);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = pdfFile.readAll();
    EXPECT_TRUE(pdfBytes.startsWith("%PDF-"));
    EXPECT_FALSE(pdfBytes.contains("/Subtype /Image")) << "lines and text, not a picture";
    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csvFile.readAll().startsWith("run,time (s),speed (rpm),duty cycle (%),status\r\n"));
}

} // namespace

// Two runs locked at different times, aligned at Locked: both lock at 0; the legend names
// each; the visible range exports as CSV, the view as PNG and as a vector PDF.
TEST(TelemetryRuns, TwoRunsOverlaidAndAlignedAtLocked)
{
    SyntheticRun early;
    early.lockedAt = 2.0;
    early.endAt = 8.0;
    SyntheticRun late;
    late.startAt = 1.0;
    late.lockedAt = 4.5;
    late.endAt = 12.0;
    late.period = 1300;
    const QString a = WorkPath(QStringLiteral("early.tqrun"));
    const QString b = WorkPath(QStringLiteral("late.tqrun"));
    ASSERT_TRUE(early.WriteTo(a));
    ASSERT_TRUE(late.WriteTo(b));

    TestEnv::Messages().Clear();
    OfflineWindow bench;
    CTelemetryWindow& window = *bench.window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.OpenRun(a));
    ASSERT_TRUE(window.OpenRun(b));
    ASSERT_EQ(window.Runs().size(), 2u);
    // At Start, the locks lie apart.
    EXPECT_NEAR(firstKey(window.RunSpeedGraph(0)), 2.0 - 0.5 + 0.1, 1e-6);
    EXPECT_NEAR(firstKey(window.RunSpeedGraph(1)), 4.5 - 1.0 + 0.1, 1e-6);

    window.SetAlign(CTelemetryTrace::Align::Locked);
    window.Refresh();
    EXPECT_EQ(window.Plot()->xAxis->label(), QStringLiteral("time since Locked (s)"));
    EXPECT_NEAR(firstKey(window.RunSpeedGraph(0)), 0.1, 1e-6);
    EXPECT_NEAR(firstKey(window.RunSpeedGraph(1)), 0.1, 1e-6);
    EXPECT_EQ(window.StatusMarkers().mid(1, 3),
              (QStringList{QStringLiteral("Positioning"), QStringLiteral("Accelerating"), QStringLiteral("Locked")}));
    EXPECT_TRUE(window.RunSpeedGraph(0)->name().startsWith(QStringLiteral("early.tqrun, ")));
    EXPECT_TRUE(window.RunSpeedGraph(1)->name().startsWith(QStringLiteral("late.tqrun, ")));
    EXPECT_TRUE(window.RunSpeedGraph(1)->name().endsWith(QStringLiteral("no parameters recorded")));
    window.SetTimeRange(-5, 9);
    window.SetCursor(1.0);
    window.Plot()->replot();
    SaveScreenshot(&window, QStringLiteral("telemetry-two-runs-locked.png"));

    // The visible range only, every run shown.
    window.SetTimeRange(0, 1.05);
    const QList<QByteArray> rows = window.VisibleCsv().split('\n');
    EXPECT_EQ(rows.first(), "run,time (s),speed (rpm),duty cycle (%),status");
    int early0 = 0;
    int late0 = 0;
    for (const QByteArray& row : rows.mid(1)) {
        if (row.isEmpty())
            continue;
        const QList<QByteArray> cells = row.split(',');
        ASSERT_EQ(cells.size(), 5) << row.toStdString();
        const double t = cells[1].toDouble();
        EXPECT_GE(t, 0.0);
        EXPECT_LE(t, 1.05);
        (cells[0] == "early.tqrun" ? early0 : late0) += 1;
    }
    EXPECT_EQ(early0, 1 + 2 * 10) << "Locked, and ten speeds and duty cycles";
    EXPECT_EQ(late0, 1 + 2 * 10);

    ASSERT_NO_FATAL_FAILURE(expectViewSaved(window));

    // A file that is no run: said, nothing added.
    EXPECT_FALSE(window.OpenRun(WorkPath(QStringLiteral("nothing.tqrun"))));
    EXPECT_EQ(window.Runs().size(), 2u);
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_TRUE(TestEnv::Messages().messages[0].text.startsWith(QStringLiteral("Cannot show the run: cannot read ")));
    window.ClearRuns();
    EXPECT_EQ(window.Plot()->graphCount(), 2);
}

// The window follows the desktop's scheme: a dark palette gives a dark plot with light lines.
TEST(TelemetryRuns, FollowsADarkOrLightDesktop)
{
    SyntheticRun made;
    const QString path = WorkPath(QStringLiteral("made.tqrun"));
    ASSERT_TRUE(made.WriteTo(path));
    const QPalette light = QApplication::palette();
    OfflineWindow bench;
    CTelemetryWindow& window = *bench.window;
    ASSERT_TRUE(window.OpenRun(path));
    EXPECT_FALSE(window.DarkScheme());
    const QColor lightSpeed = window.RunSpeedGraph(0)->pen().color();

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    QApplication::setPalette(dark);
    ASSERT_TRUE(WaitFor([&] { return window.DarkScheme(); }));
    window.SetTimeRange(-1, 9);
    window.Plot()->replot();
    SaveScreenshot(&window, QStringLiteral("telemetry-dark.png"));
    const QColor background = window.Plot()->toPixmap().toImage().pixelColor(5, 5);
    const QColor darkSpeed = window.RunSpeedGraph(0)->pen().color();
    QApplication::setPalette(light);
    EXPECT_LT(background.lightness(), 60);
    EXPECT_GT(darkSpeed.lightness(), background.lightness() + 100) << "readable on the dark base";
    EXPECT_LT(lightSpeed.lightness(), 140) << "readable on white";
    ASSERT_TRUE(WaitFor([&] { return !window.DarkScheme(); }));
}

// The wheel zooms the time axis only, a drag pans it, and either lets go of Follow; the values
// axes stay.
TEST(TelemetryRuns, TheWheelZoomsADragPansAndEitherLetsGoOfFollow)
{
    OfflineWindow bench;
    CTelemetryWindow& window = *bench.window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.SetFollow(true);
    window.SetTimeRange(0, 20);
    window.Plot()->replot();
    QCustomPlot* plot = window.Plot();
    const QPoint middle = plot->axisRect()->rect().center();
    const QCPRange values = plot->yAxis->range();

    QWheelEvent wheel(middle, plot->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    EXPECT_LT(plot->xAxis->range().size(), 20.0 * 0.95);
    EXPECT_EQ(plot->yAxis->range(), values);
    EXPECT_FALSE(window.Following());

    window.SetFollow(true);
    const double before = plot->xAxis->range().lower;
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, middle);
    QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(100, 0)), plot->mapToGlobal(QPointF(middle + QPoint(100, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, middle + QPoint(100, 0));
    EXPECT_LT(plot->xAxis->range().lower, before) << "dragged to the right: earlier times come in";
    EXPECT_FALSE(window.Following());
    // The cursor follows the mouse and reads the time under it.
    QMouseEvent hover(QEvent::MouseMove, QPointF(middle), plot->mapToGlobal(QPointF(middle)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(plot, &hover);
    EXPECT_TRUE(window.m_readout->text().startsWith(QString::number(plot->xAxis->pixelToCoord(middle.x()), 'f', 3)))
        << window.m_readout->text().toStdString();
}

// The accelerations recorded on the Motor Properties page, on a real time axis from their
// first step; with none, the user is told.
TEST(TelemetryRuns, TheMotorPagesRecordedAccelerationsShowOnATimeAxis)
{
    TestEnv::Messages().Clear();
    OfflineWindow bench;
    CTelemetryWindow& window = *bench.window;
    QTest::mouseClick(window.m_accelerationsButton, Qt::LeftButton);
    EXPECT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_TRUE(window.Runs().empty());

    bench.set.m_acceleratingRamp.m_recordings = {{3000, 2000, 1500, 1200}, {2800, 1900}};
    QTest::mouseClick(window.m_accelerationsButton, Qt::LeftButton);
    ASSERT_EQ(window.Runs().size(), 2u);
    EXPECT_EQ(window.Runs()[0].name, QStringLiteral("acceleration 1"));
    const double clock = bench.set.GetTimerClock();
    QCPGraph* first = window.RunSpeedGraph(0);
    ASSERT_EQ(first->dataCount(), 4);
    EXPECT_NEAR(firstKey(first), 3000 * 128 / clock, 1e-6);
    EXPECT_NEAR(lastKey(first), (3000 + 2000 + 1500 + 1200) * 128 / clock, 1e-6);
}

namespace {

// What the plot holds of the live run: its points, the value axis, and every band, line and
// label with its place.
struct Drawn {
    QVector<QPointF> speed;
    QVector<QPointF> duty;
    QCPRange values;
    QStringList markers;
    QStringList items;
    bool operator==(const Drawn&) const = default;
};

Drawn drawnOf(CTelemetryWindow& window)
{
    const auto points = [](const QCPGraph* graph) {
        QVector<QPointF> out;
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            out << QPointF(it->key, it->value);
        return out;
    };
    Drawn drawn;
    drawn.speed = points(window.LiveSpeedGraph());
    drawn.duty = points(window.LiveDutyGraph());
    drawn.values = window.Plot()->yAxis->range();
    drawn.markers = window.StatusMarkers();
    QCustomPlot* plot = window.Plot();
    for (int i = 0; i < plot->itemCount(); ++i) {
        const QCPAbstractItem* item = plot->item(i);
        if (const auto* band = qobject_cast<const QCPItemRect*>(item))
            drawn.items << QString::asprintf("band %.17g..%.17g %s", band->topLeft->coords().x(), band->bottomRight->coords().x(),
                                             qPrintable(band->brush().color().name()));
        else if (const auto* tag = qobject_cast<const QCPItemText*>(item))
            drawn.items << QString::asprintf("tag %.17g,%.17g ", tag->position->coords().x(), tag->position->coords().y()) + tag->text();
        else if (item->layer()->name() != QLatin1String("main"))
            drawn.items << QString::asprintf("line %.17g", static_cast<const QCPItemStraightLine*>(item)->point1->coords().x());
    }
    std::sort(drawn.items.begin(), drawn.items.end());
    return drawn;
}

} // namespace

// Tick by tick the plot adds only what came, yet holds what a whole redraw of the run gives:
// through a bounded trace dropping its oldest records (the highest speed among them), more
// statuses than it keeps bands for, and a run cleared and begun again at earlier times.
TEST(TelemetryRuns, EachTickDrawsWhatAWholeRedrawWould)
{
    OfflineWindow bench;
    CTelemetryWindow& window = *bench.window;
    CTelemetryTrace& live = window.Live();
    live.SetKeep(100LL * 1000 * 1000);
    const auto wholeRedraw = [&] {
        // Another alignment and back: everything drawn again from the trace.
        window.SetAlign(CTelemetryTrace::Align::Locked);
        window.SetAlign(CTelemetryTrace::Align::Start);
        return drawnOf(window);
    };
    const auto play = [&](qint64 fromUs, int ticks, float peak) {
        qint64 us = fromUs;
        for (int tick = 0; tick < ticks; ++tick) {
            for (int i = 0; i < 50; ++i, us += 20000) {
                // A peak at the beginning, then lower: once dropped, the axis comes down.
                live.AddSpeed(us, us - fromUs < 500000 ? peak : 1000 + float(i));
                if (i % 5 == 0)
                    live.AddDuty(us, float(i));
                if (i % 10 == 0)
                    live.AddStatus(us, i == 10 ? 2 : 1, 2 + (i / 10) % 3);
            }
            window.Refresh();
            if (tick % 37 == 0 || tick + 1 == ticks) {
                const Drawn ticked = drawnOf(window);
                ASSERT_EQ(ticked, wholeRedraw()) << "tick " << tick << " at " << us;
            }
        }
    };
    live.MarkStart(0);
    play(0, 120, 5000); // 2 minutes of run: 600 statuses, the first 20 s dropped
    EXPECT_EQ(window.LiveSpeedGraph()->dataCount(), 5001);
    EXPECT_EQ(window.StatusMarkers().size(), 400);
    EXPECT_LT(window.Plot()->yAxis->range().upper, 5000.0);
    // A new run whose clock begins again.
    live.Clear();
    play(1000000, 10, 3000);
    EXPECT_GT(window.Plot()->yAxis->range().upper, 3000.0);
}
