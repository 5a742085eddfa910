#pragma once

#include "hub/model/HubDevice.h"
#include "hub/history/HubHistory.h"
#include "hub/wire/HubLink.h"
#include "hub/session/QueueThread.h"
#include "hub/session/VXThread.h"

#include <QElapsedTimer>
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
    // Ends the writer and any request under way (they end at once, see BeginClose), releases
    // the hub and closes it.
    ~LiveHub() override;
    // Stops talking to the hub, without waiting: every request waiting or in flight ends at
    // once, queued edits are not sent, and the hub hears nothing more but its release.
    void BeginClose();

    // Opens the device with the hub's record, which it keeps as the hub's identity, and starts
    // the refreshes; the first refresh (status, then the configuration and timing records)
    // runs as soon as the hub is active. A mini hub's status is kept as
    // ModuleStatus::PatchMiniStatus makes it.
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
    // Each on its own: what an action needs may be there while another block is not.
    bool HasConfig() const { return configRead; }
    bool HasTiming(int index) const { return index >= 0 && index < TIMING_RECORD_COUNT && timingRead[index]; }
    // A dialog may edit timing record index: it was read, or it is not one the view reads
    // (an empty slot's), which the writer asks of the hub before sending it.
    bool TimingReady(int index) const;
    // The block the hub did not send at the last try, while any is still missing.
    enum class Missing { None, Config, Timing };
    Missing MissingBlocks() const { return missing; }
    // No status yet, or the last good one is older than two refresh periods (the view was
    // hidden, or the hub stopped answering): what the view shows may no longer be so.
    bool IsStatusStale() const;
    bool IsResponding() const { return responding; }
    // The hub refused the last write it answered; cleared by the next write it takes.
    bool IsWriteRefused() const { return writeRefused; }
    // An edit that has not reached the hub yet (queued, being sent, or waiting to be sent again).
    bool HasUnsentEdits() const { return device.HasUnsentWrites(); }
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
    void RequestRename(const QString &name); // answered by renamed; a name taken is in Identity()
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
    void blocksMissingChanged();
    void baseInfoRead(int result, const BaseInfo &info);
    void renamed(const QString &name, int result);

private:
    using Answer = std::function<void(int code, const QByteArray &datagram)>;

    // Hands request to the link; answer runs here when it ends.
    void Ask(const QByteArray &request, HubLink::Priority priority, Answer answer);
    void OnAnswered(quint64 ticket, int code, const QByteArray &datagram);
    void StartRefresh();
    void EndRefresh(bool ok, const StatusBlock &status);
    void ReadNextBlock();
    void BlockRead(Missing kind, bool ok);
    void SetMissing(Missing kind);
    void SetResponding(bool on);
    void StopWorker();

    HubDevice device;  // holds the hub's identity: Device().Identity()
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
    bool loading = false;             // a configuration or timing read is under way
    bool configRead = false;
    bool timingRead[TIMING_RECORD_COUNT] = {};
    Missing missing = Missing::None;
    QElapsedTimer statusAge;          // since the last good status
    bool hasStatus = false;
    bool responding = true;
    bool writeRefused = false;
    int misses = 0;
};
