#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>

// What the Main page's speed chart was fed, tick by tick (every 100 ms), for the last hour: the
// speed, the duty cycle shown then and the motor's status, kept to be saved as CSV.
class CSpeedHistory final {
public:
    static constexpr size_t kCapacity = 36000;
    static constexpr int kTicksPerSecond = 10;

    // One tick: the speed fed to the chart and the duty cycle shown (none where nothing was
    // known: no board, or no report yet) and the status in words (empty without a board).
    void Add(std::optional<float> rpm, std::optional<float> duty, const QString& status);
    size_t Size() const { return m_samples.size(); }

    // "time (s),speed (rpm),duty cycle (%),status", then one row a tick, oldest first: the
    // seconds since the chart began, the numbers as the shortest text that reads back as the
    // same float, an empty cell for what was not known, a status with a comma in quotes.
    // Lines end with '\n'.
    QByteArray Csv() const;

private:
    struct Sample {
        uint64_t tick = 0;
        std::optional<float> rpm;
        std::optional<float> duty;
        QString status;
    };
    std::deque<Sample> m_samples;
    uint64_t m_nTicks = 0;
};
