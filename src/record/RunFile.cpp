// The run file's format (the settings lines), and reading one whole or opening it for a replay.
#include "record/RunFile.h"

#include "files/RegularFile.h"
#include "params/BLDCParameters.h"
#include "record/RunText.h"

#include <algorithm>

using RunText::ParseTime;
using RunText::TakeField;

namespace {

const QByteArray kClock = QByteArrayLiteral("clock");
const QByteArray kPolePairs = QByteArrayLiteral("pole-pairs");
const QByteArray kBldcMode = QByteArrayLiteral("bldc-mode");
const QByteArray kDiagnosis = QByteArrayLiteral("diagnosis");
const QByteArray kTimer13Period = QByteArrayLiteral("timer13-period");

} // namespace

namespace RunFormat {

QByteArray SettingsOf(const CBLDCParameters& set)
{
    return kClock + '=' + set.m_strClock.toUtf8().toPercentEncoding() + ' ' + kPolePairs + '='
        + QByteArray::number(set.m_nPolePairs) + ' ' + kBldcMode + '=' + QByteArray::number(set.m_nBldcMode) + ' '
        + kDiagnosis + '=' + QByteArray::number(set.m_bDiagnosisMode ? 1 : 0) + ' ' + kTimer13Period + '='
        + QByteArray::number(set.m_nTimer13Period);
}

void ApplySettings(QByteArrayView fields, CBLDCParameters& set)
{
    QByteArrayView rest = fields;
    while (!rest.isEmpty()) {
        const QByteArrayView field = TakeField(rest);
        const qsizetype equals = field.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArrayView key = field.first(equals);
        const QByteArray value = QByteArray::fromPercentEncoding(field.sliced(equals + 1).toByteArray());
        bool ok = false;
        const int number = value.toInt(&ok);
        if (key == kClock)
            set.m_strClock = QString::fromUtf8(value);
        else if (!ok)
            continue;
        else if (key == kPolePairs)
            set.m_nPolePairs = number;
        else if (key == kBldcMode)
            set.m_nBldcMode = number;
        else if (key == kDiagnosis)
            set.m_bDiagnosisMode = number != 0;
        else if (key == kTimer13Period)
            set.m_nTimer13Period = number;
    }
}

} // namespace RunFormat

qint64 RunFile::ByteCount() const
{
    qint64 count = 0;
    for (const RunEvent& event : events)
        if (event.kind == RunEvent::Received || event.kind == RunEvent::Sent)
            count += event.data.size();
    return count;
}

bool ParseRunFile(QByteArrayView content, RunFile& run, QString* error)
{
    run = RunFile();
    CRunFileReader reader;
    if (!reader.OpenContent(content.toByteArray(), error))
        return false;
    run.version = reader.Version();
    run.parameters = reader.Parameters();
    RunEvent event;
    while (reader.Next(event))
        run.events.push_back(std::move(event));
    if (!reader.Error().isEmpty()) {
        if (error)
            *error = reader.Error();
        run = RunFile();
        return false;
    }
    return true;
}

bool ReadRunFile(const QString& path, RunFile& run, QString* error)
{
    QByteArray content;
    QString reason;
    if (!RegularFile::Read(path, RunFormat::kFileCap, content, reason)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, reason);
        return false;
    }
    QString wrong;
    if (!ParseRunFile(content, run, &wrong)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, wrong);
        return false;
    }
    return true;
}

namespace {
// The latest time of the records among the last 64 KB of the file: the writer's times only grow,
// so in a whole file that is its "end" line. 0 when none is there or the file cannot be read.
qint64 lastRecordUs(const QString& path)
{
    constexpr qint64 kTail = 64 * 1024;
    QFile file;
    QString reason;
    if (!RegularFile::Open(path, RunFormat::kFileCap, file, reason))
        return 0;
    const qint64 from = std::max<qint64>(0, file.size() - kTail);
    if (!file.seek(from))
        return 0;
    const QByteArray tail = file.read(kTail);
    qint64 latest = 0;
    // The first line is cut where the tail begins, unless it is the file's first.
    qsizetype at = 0;
    if (from > 0 && (at = tail.indexOf('\n') + 1) == 0)
        return 0;
    while (at < tail.size()) {
        const qsizetype end = tail.indexOf('\n', at);
        QByteArrayView rest = QByteArrayView(tail).sliced(at, (end < 0 ? tail.size() : end) - at);
        if (rest.endsWith('\r'))
            rest.chop(1);
        const QByteArrayView keyword = TakeField(rest);
        qint64 us = 0;
        if ((keyword == "rx" || keyword == "tx" || keyword == "open" || keyword == "close" || keyword == "end")
            && ParseTime(TakeField(rest), us))
            latest = std::max(latest, us);
        if (end < 0)
            break;
        at = end + 1;
    }
    return latest;
}
} // namespace

bool OpenRunFile(const QString& path, RunFile& run, QString* error)
{
    run = RunFile();
    auto reader = std::make_unique<CRunFileReader>();
    if (!reader->Open(path, error))
        return false;
    run.version = reader->Version();
    run.parameters = reader->Parameters();
    run.stream = std::move(reader);
    run.streamEndUs = lastRecordUs(path);
    return true;
}
