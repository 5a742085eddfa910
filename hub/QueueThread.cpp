#include "hub/QueueThread.h"

#include "hub/HubDevice.h"

#include <chrono>

QueueThread::QueueThread(QObject *parent)
    : QThread(parent)
{
}

QueueThread::~QueueThread()
{
    Stop();
}

void QueueThread::Setup(HubDevice *device, int pauseMs)
{
    hub = device;
    sleepMs = pauseMs;
}

void QueueThread::Stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    // cuts the pause short; an exchange in progress still finishes first
    stopRequested.notify_all();
    wait();
    std::lock_guard<std::mutex> guard(lock);
    stop = false;
}

bool QueueThread::StopRequested()
{
    std::lock_guard<std::mutex> guard(lock);
    return stop;
}

bool QueueThread::Pause()
{
    std::unique_lock<std::mutex> guard(lock);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(sleepMs);
    return stopRequested.wait_until(guard, until, [this] { return stop; });
}

void QueueThread::run()
{
    if (!hub)
        return;
    for (;;) {
        if (StopRequested())
            return;
        hub->SendQueuedConfig();
        hub->SendQueuedTiming();
        if (Pause())
            return;
    }
}
