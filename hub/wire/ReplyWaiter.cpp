#include "hub/wire/ReplyWaiter.h"

#include "hub/wire/QtHandOver.h"

#include <QThread>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a reply on loopback or a quiet LAN, short beside any command's time-out.
constexpr std::chrono::microseconds kWatch(100);

// Whether the last wait of this thread ended within kWatch: a thread whose hub answers in
// milliseconds sleeps at once instead of watching in vain before every exchange.
thread_local bool lastWasQuick = true;

bool severalCores()
{
    // With one core the watching thread would only keep the link's thread from running.
    static const bool several = QThread::idealThreadCount() > 1;
    return several;
}

}  // namespace

void ReplyWaiter::Post(const HubLink::Result &result)
{
    QtHandOver handOver;
    posted = result;
    {
        std::lock_guard<std::mutex> locker(lock);
        ready.store(true, std::memory_order_release);
    }
    wake.notify_one();  // no system call when the asking thread is still watching
}

HubLink::Result ReplyWaiter::Wait()
{
    const Clock::time_point start = Clock::now();
    if (lastWasQuick && severalCores()) {
        // Yielding, not spinning on the spot: a thread that shares this core (the link's, or
        // on a busy machine anybody's) runs meanwhile.
        while (!ready.load(std::memory_order_acquire) && Clock::now() - start < kWatch)
            std::this_thread::yield();
    }
    if (!ready.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> locker(lock);
        wake.wait(locker, [this] { return ready.load(std::memory_order_acquire); });
    }
    lastWasQuick = Clock::now() - start <= kWatch;
    QtHandOver::Arrived();
    return posted;
}
