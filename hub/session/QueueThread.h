#pragma once

#include "hub/wire/StoppableThread.h"

class HubDevice;

// The writer of a hub view: every sleepMs it lets the HubDevice send its newest queued
// configuration and timing snapshots, so that edits reach the hub without blocking the window.
class QueueThread : public StoppableThread
{
    Q_OBJECT
public:
    explicit QueueThread(QObject *parent = nullptr);
    ~QueueThread() override;

    // Stores the device (not owned) and the pause between passes; does not start the thread.
    void Setup(HubDevice *device, int pauseMs);

signals:
    // A write the hub answered: taken, or refused. Unanswered writes are sent again instead.
    void written(bool accepted);

protected:
    void run() override;

private:
    HubDevice *hub = nullptr;
    int sleepMs = 2;
};
