#pragma once

#include "hub/HubDevice.h"
#include "hub/HubHistory.h"
#include "hub/HubLink.h"
#include "hub/QueueThread.h"
#include "hub/VXThread.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QThread;

Q_DECLARE_METATYPE(BaseInfo)

// One open hub as a view sees it, kept up to date without ever making the view wait: a
// metronome asks the hub link for the status while the view is shown, the operator's requests
// go to the link ahead of those reads, and the queue thread writes the operator's edits.
// Answers come back to this object's thread with their bytes and land in the device before the
// signals tell the view.
class LiveHub : public QObject
{
    Q_OBJECT
public:
    // Status reads in a row without an answer before the hub counts as not responding.
    static constexpr int kMissesBeforeSilent = 2;

    explicit LiveHub(QObject *parent = nullptr);
    // Ends the writer (after the exchange in progress) and any request under way, releases the
    // hub and closes it.
    ~LiveHub() override;
    // Stops asking the hub anything new, without waiting: the window closing many views asks
    // them all first, so that their last exchanges run side by side.
    void BeginClose();

    // Opens the device and starts the refreshes; the first refresh (status, then the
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
    bool IsLoaded() const { return loaded_; }
    bool IsResponding() const { return responding; }
    // The hub refused the last write it answered; cleared by the next write it takes.
    bool IsWriteRefused() const { return writeRefused; }
    bool IsRefreshing() const { return refresh.isRunning(); }
    bool IsQueueRunning() const { return queueThread.isRunning(); }
    VXThread &RefreshThread() { return refresh; }
    // What the status reads said over the last day, a silent read included.
    const HubHistory &History() const { return history; }

    // Queue the device's configuration block or timing records and wake the writer.
    void QueueConfig();
    void QueueTiming();

    // Operator requests: they reach the hub before any status read still waiting.
    void RequestBaseInfo();                  // answered by baseInfoRead
    void RequestRename(const QString &name); // answered by renamed
    // A sequence of exchanges whose natural form is blocking (a firmware upload, a pulse of
    // two writes): runs with the hub's record on a worker of this hub, one after the other in
    // the order asked, with no status read in between; done receives its result (0 success)
    // in this object's thread.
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

private:
    struct Reads;
    using Answer = std::function<void(int code, const QByteArray &datagram)>;

    // Hands request to the link; answer runs here when it ends.
    void Ask(const QByteArray &request, HubLink::Priority priority, Answer answer);
    void OnAnswered(quint64 ticket, int code, const QByteArray &datagram);
    void StartRefresh();
    void ReadLoad(const std::shared_ptr<Reads> &r);
    void EndRefresh(const Reads &reads);
    void SetResponding(bool on);
    void StopWorker();

    HubInfo info;
    HubDevice device;
    HubHistory history;
    VXThread refresh;
    QueueThread queueThread;

    std::map<quint64, Answer> asked;  // requests in the link, by ticket
    bool refreshing = false;          // a refresh's reads are under way
    bool refreshAgain = false;        // one fell due meanwhile

    QThread *worker = nullptr;        // runs Request() work; made on first use
    QObject *workerContext = nullptr; // lives in worker
    int nextJob = 0;
    std::map<int, std::function<void(int)>> jobsDone;  // by job, this thread only

    bool loaded_ = false;
    bool hasStatus = false;
    bool responding = true;
    bool writeRefused = false;
    int misses = 0;
};
