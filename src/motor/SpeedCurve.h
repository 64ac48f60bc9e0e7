#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A point of a drawn curve: a time in seconds, and a speed in rpm or a duty cycle in percent.
struct CurvePoint {
    float x = 0;
    float y = 0;
};
using CurvePoints = std::vector<CurvePoint>;

// The speed curves of the Motor Properties page: the accelerating table and the recorded runs
// drawn over time, and their export as CSV.
namespace SpeedCurve {

// One point per step time (a count of timer-clock ticks divided by the step-timer divider):
// the time summed up to the end of the step, in seconds, and the speed during it, in rpm. A
// step of no time, or no pole pairs, is drawn as no speed.
void AppendStepTimes(CurvePoints& points, const uint16_t* values, std::size_t count, int timerClock, int polePairs);

// The shortest text that reads back as the same float: the numbers of every CSV of speeds.
QByteArray NumberText(float value);

// The curves as a table: a time and a speed column per curve, the first named "table", the
// others "run 1", "run 2", ...; a shorter curve leaves its cells empty. Each number is the
// shortest text that reads back as the same float. Lines end with '\n'.
QByteArray Csv(std::span<const CurvePoints* const> curves);

} // namespace SpeedCurve
