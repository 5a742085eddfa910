#pragma once

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

// A worker loop that can be stopped from another thread and started again. The stop flag has
// a lock of its own, and a stop cuts the loop's sleep short instead of waiting it out.
class StoppableThread : public QThread
{
    Q_OBJECT
public:
    explicit StoppableThread(QObject *parent = nullptr);

    // Ends the loop after the step in progress, waits for the thread, and allows a new start.
    // Subclasses call it from their destructors, while their members still exist.
    void Stop();
    // Asks the loop to end after the step in progress and returns at once; Stop() then waits.
    // Several threads asked first end side by side instead of one after the other.
    void RequestStop();

protected:
    using Deadline = std::chrono::steady_clock::time_point;

    bool StopRequested();
    // Sleeps ms milliseconds unless a stop is requested meanwhile; returns true when stopping.
    bool SleepUnlessStopped(int ms);
    // Sleeps until the deadline, a stop or a Wake(), whichever comes first; returns true when
    // stopping. A Wake() that came while the loop was busy ends the next wait at once.
    bool SleepUntil(Deadline deadline);
    void Wake();

private:
    bool stop = false;
    bool woken = false;
    std::mutex lock; // guards stop and woken
    std::condition_variable stopRequested;
};
