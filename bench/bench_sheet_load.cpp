// Loading the largest parameter file into the sheet, as a user does: the file loaded, the refresh
// posted to the page on show, then every page shown in turn until it has painted. The file
// declares 32,767 states and holds an accelerating table of 65,535 points. The reference,
// measured in the same run, is the core's own Load of the same file into a set of its own: the
// ratio is what the pages add to reading the file, and must not grow with the table sizes.
#include "BenchWindows.h"

#include "app/BLDCSheet.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "platform/ui/WindowMessages.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QTabWidget>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>


namespace {

constexpr int kStates = 32767;
constexpr int kPoints = 65535;

// Counts the paints of a widget and of its children.
class CPaintCount final : public QObject {
public:
    explicit CPaintCount(const QWidget& widget)
        : m_widget(widget)
    {
        qApp->installEventFilter(this);
    }
    ~CPaintCount() override { qApp->removeEventFilter(this); }

    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            if (widget == &m_widget || m_widget.isAncestorOf(widget))
                ++paints;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QWidget& m_widget;
};

// Runs the event loop until the page has painted and a further pass over the pending events
// paints nothing more (views lay out their items after they are shown, and paint again).
// False when that does not happen within seconds.
bool untilPainted(QWidget& page, const CPaintCount& count)
{
    const QDeadlineTimer deadline(60000);
    while (count.paints == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    int seen = -1;
    while (seen != count.paints && !deadline.hasExpired()) {
        seen = count.paints;
        QCoreApplication::processEvents();
    }
    return count.paints > 0 && !deadline.hasExpired() && page.isVisible();
}

// Shows page `index` of the sheet (the current one is repainted) until it has painted.
bool showPage(QTabWidget& tabs, int index)
{
    QWidget* page = tabs.widget(index);
    CPaintCount count(*page);
    if (tabs.currentIndex() == index)
        page->update();
    else
        tabs.setCurrentIndex(index);
    return untilPainted(*page, count);
}

// The default set on the first page, everything painted: where each timed load starts.
bool showDefaults(CBLDCSheet& sheet, CBLDCParameters& set)
{
    set.LoadContent(QByteArray());
    set.m_bModified = false;
    QTabWidget& tabs = *sheet.Tabs();
    bool painted = true;
    for (int index = 0; index < tabs.count(); ++index)
        painted = showPage(tabs, index) && painted;
    return showPage(tabs, 0) && painted;
}

// The largest file: a set of 32,767 states and 65,535 points, saved as the tool saves it.
bool writeLargeFile(const QString& path)
{
    CBLDCParameters set;
    set.LoadContent(QByteArray());
    set.m_states.m_stateTable.resize(kStates);
    set.m_acceleratingRamp.m_nNbPoints = kPoints;
    set.m_acceleratingRamp.ResizeTable();
    for (int i = 0; i < kPoints; ++i)
        set.m_acceleratingRamp.m_table[size_t(i)] = uint16_t(60000 - i % 50000);
    set.Save(path);
    CBLDCParameters check;
    check.Load(path);
    return int(check.m_states.m_stateTable.size()) == kStates && check.m_acceleratingRamp.m_nNbPoints == kPoints;
}

void BM_SheetLoadLargestFile(benchmark::State& state)
{
    // COM1 is a pseudo-terminal of our own that nobody answers, as in bench_startup: the sheet
    // must not depend on, or send to, a serial port of the machine.
    CBenchTerminal terminal;
    if (!terminal.IsOpen()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const auto drain = [&terminal] { terminal.Drain(); };
    const QString path = BenchPath("largest.parameters");
    if (!writeLargeFile(path)) {
        state.SkipWithError("cannot write the parameter file");
        terminal.Close();
        return;
    }

    CBLDCParameters set; // the sheet's
    set.Load(QString());
    auto sheet = std::make_unique<CBLDCSheet>(set);
    sheet->show();
    QTabWidget& tabs = *sheet->Tabs();
    bool painted = showDefaults(*sheet, set);
    // Once untimed: the first load of a program run also pays for memory that later loads
    // reuse, which a short run of one or two iterations would count against either side.
    CBLDCParameters reference;
    reference.Load(path);
    set.Load(path);
    WindowMessage::Post(tabs.currentWidget(), WM_REFRESH_PAGE);
    for (int index = 0; index < tabs.count(); ++index)
        painted = showPage(tabs, index) && painted;
    painted = showDefaults(*sheet, set) && painted;
    {
        CBenchRatio ratio(state);
        for (auto _ : state) {
            ratio.Measured([&] {
                set.Load(path);
                WindowMessage::Post(tabs.currentWidget(), WM_REFRESH_PAGE);
                for (int index = 0; index < tabs.count(); ++index)
                    painted = showPage(tabs, index) && painted;
            });
            // The reference is short and the allocator's state after a page's work can slow
            // one load down by several times: the fastest of a few is the load itself.
            for (int i = 0; i < 5; ++i)
                ratio.Reference([&] { reference.Load(path); });
            painted = showDefaults(*sheet, set) && painted;
            drain();
        }
    }
    set.m_bModified = false;
    sheet->done(QDialog::Rejected);
    sheet.reset();
    QCoreApplication::processEvents();
    terminal.Close();
    if (!painted)
        state.SkipWithError("a page did not paint");
    else if (int(reference.m_states.m_stateTable.size()) != kStates)
        state.SkipWithError("the file did not load");
}
BENCHMARK(BM_SheetLoadLargestFile)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchFolder();
    UseDesktopScreen();
    QApplication app(argc, argv);
    Msg::SetHandler([](const QString&, const QString&, unsigned) { return int(Msg::IdOk); });
    return RunBenchmarks(argc, argv);
}
