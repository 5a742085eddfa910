#pragma once

#include <functional>

// The millisecond-of-day clock behind GetMsOfDay. Tests replace it to run an exchange
// across midnight without waiting for one.
namespace Clock {
using MsOfDaySource = std::function<int()>;

// Milliseconds since local midnight, 0 to 86,399,999.
int msOfDay();
// Replaces the clock; an empty function restores the local time of day.
void setMsOfDaySource(MsOfDaySource source);
// Milliseconds from t0 to now, both from msOfDay(); correct when midnight passed in between.
int elapsedMs(int t0, int now);
}  // namespace Clock
