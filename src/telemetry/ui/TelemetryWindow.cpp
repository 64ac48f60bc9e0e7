#include "telemetry/ui/TelemetryWindow.h"

#include "link/BoardLink.h"
#include "telemetry/TelemetryRecorder.h"
#include "telemetry/ui/PlotTime.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSliderSteps = 1000;

} // namespace

QKeySequence CTelemetryWindow::Key()
{
    return QKeySequence(Qt::CTRL | Qt::Key_T);
}

CTelemetryWindow::CTelemetryWindow(CBoardLink& link, CBLDCParameters& set, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_link(link)
    , m_set(set)
{
    Q_ASSERT(link.Listening());
    setWindowTitle(QStringLiteral("Telemetry"));
    setObjectName(QStringLiteral("telemetryWindow"));
    m_recorder = std::make_unique<CTelemetryRecorder>(*link.Link(), *link.Traffic(), m_live);
    // A new Start shows from its beginning.
    connect(m_recorder.get(), &CTelemetryRecorder::Started, this, [this] { m_bDirty = true; });
    BuildControls();
    ApplyTheme();
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &CTelemetryWindow::OnTick);
    resize(900, 520);
}

CTelemetryWindow::~CTelemetryWindow() = default;

void CTelemetryWindow::BuildControls()
{
    // Top to bottom, as the keyboard walks them: the tool bar, the plot, the replay's bar, the
    // readout.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(BuildToolBar());
    BuildPlot();
    layout->addWidget(m_plot, 1);
    BuildReplayBar();
    layout->addWidget(m_replayBar);
    m_readout = new QLabel(this);
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_readout->setText(tr("Move the mouse over the plot to read its values."));
    layout->addWidget(m_readout);
}

QHBoxLayout* CTelemetryWindow::BuildToolBar()
{
    auto* bar = new QHBoxLayout;
    m_pauseButton = new QPushButton(tr("Pause"), this);
    m_pauseButton->setCheckable(true);
    m_pauseButton->setToolTip(tr("Hold the plot where it is; the run goes on being recorded"));
    m_followBox = new QCheckBox(tr("Follow"), this);
    m_followBox->setChecked(true);
    m_followBox->setToolTip(tr("Keep the newest time in view; a zoom or a drag lets go"));
    m_alignBox = new QComboBox(this);
    m_alignBox->addItem(tr("Align at Start"));
    m_alignBox->addItem(tr("Align at Locked"));
    m_openButton = new QPushButton(tr("Open Runs..."), this);
    m_openButton->setToolTip(tr("Lay recorded run files beside the live run"));
    m_accelerationsButton = new QPushButton(tr("Accelerations"), this);
    m_accelerationsButton->setToolTip(tr("Show the accelerations recorded on the Motor Properties page"));
    m_clearButton = new QPushButton(tr("Clear Runs"), this);
    m_exportButton = new QPushButton(tr("Export..."), this);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pauseButton, m_followBox, m_alignBox, m_openButton,
                                                      m_accelerationsButton, m_clearButton, m_exportButton})
        bar->addWidget(w);
    bar->addStretch();

    connect(m_pauseButton, &QPushButton::toggled, this, [this](bool on) {
        m_pauseButton->setText(on ? tr("Go On") : tr("Pause"));
        if (!on)
            Refresh();
    });
    connect(m_followBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            Refresh();
    });
    connect(m_alignBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_align = index == 1 ? CTelemetryTrace::Align::Locked : CTelemetryTrace::Align::Start;
        m_plot->xAxis->setLabel(TimeLabel());
        m_bDirty = true;
        Refresh();
    });
    connect(m_openButton, &QPushButton::clicked, this, &CTelemetryWindow::OnOpenRuns);
    connect(m_accelerationsButton, &QPushButton::clicked, this, &CTelemetryWindow::ShowRecordedAccelerations);
    connect(m_clearButton, &QPushButton::clicked, this, &CTelemetryWindow::ClearRuns);
    connect(m_exportButton, &QPushButton::clicked, this, &CTelemetryWindow::OnExport);
    return bar;
}

void CTelemetryWindow::BuildReplayBar()
{
    m_replayBar = new QWidget(this);
    auto* replay = new QHBoxLayout(m_replayBar);
    replay->setContentsMargins(0, 0, 0, 0);
    m_playButton = new QPushButton(tr("Pause Replay"), m_replayBar);
    m_positionSlider = new QSlider(Qt::Horizontal, m_replayBar);
    m_positionSlider->setRange(0, kSliderSteps);
    m_positionLabel = new QLabel(m_replayBar);
    m_positionLabel->setMinimumWidth(m_positionLabel->fontMetrics().horizontalAdvance(QStringLiteral("00000.0 s / 00000.0 s")));
    m_positionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    replay->addWidget(m_playButton);
    replay->addWidget(m_positionSlider, 1);
    replay->addWidget(m_positionLabel);
    m_replayBar->hide();

    connect(m_playButton, &QPushButton::clicked, this, [this] {
        if (m_replay)
            m_replay->SetPlaying(!m_replay->Playing());
        ShowReplayPosition();
    });
    connect(m_positionSlider, &QSlider::sliderReleased, this, [this] {
        if (!m_replay)
            return;
        const double target = m_replay->DurationSeconds() * m_positionSlider->value() / kSliderSteps;
        // Back in time, the replay starts over: what it showed after there goes.
        if (target < m_replay->PositionSeconds())
            m_live.Clear();
        m_bSeeking = true;
        m_replay->Seek(target);
        m_bSeeking = false;
        m_bDirty = true;
        Refresh();
    });
}

QString CTelemetryWindow::TimeLabel() const
{
    return m_align == CTelemetryTrace::Align::Locked ? tr("time since Locked (s)") : tr("time since Start (s)");
}

void CTelemetryWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        ApplyTheme();
        Refresh();
    }
}

void CTelemetryWindow::ShowBeside(QWidget* beside)
{
    if (!m_bPlaced && beside) {
        m_bPlaced = true;
        const QRect frame = beside->frameGeometry();
        move(frame.left() + 40, frame.top() + 40);
    }
    show();
    raise();
    activateWindow();
}

void CTelemetryWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_sinceTick.start();
    m_tick.start();
    Refresh();
}

void CTelemetryWindow::hideEvent(QHideEvent* event)
{
    m_tick.stop();
    QWidget::hideEvent(event);
}

void CTelemetryWindow::OnTick()
{
    const qint64 gap = m_sinceTick.restart();
    m_nLongestGapMs = std::max(m_nLongestGapMs, gap);
    Refresh();
}

void CTelemetryWindow::SetReplayControl(CReplayControl* control)
{
    m_replay = control;
    m_replayBar->setVisible(control != nullptr);
    ShowReplayPosition();
}

void CTelemetryWindow::ShowReplayPosition()
{
    if (!m_replay)
        return;
    const double total = m_replay->DurationSeconds();
    const double at = std::clamp(m_replay->PositionSeconds(), 0.0, total);
    m_positionLabel->setText(QStringLiteral("%1 s / %2 s").arg(at, 0, 'f', 1).arg(total, 0, 'f', 1));
    m_playButton->setText(m_replay->Playing() ? tr("Pause Replay") : tr("Play"));
    if (!m_positionSlider->isSliderDown())
        m_positionSlider->setValue(total > 0 ? int(std::lround(at / total * kSliderSteps)) : 0);
}

void CTelemetryWindow::Refresh()
{
    ShowReplayPosition();
    if (Paused() && !m_bSeeking)
        return;
    bool changed = false;
    if (m_bDirty || m_live.Revision() != m_nDrawnRevision) {
        if (m_bDirty || !Update())
            Rebuild();
        changed = true;
    }
    if (Following()) {
        const qint64 origin = m_live.OriginUs(m_align);
        const double span = m_plot->xAxis->range().size();
        const double last = m_live.Empty() ? 0 : Seconds(m_live.LastUs(), origin);
        if (last > m_plot->xAxis->range().upper - span * 0.02 || last < m_plot->xAxis->range().lower) {
            m_plot->xAxis->setRange(last - span * 0.95, last + span * 0.05);
            changed = true;
        }
    }
    // A tick with nothing new draws nothing.
    if (changed)
        m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void CTelemetryWindow::SetAlign(CTelemetryTrace::Align align)
{
    m_alignBox->setCurrentIndex(align == CTelemetryTrace::Align::Locked ? 1 : 0);
}

void CTelemetryWindow::SetPaused(bool paused)
{
    m_pauseButton->setChecked(paused);
}

bool CTelemetryWindow::Paused() const
{
    return m_pauseButton->isChecked();
}

void CTelemetryWindow::SetFollow(bool follow)
{
    m_followBox->setChecked(follow);
}

bool CTelemetryWindow::Following() const
{
    return m_followBox->isChecked();
}

void CTelemetryWindow::SetTimeRange(double from, double to)
{
    m_plot->xAxis->setRange(from, to);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

QString CTelemetryWindow::ReadoutAt(double seconds) const
{
    const auto describe = [seconds, this](const CTelemetryTrace& trace) {
        const qint64 us = trace.OriginUs(m_align) + qint64(std::llround(seconds * 1e6));
        QStringList parts;
        const auto speed = trace.SpeedAt(us);
        const auto duty = trace.DutyAt(us);
        const auto status = trace.StatusAt(us);
        parts << (speed ? QStringLiteral("%1 rpm").arg(double(*speed), 0, 'f', 1) : QStringLiteral("- rpm"));
        parts << (duty ? QStringLiteral("%1 %").arg(double(*duty), 0, 'f', 1) : QStringLiteral("- %"));
        if (status)
            parts << CTelemetryTrace::StatusLabel(status->status, status->state);
        return parts.join(QStringLiteral(", "));
    };
    QStringList lines{QStringLiteral("%1 s").arg(seconds, 0, 'f', 3)};
    if (!m_live.Empty())
        lines << QStringLiteral("live: ") + describe(m_live);
    for (const RecordedRun& run : m_runs)
        lines << run.name + QStringLiteral(": ") + describe(run.trace);
    return lines.join(QStringLiteral("   "));
}

void CTelemetryWindow::SetCursor(double seconds)
{
    m_cursor->point1->setCoords(seconds, 0);
    m_cursor->point2->setCoords(seconds, 1);
    m_cursor->setVisible(true);
    m_readout->setText(ReadoutAt(seconds));
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}
