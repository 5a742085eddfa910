#include "hub/VXThread.h"

#include <chrono>

VXThread::VXThread(QObject *parent)
    : QThread(parent)
{
}

VXThread::~VXThread()
{
    Stop();
}

void VXThread::Start(int periodMs)
{
    ticks = periodMs / 200;
    start();
}

void VXThread::Stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    // wakes the loop out of its sleep so that a stop never waits for a whole tick
    stopRequested.notify_all();
    wait();
    std::lock_guard<std::mutex> guard(lock);
    stop = false;
}

bool VXThread::SleepTick()
{
    std::unique_lock<std::mutex> guard(lock);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(tickMs);
    return stopRequested.wait_until(guard, until, [this] { return stop; });
}

void VXThread::run()
{
    int counter = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stop)
                return;
        }
        if (counter > ticks) {
            emit refreshedStatus();
            counter = 0;
        }
        if (SleepTick())
            return;
        ++counter;
    }
}
