#pragma once

#include "hub/wire/TimingPolicy.h"

#include <QObject>
#include <QTimer>

// The refresh metronome of a hub view: while the view is shown it emits refreshedStatus()
// once per period, measured from one refresh to the next, in the thread it lives in. The
// reads themselves go to the hub link without waiting, so no thread of its own is needed.
class RefreshTimer : public QObject
{
    Q_OBJECT
public:
    explicit RefreshTimer(QObject *parent = nullptr);
    ~RefreshTimer() override;

    // ticks = periodMs / 200 (the timing policy's tick, scaled in tests), then the metronome
    // runs with a period of ticks + 1 ticks. The first refresh is due at once; on a running
    // metronome the new period counts from it.
    void Start(int periodMs);
    int PeriodMs() const { return (ticks + 1) * tickMs; }
    void Stop();
    bool isRunning() const { return running; }

    // Length of one tick; the timing policy's 200 ms unless a test wants a faster clock. Set
    // it while stopped.
    void SetTickMs(int ms) { tickMs = ms; }

    // Refreshes happen only while active (the view is shown); a refresh that fell due while
    // inactive comes as soon as the metronome is active again.
    void SetActive(bool active);
    bool IsActive() const { return active; }
    // Makes the next refresh due now.
    void RefreshSoon();
    // While held, refreshes wait (a due one comes on release).
    void HoldRefreshes(bool hold);

signals:
    void refreshedStatus();

private:
    void Tick();     // a period ended
    void Fire();     // emits when due, active, running and not held
    void FireSoon();

    QTimer period;
    int tickMs = TimingPolicy::RefreshTickMs();
    int ticks = 15;
    bool running = false;
    bool active = false;
    bool held = false;
    bool due = true;
    bool fireQueued = false;
};
