#include "hub/VXThread.h"

VXThread::VXThread(QObject *parent)
    : StoppableThread(parent)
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

bool VXThread::SleepTick()
{
    return SleepUnlessStopped(tickMs);
}

void VXThread::run()
{
    int counter = 0;
    for (;;) {
        if (StopRequested())
            return;
        if (counter > ticks) {
            emit refreshedStatus();
            counter = 0;
        }
        if (SleepTick())
            return;
        ++counter;
    }
}
