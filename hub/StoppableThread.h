#pragma once

#include <QThread>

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

protected:
    bool StopRequested();
    // Sleeps ms milliseconds unless a stop is requested meanwhile; returns true when stopping.
    bool SleepUnlessStopped(int ms);

private:
    bool stop = false;
    std::mutex lock; // guards stop
    std::condition_variable stopRequested;
};
