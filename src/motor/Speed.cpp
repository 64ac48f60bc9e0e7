/*
 * Converts commutation step times to rpm and rejects impossible readings, NaN and infinity
 * included.
 */
#include "motor/Speed.h"

#include <cmath>

namespace Speed {

std::optional<double> Rpm(double stepSeconds, int polePairs)
{
    if (!(stepSeconds > 0) || !std::isfinite(stepSeconds) || polePairs <= 0)
        return std::nullopt;
    // A 1 ms step with 2 pole pairs makes 12 ms per revolution, so 5000 rpm.
    return 60.0 / (stepSeconds * 6.0 * polePairs);
}

bool PlausibleRpm(double rpm)
{
    return std::isfinite(rpm) && rpm >= 0;
}

bool PlausibleDuty(double percent)
{
    return std::isfinite(percent) && percent >= 0 && percent <= 100;
}

} // namespace Speed
