#pragma once

#include <optional>

// The motor's speed from the time of one commutation step: a mechanical revolution takes six
// steps per pole pair. The Motor Properties page's curves and the link's speed reports both
// convert with these.
namespace Speed {

// Revolutions per minute of a step of stepSeconds; empty when the step or the pole
// pairs give no real speed (a step of no time, no pole pairs).
std::optional<double> Rpm(double stepSeconds, int polePairs);

// Whether a speed or a duty cycle the board reported can be real: a finite speed of no less
// than nothing (a step of no time gives none), a duty cycle from 0 to 100 %. Whatever shows
// them to a person (the Main page, the chart, watch lines and their CSV) leaves out the rest;
// the traces keep every value as it came.
bool PlausibleRpm(double rpm);
bool PlausibleDuty(double percent);

} // namespace Speed
