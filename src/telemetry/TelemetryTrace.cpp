#include "telemetry/TelemetryTrace.h"

#include "motor/SpeedCurve.h"
#include "protocol/Protocol.h"
#include "protocol/StatusName.h"

#include <algorithm>

namespace {

template <class T>
auto LastAtOrBefore(const std::deque<T>& items, qint64 us)
{
    auto it = std::upper_bound(items.begin(), items.end(), us, [](qint64 t, const T& item) { return t < item.us; });
    return it == items.begin() ? items.end() : std::prev(it);
}

bool IsLocked(const CTelemetryTrace::Status& s)
{
    return s.status == Protocol::kStatusRunning && s.state >= Protocol::kStateLocked;
}

QByteArray Quoted(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"'))
        return bytes;
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

} // namespace

void CTelemetryTrace::SetKeep(qint64 us)
{
    m_nKeepUs = std::max<qint64>(us, 1000000);
    Trim();
    ++m_nRevision;
}

void CTelemetryTrace::AddSpeed(qint64 us, float rpm)
{
    m_speed.push_back({us, rpm});
    ++m_nSpeedsAdded;
    Trim();
    ++m_nRevision;
}

void CTelemetryTrace::AddDuty(qint64 us, float percent)
{
    m_duty.push_back({us, percent});
    ++m_nDutiesAdded;
    Trim();
    ++m_nRevision;
}

void CTelemetryTrace::AddStatus(qint64 us, int status, int state)
{
    if (!m_statuses.empty() && m_statuses.back().status == status && m_statuses.back().state == state)
        return;
    m_statuses.push_back({us, status, state});
    ++m_nStatusesAdded;
    Trim();
    ++m_nRevision;
}

void CTelemetryTrace::MarkStart(qint64 us)
{
    m_start = us;
    ++m_nRevision;
}

void CTelemetryTrace::Clear()
{
    m_speed.clear();
    m_duty.clear();
    m_statuses.clear();
    m_start.reset();
    ++m_nRevision;
}

void CTelemetryTrace::Trim()
{
    const qint64 last = LastUs();
    const auto trim = [&](auto& items) {
        while (!items.empty() && (items.size() > kMaxPoints || items.front().us < last - m_nKeepUs))
            items.pop_front();
    };
    trim(m_speed);
    trim(m_duty);
    // The status in force at the oldest point kept stays: its band begins before the view.
    while (m_statuses.size() > 1 && (m_statuses.size() > kMaxPoints || m_statuses[1].us < last - m_nKeepUs))
        m_statuses.pop_front();
}

std::optional<qint64> CTelemetryTrace::LockedUs() const
{
    for (const Status& s : m_statuses)
        if (IsLocked(s) && (!m_start || s.us >= *m_start))
            return s.us;
    return std::nullopt;
}

qint64 CTelemetryTrace::OriginUs(Align align) const
{
    if (align == Align::Locked)
        if (const auto locked = LockedUs())
            return *locked;
    return m_start ? *m_start : FirstUs();
}

namespace {
// The earliest (or the latest) of the Start and the first (or the last) record of each series;
// 0 when there is none.
template <typename... Series>
qint64 edgeUs(std::optional<qint64> start, bool first, const Series&... series)
{
    std::optional<qint64> edge = start;
    const auto take = [&](qint64 us) { edge = !edge ? us : first ? std::min(*edge, us) : std::max(*edge, us); };
    ((series.empty() ? void() : take(first ? series.front().us : series.back().us)), ...);
    return edge.value_or(0);
}
} // namespace

qint64 CTelemetryTrace::FirstUs() const
{
    return edgeUs(m_start, true, m_speed, m_duty, m_statuses);
}

qint64 CTelemetryTrace::LastUs() const
{
    return edgeUs(m_start, false, m_speed, m_duty, m_statuses);
}

std::optional<float> CTelemetryTrace::SpeedAt(qint64 us) const
{
    const auto it = LastAtOrBefore(m_speed, us);
    return it == m_speed.end() ? std::nullopt : std::optional<float>(it->value);
}

std::optional<float> CTelemetryTrace::DutyAt(qint64 us) const
{
    const auto it = LastAtOrBefore(m_duty, us);
    return it == m_duty.end() ? std::nullopt : std::optional<float>(it->value);
}

std::optional<CTelemetryTrace::Status> CTelemetryTrace::StatusAt(qint64 us) const
{
    const auto it = LastAtOrBefore(m_statuses, us);
    return it == m_statuses.end() ? std::nullopt : std::optional<Status>(*it);
}

QString CTelemetryTrace::StatusLabel(int status, int state)
{
    if (status == Protocol::kStatusRunning) {
        switch (state) {
        case 1: return QStringLiteral("Positioning");
        case 2: return QStringLiteral("Accelerating");
        case 3:
        case 4: return QStringLiteral("Locked");
        default: break;
        }
    }
    // "Stopped, User Stop" and the rest as the link monitor names them.
    return Protocol::StatusName(status, state);
}

QByteArray CTelemetryTrace::CsvRows(const QString& run, qint64 originUs, qint64 fromUs, qint64 toUs) const
{
    // The three series merged by time; at equal times status, then speed, then duty.
    struct Row {
        qint64 us;
        int kind;
        size_t index;
    };
    std::vector<Row> rows;
    const auto collect = [&](const auto& items, int kind) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].us >= fromUs && items[i].us <= toUs)
                rows.push_back({items[i].us, kind, i});
    };
    collect(m_statuses, 0);
    collect(m_speed, 1);
    collect(m_duty, 2);
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.us < b.us; });
    const QByteArray name = Quoted(run);
    QByteArray out;
    for (const Row& row : rows) {
        out += name + ',' + QByteArray::number(double(row.us - originUs) / 1e6, 'f', 6) + ',';
        switch (row.kind) {
        case 0: out += ",," + Quoted(StatusLabel(m_statuses[row.index].status, m_statuses[row.index].state)); break;
        case 1: out += SpeedCurve::NumberText(m_speed[row.index].value) + ",,"; break;
        default: out += ',' + SpeedCurve::NumberText(m_duty[row.index].value) + ','; break;
        }
        out += '\n';
    }
    return out;
}
