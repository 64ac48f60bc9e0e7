#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Cli {

// The exit codes of an acceptance run besides the program's own (Commands.h).
inline constexpr int kRunFail = 4;     // locked, but a limit was broken or the curve never came
inline constexpr int kRunNoLock = 5;   // not locked within the lock time-out
inline constexpr int kRunPortLost = 6; // the port went away during the run
inline constexpr int kRunImplausible = 7; // locked, but no speed (or duty) a motor can have came while holding

// What an acceptance run on one board found, and its report as JSON: the schema
// "torquell-run-report", version kVersion (docs/run-report.schema.json describes it; a new field
// keeps the version, a field renamed, removed or changed in meaning takes the next).
struct RunReport {
    static constexpr int kVersion = 1;

    enum class Result { Pass, Fail, NoLock, NoAnswer, PortLost, PortError, Interrupted, Implausible, StopUnconfirmed,
                        PartialImage };
    struct Source {
        QString file;   // the parameter file's name
        QString sha256; // of its bytes, in lower-case hex
    };
    struct Limits {
        double lockTimeout = 0;
        double hold = 0;
        bool curve = false;
        std::optional<double> minRpm;
        std::optional<double> maxLockTime;
    };
    struct Status {
        double seconds; // since the start was sent
        int status;
        int state;
        QString text; // as the watch names it: "Running: Locked"
    };
    struct Sample {
        double seconds;
        double value;
    };
    struct Range {
        int count = 0;
        double mean = 0;
        double min = 0;
        double max = 0;
    };
    static Range RangeOf(const QList<Sample>& samples);
    static QString ResultName(Result result);

    Source source;
    Limits limits;
    QString port;
    QString device;
    QDateTime started;
    std::optional<double> lockTime;
    QList<Status> statuses;
    QList<Sample> speeds; // rpm, while holding; only speeds a motor can turn at
    QList<Sample> duties; // percent, while holding; only duty cycles from 0 to 100 %
    std::optional<QList<uint16_t>> curve; // step times in timer counts
    bool stopConfirmed = false;
    Result result = Result::PortError;
    QStringList reasons; // why the run did not pass: at least one for every result but pass
    int exitCode = 0;
    qint64 bytesSent = 0;
    double seconds = 0;

    QByteArray ToJson() const;
    // Writes the report (replacing the file whole); false with the reason when it cannot.
    bool Write(const QString& path, QString* why) const;
};

} // namespace Cli
