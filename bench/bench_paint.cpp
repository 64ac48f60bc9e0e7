// Paint cost of the two plot controls at their page sizes, and the desktop tool's idle CPU use
// with its 100 ms display tick. A plot paint is guarded by its ratio to the paint of a blank
// plot of the same size (see paintBlankPlot).
#include "BenchSupport.h"
#include "BenchWindows.h"

#include "app/BLDCSheet.h"
#include "link/BoardLink.h"
#include "link/MotorCommands.h"
#include "link/ui/MainPage.h"
#include "boardsim/SimBoard.h"
#include "plots/PlotCurve.h"
#include "plots/RampPlot.h"
#include "plots/SpeedPlot.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

constexpr QSize kSpeedChart(505, 263); // static 1029 on the Main page
constexpr QSize kRampPlot(576, 299);   // static 1031 on the Motor Properties page

// The reference of a plot paint: a painter opened on the same image that draws only what every
// plot paint begins with, the plot's white area in its black frame, and nothing else. Its cost
// is that of filling the plot's pixels on this machine, so the ratio tells what the grid, the
// labels and the curves add, however fast or busy the machine is.
void paintBlankPlot(QImage& image)
{
    QPainter painter(&image);
    Plot::BeginFrame(painter, image.rect());
    painter.restore();
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
}

template <typename Control>
void paintPlot(Control& plot, QImage& image)
{
    QPainter painter(&image);
    plot.Draw(painter, image.rect());
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
}

void BM_SpeedPlotPaint(benchmark::State& state)
{
    CSpeedPlot plot;
    for (int i = 0; i < CSpeedPlot::SPEED_PLOT_SAMPLES; ++i)
        plot.AddSample(2500.0f + 300.0f * std::sin(float(i) * 0.1f));
    QImage image(kSpeedChart, QImage::Format_RGB32);
    CBenchRatio ratio(state);
    for (auto _ : state) {
        ratio.Reference([&] { paintBlankPlot(image); });
        ratio.Measured([&] { paintPlot(plot, image); });
    }
}
BENCHMARK(BM_SpeedPlotPaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RampPlotPaint(benchmark::State& state)
{
    const int points = int(state.range(0));
    const int recordings = int(state.range(1));
    CPlotCurveArray curves;
    auto table = std::make_unique<CPlotCurve>();
    table->m_color = QColor(0, 0, 255);
    table->m_nPenWidth = 3;
    table->m_dotted.assign(size_t(points), 0);
    float t = 0;
    table->m_points.push_back({0, 0});
    for (int i = 0; i < points; ++i) {
        t += 0.004f;
        table->m_points.push_back({t, 3000.0f * (1 - std::exp(-t))});
        table->m_dotted[size_t(i)] = (i / 50) % 2;
    }
    curves.push_back(std::move(table));
    for (int r = 0; r < recordings; ++r) {
        auto run = std::make_unique<CPlotCurve>();
        run->m_color = QColor(255, 64, 64);
        run->m_points.push_back({0, 0});
        float time = 0;
        for (int i = 0; i < points; ++i) {
            time += 0.004f + 0.0001f * float(r);
            run->m_points.push_back({time, (2800.0f + 10.0f * float(r)) * (1 - std::exp(-time * 1.2f))});
        }
        curves.push_back(std::move(run));
    }
    CRampPlot plot;
    plot.SetCurves(&curves);
    plot.SetLabels(QStringLiteral("time (s)"), QStringLiteral("speed (rpm)"));
    QImage image(kRampPlot, QImage::Format_RGB32);
    {
        CBenchRatio ratio(state);
        for (auto _ : state) {
            ratio.Reference([&] { paintBlankPlot(image); });
            ratio.Measured([&] { paintPlot(plot, image); });
        }
    }
    state.counters["segments"] = double(points) * double(recordings + 1);
}
BENCHMARK(BM_RampPlotPaint)->Args({1000, 20})->Args({100, 0})->UseManualTime()->Unit(benchmark::kMicrosecond);

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The sheet on screen with nothing happening but its 100 ms tick, which scrolls and repaints
// the speed chart; the process's CPU time over a few seconds of wall time.
void BM_IdleCpuWithTick(benchmark::State& state)
{
    // The program's private profile and working folder (BenchFolder): the sheet writes its
    // traces into the current one. COM1 leads nowhere, so that no port of the machine is opened.
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), QStringLiteral("/nonexistent/ttyCOM1"));
    Msg::SetHandler([](const QString&, const QString&, unsigned) { return int(Msg::IdOk); });
    CBLDCParameters set;
    set.Load(QString());
    set.m_bModified = false;
    CBLDCSheet sheet(set);
    sheet.show();
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
        const double cpuStart = processSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = processSeconds() - cpuStart;
        state.SetIterationTime(double(wall.nsecsElapsed()) * 1e-9);
        state.counters["cpu_percent"] = 100.0 * cpu / (double(wall.nsecsElapsed()) * 1e-9);
    }
    sheet.done(QDialog::Rejected);
}
BENCHMARK(BM_IdleCpuWithTick)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The CPU time of the user-interface thread over `seconds` of wall time with the event loop
// running, in percent of a core.
double idleCpuPercent(int seconds)
{
    const double cpuStart = threadSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (threadSeconds() - cpuStart) / (double(wall.nsecsElapsed()) * 1e-9);
}

// The window on screen with its port open on a board that never says a word, against an empty
// Qt window of the same size that repaints itself on the same 100 ms tick (the least a window
// with a tick costs): the user-interface thread's CPU time over the same wall time, so the
// simulated board's own thread is not counted. "cpu_percent" is the window's share of a core.
void BM_IdleWindowWithSilentBoard(benchmark::State& state)
{
    CSimBoard board;
    board.SetSilent(true);
    CBLDCParameters set;
    if (!OpenBoardOnCom1(board, set, state))
        return;
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        double reference = 0;
        QSize size;
        {
            CBLDCSheet sheet(set);
            sheet.show();
            size = sheet.size();
            // Past the link's first answers and the health's silence: the window as it idles.
            QEventLoop settle;
            QTimer::singleShot(4000, &settle, &QEventLoop::quit);
            settle.exec();
            const double window = idleCpuPercent(seconds);
            state.counters["cpu_percent"] = window;
            sheet.done(QDialog::Rejected);

            QWidget empty;
            empty.resize(size);
            empty.show();
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, &empty, qOverload<>(&QWidget::update));
            tick.start(100);
            QEventLoop settleEmpty;
            QTimer::singleShot(500, &settleEmpty, &QEventLoop::quit);
            settleEmpty.exec();
            reference = idleCpuPercent(seconds);
            state.counters["reference_cpu_percent"] = reference;
            state.counters["ratio"] = window / std::max(reference, 0.001);
        }
        state.SetIterationTime(double(seconds));
    }
}
BENCHMARK(BM_IdleWindowWithSilentBoard)->Arg(60)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The window with its motor running on the simulated board (its reports, about ten frames a
// second), first alone and then with the link monitor open beside it, each for `seconds` of
// wall time: the user-interface thread's CPU with the monitor against without it, measured side
// by side on the same window and the same run of the motor. What the monitor adds should be
// what it shows, a few rows a second.
void BM_RunningMotorWithTheMonitorOpen(benchmark::State& state)
{
    CSimBoard board;
    CBLDCParameters set;
    if (!OpenBoardOnCom1(board, set, state))
        return;
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        CBLDCSheet sheet(set);
        sheet.show();
        const auto runFor = [](int ms) {
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
        };
        runFor(1000);
        sheet.OnStart();
        // Past the Start's frames and the motor's run-up: the window as the motor turns.
        runFor(4000);
        const double without = idleCpuPercent(seconds);
        sheet.OnLinkMonitor();
        runFor(1000);
        const double with = idleCpuPercent(seconds);
        sheet.m_pMainPage->BoardLink().Commands().StopMotor();
        runFor(500);
        state.counters["cpu_percent"] = with;
        state.counters["reference_cpu_percent"] = without;
        state.counters["ratio"] = with / std::max(without, 0.001);
        set.m_bModified = false;
        sheet.done(QDialog::Rejected);
        state.SetIterationTime(double(seconds));
    }
}
BENCHMARK(BM_RunningMotorWithTheMonitorOpen)->Arg(60)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchFolder();
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
