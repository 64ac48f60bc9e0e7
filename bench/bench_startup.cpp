// Start-up of the desktop tool: the parameter set loaded as with a fresh profile (the defaults),
// the sheet made and shown, up to its first paint. The reference, measured in the same run, is a
// real window of the same make: a dialog of the sheet's size holding a tab widget with as many
// pages, each with as many ordinary controls (labels, edits, check boxes, lists, buttons) as the
// sheet's page has widgets, and as many buttons beside them, shown up to its first paint. That
// is what any window of that many controls costs on this screen; the ratio is what our
// templates, pages and start-up work add on top, however fast the machine is.
#include "BenchWindows.h"

#include "app/BLDCSheet.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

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

// How many widgets the sheet's pages hold, page by page, and how many it holds beside them.
struct WindowMake {
    QSize size;
    std::vector<int> pages;
    int others = 0;
};

WindowMake makeOf(const QDialog& sheet, const QTabWidget& tabs)
{
    WindowMake make;
    make.size = sheet.size();
    int inPages = 0;
    for (int i = 0; i < tabs.count(); ++i) {
        make.pages.push_back(int(tabs.widget(i)->findChildren<QWidget*>().size()));
        inPages += make.pages.back() + 1;
    }
    make.others = std::max(0, int(sheet.findChildren<QWidget*>().size()) - inPages);
    return make;
}

// One of the ordinary controls, by turns, at its place in a grid of rows 24 pixels apart.
QWidget* control(int n, QWidget* parent)
{
    QWidget* made = nullptr;
    switch (n % 5) {
    case 0: made = new QLabel(QStringLiteral("Setting %1 :").arg(n), parent); break;
    case 1: made = new QLineEdit(QString::number(n * 37), parent); break;
    case 2: made = new QCheckBox(QStringLiteral("Option %1").arg(n), parent); break;
    case 3: {
        auto* box = new QComboBox(parent);
        box->addItems({QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")});
        made = box;
        break;
    }
    default: made = new QPushButton(QStringLiteral("Button %1").arg(n), parent); break;
    }
    made->setGeometry(8 + (n / 20) * 150, 8 + (n % 20) * 24, 140, 22);
    return made;
}

std::unique_ptr<QDialog> realWindow(const WindowMake& make)
{
    auto window = std::make_unique<QDialog>();
    window->resize(make.size);
    auto* tabs = new QTabWidget(window.get());
    tabs->setGeometry(8, 8, make.size.width() - 130, make.size.height() - 50);
    for (size_t i = 0; i < make.pages.size(); ++i) {
        auto* page = new QWidget;
        for (int n = 0; n < make.pages[i]; ++n)
            control(n, page);
        tabs->addTab(page, QStringLiteral("Page %1").arg(i + 1));
    }
    for (int n = 0; n < make.others; ++n) {
        auto* button = new QPushButton(QStringLiteral("Command %1").arg(n), window.get());
        button->setGeometry(make.size.width() - 110, 8 + (n % 24) * 26, 100, 24);
    }
    return window;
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
    double widgets = 0;
    double referenceWidgets = 0;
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
            const WindowMake make = makeOf(*sheet, *sheet->Tabs());
            widgets = double(sheet->findChildren<QWidget*>().size());
            set.m_bModified = false;
            sheet->done(QDialog::Rejected);
            sheet.reset();

            std::unique_ptr<QDialog> real;
            ratio.Reference([&] {
                real = realWindow(make);
                painted = showUntilPainted(*real) && painted;
            });
            referenceWidgets = double(real->findChildren<QWidget*>().size());
            real.reset();
            QCoreApplication::processEvents(); // the closed windows' deferred deletes
            drain();
        }
    }
    terminal.Close();
    state.counters["widgets"] = widgets;
    state.counters["reference_widgets"] = referenceWidgets;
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
