// The link monitor under load.
//
// BM_ReplayIntoWindow: a run file of 100,000 frames replayed into the desktop tool's window as
// fast as it goes, with the link monitor open: the status boxes, speed, chart, recorded curves,
// Debug page and frame list all follow, and the traces are written. Reported: frames a second
// and the longest gap between two of the Main page's 100 ms ticks while it plays (a tick is
// missed when that gap reaches 200 ms). The guarded ratio is against the same run replayed into
// a board link alone, with its traces and without a window: what the window adds.
//
// BM_StartWithTheMonitorOpen: a Start of about 1,700 frames with the monitor open, on a
// pseudo-terminal nobody answers: the longest gap between ticks in the second after the click,
// while the frame list takes the whole sequence in.
#include "BenchWindows.h"

#include "app/BLDCSheet.h"
#include "app/ReplaySession.h"
#include "link/BoardLink.h"
#include "link/FileTraces.h"
#include "link/ui/MainPage.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/ui/WindowMessages.h"
#include "record/RunFile.h"
#include "record/RunReplayer.h"
#include "record/ui/FrameListModel.h"
#include "record/ui/LinkMonitorWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kFrames = 100000;

// The frames of a long session of a Hall-sensor motor in record mode: the start-up, a Start of
// 1,700 parameter writes handed over in blocks of 256, then the board's reports one delivery
// each, 2 ms apart (speed, every tenth a control value, every fiftieth a status), and now and
// then a recorded run of 100 step times.
QString writeRun()
{
    const QString path = BenchPath("bench.tqrun");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QByteArray text = "torquell-run 1\nset clock=10MHz pole-pairs=2 bldc-mode=0 diagnosis=0 timer13-period=1874\n"
                      "open -0.100000 COM1 (/dev/ttyUSB0)\ntx 0.000100 ff60\nrx 0.010000 ff020000\n";
    int frames = 2;
    qint64 us = 20000;
    const auto line = [&](const char* kind, const QByteArray& bytes) {
        text += kind + QByteArray::number(us / 1000000) + '.' + QByteArray::number(us % 1000000).rightJustified(6, '0') + ' '
            + bytes.toHex() + '\n';
    };
    QByteArray block;
    for (int i = 0; i < 1700; ++i) {
        block += QByteArray::fromHex("ffc504") + char(i >> 8) + char(i) + char(0x10) + char(i);
        if ((i + 1) % 256 == 0 || i == 1699) {
            line("tx ", block);
            block.clear();
        }
        ++frames;
    }
    QByteArray record = QByteArray::fromHex("ffff00c8");
    for (int i = 0; i < 100; ++i) {
        record.append(char(0x20));
        record.append(char(i));
    }
    for (int i = 0; frames < kFrames; ++i) {
        us += 2000;
        if (i % 20000 == 19999 && frames + 3 <= kFrames) {
            line("rx ", QByteArray::fromHex("ffe0"));
            line("tx ", QByteArray::fromHex("fff0"));
            line("rx ", record);
            frames += 3;
        } else if (i % 50 == 0) {
            line("rx ", QByteArray::fromHex(i % 100 == 0 ? "ff020102" : "ff020104"));
            ++frames;
        } else if (i % 10 == 0) {
            line("rx ", QByteArray::fromHex("ff22") + char(3) + char(i & 0xFF));
            ++frames;
        } else {
            line("rx ", QByteArray::fromHex("ff13") + char(0x03 + (i & 3)) + char(i & 0xFF) + char(0x07));
            ++frames;
        }
    }
    text += "end " + QByteArray::number(us / 1000000 + 1) + ".000000\n";
    file.write(text);
    return path;
}

// The times of the Main page's ticks, while it watches.
class CTicks final : public QObject {
public:
    explicit CTicks(QObject& page)
        : m_page(&page)
    {
        m_clock.start();
        page.installEventFilter(this);
    }
    ~CTicks() override
    {
        if (m_page)
            m_page->removeEventFilter(this);
    }

    // The longest time between two ticks, or from the start to the first or from the last to
    // now, in milliseconds.
    double LongestGapMs() const
    {
        qint64 longest = 0;
        qint64 last = 0;
        for (const qint64 tick : m_ticks) {
            longest = std::max(longest, tick - last);
            last = tick;
        }
        longest = std::max(longest, m_clock.nsecsElapsed() - last);
        return double(longest) / 1e6;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_page && event->type() == WindowMessage::EventType(WM_MAIN_TICK))
            m_ticks.push_back(m_clock.nsecsElapsed());
        return false;
    }

private:
    QPointer<QObject> m_page;
    QElapsedTimer m_clock;
    std::vector<qint64> m_ticks;
};

// Runs the event loop for this long.
void runFor(int msecs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < msecs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool showUntilExposed(QWidget& window)
{
    window.show();
    const QDeadlineTimer deadline(10000);
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !deadline.hasExpired();
}

void closeSheet(std::unique_ptr<CBLDCSheet>& sheet, CBLDCParameters& set)
{
    set.m_bModified = false;
    set.m_nMotorStatus = 0;
    sheet->done(QDialog::Rejected);
    sheet.reset();
    QCoreApplication::processEvents(); // the closed windows' deferred deletes
}

void BM_ReplayIntoWindow(benchmark::State& state)
{
    const QString path = writeRun();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the run file");
        return;
    }
    Msg::SetHandler([](const QString&, const QString&, unsigned) { return int(Msg::IdOk); });
    double longestGap = 0;
    double seconds = 0;
    qsizetype listed = 0;
    bool finished = true;
    {
        CBenchRatio ratio(state);
        for (auto _ : state) {
            {
                CBLDCParameters set;
                RunFile run;
                QString error;
                if (!CReplaySession::LoadRun(path, set, run, &error)) {
                    state.SkipWithError("cannot read the run file");
                    return;
                }
                auto sheet = std::make_unique<CBLDCSheet>(set);
                auto session = std::make_unique<CReplaySession>(*sheet, std::move(run), path, 0);
                if (!showUntilExposed(*sheet)) {
                    state.SkipWithError("the sheet did not show");
                    return;
                }
                CTicks ticks(*sheet->m_pMainPage);
                QElapsedTimer timer;
                ratio.Measured([&] {
                    timer.start();
                    QEventLoop loop;
                    QObject::connect(&session->Replayer(), &CRunReplayer::Finished, &loop, &QEventLoop::quit);
                    QDeadlineTimer deadline(120000);
                    session->Start();
                    loop.exec();
                    finished = finished && session->Replayer().AtEnd() && !deadline.hasExpired();
                    seconds = double(timer.nsecsElapsed()) / 1e9;
                });
                longestGap = std::max(longestGap, ticks.LongestGapMs());
                sheet->LinkMonitor()->Refresh();
                listed = sheet->LinkMonitor()->Model()->rowCount();
                session.reset();
                closeSheet(sheet, set);
            }
            {
                CBLDCParameters set;
                RunFile run;
                CReplaySession::LoadRun(path, set, run, nullptr);
                CBoardLink link(set);
                link.Listen(std::make_unique<CFileTraces>());
                CRunReplayer replayer(link, std::move(run), QStringLiteral("replay"));
                ratio.Reference([&] {
                    while (replayer.PlayNext()) {
                    }
                });
            }
        }
    }
    if (!finished)
        state.SkipWithError("the replay did not finish");
    state.counters["frames"] = kFrames;
    state.counters["listed"] = double(listed);
    state.counters["frames_per_s"] = kFrames / seconds;
    state.counters["longest_tick_gap_ms"] = longestGap;
}
BENCHMARK(BM_ReplayIntoWindow)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_StartWithTheMonitorOpen(benchmark::State& state)
{
    CBenchTerminal terminal;
    if (!terminal.IsOpen()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    Msg::SetHandler([](const QString&, const QString&, unsigned) { return int(Msg::IdOk); });
    double longestGap = 0;
    qsizetype frames = 0;
    for (auto _ : state) {
        CBLDCParameters set;
        set.LoadContent(QByteArray());
        // A long accelerating table: about 1,700 frames in all.
        set.m_acceleratingRamp.m_nNbPoints = 1500;
        set.m_acceleratingRamp.ResizeTable();
        auto sheet = std::make_unique<CBLDCSheet>(set);
        if (!showUntilExposed(*sheet)) {
            state.SkipWithError("the sheet did not show");
            return;
        }
        sheet->OnLinkMonitor();
        CLinkMonitorWindow& monitor = *sheet->LinkMonitor();
        runFor(300); // settled: the start-up message sent, a few ticks
        monitor.Refresh();
        const qsizetype before = monitor.Model()->rowCount();
        CTicks ticks(*sheet->m_pMainPage);
        sheet->OnStart();
        runFor(1000);
        state.SetIterationTime(ticks.LongestGapMs() / 1000.0);
        longestGap = std::max(longestGap, ticks.LongestGapMs());
        monitor.Refresh();
        frames = monitor.Model()->rowCount() - before;
        closeSheet(sheet, set);
        terminal.Drain();
    }
    state.counters["frames"] = double(frames);
    state.counters["longest_tick_gap_ms"] = longestGap;
}
BENCHMARK(BM_StartWithTheMonitorOpen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchFolder();
    UseDesktopScreen();
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
