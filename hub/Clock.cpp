/*
 * Gives the time of day in milliseconds, from the local clock or an installed source, and measures
 * spans across midnight.
 */
#include "hub/Clock.h"

#include <QTime>

#include <mutex>

namespace Clock {
namespace {
constexpr int DAY_MS = 86400000;
std::mutex sourceLock;
MsOfDaySource source;  // empty: the local time of day
}  // namespace

int msOfDay()
{
    {
        std::lock_guard<std::mutex> locker(sourceLock);
        // Runs with the lock held, so a source must not call msOfDay or setMsOfDaySource.
        if (source)
            return source();
    }
    const QTime t = QTime::currentTime();
    return t.hour() * 3600000 + t.minute() * 60000 + t.second() * 1000 + t.msec();
}

void setMsOfDaySource(MsOfDaySource s)
{
    std::lock_guard<std::mutex> locker(sourceLock);
    source = std::move(s);
}

int elapsedMs(int t0, int now)
{
    // From 86399000 to 500 is -86398500; adding DAY_MS gives 1500. Spans of a day or more can't be
    // told apart.
    int d = now - t0;
    if (d < 0)
        d += DAY_MS;
    return d;
}
}  // namespace Clock
