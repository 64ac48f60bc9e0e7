// The runs the Telemetry window lays beside the live one: run files, and the accelerations the
// Motor Properties page recorded.
#include "telemetry/ui/TelemetryWindow.h"

#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/ui/FileDialogs.h"
#include "telemetry/ui/PlotTime.h"

#include <qcustomplot.h>

#include <algorithm>

bool CTelemetryWindow::OpenRun(const QString& path)
{
    RecordedRun run;
    QString error;
    if (!RecordedRun::Read(path, run, &error)) {
        Msg::Show(QStringLiteral("Cannot show the run: %1").arg(error), QStringLiteral("Telemetry"), Msg::Ok | Msg::IconWarning);
        return false;
    }
    AddRun(std::move(run));
    return true;
}

void CTelemetryWindow::AddRun(RecordedRun run)
{
    QCPGraph* speed = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
    QCPGraph* duty = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis2);
    speed->setName(run.Legend());
    duty->removeFromLegend();
    m_runGraphs.push_back(speed);
    m_runGraphs.push_back(duty);
    m_runs.push_back(std::move(run));
    ApplyTheme();
    // A run seen for the first time: show it whole.
    const CTelemetryTrace& trace = m_runs.back().trace;
    const qint64 origin = trace.OriginUs(m_align);
    SetFollow(false);
    Rebuild();
    const double from = Seconds(trace.FirstUs(), origin);
    const double to = Seconds(trace.LastUs(), origin);
    if (to > from)
        SetTimeRange(std::min(from, m_plot->xAxis->range().lower), std::max(to, from + 1));
    Refresh();
}

void CTelemetryWindow::ShowRecordedAccelerations()
{
    const auto& recordings = m_set.m_acceleratingRamp.m_recordings;
    if (recordings.empty()) {
        Msg::Show(QStringLiteral("No acceleration has been recorded yet."), QStringLiteral("Telemetry"),
                  Msg::Ok | Msg::IconInformation);
        return;
    }
    for (size_t i = 0; i < recordings.size(); ++i)
        AddRun(RecordedRun::FromStepTimes(recordings[i], m_set.GetTimerClock(), m_set.m_nPolePairs, int(i + 1)));
}

void CTelemetryWindow::ClearRuns()
{
    for (QCPGraph* graph : m_runGraphs)
        m_plot->removeGraph(graph);
    m_runGraphs.clear();
    m_runs.clear();
    m_bDirty = true;
    Refresh();
}

void CTelemetryWindow::OnOpenRuns()
{
    const QString path = FileDialogs::PromptOpenFile(this, tr("Open Run"), tr("Run Files (*.tqrun);;All Files (*)"), QString());
    if (!path.isEmpty())
        OpenRun(path);
}
