#pragma once

#include <QByteArray>

#include <random>

// A random parameter file, as a user or a script could have written one: each setting is
// mostly within its range, sometimes at its edge, sometimes wild (a duty cycle of 150 %, a
// negative time, a PWM frequency the clock cannot make, an empty table), and sometimes missing.
// The state table and the accelerating table are small, so that thousands of files load and
// generate in seconds. The same seed gives the same files.
QByteArray RandomParameterFile(std::mt19937& random);
