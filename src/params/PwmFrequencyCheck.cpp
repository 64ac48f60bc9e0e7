#include "params/PwmFrequencyCheck.h"

#include "params/BLDCParameters.h"

QString PwmFrequencyWarning(const CBLDCParameters& set)
{
    // ComputeTimer13 divides the clock by the frequency in Hz: below 1 Hz per count there is
    // no period. Measured in 64 bits, so that a huge frequency does not wrap into a good one.
    const long long limitKHz = set.GetTimerClock() / 1000;
    const long long frequency = set.m_nPwmFrequency;
    if (frequency >= 1 && frequency <= limitKHz)
        return QString();
    return QStringLiteral("The PWM frequency of %1 kHz gives Timer13 no valid period with the %2 clock "
                          "(1 to %3 kHz): the generated code and the timer values sent at Start will "
                          "not run the motor.")
        .arg(frequency)
        .arg(set.m_strClock.isEmpty() ? QStringLiteral("\"\"") : set.m_strClock)
        .arg(limitKHz);
}
