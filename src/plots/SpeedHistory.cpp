#include "plots/SpeedHistory.h"

#include "motor/SpeedCurve.h"

void CSpeedHistory::Add(std::optional<float> rpm, std::optional<float> duty, const QString& status)
{
    if (m_samples.size() >= kCapacity)
        m_samples.pop_front();
    m_samples.push_back({m_nTicks++, rpm, duty, status});
}

QByteArray CSpeedHistory::Csv() const
{
    QByteArray text("time (s),speed (rpm),duty cycle (%),status\n");
    for (const Sample& sample : m_samples) {
        text += QByteArray::number(double(sample.tick) / kTicksPerSecond, 'f', 1) + ',';
        if (sample.rpm)
            text += SpeedCurve::NumberText(*sample.rpm);
        text += ',';
        if (sample.duty)
            text += SpeedCurve::NumberText(*sample.duty);
        // "Running, Locked" is quoted; a status holds no quote.
        const QByteArray status = sample.status.toUtf8();
        text += ',' + (status.contains(',') ? '"' + status + '"' : status) + '\n';
    }
    return text;
}
