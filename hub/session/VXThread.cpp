#include "hub/session/VXThread.h"

VXThread::VXThread(QObject *parent)
    : QObject(parent)
{
    period.setTimerType(Qt::PreciseTimer);
    connect(&period, &QTimer::timeout, this, &VXThread::Tick);
}

VXThread::~VXThread() = default;

void VXThread::Start(int periodMs)
{
    ticks = periodMs / TimingPolicy::RefreshTickMs();
    period.setInterval(PeriodMs());
    running = true;
    due = true;
    period.start();
    FireSoon();
}

void VXThread::Stop()
{
    running = false;
    period.stop();
}

void VXThread::SetActive(bool on)
{
    active = on;
    FireSoon();
}

void VXThread::RefreshSoon()
{
    due = true;
    FireSoon();
}

void VXThread::HoldRefreshes(bool hold)
{
    held = hold;
    FireSoon();
}

void VXThread::Tick()
{
    due = true;
    Fire();
}

// From the event loop, so that whoever made the refresh due has returned before it comes.
void VXThread::FireSoon()
{
    if (fireQueued)
        return;
    fireQueued = true;
    QTimer::singleShot(0, this, [this] {
        fireQueued = false;
        Fire();
    });
}

void VXThread::Fire()
{
    if (!running || !active || held || !due)
        return;
    due = false;
    period.start();  // the next one a whole period after this one
    emit refreshedStatus();
}
