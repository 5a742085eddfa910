#pragma once

#include <QThread>

#include <condition_variable>
#include <mutex>

class HubDevice;

// The writer of a hub view: every sleepMs it lets the HubDevice send its newest queued
// configuration and timing snapshots, so that edits reach the hub without blocking the window.
class QueueThread : public QThread
{
    Q_OBJECT
public:
    explicit QueueThread(QObject *parent = nullptr);
    ~QueueThread() override;

    // Stores the device (not owned) and the pause between passes; does not start the thread.
    void Setup(HubDevice *device, int pauseMs);
    // Ends the loop after the pass in progress, waits for the thread, and allows a new start.
    void Stop();

protected:
    void run() override;

private:
    bool StopRequested();
    // Sleeps sleepMs unless a stop is requested meanwhile; returns true when stopping.
    bool Pause();

    HubDevice *hub = nullptr;
    int sleepMs = 2;
    bool stop = false;
    std::mutex lock; // guards stop
    std::condition_variable stopRequested;
};
