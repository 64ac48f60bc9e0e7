// Start-up of the desktop tool: the parameter set loaded as with a fresh profile (the defaults),
// the sheet made and shown, up to its first paint. The reference, measured in the same run, is a
// plain window of the sheet's size shown up to its first paint: what putting any window of that
// size on this screen costs (the window, its backing store, one fill of its pixels). The ratio
// is what our pages, controls and start-up work add on top, however fast the machine is.
#include "BenchWindows.h"

#include "app/BLDCSheet.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>


namespace {

// Notes the first paint in a window: of the window itself or of any of its widgets (a window
// covered by its controls only paints those).
class CFirstPaint final : public QObject {
public:
    explicit CFirstPaint(const QWidget& window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~CFirstPaint() override { qApp->removeEventFilter(this); }

    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            if (widget == &m_window || m_window.isAncestorOf(widget))
                painted = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QWidget& m_window;
};

// Shows the window and runs the event loop until it has painted: a window paints all its
// widgets in one pass, over when the event that started it returns. Returns false when it has
// not painted within seconds.
bool showUntilPainted(QWidget& window)
{
    CFirstPaint watch(window);
    window.show();
    const QDeadlineTimer deadline(10000);
    while (!watch.painted && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return watch.painted;
}

void BM_StartUp(benchmark::State& state)
{
    // A fresh profile in the program's private folder (BenchFolder), in which COM1 is a
    // pseudo-terminal of our own: start-up must not depend on, or send to, a serial port of the
    // machine it runs on, and it is measured as users see it, with a port that opens (a port
    // that fails adds the error report, which lists the devices present). Nobody answers; the
    // start-up message is read away after each start.
    CBenchTerminal terminal;
    if (!terminal.IsOpen()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const auto drain = [&terminal] { terminal.Drain(); };
    Msg::SetHandler([](const QString&, const QString&, unsigned) { return int(Msg::IdOk); });
    bool painted = true;
    {
        CBenchRatio ratio(state);
        for (auto _ : state) {
            std::unique_ptr<CBLDCSheet> sheet;
            CBLDCParameters set;
            ratio.Measured([&] {
                set.Load(QString());
                sheet = std::make_unique<CBLDCSheet>(set);
                painted = showUntilPainted(*sheet) && painted;
            });
            const QSize size = sheet->size();
            set.m_bModified = false;
            sheet->done(QDialog::Rejected);
            sheet.reset();

            std::unique_ptr<QWidget> plain;
            ratio.Reference([&] {
                plain = std::make_unique<QWidget>();
                plain->resize(size);
                painted = showUntilPainted(*plain) && painted;
            });
            plain.reset();
            QCoreApplication::processEvents(); // the closed windows' deferred deletes
            drain();
        }
    }
    terminal.Close();
    if (!painted)
        state.SkipWithError("a window did not paint");
}
BENCHMARK(BM_StartUp)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchFolder();
    UseDesktopScreen();
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
