// The Telemetry window's plot: its axes and layers, the colours of the light and the dark
// scheme, and the drawing of the live run, the runs beside it and the status bands. A tick adds
// what came since the last one; only a new origin or a new run redraws everything.
#include "telemetry/ui/TelemetryWindow.h"

#include "params/BLDCParameters.h"
#include "protocol/Protocol.h"
#include "telemetry/ui/PlotTime.h"

#include <qcustomplot.h>

#include <QFileInfo>

#include <algorithm>

namespace {

// Readable on white and on a dark base alike: a darker and a lighter form of each colour.
struct Scheme {
    QColor speed, duty, positioning, accelerating, locked, stop;
    QColor runs[4];
};
const Scheme kLight{QColor(0x1f, 0x4e, 0x9c), QColor(0xb8, 0x52, 0x00), QColor(255, 200, 0, 50), QColor(255, 120, 0, 45),
                    QColor(0, 160, 60, 40), QColor(0xb0, 0x00, 0x20),
                    {QColor(0x2a, 0x80, 0x2a), QColor(0x80, 0x2a, 0x80), QColor(0x6a, 0x55, 0x00), QColor(0x00, 0x6a, 0x8a)}};
const Scheme kDark{QColor(0x7f, 0xb2, 0xff), QColor(0xff, 0xa6, 0x4d), QColor(255, 220, 60, 45), QColor(255, 140, 40, 45),
                   QColor(60, 220, 110, 40), QColor(0xff, 0x6b, 0x7a),
                   {QColor(0x86, 0xe0, 0x86), QColor(0xe8, 0x96, 0xe8), QColor(0xe6, 0xc8, 0x5a), QColor(0x66, 0xd6, 0xf0)}};

constexpr double kDefaultSpanSeconds = 30;
// Bands beyond these many are old runs scrolled far out of sight.
constexpr size_t kMostMarkers = 400;
const char* const kBandLayer = "bands";
// Above every band: a newer band never covers an older one's label.
const char* const kBandLabelLayer = "band labels";

QVector<QCPGraphData> Points(const std::deque<CTelemetryTrace::Point>& points, qint64 origin)
{
    QVector<QCPGraphData> data;
    data.reserve(qsizetype(points.size()));
    for (const CTelemetryTrace::Point& p : points)
        data.append(QCPGraphData(Seconds(p.us, origin), double(p.value)));
    return data;
}

// A band's colour laid over the plot's background, as the one opaque colour it shows: bands
// never overlap, and an opaque fill costs a fraction of a translucent one (the raster engine
// blends a translucent fill of a tall band on several threads, a pool start each few rows).
QColor Over(const QColor& color, const QColor& base)
{
    const float a = color.alphaF();
    return QColor::fromRgbF(color.redF() * a + base.redF() * (1 - a), color.greenF() * a + base.greenF() * (1 - a),
                            color.blueF() * a + base.blueF() * (1 - a));
}

double HighestValue(const std::deque<CTelemetryTrace::Point>& points)
{
    double top = 0;
    for (const CTelemetryTrace::Point& p : points)
        top = std::max(top, double(p.value));
    return top;
}

} // namespace

void CTelemetryWindow::BuildPlot()
{
    m_plot = new QCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("telemetryPlot"));
    m_plot->setMinimumSize(400, 240);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal);
    m_plot->axisRect()->setRangeZoom(Qt::Horizontal);
    m_plot->addLayer(QLatin1String(kBandLayer), m_plot->layer(QStringLiteral("grid")), QCustomPlot::limBelow);
    m_plot->addLayer(QLatin1String(kBandLabelLayer), m_plot->layer(QLatin1String(kBandLayer)), QCustomPlot::limAbove);
    m_plot->xAxis->setLabel(TimeLabel());
    m_plot->yAxis->setLabel(tr("speed (rpm)"));
    m_plot->yAxis2->setLabel(tr("duty cycle (%)"));
    m_plot->yAxis2->setVisible(true);
    m_plot->yAxis2->setRange(0, 100);
    m_plot->xAxis->setRange(-1, kDefaultSpanSeconds - 1);
    m_plot->yAxis->setRange(0, 1000);
    m_speedGraph = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
    m_dutyGraph = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis2);
    m_speedGraph->setName(tr("live: speed"));
    m_dutyGraph->setName(tr("live: duty cycle"));
    m_plot->legend->setVisible(true);
    m_plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
    m_cursor = new QCPItemStraightLine(m_plot);
    m_cursor->setVisible(false);
    m_cursor->setSelectable(false);

    // The user looks somewhere else: following would pull the view away.
    connect(m_plot, &QCustomPlot::mousePress, this, [this] { m_followBox->setChecked(false); });
    connect(m_plot, &QCustomPlot::mouseWheel, this, [this] { m_followBox->setChecked(false); });
    connect(m_plot, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent* event) { SetCursor(m_plot->xAxis->pixelToCoord(event->position().x())); });
}

void CTelemetryWindow::ApplyTheme()
{
    const QPalette pal = palette();
    m_bDark = pal.color(QPalette::Window).lightness() < 128;
    const Scheme& s = m_bDark ? kDark : kLight;
    const QColor base = pal.color(QPalette::Base);
    const QColor text = pal.color(QPalette::Text);
    QColor grid = text;
    grid.setAlpha(45);
    m_plot->setBackground(base);
    for (QCPAxis* axis : {m_plot->xAxis, m_plot->yAxis, m_plot->yAxis2}) {
        axis->setBasePen(QPen(text));
        axis->setTickPen(QPen(text));
        axis->setSubTickPen(QPen(text));
        axis->setTickLabelColor(text);
        axis->setLabelColor(text);
        axis->grid()->setPen(QPen(grid, 1, Qt::DotLine));
    }
    m_plot->legend->setBrush(base);
    m_plot->legend->setTextColor(text);
    m_plot->legend->setBorderPen(QPen(grid));
    // One-pixel cosmetic lines: an antialiased wider line costs thirty times as much to draw
    // through the many turns of a long run.
    const auto line = [](const QColor& color, Qt::PenStyle style = Qt::SolidLine) {
        QPen pen(color, 1, style);
        pen.setCosmetic(true);
        return pen;
    };
    m_speedGraph->setPen(line(s.speed));
    m_dutyGraph->setPen(line(s.duty));
    for (size_t i = 0; i < m_runGraphs.size(); ++i)
        m_runGraphs[i]->setPen(line(s.runs[(i / 2) % 4], i % 2 ? Qt::DashLine : Qt::SolidLine));
    m_cursor->setPen(QPen(text, 1, Qt::DashLine));
    m_bDirty = true;
}

const CTelemetryTrace& CTelemetryWindow::StatusTrace() const
{
    return m_live.Statuses().empty() && !m_runs.empty() ? m_runs.front().trace : m_live;
}

bool CTelemetryWindow::Update()
{
    // Another origin moves every point drawn.
    if (m_live.OriginUs(m_align) != m_nDrawnOriginUs)
        return false;
    if (!AddNewPoints(m_speedGraph, m_live.Speed(), m_live.SpeedsAdded(), m_nDrawnSpeeds, &m_liveTop)
        || !AddNewPoints(m_dutyGraph, m_live.Duty(), m_live.DutiesAdded(), m_nDrawnDuties, nullptr))
        return false;
    m_nDrawnRevision = m_live.Revision();
    NameLiveGraphs();
    DrawStatus(StatusTrace(), false);
    FitValueAxes();
    return true;
}

bool CTelemetryWindow::AddNewPoints(QCPGraph* graph, const std::deque<CTelemetryTrace::Point>& points, uint64_t added,
                                    uint64_t& drawn, double* top)
{
    const uint64_t fresh = added - drawn;
    if (fresh > points.size())
        return false;
    QCPDataContainer<QCPGraphData>& data = *graph->data();
    // What the bounded trace dropped from its front goes from the graph too.
    bool droppedTop = false;
    if (points.empty()) {
        droppedTop = !data.isEmpty();
        data.clear();
    } else {
        const double first = Seconds(points.front().us, m_nDrawnOriginUs);
        const auto kept = data.findBegin(first, false);
        for (auto it = data.constBegin(); top && it != kept && !droppedTop; ++it)
            droppedTop = it->value >= *top;
        if (kept != data.constBegin())
            data.removeBefore(first);
    }
    if (fresh > 0) {
        QVector<QCPGraphData> tail;
        tail.reserve(qsizetype(fresh));
        for (auto it = points.end() - qsizetype(fresh); it != points.end(); ++it) {
            tail.append(QCPGraphData(Seconds(it->us, m_nDrawnOriginUs), double(it->value)));
            if (top)
                *top = std::max(*top, double(it->value));
        }
        data.add(tail, true);
    }
    drawn = added;
    if (top && droppedTop)
        *top = HighestValue(points);
    // Anything else (a trace cleared and begun again at earlier times, ...) is drawn whole.
    return data.size() == int(points.size());
}

void CTelemetryWindow::NameLiveGraphs()
{
    // The legend names the live run, with its parameter file, once it has something to show.
    const QString parameters = m_set.m_strFileName.isEmpty() ? tr("parameters not saved") : QFileInfo(m_set.m_strFileName).fileName();
    m_speedGraph->setName(tr("live, %1: speed").arg(parameters));
    m_dutyGraph->setName(tr("live, %1: duty cycle").arg(parameters));
    for (QCPGraph* graph : {m_speedGraph, m_dutyGraph}) {
        if (graph->data()->isEmpty())
            graph->removeFromLegend();
        else if (!m_plot->legend->hasItemWithPlottable(graph))
            graph->addToLegend();
    }
    m_plot->legend->setVisible(m_plot->legend->itemCount() > 0);
}

void CTelemetryWindow::Rebuild()
{
    m_bDirty = false;
    m_nDrawnRevision = m_live.Revision();
    m_nDrawnOriginUs = m_live.OriginUs(m_align);
    // Line graphs with adaptive sampling: however many points the range holds, a pixel column
    // draws only a few of them.
    m_speedGraph->data()->set(Points(m_live.Speed(), m_nDrawnOriginUs), true);
    m_dutyGraph->data()->set(Points(m_live.Duty(), m_nDrawnOriginUs), true);
    m_nDrawnSpeeds = m_live.SpeedsAdded();
    m_nDrawnDuties = m_live.DutiesAdded();
    m_liveTop = HighestValue(m_live.Speed());
    NameLiveGraphs();
    m_runsTop = 0;
    for (size_t i = 0; i < m_runs.size() && 2 * i + 1 < m_runGraphs.size(); ++i) {
        const CTelemetryTrace& trace = m_runs[i].trace;
        const qint64 runOrigin = trace.OriginUs(m_align);
        m_runGraphs[2 * i]->data()->set(Points(trace.Speed(), runOrigin), true);
        m_runGraphs[2 * i + 1]->data()->set(Points(trace.Duty(), runOrigin), true);
        m_runsTop = std::max(m_runsTop, HighestValue(trace.Speed()));
    }
    DrawStatus(StatusTrace(), true);
    FitValueAxes();
}

void CTelemetryWindow::DrawStatus(const CTelemetryTrace& trace, bool whole)
{
    if (whole || &trace != m_markedTrace) {
        RemoveMarkers();
        m_markedTrace = &trace;
        m_nMarkedStatuses = 0;
    }
    const std::deque<CTelemetryTrace::Status>& statuses = trace.Statuses();
    const uint64_t added = trace.StatusesAdded();
    const uint64_t kept = added - statuses.size(); // the index of the oldest status kept
    const uint64_t from = std::max(kept, added > kMostMarkers ? added - kMostMarkers : 0);
    while (!m_markers.empty() && m_markers.front().index < from) {
        m_plot->removeItem(m_markers.front().tag);
        m_plot->removeItem(m_markers.front().mark);
        m_markers.pop_front();
        m_markerLabels.removeFirst();
    }
    // The last band reaches on to the status after it, or to the newest record.
    if (!m_markers.empty() && m_markers.back().band)
        m_markers.back().band->bottomRight->setCoords(BandEnd(trace, m_markers.back().index), 1);
    for (uint64_t i = std::max(m_nMarkedStatuses, from); i < added; ++i)
        AddMarker(trace, i);
    m_nMarkedStatuses = added;
}

double CTelemetryWindow::BandEnd(const CTelemetryTrace& trace, uint64_t index) const
{
    const std::deque<CTelemetryTrace::Status>& statuses = trace.Statuses();
    const size_t at = size_t(index - (trace.StatusesAdded() - statuses.size()));
    const qint64 origin = trace.OriginUs(m_align);
    const double from = Seconds(statuses[at].us, origin);
    return at + 1 < statuses.size() ? Seconds(statuses[at + 1].us, origin) : std::max(from, Seconds(trace.LastUs(), origin));
}

void CTelemetryWindow::AddMarker(const CTelemetryTrace& trace, uint64_t index)
{
    QCPLayer* bands = m_plot->layer(QLatin1String(kBandLayer));
    const Scheme& s = m_bDark ? kDark : kLight;
    const std::deque<CTelemetryTrace::Status>& statuses = trace.Statuses();
    const CTelemetryTrace::Status& st = statuses[size_t(index - (trace.StatusesAdded() - statuses.size()))];
    const QString label = CTelemetryTrace::StatusLabel(st.status, st.state);
    const double from = Seconds(st.us, trace.OriginUs(m_align));
    Marker marker;
    marker.index = index;
    auto* tag = new QCPItemText(m_plot);
    marker.tag = tag;
    tag->setLayer(QLatin1String(kBandLabelLayer));
    tag->setClipToAxisRect(true);
    tag->position->setTypeX(QCPItemPosition::ptPlotCoords);
    tag->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    // Four rows, so that the labels of short bands stand clear of each other; a label keeps
    // its row while newer ones come.
    tag->position->setCoords(from, 0.01 + 0.05 * double(index % 4));
    tag->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    tag->setText(label);
    tag->setColor(palette().color(QPalette::Text));
    tag->setSelectable(false);
    if (st.status != Protocol::kStatusRunning) {
        // A stop is a moment: a line, not a band.
        auto* line = new QCPItemStraightLine(m_plot);
        marker.mark = line;
        line->setLayer(bands);
        line->point1->setCoords(from, 0);
        line->point2->setCoords(from, 1);
        line->setPen(QPen(s.stop, 1.5));
        line->setSelectable(false);
        tag->setColor(s.stop);
    } else {
        auto* band = new QCPItemRect(m_plot);
        marker.mark = marker.band = band;
        band->setLayer(bands);
        band->topLeft->setTypeX(QCPItemPosition::ptPlotCoords);
        band->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
        band->bottomRight->setTypeX(QCPItemPosition::ptPlotCoords);
        band->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
        band->topLeft->setCoords(from, 0);
        band->bottomRight->setCoords(BandEnd(trace, index), 1);
        const QColor fill = st.state == 1 ? s.positioning : st.state == 2 ? s.accelerating : s.locked;
        band->setBrush(Over(fill, palette().color(QPalette::Base)));
        band->setPen(Qt::NoPen);
        band->setSelectable(false);
    }
    m_markers.push_back(marker);
    m_markerLabels << label;
}

void CTelemetryWindow::RemoveMarkers()
{
    const QCPLayer* bands = m_plot->layer(QLatin1String(kBandLayer));
    const QCPLayer* labels = m_plot->layer(QLatin1String(kBandLabelLayer));
    for (int i = m_plot->itemCount() - 1; i >= 0; --i)
        if (m_plot->item(i)->layer() == bands || m_plot->item(i)->layer() == labels)
            m_plot->removeItem(i);
    m_markers.clear();
    m_markerLabels.clear();
}

void CTelemetryWindow::FitValueAxes()
{
    const double top = std::max(m_liveTop, m_runsTop);
    m_plot->yAxis->setRange(0, top > 0 ? top * 1.1 : 1000);
}

QCPGraph* CTelemetryWindow::RunSpeedGraph(size_t run) const
{
    return 2 * run < m_runGraphs.size() ? m_runGraphs[2 * run] : nullptr;
}
