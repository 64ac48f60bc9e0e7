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

namespace {
// Decoded exactly as a replay decodes it: the run's settings, the link's receive path. A run that
// comes with a stream is read as it plays, so what is held does not grow with the file. False,
// with the line that is wrong, when the stream meets one; a file cut short keeps what came
// before.
bool decode(RunFile run, RecordedRun& out, QString* wrong)
{
    CBLDCParameters set;
    if (!run.parameters.isEmpty())
        set.LoadContent(run.parameters);
    CBoardLink link(set);
    link.Listen(nullptr);
    CTelemetryRecorder recorder(*link.Link(), *link.Traffic(), out.trace);
    out.trace.Clear();
    CRunReplayer replayer(link, std::move(run), out.name);
    while (replayer.PlayNext()) {
    }
    set.m_bModified = false;
    out.durationUs = replayer.LatestUs() - replayer.EarliestUs();
    if (replayer.WrongLine()) {
        if (wrong)
            *wrong = replayer.Problem();
        return false;
    }
    return true;
}
} // namespace

bool RecordedRun::Read(const QString& path, RecordedRun& out, QString* error)
{
    RunFile run;
    if (!OpenRunFile(path, run, error))
        return false;
    RecordedRun decoded;
    const QFileInfo info(path);
    decoded.name = info.fileName();
    decoded.date = info.lastModified();
    // A run file keeps the parameter file's content, not its name.
    decoded.parameterFile = run.parameters.isEmpty() ? QStringLiteral("no parameters recorded")
                                                     : QStringLiteral("parameters recorded with it");
    QString wrong;
    if (!decode(std::move(run), decoded, &wrong)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, wrong);
        return false;
    }
    out = std::move(decoded);
    return true;
}

void RecordedRun::Decode(RunFile run, RecordedRun& out)
{
    decode(std::move(run), out, nullptr);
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
