#pragma once

#include "hub/StoppableThread.h"
#include "hub/TimingPolicy.h"

#include <deque>
#include <functional>
#include <mutex>

// The refresh thread of a hub view. While the view is shown it runs one refresh per period,
// measured from the start of one to the start of the next so that a slow hub does not stretch
// the rate; in between it runs the one-off requests the view posts, in the order they came.
// It sleeps until something is due instead of waking to count.
class VXThread : public StoppableThread
{
    Q_OBJECT
public:
    using Job = std::function<void()>;

    explicit VXThread(QObject *parent = nullptr);
    ~VXThread() override;

    // ticks = periodMs / 200 (the timing policy's tick, scaled in tests), then the thread
    // starts. The first refresh is due at once; the next ones every (ticks + 1) ticks. On a
    // running thread the new period counts from the next refresh on.
    void Start(int periodMs);
    int PeriodMs() const;

    // Length of one tick; the timing policy's 200 ms unless a test wants a faster clock. Set
    // it while stopped.
    void SetTickMs(int ms) { tickMs = ms; }
    // The work of one refresh, run in this thread. Set it while stopped.
    void SetRefreshWork(Job work) { refreshWork = std::move(work); }

    // Refreshes happen only while active (the view is shown); a refresh that fell due while
    // inactive runs as soon as the thread is active again.
    void SetActive(bool active);
    bool IsActive() const;
    // Runs job in this thread after everything posted before it, whether active or not.
    // Jobs still waiting when the thread stops run after the next start.
    void Post(Job job);
    // Makes the next refresh due now.
    void RefreshSoon();
    // While held, refreshes wait (a due one runs on release); posted jobs still run.
    void HoldRefreshes(bool hold);

signals:
    // Emitted in this thread at the start of every refresh.
    void refreshedStatus();

protected:
    void run() override;

private:
    int tickMs = TimingPolicy::RefreshTickMs();
    Job refreshWork;

    mutable std::mutex jobLock; // guards the members below
    int ticks = 15;             // Start may change it while the thread runs
    std::deque<Job> jobs;
    bool active = false;
    bool held = false;
    bool dueNow = true;
};
