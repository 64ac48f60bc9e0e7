/*
 * Builds time and speed curves from commutation step times and exports them as CSV.
 * AppendStepTimes turns raw timer counts into points, and Csv sets several such curves side by
 * side, writing their numbers through the same exact conversion that NumberText offers.
 */
#include "motor/SpeedCurve.h"

#include "motor/Speed.h"
#include "protocol/Protocol.h"

#include <algorithm>
#include <charconv>

namespace {

// The shortest text that reads back as the same float.
QByteArray exactText(float value)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return QByteArray("nan");
    return QByteArray(buffer, int(end - buffer));
}

} // namespace

namespace SpeedCurve {

QByteArray NumberText(float value)
{
    return exactText(value);
}

void AppendStepTimes(CurvePoints& points, const uint16_t* values, std::size_t count, int timerClock, int polePairs)
{
    const double clock = timerClock;
    // Time restarts at 0 on each call, even when points already holds entries.
    float sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = double(Protocol::kStepTimerDivider) / clock * values[i];
        sum = float(sum + t);
        // A point's x is the time at the end of its step. A step without a real speed, such as a
        // zero count, is kept as 0 rpm, so points stay aligned with the input.
        points.push_back({sum, float(Speed::Rpm(t, polePairs).value_or(0.0))});
    }
}

QByteArray Csv(std::span<const CurvePoints* const> curves)
{
    QByteArray text;
    std::size_t rows = 0;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        // The first curve has to be the table; those after it are numbered from run 1.
        const QByteArray name = c == 0 ? QByteArray("table") : "run " + QByteArray::number(qulonglong(c));
        text += (c ? "," : "") + name + " time (s)," + name + " speed (rpm)";
        rows = std::max(rows, curves[c]->size());
    }
    text += '\n';
    // The longest curve sets the row count; a shorter one leaves two empty cells per remaining
    // row, which keeps later columns in place.
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < curves.size(); ++c) {
            if (c)
                text += ',';
            const CurvePoints& points = *curves[c];
            if (r < points.size())
                text += exactText(points[r].x) + ',' + exactText(points[r].y);
            else
                text += ',';
        }
        text += '\n';
    }
    return text;
}

} // namespace SpeedCurve
