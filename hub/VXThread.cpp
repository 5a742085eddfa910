/*
 * The loop in run picks one thing per turn under jobLock and does it after releasing the lock: a
 * posted job first, else a due refresh, else a sleep. The other methods change that state under
 * the same lock, then wake the loop to look again.
 */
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
    {
        std::lock_guard<std::mutex> guard(jobLock);
        // With a 200 ms tick, 3000 gives 15, which makes a period of 16 ticks or 3200 ms.
        ticks = periodMs / TimingPolicy::RefreshTickMs();
        dueNow = true;
    }
    start();
}

int VXThread::PeriodMs() const
{
    std::lock_guard<std::mutex> guard(jobLock);
    return (ticks + 1) * tickMs;
}

void VXThread::SetActive(bool on)
{
    {
        std::lock_guard<std::mutex> guard(jobLock);
        active = on;
    }
    Wake();
}

bool VXThread::IsActive() const
{
    std::lock_guard<std::mutex> guard(jobLock);
    return active;
}

void VXThread::Post(Job job)
{
    {
        std::lock_guard<std::mutex> guard(jobLock);
        jobs.push_back(std::move(job));
    }
    Wake();
}

void VXThread::RefreshSoon()
{
    {
        std::lock_guard<std::mutex> guard(jobLock);
        dueNow = true;
    }
    Wake();
}

void VXThread::HoldRefreshes(bool hold)
{
    {
        std::lock_guard<std::mutex> guard(jobLock);
        held = hold;
    }
    Wake();
}

void VXThread::run()
{
    using clock = std::chrono::steady_clock;
    clock::time_point next = clock::now();
    for (;;) {
        if (StopRequested())
            return;
        Job job;
        bool refresh = false;
        bool waitForDue = false;
        std::chrono::milliseconds period;
        {
            std::lock_guard<std::mutex> guard(jobLock);
            period = std::chrono::milliseconds((ticks + 1) * tickMs);
            if (!jobs.empty()) {
                job = std::move(jobs.front());
                jobs.pop_front();
            } else if (active && !held) {
                if (dueNow || clock::now() >= next) {
                    refresh = true;
                    // Cleared before the work starts, so a RefreshSoon during it brings another
                    // refresh.
                    dueNow = false;
                } else {
                    waitForDue = true;
                }
            }
        }
        if (job) {
            // Runs without jobLock, so a job may itself call Post.
            job();
            continue;
        }
        if (refresh) {
            // A refresh that outlasts its period is followed by one at once; further missed
            // periods are not made up.
            next = clock::now() + period;
            emit refreshedStatus();
            if (refreshWork)
                refreshWork();
            continue;
        }
        // Nothing to do: sleep until the next refresh, or until woken when inactive.
        const clock::time_point until = waitForDue ? next : clock::now() + std::chrono::hours(1);
        if (SleepUntil(until))
            return;
    }
}
