#pragma once

#include <QtGlobal>

// The Telemetry plot's time axis: seconds from an origin (Start or Locked) given in the trace's
// microseconds.
inline double Seconds(qint64 us, qint64 origin)
{
    return double(us - origin) / 1e6;
}
