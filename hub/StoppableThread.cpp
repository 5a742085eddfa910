/*
 * Stop raises a flag under the lock, wakes the sleeping loop and joins it; the loop polls that
 * flag between its steps.
 */
#include "hub/StoppableThread.h"

#include <chrono>

StoppableThread::StoppableThread(QObject *parent)
    : QThread(parent)
{
}

void StoppableThread::Stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    stopRequested.notify_all();
    wait();
    std::lock_guard<std::mutex> guard(lock);
    // Cleared only after wait, or the loop could miss the stop.
    stop = false;
}

bool StoppableThread::StopRequested()
{
    std::lock_guard<std::mutex> guard(lock);
    return stop;
}

bool StoppableThread::SleepUnlessStopped(int ms)
{
    std::unique_lock<std::mutex> guard(lock);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    return stopRequested.wait_until(guard, until, [this] { return stop; });
}
