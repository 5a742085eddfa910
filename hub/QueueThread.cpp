/*
 * Each pass sends the queued configuration before the queued timing, then pauses; Setup must
 * precede the start, because run ends at once without a device.
 */
#include "hub/QueueThread.h"

#include "hub/HubDevice.h"

QueueThread::QueueThread(QObject *parent)
    : StoppableThread(parent)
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

void QueueThread::run()
{
    if (!hub)
        return;
    for (;;) {
        if (StopRequested())
            return;
        hub->SendQueuedConfig();
        hub->SendQueuedTiming();
        if (SleepUnlessStopped(sleepMs))
            return;
    }
}
