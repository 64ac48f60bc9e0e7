#pragma once

#include <QString>

class CBLDCParameters;

// A PWM frequency that gives Timer13 no period (0 or less, or above the timer clock in kHz)
// still loads and generates as it always did, but the firmware cannot run with it: the
// tools warn. Empty when the set's frequency is good, else the warning's text.
QString PwmFrequencyWarning(const CBLDCParameters& set);

// The caption the desktop tool gives that warning.
inline const char* const kPwmFrequencyWarningCaption = "Warning";
