#pragma once

#include "hub/HubDevice.h"
#include "hub/QueueThread.h"
#include "hub/VXThread.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <mutex>

Q_DECLARE_METATYPE(BaseInfo)

// One open hub as a view sees it, kept up to date without ever making the view wait: the
// refresh thread reads the status while the view is shown and runs every other request in
// the order it was asked; the queue thread writes the operator's edits. Results come back to
// this object's thread as copies, by queued call, and land in the device before the signals
// tell the view.
//
// The device's blocks belong to this object's thread; the threads work on copies.
class LiveHub : public QObject
{
    Q_OBJECT
public:
    // Status reads in a row without an answer before the hub counts as not responding.
    static constexpr int kMissesBeforeSilent = 2;

    explicit LiveHub(QObject *parent = nullptr);
    // Ends both threads (each after the exchange in progress), releases the hub and closes it.
    ~LiveHub() override;
    // Asks both threads to end after their exchange in progress, without waiting: the window
    // closing many views asks them all first, so that their last exchanges run side by side.
    void BeginClose();

    // Opens the device and starts the refresh thread; the first refresh (status, then the
    // configuration and timing records) runs as soon as the hub is active. A mini hub's
    // status is kept as ModuleStatus::PatchMiniStatus makes it.
    void Open(const HubInfo &info, int refreshPeriodMs);
    // Refreshes run only while active: the view is shown.
    void SetActive(bool active);
    void RefreshNow();

    HubDevice &Device() { return device; }
    const HubDevice &Device() const { return device; }
    // A status block has been read at least once.
    bool HasStatus() const { return hasStatus; }
    // The configuration block and timing records have been read: edits may start from them.
    bool IsLoaded() const { return loadedInView; }
    bool IsResponding() const { return responding; }
    // The hub refused the last write it answered; cleared by the next write it takes.
    bool IsWriteRefused() const { return writeRefused; }
    bool IsRefreshing() const { return refreshThread.isRunning(); }
    bool IsQueueRunning() const { return queueThread.isRunning(); }
    VXThread &RefreshThread() { return refreshThread; }

    // Queue the device's configuration block or timing records and wake the writer.
    void QueueConfig();
    void QueueTiming();

    // One-off requests, run in the refresh thread after everything asked before them.
    void RequestBaseInfo();                  // answered by baseInfoRead
    void RequestRename(const QString &name); // answered by renamed
    // Any other exchange: runs with the hub's record in the refresh thread; done receives its
    // result (0 success) in this object's thread.
    void Request(std::function<int(const HubInfo &)> exchange, std::function<void(int)> done);

    // The hub did not answer a discovery: it counts as not responding until its next answer.
    void MarkMissing();

signals:
    // After every status read; on success the device holds the new block.
    void statusRead(bool ok);
    // The configuration and timing records are in the device; sent once. Requests made in
    // answer to it go to the hub before the next status read.
    void loaded();
    void respondingChanged(bool responding);
    void writeRefusedChanged(bool refused);
    void baseInfoRead(int result, const BaseInfo &info);
    void renamed(const QString &name, int result);
    // Internal: the threads have left results for this object's thread (a wake-up only; the
    // results themselves travel under resultLock).
    void resultsWaiting();

private:
    struct Reads;
    void RefreshInThread();              // refresh thread
    void TakeReads(const Reads &reads);  // this object's thread
    void SetResponding(bool on);
    // Hands work to this object's thread: any thread leaves it, TakeResults runs it.
    void Deliver(std::function<void()> work);
    void TakeResults();

    HubInfo info;  // written before the threads start, then only read
    HubDevice device;
    VXThread refreshThread;
    QueueThread queueThread;

    std::mutex resultLock;  // guards results
    std::deque<std::function<void()>> results;

    bool loadedInThread = false;  // refresh thread only
    bool loadedInView = false;
    bool hasStatus = false;
    bool responding = true;
    bool writeRefused = false;
    int misses = 0;
};
