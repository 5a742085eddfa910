#pragma once

#include "hub/history/ChangeJournal.h"
#include "hub/history/HubHistory.h"
#include "hub/model/HubDevice.h"
#include "hub/session/EditWriter.h"
#include "hub/session/RefreshTimer.h"
#include "hub/wire/HubLink.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

Q_DECLARE_METATYPE(BaseInfo)

// One open hub, on the GUI thread, kept up to date without ever making the window wait: the
// refresh timer asks the link for the status while the view is shown; the configuration and
// timing records are read beside it, and read again in turn afterwards so that changes made
// elsewhere show; the edit writer takes the operator's edits to the hub; jobs (the mini hub's
// pulse, a reboot) run as steps on the answers. Every exchange is a request on the link whose
// answer comes back here; answers land in the device before the signals tell the view.
class HubSession : public QObject
{
    Q_OBJECT
public:
    explicit HubSession(QObject *parent = nullptr);
    // Ends every request under way (see BeginClose), releases the hub and closes it.
    ~HubSession() override;
    // Stops talking to the hub, without waiting: every request waiting or in flight ends at
    // once, edits not written are dropped, and the hub hears nothing more but its release.
    void BeginClose();

    // Opens the device with the hub's record, which it keeps as the hub's identity, and starts
    // the refreshes; the first refresh (status, then the configuration and timing records)
    // runs as soon as the hub is active.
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
    // What the link says about port 9999 (another program holding it), for a hub that seems
    // silent; empty when all is well.
    QString PortNotice() const;
    // The hub refused the last write it answered; cleared by the next write it takes.
    bool IsWriteRefused() const { return writeRefused; }
    // The hub did not hold the last write when read back, sent twice; cleared likewise.
    bool IsWriteNotTaken() const { return writeNotTaken; }
    // A read found the hub's blocks changed by someone else; cleared by a refresh cycle that
    // finds no change.
    bool IsChangedElsewhere() const { return changedElsewhere_; }
    // An edit that has not reached the hub yet (waiting, being written or read back).
    bool HasUnsentEdits() const { return writer.IsBusy(); }
    bool IsWriting() const { return writer.IsBusy(); }
    bool IsRefreshing() const { return refresh.isRunning(); }
    RefreshTimer &Refresh() { return refresh; }
    // What the status reads said over the last day, a silent read included.
    const HubHistory &History() const { return history; }

    // The operator edited the device's configuration or timing records: the writer takes them.
    void QueueConfig();
    void QueueTiming();

    // Operator requests: they reach the hub before any status read still waiting.
    void RequestBaseInfo();                  // answered by baseInfoRead
    void RequestRename(const QString &name); // answered by renamed; a name taken is in Identity()

    // Jobs: each runs as steps on the hub's answers, with no status read or write of edits in
    // between; done receives 0 on success. The mini hub's timing-mode pulse: away, a pause,
    // and back exactly as read.
    void PulseTimingMode(const ConfigBlock &away, const ConfigBlock &back, std::function<void(int)> done);
    // A reboot from an image; a hub that restarts without answering counts as done.
    void Reboot(int image, std::function<void(int)> done);
    // Refreshes and the writer wait while held (a firmware upload runs).
    void Hold(bool on);
    bool IsHeld() const { return jobs > 0; }

    // The hub did not answer a discovery: it counts as not responding until its next answer.
    void MarkMissing();

signals:
    // After every status read; on success the device holds the new block.
    void statusRead(bool ok);
    // The configuration and timing records are in the device; sent once. Requests made in
    // answer to it go to the hub before the next status read.
    void loaded();
    void respondingChanged(bool responding);
    // The notices about writes and changes made elsewhere changed.
    void writeRefusedChanged(bool refused);
    void noticesChanged();
    void blocksMissingChanged();
    // The device's configuration or timing records changed from an answer: what shows them
    // (an open dialog) should look again.
    void blocksChanged();
    // A write ended (see EditWriter), for the change journal.
    void written(EditWriter::Outcome outcome, const EditWriter::Write &write);
    void baseInfoRead(int result, const BaseInfo &info);
    void renamed(const QString &name, int result);

private:
    using Answer = HubLink::Callback;

    void Ask(const QByteArray &request, HubLink::Priority priority, Answer answer);
    void StartRefresh();
    void EndRefresh(bool ok, const StatusBlock &status);
    void ReadNextBlock();
    void BlockRead(Missing kind, bool ok);
    void RereadOneBlock();
    void SetMissing(Missing kind);
    void SetResponding(bool on);
    void SetNotices(bool refused, bool notTaken, bool elsewhere);
    void JobStarted();
    void JobEnded();
    // A change made elsewhere landed: the notice, the journal. record -1: the configuration.
    void ChangedElsewhere(int record, const QByteArray &before, const QByteArray &after);
    void Journal(EditWriter::Outcome outcome, const EditWriter::Write &write);

    HubDevice device;  // holds the hub's identity: Device().Identity()
    HubHistory history;
    ChangeJournal journal;
    RefreshTimer refresh;
    EditWriter writer;

    bool refreshing = false;          // a refresh's reads are under way
    bool refreshAgain = false;        // one fell due meanwhile
    int jobs = 0;                     // jobs and holds under way

    bool loaded_ = false;
    bool loading = false;             // a configuration or timing read is under way
    bool configRead = false;
    bool timingRead[TIMING_RECORD_COUNT] = {};
    int nextReread = 0;               // -1 the configuration, else a timing record
    bool changeSeen = false;          // since the last refresh
    Missing missing = Missing::None;
    QElapsedTimer statusAge;          // since the last good status
    bool hasStatus = false;
    bool responding = true;
    bool writeRefused = false;
    bool writeNotTaken = false;
    bool changedElsewhere_ = false;
    int misses = 0;
};
