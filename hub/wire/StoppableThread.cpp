/*
 * Both flags are changed under the lock before the notification, so a sleeper cannot miss one
 * between testing its condition and blocking.
 */
#include "hub/wire/StoppableThread.h"

StoppableThread::StoppableThread(QObject *parent)
    : QThread(parent)
{
}

void StoppableThread::RequestStop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    stopRequested.notify_all();
}

void StoppableThread::Stop()
{
    RequestStop();
    // Waits without the lock, which the loop needs to read the flag. The flags are cleared only
    // once the thread has ended; earlier, the loop could miss the stop.
    wait();
    std::lock_guard<std::mutex> guard(lock);
    stop = false;
    woken = false;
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

bool StoppableThread::SleepUntil(Deadline deadline)
{
    std::unique_lock<std::mutex> guard(lock);
    stopRequested.wait_until(guard, deadline, [this] { return stop || woken; });
    // Several wakes before this point count as one.
    woken = false;
    return stop;
}

void StoppableThread::Wake()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        woken = true;
    }
    stopRequested.notify_all();
}
