// The Telemetry window: the paint of a full view (10 minutes of live data at the board's
// report rate and 3 runs of as long laid beside it) against the paint of the same plot empty,
// and how long its 100 ms tick waits at most while the board floods the link.
#include "BenchSupport.h"
#include "BenchWindows.h"

#include "app/BLDCSheet.h"
#include "boardsim/SimBoard.h"
#include "boardsim/LinkFirmware.h"
#include "link/BoardLink.h"
#include "link/LinkTraceSink.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "telemetry/RecordedRun.h"
#include "telemetry/ui/TelemetryWindow.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

constexpr QSize kWindow(900, 520);
constexpr qint64 kReportUs = qint64(CLinkFirmware::kReportIntervalMs) * 1000;
constexpr qint64 kTenMinutesUs = 10LL * 60 * 1000 * 1000;

// A run as the board reports it: Start, Positioning, Accelerating, Locked, then a speed and a
// duty cycle every report interval.
void fill(CTelemetryTrace& trace, qint64 lengthUs, double phase)
{
    trace.MarkStart(0);
    trace.AddStatus(100000, 1, 1);
    trace.AddStatus(600000, 1, 2);
    trace.AddStatus(1500000, 1, 3);
    for (qint64 us = 0; us < lengthUs; us += kReportUs) {
        const double s = double(us) / 1e6;
        trace.AddSpeed(us, float(2500 + 300 * std::sin(s * 0.5 + phase)));
        trace.AddDuty(us + 1000, float(50 + 10 * std::sin(s * 0.3 + phase)));
    }
}

void paint(CTelemetryWindow& window)
{
    const QPixmap picture = window.Plot()->toPixmap(kWindow.width(), kWindow.height() - 100);
    benchmark::DoNotOptimize(picture.cacheKey());
}

void BM_TelemetryPaintTenMinutesAndThreeRuns(benchmark::State& state)
{
    CBLDCParameters set;
    set.Load(QString());
    CBoardLink link(set);
    link.Listen(nullptr);
    CTelemetryWindow full(link, set);
    CTelemetryWindow empty(link, set);
    for (CTelemetryWindow* window : {&full, &empty}) {
        window->resize(kWindow);
        window->SetFollow(false);
    }
    full.Live().Clear();
    fill(full.Live(), kTenMinutesUs, 0);
    for (int i = 0; i < 3; ++i) {
        RecordedRun run;
        run.name = QStringLiteral("run %1").arg(i + 1);
        fill(run.trace, kTenMinutesUs, i + 1.0);
        full.AddRun(std::move(run));
    }
    full.Refresh();
    // The whole ten minutes in view: far more points than pixels.
    full.SetTimeRange(-1, 601);
    empty.SetTimeRange(-1, 601);
    empty.Refresh();
    CBenchRatio ratio(state);
    for (auto _ : state) {
        ratio.Reference([&] { paint(empty); });
        ratio.Measured([&] { paint(full); });
    }
    state.counters["points"] = double(4 * 2 * (kTenMinutesUs / kReportUs));
    set.m_bModified = false;
}
BENCHMARK(BM_TelemetryPaintTenMinutesAndThreeRuns)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The sheet and the Telemetry window on screen, following a board that sends speed and duty
// reports fifty times as fast as a 9600-baud line could carry them, for `seconds`: "ratio" is
// the longest time between two of the window's ticks against the tick's 100 ms.
void BM_TelemetryTickWhileBoardFloods(benchmark::State& state)
{
    CSimBoard board;
    CBLDCParameters set;
    if (!OpenBoardOnCom1(board, set, state))
        return;
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        CBLDCSheet sheet(set);
        sheet.show();
        sheet.OnTelemetry();
        CTelemetryWindow& window = *sheet.Telemetry();
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();

        // 100 reports every 10 ms: about 45 kB/s, fifty times a 9600-baud line.
        QByteArray burst;
        for (int i = 0; i < 50; ++i)
            burst += QByteArray::fromHex("ff1303e807ff2203a9");
        std::atomic<bool> flooding{true};
        std::thread flood([&] {
            while (flooding.load()) {
                board.Inject(burst);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        window.ResetTickGap();
        QEventLoop run;
        QTimer::singleShot(seconds * 1000, &run, &QEventLoop::quit);
        run.exec();
        flooding = false;
        flood.join();
        const double gap = double(window.LongestTickGapMs());
        state.counters["longest_tick_gap_ms"] = gap;
        state.counters["points"] = double(window.Live().Speed().size());
        state.counters["ratio"] = gap / CTelemetryWindow::kTickMs;
        state.SetIterationTime(double(seconds));
        sheet.done(QDialog::Rejected);
    }
    set.m_bModified = false;
}
BENCHMARK(BM_TelemetryTickWhileBoardFloods)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchFolder();
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
