#include "cli/RunReport.h"

#include "platform/Version.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace Cli {

namespace {

// For the limits, which are written as the user gave them, without rounding.
QJsonValue optional(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Times and values to the thousandth: a report is read, not replayed.
double rounded(double value)
{
    // 2.34567 becomes 2345.67, then 2346, then 2.346. Halves round away from zero.
    return std::round(value * 1000.0) / 1000.0;
}

QJsonValue rangeJson(const RunReport::Range& range)
{
    // Without samples the mean, minimum and maximum mean nothing; zeros here would read as a motor
    // standing still.
    if (range.count == 0)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("mean"), rounded(range.mean)},
                       {QStringLiteral("min"), rounded(range.min)},
                       {QStringLiteral("max"), rounded(range.max)}};
}

QJsonArray samplesJson(const QList<RunReport::Sample>& samples)
{
    QJsonArray array;
    for (const RunReport::Sample& sample : samples)
        array.append(QJsonObject{{QStringLiteral("t_s"), rounded(sample.seconds)}, {QStringLiteral("value"), rounded(sample.value)}});
    return array;
}

} // namespace

// Also used for the verdict of the run, on the unrounded samples. For 1480, 1520 and 1530 it gives
// a mean of 1510, a minimum of 1480 and a maximum of 1530. An empty list returns early, before the
// division by the count.
RunReport::Range RunReport::RangeOf(const QList<Sample>& samples)
{
    Range range;
    if (samples.isEmpty())
        return range;
    range.count = int(samples.size());
    // Both start from the first sample; starting from 0 would leave the minimum of positive speeds
    // at 0.
    range.min = range.max = samples.first().value;
    double sum = 0;
    for (const Sample& sample : samples) {
        sum += sample.value;
        range.min = std::min(range.min, sample.value);
        range.max = std::max(range.max, sample.value);
    }
    range.mean = sum / double(range.count);
    return range;
}

QString RunReport::ResultName(Result result)
{
    switch (result) {
    case Result::Pass: return QStringLiteral("pass");
    case Result::Fail: return QStringLiteral("fail");
    case Result::NoLock: return QStringLiteral("no-lock");
    case Result::NoAnswer: return QStringLiteral("no-answer");
    case Result::PortLost: return QStringLiteral("port-lost");
    case Result::PortError: return QStringLiteral("port-error");
    case Result::PartialImage: return QStringLiteral("partial-image");
    case Result::Interrupted: return QStringLiteral("interrupted");
    case Result::Implausible: return QStringLiteral("implausible");
    case Result::StopUnconfirmed: return QStringLiteral("stop-unconfirmed");
    }
    return QString();
}

QByteArray RunReport::ToJson() const
{
    QJsonArray statusArray;
    for (const Status& status : statuses)
        statusArray.append(QJsonObject{{QStringLiteral("t_s"), rounded(status.seconds)},
                                       {QStringLiteral("status"), status.status},
                                       {QStringLiteral("state"), status.state},
                                       {QStringLiteral("text"), status.text}});
    QJsonValue curveJson(QJsonValue::Null);
    if (curve) {
        QJsonArray steps;
        for (const uint16_t step : *curve)
            steps.append(int(step));
        curveJson = QJsonObject{{QStringLiteral("step_times"), steps}};
    }
    QJsonArray reasonArray;
    for (const QString& reason : reasons)
        reasonArray.append(reason);

    const QJsonObject root{
        {QStringLiteral("schema"), QStringLiteral("torquell-run-report")},
        {QStringLiteral("version"), kVersion},
        {QStringLiteral("tool"), Version::Line(QStringLiteral("torquell-cli"))},
        {QStringLiteral("parameters"), QJsonObject{{QStringLiteral("file"), source.file}, {QStringLiteral("sha256"), source.sha256}}},
        {QStringLiteral("port"), port},
        {QStringLiteral("device"), device},
        {QStringLiteral("started"), started.toString(Qt::ISODateWithMs)},
        {QStringLiteral("limits"),
         QJsonObject{{QStringLiteral("lock_timeout_s"), limits.lockTimeout},
                     {QStringLiteral("hold_s"), limits.hold},
                     {QStringLiteral("curve"), limits.curve},
                     {QStringLiteral("min_rpm"), optional(limits.minRpm)},
                     {QStringLiteral("max_lock_time_s"), optional(limits.maxLockTime)}}},
        {QStringLiteral("lock_time_s"), lockTime ? QJsonValue(rounded(*lockTime)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("speed_rpm"), rangeJson(RangeOf(speeds))},
        {QStringLiteral("duty_percent"), rangeJson(RangeOf(duties))},
        {QStringLiteral("speed_samples"), samplesJson(speeds)},
        {QStringLiteral("duty_samples"), samplesJson(duties)},
        {QStringLiteral("statuses"), statusArray},
        {QStringLiteral("recorded_curve"), curveJson},
        {QStringLiteral("stop_confirmed"), stopConfirmed},
        {QStringLiteral("bytes_sent"), bytesSent},
        {QStringLiteral("duration_s"), rounded(seconds)},
        {QStringLiteral("verdict"),
         QJsonObject{{QStringLiteral("result"), ResultName(result)},
                     {QStringLiteral("pass"), result == Result::Pass},
                     {QStringLiteral("reasons"), reasonArray},
                     {QStringLiteral("exit_code"), exitCode}}},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool RunReport::Write(const QString& path, QString* why) const
{
    // QSaveFile writes to a temporary file and puts it in place only in commit(), so a failure
    // leaves an earlier report at this path as it was.
    QSaveFile file(path);
    // The steps run in this order and stop at the first failure, so errorString() tells of that
    // one. `why` may be null when the caller does not want the text.
    if (!file.open(QIODevice::WriteOnly) || file.write(ToJson()) < 0 || !file.commit()) {
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

} // namespace Cli
