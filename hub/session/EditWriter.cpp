/*
 * Carries edits to the hub as a chain of callbacks: Next picks the kind that is due, ReadBefore
 * merges the hub's present blocks into the device, Send writes the result, ReadBack compares it
 * and Checked decides how the write ends. The step field admits one write at a time, and current
 * holds that write's data from the first read to the final signal. A single timer with one stored
 * continuation, afterPause, serves every wait, so each step sets the continuation before starting
 * the timer. Failed reads are repeated after a pause without a limit.
 */
#include "hub/session/EditWriter.h"

#include "hub/model/EditMerge.h"
#include "hub/protocol/ExchangeResult.h"
#include "hub/protocol/HubCommands.h"
#include "hub/protocol/Logging.h"
#include "hub/wire/HubRequests.h"
#include "hub/wire/TimingPolicy.h"

namespace {
// Sends of one write whose fields the hub did not hold when read back, before it counts as
// not taken: the first one, and once more.
constexpr int kSendsNotTaken = 2;

// Copies the bytes, so the result stays as it was when the block is later overwritten.
template <class Block>
QByteArray bytesOf(const Block &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.bytes), int(sizeof b.bytes));
}

bool replyOf(int code, const QByteArray &datagram, int capacity, QByteArray *reply)
{
    return HubRequests::TakeReply(code, datagram, capacity, reply) == SENDRECV_OK;
}
}  // namespace

EditWriter::EditWriter(HubDevice &hub, QObject *parent) : QObject(parent), device(hub)
{
    qRegisterMetaType<EditWriter::Outcome>();
    pause.setSingleShot(true);
    // The pause after a write is what a hub needs: never cut short by a coarse timer.
    pause.setTimerType(Qt::PreciseTimer);
    connect(&pause, &QTimer::timeout, this, [this] {
        // The continuation is moved out and the member cleared before it runs, because the step it
        // starts may store the next one in afterPause.
        auto then = std::move(afterPause);
        afterPause = nullptr;
        if (then)
            then();
    });
}

void EditWriter::ConfigEdited()
{
    configDue = true;
    Next();
}

void EditWriter::TimingEdited()
{
    timingDue = true;
    Next();
}

void EditWriter::Stop()
{
    // Nothing sets this back to false, so a stopped writer stays stopped.
    stopped = true;
    pause.stop();
    afterPause = nullptr;
    HubLink *link = HubLink::instance();
    if (link)
        link->CancelAll(this);
    // With the step idle and both flags cleared, IsBusy reports false from here on.
    step = Step::Idle;
    configDue = timingDue = false;
}

void EditWriter::Hold(bool on)
{
    held = on;
    if (!on)
        Next();
}

void EditWriter::Ask(const QByteArray &request, std::function<void(int, const QByteArray &)> answer)
{
    if (stopped)
        return;
    // Passing this as the owner is what lets Stop cancel the requests still open.
    HubRequests::Submit(device.Identity(), request, HubLink::Priority::Operator, this, std::move(answer));
}

void EditWriter::Later(int ms)
{
    afterPause = [this] {
        if (step == Step::Idle)
            Next();
    };
    pause.start(qMax(0, ms));
}

void EditWriter::Next()
{
    // An edit that arrives while one of these holds is not lost: its due flag stays set, and Next
    // is called again when the hold is lifted, the write ends or the pause set by Later runs out.
    if (stopped || held || step != Step::Idle || pause.isActive())
        return;
    if (!configDue && !timingDue)
        return;
    current = Write();
    // When both are due they take turns, so that a stream of one kind never holds up the other.
    current.timing = timingDue && (!configDue || !lastWasTiming);
    lastWasTiming = current.timing;
    // Cleared at the start rather than the end, so that an edit made during this write sets the
    // flag again and gets a write of its own.
    if (current.timing)
        timingDue = false;
    else
        configDue = false;
    tries = 0;
    refused = false;
    for (bool &a : absent)
        a = false;
    ReadBefore(current.timing ? 0 : -1);
}

// ---- read before -------------------------------------------------------------------------

void EditWriter::ReadBefore(int record)
{
    step = Step::ReadBefore;
    if (record < 0) {
        Ask(HubCommands::BuildGetConfig(), [this](int code, const QByteArray &datagram) {
            QByteArray reply;
            ConfigBlock fresh;
            if (!replyOf(code, datagram, REPLY_GET_CONFIG, &reply) || !HubCommands::DecodeConfigReply(reply, fresh)) {
                // No fresh block to lay the edit on: try again after a pause, never from an old one.
                step = Step::Idle;
                configDue = true;
                Later(TimingPolicy::AfterWriteMs());
                return;
            }
            // Kept as the hub sent it, before any merging, for whoever receives the written
            // signal.
            current.configBefore = fresh;
            // Must be copied before AcceptConfig, which takes in the fresh block; the signal needs
            // the state from before it.
            const ConfigBlock was = device.HeldConfig();
            const HubDevice::Landed landed = device.AcceptConfig(fresh);
            if (landed.changed)
                emit changedElsewhere(landed.conflict, -1, bytesOf(was), bytesOf(fresh));
            emit blocksChanged();
            Send();
        });
        return;
    }
    if (record >= TIMING_RECORD_COUNT) {
        Send();
        return;
    }
    Ask(HubCommands::BuildGetTiming(quint32(record)), [this, record](int code, const QByteArray &datagram) {
        QByteArray reply;
        TimingWire fresh;
        // Only a missing answer restarts the write, from record 0. A refusal or an answer that
        // does not decode marks the record absent below, and the chain goes on.
        if (code == SENDRECV_TIMEOUT || code == SENDRECV_FAILED) {
            step = Step::Idle;
            timingDue = true;
            Later(TimingPolicy::AfterWriteMs());
            return;
        }
        if (replyOf(code, datagram, REPLY_GET_TIMING, &reply) && HubCommands::DecodeTimingWire(reply, fresh)) {
            current.recordsBefore[record] = fresh;
            const TimingWire *held = device.HeldRecord(record);
            // The bytes are taken before AcceptWireTiming, while the pointer still shows the old
            // record; they are empty when the device held none.
            const QByteArray was = held ? bytesOf(*held) : QByteArray();
            const HubDevice::Landed landed = device.AcceptWireTiming(record, fresh);
            if (landed.changed)
                emit changedElsewhere(landed.conflict, record, was, bytesOf(fresh));
        } else {
            // The hub keeps no such record: it goes as one never read (index 255, zeros).
            absent[record] = true;
        }
        // Records are asked for one after another, each from the answer to the one before; the
        // call past the last record sends the write.
        ReadBefore(record + 1);
    });
}

// ---- write ---------------------------------------------------------------------------------

void EditWriter::Send()
{
    step = Step::Write;
    QByteArray request;
    if (!current.timing) {
        // Block and mask are captured on the first send only. A repeat after a failed check sends
        // the same bytes, so the read-back is compared with what was really sent. A timeout leaves
        // tries alone, so a resend after one at zero captures afresh.
        if (tries == 0) {
            current.config = device.GetConfigBlock();
            current.configMask = device.ConfigEdits();
        }
        request = HubCommands::BuildSetConfig(current.config);
    } else {
        if (tries == 0) {
            // One signal covers the merges of all the timing reads; the configuration read emits
            // its own.
            emit blocksChanged();
            for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
                TimingWire &wire = current.records[i];
                // The request always carries every record, so one that cannot be filled still
                // needs its place. Its empty mask keeps it from failing the check.
                if (absent[i] || !device.TimingKnown(i)) {
                    wire.clear();
                    wire.setIndex(TimingWire::INDEX_NEVER_READ);
                    current.recordMasks[i].clear();
                    continue;
                }
                wire = device.WireTimingRecord(i);
                // The mask marks where the outgoing record differs from the one just read; an
                // unchanged record gets an empty mask and is not held against the write.
                current.recordMasks[i] = EditMerge::FieldsChanged(wire, current.recordsBefore[i]);
            }
        }
        request = HubCommands::BuildSetTimingWire(current.records);
    }
    Ask(request, [this](int code, const QByteArray &datagram) {
        QByteArray reply;
        if (code == SENDRECV_TIMEOUT) {
            // Never answered: sent again, unless a newer edit takes its place (its write reads
            // the hub first and carries this one's fields too).
            const bool newer = current.timing ? timingDue : configDue;
            if (newer) {
                step = Step::Idle;
                Next();
            } else {
                // The step stays at Write during this zero pause, so Next cannot start another
                // write in between.
                afterPause = [this] { Send(); };
                pause.start(0);
            }
            return;
        }
        const bool accepted = replyOf(code, datagram, current.timing ? REPLY_SET_TIMING : REPLY_SET_CONFIG, &reply) &&
                              HubCommands::ReplyAccepted(reply);
        if (!accepted) {
            if (!current.timing) {
                device.DropConfigEdits(current.config, current.configMask);
            } else {
                for (int i = 0; i < TIMING_RECORD_COUNT; ++i)
                    device.DropTimingEdits(i);
            }
            // What the hub holds now is read, so that nothing shows the refused edit.
            refused = true;
            // The refused flag makes Checked report a refusal whatever this read finds.
            step = Step::ReadBack;
            readBackHolds = true;
            afterPause = [this] { ReadBack(current.timing ? 0 : -1); };
            pause.start(TimingPolicy::AfterWriteMs());
            emit blocksChanged();
            return;
        }
        if (!current.timing) {
            device.ConfigWritten(current.config, current.configMask);
            device.HoldConfig(current.config);
        } else {
            for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
                if (!absent[i] && device.TimingKnown(i))
                    device.HoldTiming(i, current.records[i]);
            }
        }
        // The hub takes a moment to apply a write before it reads back as written.
        step = Step::ReadBack;
        // Starts true and is cleared by the first record that does not match; later matches never
        // set it again.
        readBackHolds = true;
        afterPause = [this] { ReadBack(current.timing ? 0 : -1); };
        pause.start(TimingPolicy::AfterWriteMs());
    });
}

// ---- read back -----------------------------------------------------------------------------

void EditWriter::ReadBack(int record)
{
    step = Step::ReadBack;
    if (record < 0) {
        Ask(HubCommands::BuildGetConfig(), [this](int code, const QByteArray &datagram) {
            QByteArray reply;
            ConfigBlock fresh;
            if (!replyOf(code, datagram, REPLY_GET_CONFIG, &reply) || !HubCommands::DecodeConfigReply(reply, fresh)) {
                // Only the read is repeated, since the hub has already accepted the write. The
                // step stays at ReadBack, so newer edits wait until the hub answers.
                afterPause = [this] { ReadBack(-1); };
                pause.start(TimingPolicy::AfterWriteMs());
                return;
            }
            // Only the bits under the mask count: a field changed elsewhere in the meantime does
            // not fail the write.
            const bool holds = !EditMerge::Differ(fresh, current.config, current.configMask);
            device.AcceptConfig(fresh);
            emit blocksChanged();
            Checked(holds);
        });
        return;
    }
    if (record >= TIMING_RECORD_COUNT) {
        Checked(readBackHolds);
        return;
    }
    if (absent[record]) {
        ReadBack(record + 1);
        return;
    }
    Ask(HubCommands::BuildGetTiming(quint32(record)), [this, record](int code, const QByteArray &datagram) {
        QByteArray reply;
        TimingWire fresh;
        if (code == SENDRECV_TIMEOUT || code == SENDRECV_FAILED) {
            // Resumes at this record, so a mismatch found in an earlier one is kept.
            afterPause = [this, record] { ReadBack(record); };
            pause.start(TimingPolicy::AfterWriteMs());
            return;
        }
        if (replyOf(code, datagram, REPLY_GET_TIMING, &reply) && HubCommands::DecodeTimingWire(reply, fresh)) {
            if (EditMerge::Differ(fresh, current.records[record], current.recordMasks[record]))
                readBackHolds = false;
            device.AcceptWireTiming(record, fresh);
        } else if (!EditMerge::IsEmpty(current.recordMasks[record])) {
            // A record that cannot be read back fails the write only if the write changed
            // something in it.
            readBackHolds = false;
        }
        ReadBack(record + 1);
    });
}

// Ends the write with one of the three outcomes or sends it again. Each ending sets the step to
// idle before the signals and then calls Next, which picks up edits made in the meantime.
void EditWriter::Checked(bool holds)
{
    if (refused) {
        refused = false;
        step = Step::Idle;
        emit blocksChanged();
        emit written(Outcome::Refused, current);
        Next();
        return;
    }
    if (holds) {
        step = Step::Idle;
        emit blocksChanged();
        emit written(Outcome::Verified, current);
        Next();
        return;
    }
    // The first failed check makes tries 1, below 2, and the write goes out again without a new
    // read before it; the second makes it 2 and the write counts as not taken.
    if (++tries < kSendsNotTaken) {
        qCDebug(lcHub) << "the hub does not hold the last write; sending it again";
        Send();
        return;
    }
    // What the hub holds stays on screen: the edit did not happen.
    step = Step::Idle;
    emit blocksChanged();
    emit written(Outcome::NotTaken, current);
    Next();
}
