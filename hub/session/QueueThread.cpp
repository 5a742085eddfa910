/*
 * Sends the device's queued edits pass by pass on this thread and reports each answered write;
 * Setup comes before start, since run ends at once without a device.
 */
#include "hub/session/QueueThread.h"

#include "hub/model/HubDevice.h"
#include "hub/wire/QtHandOver.h"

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
        // Both sends finish, configuration first, before either result is emitted.
        for (const HubDevice::WriteResult result : {hub->SendQueuedConfig(), hub->SendQueuedTiming()}) {
            if (result == HubDevice::WriteResult::Accepted || result == HubDevice::WriteResult::Refused) {
                QtHandOver handOver;
                emit written(result == HubDevice::WriteResult::Accepted);
            }
        }
        if (SleepUnlessStopped(sleepMs))
            return;
    }
}
