#pragma once

#include "files/TextFile.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>

class CMotorLink;

namespace Cli {

// What the board says during a watch, as lines a person reads: the seconds since the watch
// began and the message by name ("0.412 s  Running: Accelerating", "1.020 s  Speed 1780 rpm,
// duty 29.7 %"). With a CSV file, every status, speed and duty report also becomes a row of
// time, status, speed and duty.
class CWatchPrinter final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCsvHeader = "time_s,status,speed_rpm,duty_percent";

    explicit CWatchPrinter(CMotorLink& link);

    // Opens the CSV file (replacing an earlier one) and writes its header; false, with the
    // system's reason, when it cannot.
    bool OpenCsv(const QString& path, QString* error);
    // The clock of the lines starts now.
    void Restart() { m_clock.restart(); }

    // "Running: Locked", "Stopped: User Stop", ...
    static QString StatusName(int status, int state);
    // The same as a sentence, for the board's answer to a stop: "Motor stopped (user stop)",
    // "Motor running (locked)", ...
    static QString MotorReport(int status, int state);

private:
    void Print(const QString& text);
    void CsvRow();

    QElapsedTimer m_clock;
    QString m_strStatus;
    std::optional<float> m_speed;
    std::optional<float> m_duty;
    CTextFile m_csv;
};

} // namespace Cli
