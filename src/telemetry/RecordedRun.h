#pragma once

#include "record/RunFile.h"
#include "telemetry/TelemetryTrace.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

// A run laid beside the live one in the Telemetry window: what it showed and how the legend
// names it.
struct RecordedRun {
    QString name;          // the run file's name, or "acceleration N" for a Motor page record
    QDateTime date;        // when the run file was last written (its end); invalid when unknown
    QString parameterFile; // what the legend says of its parameters
    CTelemetryTrace trace;
    qint64 durationUs = 0; // from the first record to the last

    QString Legend() const;

    // Plays a run file through a board link of its own (in playback, no traces, nothing sent)
    // and keeps what that link decoded, on the run's recorded time; the file is read as it
    // plays. False, with what is wrong, when the file is no run file or a line of it is wrong
    // (`out` is left as it was); a file cut short shows what came before.
    static bool Read(const QString& path, RecordedRun& out, QString* error);
    // The same for a run in memory, or opened for streaming (OpenRunFile); a wrong line further
    // on ends it there.
    static void Decode(RunFile run, RecordedRun& out);
    // A recorded acceleration of the Motor Properties page (step times in timer counts) on a
    // real time axis: time 0 is the first step and its Start; it accelerates throughout, so it has
    // no Locked and aligns at its Start.
    static RecordedRun FromStepTimes(const std::vector<uint16_t>& steps, int timerClock, int polePairs, int number);
};
