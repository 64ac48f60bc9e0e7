#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>

// What one run of the motor showed over time: the speed and duty cycle reports and the status
// changes, each with its time in microseconds on the link's clock (a replay's: the run's own),
// and when the tool sent Start. Bounded: the last Keep() of time and at most kMaxPoints a
// series are kept, however fast the board reports.
class CTelemetryTrace final {
public:
    struct Point {
        qint64 us = 0;
        float value = 0;
    };
    struct Status {
        qint64 us = 0;
        int status = 0;
        int state = 0;
    };
    // Where a run's time 0 lies when runs are laid side by side.
    enum class Align { Start, Locked };

    static constexpr qint64 kDefaultKeepUs = 10LL * 60 * 1000 * 1000;
    // More than 10 minutes of a board that sends nothing but speed reports at 9600 baud.
    static constexpr size_t kMaxPoints = 200000;

    void SetKeep(qint64 us);
    qint64 Keep() const { return m_nKeepUs; }

    void AddSpeed(qint64 us, float rpm);
    void AddDuty(qint64 us, float percent);
    // A status the same as the last one is no change and adds nothing.
    void AddStatus(qint64 us, int status, int state);
    void MarkStart(qint64 us);
    void Clear();

    const std::deque<Point>& Speed() const { return m_speed; }
    const std::deque<Point>& Duty() const { return m_duty; }
    const std::deque<Status>& Statuses() const { return m_statuses; }
    bool Empty() const { return m_speed.empty() && m_duty.empty() && m_statuses.empty(); }
    // Counts every change, so that a view redraws only what changed.
    uint64_t Revision() const { return m_nRevision; }
    // How many records of each series were ever added, kept or dropped since: a view that drew
    // n of them draws the last Added() - n of the series next.
    uint64_t SpeedsAdded() const { return m_nSpeedsAdded; }
    uint64_t DutiesAdded() const { return m_nDutiesAdded; }
    uint64_t StatusesAdded() const { return m_nStatusesAdded; }

    // The last Start sent, if any was seen.
    std::optional<qint64> StartUs() const { return m_start; }
    // The first time the motor was locked after that Start (or at all, without a Start).
    std::optional<qint64> LockedUs() const;
    // Time 0 of the run: the Start (or Locked) it is aligned at; without one, its first record.
    qint64 OriginUs(Align align = Align::Start) const;
    qint64 FirstUs() const;
    qint64 LastUs() const;

    // What was shown at a time: the last report at or before it.
    std::optional<float> SpeedAt(qint64 us) const;
    std::optional<float> DutyAt(qint64 us) const;
    std::optional<Status> StatusAt(qint64 us) const;

    // "Positioning", "Accelerating", "Locked", "Stopped" ("User Stop", ...): a band's label.
    static QString StatusLabel(int status, int state);

    // The records between two times as CSV rows "run,time (s),speed (rpm),duty cycle (%),status"
    // (no header), times in seconds from `originUs`, one row a record, oldest first.
    QByteArray CsvRows(const QString& run, qint64 originUs, qint64 fromUs, qint64 toUs) const;

private:
    void Trim();

    std::deque<Point> m_speed;
    std::deque<Point> m_duty;
    std::deque<Status> m_statuses;
    std::optional<qint64> m_start;
    qint64 m_nKeepUs = kDefaultKeepUs;
    uint64_t m_nRevision = 0;
    uint64_t m_nSpeedsAdded = 0;
    uint64_t m_nDutiesAdded = 0;
    uint64_t m_nStatusesAdded = 0;
};
