#pragma once

#include "hub/StoppableThread.h"

// The refresh metronome of a hub view: emits refreshedStatus() every (ticks + 1) sleeps of
// 200 ms. It only counts; the view reads the status in its own thread when the signal arrives.
class VXThread : public StoppableThread
{
    Q_OBJECT
public:
    explicit VXThread(QObject *parent = nullptr);
    ~VXThread() override;

    // ticks = periodMs / 200, then the thread starts (a running thread is left as it is).
    void Start(int periodMs);

    // Length of one sleep; 200 ms unless a test wants a faster clock. Set it while stopped.
    void SetTickMs(int ms) { tickMs = ms; }

signals:
    void refreshedStatus();

protected:
    void run() override;
    // Sleeps one tick unless a stop is requested meanwhile; returns true when stopping.
    // The single place where time passes, so a test can count ticks.
    virtual bool SleepTick();

private:
    int ticks = 15;
    int tickMs = 200;
};
