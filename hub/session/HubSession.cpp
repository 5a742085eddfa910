/*
 * Keeps a local copy of one hub's state up to date and carries requests to the hub, all through
 * callbacks on the link. A due refresh runs StartRefresh and then EndRefresh, which lands the
 * status in the device and goes on either to ReadNextBlock, until the needed blocks are in, or to
 * RereadOneBlock afterwards. The loading flag keeps these two block reads from overlapping during
 * the first load, and the jobs count holds back refreshes, rereads and the writer while a pulse,
 * reboot or outside hold runs. Open comes before any request, since Ask takes the hub's address
 * from the device.
 */
#include "hub/session/HubSession.h"

#include "hub/model/EditMerge.h"
#include "hub/model/ModuleStatus.h"
#include "hub/protocol/ExchangeResult.h"
#include "hub/protocol/HubCommands.h"
#include "hub/protocol/Logging.h"
#include "hub/wire/HubRequests.h"
#include "hub/wire/PacketTrace.h"
#include "hub/wire/TimingPolicy.h"

#include <cstring>

// The writer works on the session's own device, so device has to stay declared before writer in
// the class: members are constructed in that order.
HubSession::HubSession(QObject *parent) : QObject(parent), writer(device)
{
    qRegisterMetaType<BaseInfo>();
    connect(&refresh, &RefreshTimer::refreshedStatus, this, &HubSession::StartRefresh);
    connect(&writer, &EditWriter::written, this, [this](EditWriter::Outcome outcome, const EditWriter::Write &write) {
        // A verified write passes false for both write flags and so clears an earlier refusal. The
        // notice about changes made elsewhere is passed through as it stands, because EndRefresh
        // decides when that one ends. Notices and journal are brought up to date before the signal
        // goes on.
        SetNotices(outcome == EditWriter::Outcome::Refused, outcome == EditWriter::Outcome::NotTaken, changedElsewhere_);
        Journal(outcome, write);
        emit written(outcome, write);
    });
    connect(&writer, &EditWriter::changedElsewhere, this,
            [this](bool, int record, const QByteArray &before, const QByteArray &after) {
                ChangedElsewhere(record, before, after);
            });
    connect(&writer, &EditWriter::blocksChanged, this, &HubSession::blocksChanged);
}

void HubSession::BeginClose()
{
    // The timer and the writer stop first, so that neither puts a new request into the link after
    // CancelAll has emptied it. The destructor runs all this again, also when BeginClose was
    // called earlier.
    refresh.Stop();
    writer.Stop();
    HubLink *link = HubLink::instance();
    if (!link)
        return;
    // Reads still waiting in the link are not sent; one in flight runs out.
    link->CancelAll(this);
    if (device.IsOpen())
        link->CloseHub(device.Identity().hubAddress);
}

HubSession::~HubSession()
{
    // Has to come before the release is submitted: CancelAll works on requests owned by this
    // session, and the release is one of them.
    BeginClose();
    if (device.IsOpen()) {
        // Sent without waiting, after everything else to this hub.
        HubLink::Request r;
        const HubInfo &hub = device.Identity();
        r.bytes = HubCommands::BuildRelease();
        r.localAddress = hub.adapterAddress;
        r.localPort = LOCAL_PORT;
        r.remoteAddress = hub.hubAddress;
        r.remotePort = HUB_PORT;
        r.noReply = true;
        if (HubLink *link = HubLink::instance()) {
            PacketTrace::TraceLog(r.bytes.constData(), r.bytes.size(), false);
            // No callback is given, as the session will be gone by the time the datagram leaves.
            link->Submit(r, this, nullptr);
        }
        // Closed last, because hub above is a reference to the device's identity and the request
        // is filled from it.
        device.Close();
    }
}

void HubSession::Open(const HubInfo &hubInfo, int refreshPeriodMs)
{
    Q_ASSERT(!refresh.isRunning());
    // The link and the device learn of the hub before the timer starts, since the first refresh
    // already needs both.
    if (HubLink *link = HubLink::instance())
        link->OpenHub(hubInfo.hubAddress);
    device.Open(hubInfo);
    history.SetKind(hubInfo.kind);
    refresh.Start(refreshPeriodMs);
}

void HubSession::SetActive(bool active)
{
    refresh.SetActive(active);
}

void HubSession::RefreshNow()
{
    refresh.RefreshSoon();
}

void HubSession::Ask(const QByteArray &request, HubLink::Priority priority, Answer answer)
{
    // The session is named as owner here, which is what lets CancelAll(this) in BeginClose find
    // these requests.
    HubRequests::Submit(device.Identity(), request, priority, this, std::move(answer));
}

namespace {
// A mini hub keeps timing records for its base, camera and aux/light controller only; other
// hubs for the base and every occupied slot.
bool timingToLoad(quint32 kind, const StatusBlock &status, int index)
{
    if (ModuleStatus::KindOf(kind) == ModuleStatus::HubKind::Mini)
        return index <= 2;
    // Record 0 is the base and record n belongs to slot n - 1, so index 3 asks for the module type
    // of slot 2.
    return index == 0 || status.moduleType(index - 1) != MODULE_NONE;
}
} // namespace

// Each status read is one refresh; the configuration and the timing records the hub keeps
// are read beside it, one at a time, until all of them have arrived: an edit must never start
// from a block that was not read. A block the hub does not send is asked for again after the
// next good status read, so that a hub that keeps its configuration or timing to itself costs
// one time-out per refresh and its status still arrives at the refresh rate. Once all have
// arrived, one of them is read again after each status read, in turn.
void HubSession::StartRefresh()
{
    // Refreshes that fall due meanwhile are not queued but folded into one flag: three of them
    // during a slow status read lead to one extra refresh when EndRefresh sees it.
    if (refreshing || jobs > 0) {
        refreshAgain = true;
        return;
    }
    refreshing = true;
    refreshAgain = false;
    Ask(HubCommands::BuildGetStatus(), HubLink::Priority::Periodic, [this](int code, const QByteArray &datagram) {
        StatusBlock status;
        status.clear();
        const bool ok = ModuleStatus::TakeStatus(device.Identity(), code, datagram, status);
        EndRefresh(ok, status);
    });
}

void HubSession::EndRefresh(bool ok, const StatusBlock &status)
{
    refreshing = false;
    // A failed read is recorded too, as a null status, so the history shows the gap.
    history.Record(ok ? &status : nullptr);
    if (!ok) {
        // Counts misses in a row, as a good read sets it back to 0. A single lost answer therefore
        // need not mark the hub as silent.
        if (++misses >= TimingPolicy::kMissesBeforeSilent)
            SetResponding(false);
        emit statusRead(false);
    } else {
        device.AcceptStatus(status);
        hasStatus = true;
        statusAge.start();
        misses = 0;
        SetResponding(true);
        // The notice outlives one good status read. If a reread after status 5 finds a change,
        // status 6 sees changeSeen set, keeps the notice and resets the flag; status 7 clears the
        // notice unless another change was found in between.
        if (changedElsewhere_ && !changeSeen)
            SetNotices(writeRefused, writeNotTaken, false);
        changeSeen = false;
        emit statusRead(true);
        // While a block read is still unanswered, loading is true and neither branch runs, so a
        // slow hub does not collect a second chain of reads.
        if (!loaded_ && !loading)
            ReadNextBlock();
        else if (loaded_ && !loading)
            RereadOneBlock();
    }
    // A stopped timer is left alone, or a closing session would be started on another refresh.
    if (refreshAgain && refresh.isRunning())
        refresh.RefreshSoon();
}

// Asks for the first block still missing, the configuration before the timing records, and is
// called again by BlockRead after each success. On a mini hub with the configuration and record 0
// in, it asks for record 1, then 2; the others are not wanted, so the next call falls through the
// loop and declares the session loaded.
void HubSession::ReadNextBlock()
{
    if (!configRead) {
        loading = true;
        Ask(HubCommands::BuildGetConfig(), HubLink::Priority::Periodic, [this](int code, const QByteArray &datagram) {
            QByteArray reply;
            ConfigBlock config;
            config.clear();
            const bool ok = HubRequests::TakeReply(code, datagram, REPLY_GET_CONFIG, &reply) == SENDRECV_OK &&
                            HubCommands::DecodeConfigReply(reply, config);
            if (ok) {
                device.AcceptConfig(config);
                // Set only once the block is in the device, because edits are allowed to start
                // from it as soon as HasConfig() is true.
                configRead = true;
            }
            BlockRead(Missing::Config, ok);
        });
        return;
    }
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
        // Judged against the newest status on each call, so a module that appears or goes during
        // loading changes what is still to be read.
        if (timingRead[i] || !timingToLoad(device.Identity().kind, device.GetStatusBlock(), i))
            continue;
        loading = true;
        Ask(HubCommands::BuildGetTiming(quint32(i)), HubLink::Priority::Periodic,
            [this, i](int code, const QByteArray &datagram) {
                QByteArray reply;
                TimingWire wire;
                wire.clear();
                const bool ok = HubRequests::TakeReply(code, datagram, REPLY_GET_TIMING, &reply) == SENDRECV_OK &&
                                HubCommands::DecodeTimingWire(reply, wire);
                if (ok) {
                    device.AcceptWireTiming(i, wire);
                    timingRead[i] = true;
                }
                BlockRead(Missing::Timing, ok);
            });
        return;
    }
    loading = false;
    SetMissing(Missing::None);
    // Reached when nothing is left to ask for. The missing notice is already cleared, and loaded_
    // is set before the signal, so handlers find the session in its final state.
    if (!loaded_) {
        loaded_ = true;
        emit loaded();
    }
}

void HubSession::BlockRead(Missing kind, bool ok)
{
    if (ok) {
        ReadNextBlock();
        return;
    }
    // Asked again after the next good status read.
    loading = false;
    // The block's read flag is still false, so the next ReadNextBlock picks the same block again.
    // Reads that succeeded are not repeated.
    SetMissing(kind);
}

// Another station or a script may change the hub while the view is open: one block a refresh
// is read again, and what changed lands in the device with the operator's unwritten edits
// kept over it. Not while a write is under way: the writer reads what it overwrites itself.
void HubSession::RereadOneBlock()
{
    if (writer.IsBusy() || jobs > 0)
        return;
    int record = nextReread;
    // Goes round once at most, over the timing records and the configuration, passing over records
    // that were not loaded. The configuration (-1) always ends the search. With only records 0 and
    // 2 loaded the turns are 0, 2, -1, 0 and so on.
    for (int n = 0; n <= TIMING_RECORD_COUNT; ++n) {
        if (record < 0 || timingRead[record])
            break;
        record = record + 1 >= TIMING_RECORD_COUNT ? -1 : record + 1;
    }
    // Moved on before the answer is known: a block that fails to arrive waits for its next turn
    // and does not hold up the others.
    nextReread = record + 1 >= TIMING_RECORD_COUNT ? -1 : record + 1;
    auto landed = [this](const HubDevice::Landed &l, int record, const QByteArray &before, const QByteArray &after) {
        // A block equal to what was held raises neither notice nor signal, which lets EndRefresh
        // drop an old notice.
        if (!l.changed)
            return;
        ChangedElsewhere(record, before, after);
        emit blocksChanged();
    };
    if (record < 0) {
        Ask(HubCommands::BuildGetConfig(), HubLink::Priority::Periodic, [this, landed](int code, const QByteArray &datagram) {
            QByteArray reply;
            ConfigBlock config;
            // Checked again because a write or a job may have started while the read was in
            // flight. The answer could then predate the write and would bring old values back into
            // the device, so it is dropped.
            if (writer.IsBusy() || jobs > 0 ||
                HubRequests::TakeReply(code, datagram, REPLY_GET_CONFIG, &reply) != SENDRECV_OK ||
                !HubCommands::DecodeConfigReply(reply, config))
                return;
            // Copied before AcceptConfig replaces the held block; the journal needs the values
            // from both sides.
            const ConfigBlock was = device.HeldConfig();
            landed(device.AcceptConfig(config), -1, QByteArray(reinterpret_cast<const char *>(was.bytes), CONFIG_BLOCK_SIZE),
                   QByteArray(reinterpret_cast<const char *>(config.bytes), CONFIG_BLOCK_SIZE));
        });
        return;
    }
    Ask(HubCommands::BuildGetTiming(quint32(record)), HubLink::Priority::Periodic,
        [this, record, landed](int code, const QByteArray &datagram) {
            QByteArray reply;
            TimingWire wire;
            if (writer.IsBusy() || jobs > 0 ||
                HubRequests::TakeReply(code, datagram, REPLY_GET_TIMING, &reply) != SENDRECV_OK ||
                !HubCommands::DecodeTimingWire(reply, wire))
                return;
            const TimingWire *held = device.HeldRecord(record);
            // A deep copy, for the same reason as with the configuration. Where no record was
            // held, the empty array fails the size test in ChangedElsewhere, and the change is
            // journaled without its fields.
            const QByteArray was = held ? QByteArray(reinterpret_cast<const char *>(held->bytes), TIMING_RECORD_SIZE)
                                        : QByteArray();
            landed(device.AcceptWireTiming(record, wire), record, was,
                   QByteArray(reinterpret_cast<const char *>(wire.bytes), TIMING_RECORD_SIZE));
        });
}

void HubSession::ChangedElsewhere(int record, const QByteArray &before, const QByteArray &after)
{
    // Tells the next good status read that the notice is fresh and has to stay for now.
    changeSeen = true;
    SetNotices(writeRefused, writeNotTaken, true);
    ChangeJournal::Entry entry;
    entry.program = QStringLiteral("window");
    entry.kind = QStringLiteral("elsewhere");
    // The sizes are tested before the fixed-length memcpy below. If neither case matches, the
    // entry is still written, with no field changes in it.
    if (record < 0 && before.size() == CONFIG_BLOCK_SIZE && after.size() == CONFIG_BLOCK_SIZE) {
        ConfigBlock a, b;
        std::memcpy(a.bytes, before.constData(), CONFIG_BLOCK_SIZE);
        std::memcpy(b.bytes, after.constData(), CONFIG_BLOCK_SIZE);
        entry.changes = FieldChanges::Config(a, b, ModuleTypesOf(device.GetStatusBlock()), device.Identity().kind);
    } else if (record >= 0 && before.size() == TIMING_RECORD_SIZE && after.size() == TIMING_RECORD_SIZE) {
        TimingWire a, b;
        std::memcpy(a.bytes, before.constData(), TIMING_RECORD_SIZE);
        std::memcpy(b.bytes, after.constData(), TIMING_RECORD_SIZE);
        entry.changes = FieldChanges::Timing(record, a, b);
    }
    // A journal that cannot be written is only logged; the hub's state and the notices do not
    // depend on it.
    if (!journal.Append(device.Identity(), entry))
        qCDebug(lcHub) << "the change journal could not be written";
}

void HubSession::Journal(EditWriter::Outcome outcome, const EditWriter::Write &write)
{
    ChangeJournal::Entry entry;
    entry.program = QStringLiteral("window");
    entry.kind = QStringLiteral("write");
    entry.outcome = outcome == EditWriter::Outcome::Verified  ? QStringLiteral("verified")
                    : outcome == EditWriter::Outcome::Refused ? QStringLiteral("refused")
                                                              : QStringLiteral("not taken");
    if (!write.timing) {
        entry.changes = FieldChanges::Config(write.configBefore, write.config,
                                                     ModuleTypesOf(device.GetStatusBlock()), device.Identity().kind);
    } else {
        for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
            // An empty mask means the write did not touch this record, so a write of two records
            // adds the changes of just those two.
            if (!EditMerge::IsEmpty(write.recordMasks[i]))
                entry.changes += FieldChanges::Timing(i, write.recordsBefore[i], write.records[i]);
        }
    }
    if (!journal.Append(device.Identity(), entry))
        qCDebug(lcHub) << "the change journal could not be written";
}

void HubSession::SetMissing(Missing kind)
{
    // A block that fails at every refresh is announced once, not each time.
    if (missing == kind)
        return;
    missing = kind;
    emit blocksMissingChanged();
}

bool HubSession::TimingReady(int index) const
{
    if (index < 0 || index >= TIMING_RECORD_COUNT)
        return false;
    // A record the session does not load counts as ready only once a status has arrived, because
    // before that the occupied slots are unknown.
    return timingRead[index] || (hasStatus && !timingToLoad(device.Identity().kind, device.GetStatusBlock(), index));
}

bool HubSession::IsStatusStale() const
{
    // With a period of 1000 ms the status turns stale after 2000 ms. The hasStatus test comes
    // first, as the age timer has not been started before the first good read.
    return !hasStatus || statusAge.elapsed() > 2 * qint64(refresh.PeriodMs());
}

void HubSession::SetResponding(bool on)
{
    if (responding == on)
        return;
    responding = on;
    emit respondingChanged(on);
}

void HubSession::SetNotices(bool refused, bool notTaken, bool elsewhere)
{
    // Worked out before the members are overwritten. All three flags are stored before either
    // signal goes out, so a slot never sees a half-updated set.
    const bool refusedChanged = refused != writeRefused;
    if (refusedChanged == false && notTaken == writeNotTaken && elsewhere == changedElsewhere_)
        return;
    writeRefused = refused;
    writeNotTaken = notTaken;
    changedElsewhere_ = elsewhere;
    if (refusedChanged)
        emit writeRefusedChanged(refused);
    emit noticesChanged();
}

void HubSession::MarkMissing()
{
    // Brings the count level with the silent state without lowering a higher one. The next good
    // status read resets both.
    misses = qMax(misses, TimingPolicy::kMissesBeforeSilent);
    SetResponding(false);
}

void HubSession::QueueConfig()
{
    writer.ConfigEdited();
}

void HubSession::QueueTiming()
{
    writer.TimingEdited();
}

// ---- jobs ----------------------------------------------------------------------------------

void HubSession::JobStarted()
{
    // Holds nest, and only the first one acts. With a reboot started during an upload's hold, jobs
    // goes 1, 2, 1, 0, and the writer and the refreshes are released only at 0.
    if (jobs++ == 0) {
        refresh.HoldRefreshes(true);
        writer.Hold(true);
    }
}

void HubSession::JobEnded()
{
    // The test for a positive count keeps an unmatched Hold(false) from driving it below zero,
    // which would make the next job start without holding anything.
    if (jobs > 0 && --jobs == 0) {
        writer.Hold(false);
        refresh.HoldRefreshes(false);
    }
}

void HubSession::Hold(bool on)
{
    if (on)
        JobStarted();
    else
        JobEnded();
}

void HubSession::PulseTimingMode(const ConfigBlock &away, const ConfigBlock &back, std::function<void(int)> done)
{
    // Held from before the first write until after the last pause, so that no status read or edit
    // falls between the two configurations.
    JobStarted();
    auto accepted = [](int code, const QByteArray &datagram) {
        QByteArray reply;
        return HubRequests::TakeReply(code, datagram, REPLY_SET_CONFIG, &reply) == SENDRECV_OK &&
               HubCommands::ReplyAccepted(reply);
    };
    Ask(HubCommands::BuildSetConfig(away), HubLink::Priority::Operator,
        [this, back, accepted, done](int code, const QByteArray &datagram) {
            const bool awayTaken = accepted(code, datagram);
            // The pause after a write, then the time the mode stays away.
            QTimer::singleShot(TimingPolicy::AfterWriteMs() + TimingPolicy::PulseGapMs(), Qt::PreciseTimer, this,
                               [this, back, accepted, done, awayTaken] {
                // Sent whatever the answer to the first write was: the hub may have taken that one
                // and lost only the reply, and would otherwise be left in the other mode.
                Ask(HubCommands::BuildSetConfig(back), HubLink::Priority::Operator,
                    [this, accepted, done, awayTaken](int code, const QByteArray &datagram) {
                        const bool backTaken = accepted(code, datagram);
                        if (!awayTaken || !backTaken)
                            qCDebug(lcHub) << "timing-mode pulse not confirmed by the hub:" << awayTaken << backTaken;
                        QTimer::singleShot(TimingPolicy::AfterWriteMs(), Qt::PreciseTimer, this, [this, done, awayTaken, backTaken] {
                            // The hold is given up before done is called, so the callback finds
                            // this job finished and may start the next. It receives 0 only if both
                            // writes were accepted.
                            JobEnded();
                            if (done)
                                done(awayTaken && backTaken ? 0 : 1);
                        });
                    });
            });
        });
}

void HubSession::Reboot(int image, std::function<void(int)> done)
{
    JobStarted();
    Ask(HubCommands::BuildReboot(quint16(image)), HubLink::Priority::Operator,
        [this, done](int code, const QByteArray &datagram) {
            QByteArray reply;
            // Starts as failure, so a failed exchange, an unusable reply and a refusal all report
            // 1. Silence or an accepting reply gives 0.
            int result = 1;
            // A hub that restarts at once may never answer: silence counts as done.
            if (code == SENDRECV_TIMEOUT)
                result = 0;
            else if (HubRequests::TakeReply(code, datagram, REPLY_REBOOT, &reply) == SENDRECV_OK)
                result = HubCommands::ReplyAccepted(reply) ? 0 : 1;
            // A failed exchange skips the pause. Even a wait of 0 goes through the event loop, so
            // done is not called from inside the link's callback.
            const int wait = code == SENDRECV_FAILED ? 0 : TimingPolicy::AfterWriteMs();
            QTimer::singleShot(wait, Qt::PreciseTimer, this, [this, done, result] {
                JobEnded();
                if (done)
                    done(result);
            });
        });
}

void HubSession::RequestBaseInfo()
{
    Ask(HubCommands::BuildGetBaseInfo(), HubLink::Priority::Operator, [this](int code, const QByteArray &datagram) {
        QByteArray reply;
        BaseInfo read;
        const bool ok = HubRequests::TakeReply(code, datagram, REPLY_GET_BASE_INFO, &reply) == SENDRECV_OK &&
                        HubCommands::DecodeBaseInfoReply(reply, read.ptpMode, read.ptpAddress, read.ptpSecondAddress);
        // On failure a default BaseInfo is sent, so that listeners do not get values from a partly
        // decoded reply.
        emit baseInfoRead(ok ? 0 : 1, ok ? read : BaseInfo());
    });
}

void HubSession::RequestRename(const QString &name)
{
    // The hub's status byte is not examined for a rename. A name it took is the hub's name
    // from then on, before anyone hears of it.
    Ask(HubCommands::BuildSetName(name), HubLink::Priority::Operator, [this, name](int code, const QByteArray &datagram) {
        const int result = HubRequests::TakeReply(code, datagram, REPLY_SET_NAME, nullptr) == SENDRECV_OK ? 0 : 1;
        if (result == 0)
            device.TakeName(name);
        emit renamed(name, result);
    });
}

QString HubSession::PortNotice() const
{
    HubLink *link = HubLink::instance();
    // Without a link there is nothing to report, and the empty text reads as no notice.
    return link ? link->PortNotice() : QString();
}
