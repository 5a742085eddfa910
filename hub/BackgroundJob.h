#pragma once

#include <functional>
#include <thread>

class QObject;

// One piece of work that must not hold up the window (a discovery, a file transfer with a hub)
// on a thread of its own. Its end is reported in the receiver's thread by a queued call, and
// the thread is joined there, so everything the work wrote is seen by the receiver without
// further locking. Destroying the job waits for the work to end.
class BackgroundJob
{
public:
    BackgroundJob() = default;
    ~BackgroundJob() { Wait(); }
    BackgroundJob(const BackgroundJob &) = delete;
    BackgroundJob &operator=(const BackgroundJob &) = delete;

    // Started and not yet waited for.
    bool Running() const { return thread.joinable(); }

    // Runs work on a new thread; when it returns, done runs in receiver's thread, unless
    // receiver is destroyed first. done usually calls Wait(), which then returns at once.
    // Does nothing while a job is running.
    bool Start(std::function<void()> work, QObject *receiver, std::function<void()> done);

    // Waits for the work to end (a no-op when nothing runs).
    void Wait();

private:
    std::thread thread;
};
