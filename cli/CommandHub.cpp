/*
 * Holds one hub open for a command and turns the outcome of its requests into exit codes. Requests
 * pass through Run(), which leaves repeating to CliContext::Attempt() and the failure message to
 * Explain(). A checked write sends whole blocks, holds them in the device, reads the hub back and
 * compares only the masked fields. The device's held blocks must be current before such a write,
 * because the journalled changes are worked out against them.
 */
#include "CommandHub.h"

#include "CliContext.h"
#include "CliLogging.h"

#include "hub/history/ChangeJournal.h"
#include "hub/model/EditMerge.h"
#include "hub/model/FieldChanges.h"
#include "hub/wire/HubRequests.h"

namespace {
// Sends of a write whose fields the hub does not hold when read back: the first, and once more.
constexpr int kSendsNotTaken = 2;

// Callers pass the intended values as before and the values read back as after, hence the wording.
QString notTaken(const QList<FieldChanges::Change> &fields)
{
    QStringList lines;
    for (const FieldChanges::Change &f : fields)
        lines << CommandHub::tr("%1 written as %2, but the hub holds %3").arg(f.label, f.before, f.after);
    return lines.join(QStringLiteral("; "));
}
}  // namespace


CommandHub::CommandHub(CliContext &context, const HubTarget &hub) : ctx(context), target(hub)
{
    // Paired with Close() in the destructor; the copy of the target made here serves every later
    // request.
    device.Open(target.info);
}

CommandHub::~CommandHub()
{
    // as a view does when it closes
    HubRequests::Release(target.info);
    // Closed last, after the hub has been released.
    device.Close();
}

int CommandHub::WithStatus(CliContext &ctx, const QString &hub, bool identify,
                           const std::function<int(CommandHub &)> &body)
{
    HubTarget target;
    int rc = HubTarget::Resolve(ctx, hub, identify, &target);
    if (rc != ExitOk)
        return rc;
    // From here on every return, a failed status read included, releases and closes the hub
    // through the destructor.
    CommandHub session(ctx, target);
    if ((rc = session.ReadStatus()) != ExitOk)
        return rc;
    return body(session);
}

// Retry::Never gives the request a single try; the exit code of a failure comes from Explain().
int CommandHub::Run(const std::function<int()> &request, const QString &what, Retry retry)
{
    const CliContext::Try outcome = ctx.Attempt(retry == Retry::WhenSilent, what, target.info.hubAddress, [this, &request] {
        if (request() == 0)
            return CliContext::Try::Done;
        // A nonzero result alone does not tell silence from refusal; the watch does. Only Silent
        // leads to another try, so a refused write is not sent again.
        return ctx.watch.LastReply().isEmpty() ? CliContext::Try::Silent : CliContext::Try::Failed;
    });
    return outcome == CliContext::Try::Done ? ExitOk : ctx.Explain(target.info, what);
}

int CommandHub::ReadStatus()
{
    return Run([this] {
        StatusBlock status;
        // A failed read returns before AcceptStatus(), so the device keeps the status it had.
        if (HubRequests::ReadStatus(target.info, status) != 0)
            return 1;
        device.AcceptStatus(status);
        return 0;
    }, tr("the status request"), Retry::WhenSilent);
}

int CommandHub::ReadConfig()
{
    return Run([this] {
        ConfigBlock config;
        if (HubRequests::ReadConfig(target.info, config) != 0)
            return 1;
        device.AcceptConfig(config);
        return 0;
    }, tr("the configuration request"), Retry::WhenSilent);
}

int CommandHub::ReadTiming(int index)
{
    return Run([this, index] {
        TimingWire wire;
        if (HubRequests::ReadTimingWire(target.info, index, wire) != 0)
            return 1;
        // Unlike ReadHeld(), this passes the record on to the device.
        device.AcceptWireTiming(index, wire);
        return 0;
    }, tr("the request for timing record %1").arg(index), Retry::WhenSilent);
}

// Fills only wire and leaves the device alone; WriteTimingChecked() hands the records over itself.
int CommandHub::ReadHeld(int index, TimingWire &wire)
{
    return Run([this, index, &wire] { return HubRequests::ReadTimingWire(target.info, index, wire); },
               tr("the request for timing record %1").arg(index), Retry::WhenSilent);
}

// Stops at the first failure, so records after the failing index are not read and the array must
// not be used as a whole.
int CommandHub::ReadRecords(TimingWire records[TIMING_RECORD_COUNT])
{
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
        const int rc = ReadHeld(i, records[i]);
        if (rc != ExitOk)
            return rc;
    }
    return ExitOk;
}

void CommandHub::Journal(const QString &outcome, const QList<FieldChanges::Change> &changes)
{
    ChangeJournal::Entry entry;
    entry.program = QStringLiteral("zoq-hub");
    entry.kind = QStringLiteral("write");
    entry.outcome = outcome;
    entry.changes = changes;
    // A journal that cannot be written does not change the command's exit code; it shows only in
    // debug output.
    if (!ChangeJournal().Append(target.info, entry))
        qCDebug(lcCli).noquote() << tr("the change journal could not be written");
}

int CommandHub::WriteConfigChecked(const ConfigBlock &sent, const ConfigBlock &mask, ConfigBlock *after)
{
    QList<FieldChanges::Change> missing;
    // Worked out before the first send, because HoldConfig() below replaces the held block that
    // serves as the old side of the comparison.
    const QList<FieldChanges::Change> changes =
        FieldChanges::Config(device.HeldConfig(), sent, ModuleTypesOf(device.GetStatusBlock()), target.info.kind);
    // Separate from the tries in Run(): with 2 retries, each of the 2 sends may take 3 tries, so
    // up to 6 in all.
    for (int send = 1; send <= kSendsNotTaken; ++send) {
        // The whole block travels: sent again, it leaves the hub as sent once.
        int rc = Run([this, &sent] { return HubRequests::WriteConfig(target.info, sent, false); }, tr("the configuration"),
                     Retry::WhenSilent);
        if (rc != ExitOk) {
            // Only an answered failure is journalled as refused. After silence it is unknown
            // whether the hub took the write.
            if (!ctx.watch.LastReply().isEmpty())
                Journal(QStringLiteral("refused"), changes);
            return rc;
        }
        device.ConfigWritten(sent, mask);
        // Held before reading back, so that a failed read leaves the device with the block the hub
        // accepted.
        device.HoldConfig(sent);
        // Without a read-back there is nothing to compare, so the read's exit code is returned and
        // no outcome is journalled.
        if ((rc = ReadConfig()) != ExitOk)
            return rc;
        *after = device.GetConfigBlock();
        // Fields outside the mask may differ without failing the write.
        if (!EditMerge::Differ(*after, sent, mask)) {
            Journal(QStringLiteral("verified"), changes);
            return ExitOk;
        }
        // Merging lays the masked fields of sent over the block just read, so only fields not
        // taken remain as differences. A masked field sent as 5 and read as 3 is listed as 5
        // against 3.
        missing = FieldChanges::Config(EditMerge::Merge(*after, sent, mask), *after, ModuleTypesOf(device.GetStatusBlock()),
                                       target.info.kind);
        qCDebug(lcCli).noquote() << tr("the hub does not hold the configuration written (%1)").arg(notTaken(missing));
    }
    Journal(QStringLiteral("not taken"), changes);
    return CliContext::Fail(ExitMismatch, tr("the hub did not take the configuration (sent %1 times): %2")
                                              .arg(kSendsNotTaken)
                                              .arg(notTaken(missing)));
}

int CommandHub::WriteTimingChecked(const TimingWire sent[TIMING_RECORD_COUNT], const TimingWire masks[TIMING_RECORD_COUNT],
                                   TimingWire after[TIMING_RECORD_COUNT])
{
    QList<FieldChanges::Change> missing;
    QList<FieldChanges::Change> changes;
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
        // A record the device does not hold has no old values to compare, so it adds nothing to
        // the journalled changes.
        if (const TimingWire *held = device.HeldRecord(i))
            changes += FieldChanges::Timing(i, *held, sent[i]);
    }
    for (int send = 1; send <= kSendsNotTaken; ++send) {
        // All five records travel whole: sent again, they leave the hub as sent once.
        int rc = Run([this, sent] { return HubRequests::WriteTimingWire(target.info, sent); }, tr("the timing records"),
                     Retry::WhenSilent);
        if (rc != ExitOk) {
            if (!ctx.watch.LastReply().isEmpty())
                Journal(QStringLiteral("refused"), changes);
            return rc;
        }
        // The hub took it: what was sent is its word until read again.
        for (int i = 0; i < TIMING_RECORD_COUNT; ++i)
            device.HoldTiming(i, sent[i]);
        // All records are read before any is compared; a failure part way leaves the device with
        // the sent values.
        if ((rc = ReadRecords(after)) != ExitOk)
            return rc;
        // Without this, fields missed by the first send would still count after a second send that
        // succeeded.
        missing.clear();
        for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
            // Done for matching records too, so the device ends up with what the hub reported,
            // including fields outside the masks.
            device.AcceptWireTiming(i, after[i]);
            if (EditMerge::Differ(after[i], sent[i], masks[i]))
                missing += FieldChanges::Timing(i, EditMerge::Merge(after[i], sent[i], masks[i]), after[i]);
        }
        if (missing.isEmpty()) {
            Journal(QStringLiteral("verified"), changes);
            return ExitOk;
        }
        qCDebug(lcCli).noquote() << tr("the hub does not hold the timing written (%1)").arg(notTaken(missing));
    }
    // Reached only when the last send was also read back with masked fields missing, so missing is
    // not empty in the message below.
    Journal(QStringLiteral("not taken"), changes);
    return CliContext::Fail(ExitMismatch, tr("the hub did not take the timing (sent %1 times): %2")
                                              .arg(kSendsNotTaken)
                                              .arg(notTaken(missing)));
}

int CommandHub::SetName(const QString &name)
{
    const QString what = tr("the new name");
    const int rc = Run([this, &name] { return HubRequests::SetName(target.info, name); }, what, Retry::WhenSilent);
    if (rc != ExitOk)
        return rc;
    // A zero result from Run() does not rule out a refusal here, so the status byte of the reply
    // is examined as well.
    const QByteArray reply = ctx.watch.LastReply();
    // The same test as in Explain(), which therefore reports a refusal with this status.
    if (reply.size() > HDR_STATUS && reply[HDR_STATUS] != 0)
        return ctx.Explain(target.info, what);
    return ExitOk;
}
