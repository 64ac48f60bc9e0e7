#include "telemetry/RecordedRun.h"

#include "link/BoardLink.h"
#include "link/LinkTraceSink.h"
#include "motor/SpeedCurve.h"
#include "params/BLDCParameters.h"
#include "protocol/Protocol.h"
#include "record/RunReplayer.h"
#include "telemetry/TelemetryRecorder.h"

#include <QFileInfo>

#include <cmath>

QString RecordedRun::Legend() const
{
    QStringList parts{name};
    if (date.isValid())
        parts << date.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    if (!parameterFile.isEmpty())
        parts << parameterFile;
    return parts.join(QStringLiteral(", "));
}

bool RecordedRun::Read(const QString& path, RecordedRun& out, QString* error)
{
    RunFile run;
    if (!ReadRunFile(path, run, error))
        return false;
    const QFileInfo info(path);
    out.name = info.fileName();
    out.date = info.lastModified();
    // A run file keeps the parameter file's content, not its name.
    out.parameterFile = run.parameters.isEmpty() ? QStringLiteral("no parameters recorded")
                                                 : QStringLiteral("parameters recorded with it");
    Decode(std::move(run), out);
    return true;
}

void RecordedRun::Decode(RunFile run, RecordedRun& out)
{
    // Decoded exactly as a replay decodes it: the run's settings, the link's receive path.
    CBLDCParameters set;
    if (!run.parameters.isEmpty())
        set.LoadContent(run.parameters);
    CBoardLink link(set);
    link.Listen(nullptr);
    CTelemetryRecorder recorder(*link.Link(), *link.Traffic(), out.trace);
    out.trace.Clear();
    qint64 first = 0;
    qint64 last = 0;
    bool any = false;
    for (const RunEvent& event : run.events) {
        if (event.kind == RunEvent::Settings)
            continue;
        first = any ? std::min(first, event.us) : event.us;
        last = any ? std::max(last, event.us) : event.us;
        any = true;
    }
    out.durationUs = last - first;
    CRunReplayer replayer(link, std::move(run), out.name);
    while (replayer.PlayNext()) {
    }
    set.m_bModified = false;
}

RecordedRun RecordedRun::FromStepTimes(const std::vector<uint16_t>& steps, int timerClock, int polePairs, int number)
{
    RecordedRun run;
    run.name = QStringLiteral("acceleration %1").arg(number);
    run.parameterFile = QStringLiteral("Motor Properties record");
    CurvePoints points;
    SpeedCurve::AppendStepTimes(points, steps.data(), steps.size(), timerClock, polePairs);
    run.trace.MarkStart(0);
    run.trace.AddStatus(0, Protocol::kStatusRunning, 2);
    for (const CurvePoint& p : points)
        run.trace.AddSpeed(std::llround(double(p.x) * 1e6), p.y);
    run.durationUs = points.empty() ? 0 : std::llround(double(points.back().x) * 1e6);
    return run;
}
