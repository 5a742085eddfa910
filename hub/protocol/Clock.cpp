#include "hub/protocol/Clock.h"

#include <QTime>

#include <chrono>
#include <mutex>

namespace Clock {
namespace {
constexpr int DAY_MS = 86400000;
std::mutex sourceLock;
MsOfDaySource source;  // empty: the local time of day
qint64 calibratedAt = -1;  // steady clock ms when the local time was last read
qint64 calibratedMs = 0;   // the time of day then
}  // namespace

int msOfDay()
{
    using namespace std::chrono;
    const qint64 now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    std::lock_guard<std::mutex> locker(sourceLock);
    if (source)
        return source();
    // Reading the local time costs several microseconds (Qt consults the time zone each
    // time), which every exchange would pay twice: it is read once a second and the steady
    // clock counts in between, so a change of the system time shows within a second.
    if (calibratedAt < 0 || now - calibratedAt >= 1000) {
        const QTime t = QTime::currentTime();
        calibratedMs = t.hour() * 3600000 + t.minute() * 60000 + t.second() * 1000 + t.msec();
        calibratedAt = now;
    }
    return int((calibratedMs + (now - calibratedAt)) % DAY_MS);
}

void setMsOfDaySource(MsOfDaySource s)
{
    std::lock_guard<std::mutex> locker(sourceLock);
    source = std::move(s);
}

int elapsedMs(int t0, int now)
{
    int d = now - t0;
    if (d < 0)
        d += DAY_MS;
    return d;
}
}  // namespace Clock
