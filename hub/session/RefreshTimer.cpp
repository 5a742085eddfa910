#include "hub/session/RefreshTimer.h"

RefreshTimer::RefreshTimer(QObject *parent)
    : QObject(parent)
{
    period.setTimerType(Qt::PreciseTimer);
    connect(&period, &QTimer::timeout, this, &RefreshTimer::Tick);
}

RefreshTimer::~RefreshTimer() = default;

void RefreshTimer::Start(int periodMs)
{
    ticks = periodMs / TimingPolicy::RefreshTickMs();
    period.setInterval(PeriodMs());
    running = true;
    due = true;
    period.start();
    FireSoon();
}

void RefreshTimer::Stop()
{
    running = false;
    period.stop();
}

void RefreshTimer::SetActive(bool on)
{
    active = on;
    FireSoon();
}

void RefreshTimer::RefreshSoon()
{
    due = true;
    FireSoon();
}

void RefreshTimer::HoldRefreshes(bool hold)
{
    held = hold;
    FireSoon();
}

void RefreshTimer::Tick()
{
    due = true;
    Fire();
}

// From the event loop, so that whoever made the refresh due has returned before it comes.
void RefreshTimer::FireSoon()
{
    if (fireQueued)
        return;
    fireQueued = true;
    QTimer::singleShot(0, this, [this] {
        fireQueued = false;
        Fire();
    });
}

void RefreshTimer::Fire()
{
    if (!running || !active || held || !due)
        return;
    due = false;
    period.start();  // the next one a whole period after this one
    emit refreshedStatus();
}
