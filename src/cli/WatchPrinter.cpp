/*
 * Turns the signals of a motor link into timed lines on stdout and, when a CSV file is open, into
 * rows of that file. The constructor connects one handler per kind of message; status, speed and
 * duty handlers first store their value, then print, then write a row, so a row combines the new
 * value with the last known others. OpenCsv belongs before the first report, as earlier ones leave
 * no row. The static name functions share one table and are used by the commands as well.
 */
#include "cli/WatchPrinter.h"

#include "cli/Output.h"

#include "link/MotorLink.h"
#include "motor/Speed.h"
#include "protocol/Protocol.h"

namespace Cli {

namespace {

// The duty with one decimal, such as "29.7 %", or "invalid" when the value is not plausible; the
// doubled percent sign is the format's escape for one.
QString DutyText(float percent)
{
    return Speed::PlausibleDuty(percent) ? QString::asprintf("%.1f %%", double(percent)) : QStringLiteral("invalid");
}

} // namespace

CWatchPrinter::CWatchPrinter(CMotorLink& link)
{
    // QElapsedTimer has no valid time until it is started, so this comes before any handler can
    // print.
    m_clock.start();
    connect(&link, &CMotorLink::MotorStatusReported, this, [this](int status, int state) {
        m_strStatus = StatusName(status, state);
        // A stopped motor has no current speed or duty. Clearing them before CsvRow leaves both
        // columns empty in the row for the stop, and the next speed line shows no duty until a new
        // one arrives.
        if (status == Protocol::kStatusStopped) {
            m_speed.reset();
            m_duty.reset();
        }
        Print(m_strStatus);
        CsvRow();
    });
    // A value that cannot be real reads "invalid" and leaves its CSV column empty.
    connect(&link, &CMotorLink::SpeedReported, this, [this](float rpm) {
        // Kept even when implausible; CsvRow tests it again and leaves the column empty, so an
        // older good value is not repeated in its place.
        m_speed = rpm;
        const QString speed = Speed::PlausibleRpm(rpm) ? QString::asprintf("Speed %.0f rpm", double(rpm))
                                                       : QStringLiteral("Speed invalid");
        // The duty is the last one reported, which may be older than this speed. Before the first
        // duty report the line holds the speed alone.
        Print(m_duty ? speed + QStringLiteral(", duty ") + DutyText(*m_duty) : speed);
        CsvRow();
    });
    connect(&link, &CMotorLink::DutyCycleReported, this, [this](float percent) {
        m_duty = percent;
        Print(QStringLiteral("Duty cycle ") + DutyText(percent));
        CsvRow();
    });
    connect(&link, &CMotorLink::DiagnosisStateReported, this, [this](bool, int marker, int state, char extra) {
        // The cast through uint8_t keeps the byte unsigned where char is signed: 0xF0 prints as
        // 240, not -16.
        Print(QStringLiteral("Commutation state %1 (%2, %3)").arg(state).arg(marker).arg(int(uint8_t(extra))));
    });
    connect(&link, &CMotorLink::MessageReceived, this, [this](int type) {
        // The other message types are passed over here.
        if (type == Protocol::EndOfRecord)
            Print(QStringLiteral("Record log ended: asking for the record buffer"));
    });
    connect(&link, &CMotorLink::RecordFlagsReceived, this,
            [this](const QByteArray& flags) { Print(QStringLiteral("Record flags: %1 bytes").arg(flags.size())); });
    connect(&link, &CMotorLink::RecordedCurveReceived, this, [this](const QList<uint16_t>& steps) {
        Print(QStringLiteral("Recorded run: %1 step times (DebugBuffer.txt)").arg(steps.size()));
    });
}

namespace {

// A status and its state by the names of the Main page's groups and boxes; the state's name is
// empty where the page has no box for it, the status's where it has no group.
struct StatusNames {
    QString status;
    QString state;
};

// The one table behind StatusName and MotorReport. An unknown state keeps its status name with an
// empty state, and an unknown status returns both empty; the callers then fall back to the
// numbers. Running states 3 and 4 share one name, so the text does not tell them apart.
StatusNames namesOf(int status, int state)
{
    if (status == Protocol::kStatusStopped) {
        switch (state) {
        case 0: return {QStringLiteral("Stopped"), QStringLiteral("User Stop")};
        case 1: return {QStringLiteral("Stopped"), QStringLiteral("Hardware Stop")};
        case 3: return {QStringLiteral("Stopped"), QStringLiteral("TimeOut")};
        default: return {QStringLiteral("Stopped"), QString()};
        }
    }
    if (status == Protocol::kStatusRunning) {
        switch (state) {
        case 1: return {QStringLiteral("Running"), QStringLiteral("Positioning")};
        case 2: return {QStringLiteral("Running"), QStringLiteral("Accelerating")};
        case 3:
        case 4: return {QStringLiteral("Running"), QStringLiteral("Locked")};
        default: return {QStringLiteral("Running"), QString()};
        }
    }
    return {};
}

} // namespace

// For the watch lines and the CSV column. Running with state 2 gives "Running: Accelerating";
// stopped with state 2, which has no name, gives "Stopped (state 2)".
QString CWatchPrinter::StatusName(int status, int state)
{
    const StatusNames names = namesOf(status, state);
    if (names.status.isEmpty())
        return QStringLiteral("Status %1 (state %2)").arg(status).arg(state);
    if (names.state.isEmpty())
        return QStringLiteral("%1 (state %2)").arg(names.status).arg(state);
    return names.status + QStringLiteral(": ") + names.state;
}

// Uses the same names in lower case inside a sentence: stopped with state 3 gives "Motor stopped
// (timeout)", and with state 2 "Motor stopped (state 2)".
QString CWatchPrinter::MotorReport(int status, int state)
{
    const StatusNames names = namesOf(status, state);
    if (names.status.isEmpty())
        return QStringLiteral("Motor status %1 (state %2)").arg(status).arg(state);
    const QString what = names.state.isEmpty() ? QStringLiteral("state %1").arg(state) : names.state.toLower();
    return QStringLiteral("Motor %1 (%2)").arg(names.status.toLower(), what);
}

// error may be null when the caller does not want the reason; on success it is left untouched.
bool CWatchPrinter::OpenCsv(const QString& path, QString* error)
{
    if (!m_csv.Open(path)) {
        if (error)
            *error = m_csv.ErrorString();
        return false;
    }
    m_csv.Printf("%s\n", kCsvHeader);
    // Flushed after the header and after each row, so the file can be followed during the run and
    // keeps its rows if the program is ended.
    m_csv.Flush();
    return true;
}

void CWatchPrinter::Print(const QString& text)
{
    PrintOut(QString::asprintf("%.3f s  ", double(m_clock.elapsed()) / 1000.0) + text);
}

// Adds one row, or does nothing without an open file. A row reads like "1.020,Running:
// Locked,1780.00,29.70"; a value that is missing or implausible leaves its column empty, but the
// commas stay.
void CWatchPrinter::CsvRow()
{
    if (!m_csv.IsOpen())
        return;
    // No status text contains a comma or a quote, so the column needs no quoting; a new name in
    // namesOf has to keep to that. The three byte arrays are named locals because Printf reads
    // their data through pointers.
    const QByteArray status = m_strStatus.toLatin1();
    const QByteArray speed = m_speed && Speed::PlausibleRpm(*m_speed) ? QByteArray::number(double(*m_speed), 'f', 2) : QByteArray();
    const QByteArray duty = m_duty && Speed::PlausibleDuty(*m_duty) ? QByteArray::number(double(*m_duty), 'f', 2) : QByteArray();
    m_csv.Printf("%.3f,%s,%s,%s\n", double(m_clock.elapsed()) / 1000.0, status.constData(), speed.constData(),
                 duty.constData());
    m_csv.Flush();
}

} // namespace Cli
