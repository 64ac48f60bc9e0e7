#pragma once

#include <optional>

// The motor's speed from the time of one commutation step: a mechanical revolution takes six
// steps per pole pair. The Motor Properties page's curves and the link's speed reports both
// convert with these.
namespace Speed {

// Revolutions per minute of a step of stepSeconds; empty when the step or the pole
// pairs give no real speed (a step of no time, no pole pairs).
std::optional<double> Rpm(double stepSeconds, int polePairs);

} // namespace Speed
