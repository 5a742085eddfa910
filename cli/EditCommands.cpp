/*
 * Checks a timing edit or a new hub name, sends it to one hub and reports what the hub holds
 * afterwards. SetTiming does the checks that need no hub, then WithStatus opens a session and
 * hands it to SetTimingOn, which reads all timing records, edits one in the device model, and
 * writes the differences. The records as read stay untouched beside the model, because the
 * comparison of the two decides what is sent. Rename takes a shorter path: it sets the name and
 * then looks the hub up again by address. Failures return an exit code at once, so a later step
 * can rely on the earlier ones.
 */
#include "EditCommands.h"

#include "CliContext.h"
#include "CommandHub.h"
#include "HubTarget.h"
#include "TimingReport.h"

#include "hub/model/ConfigFields.h"
#include "hub/model/DialogRecords.h"
#include "hub/model/EditMerge.h"
#include "hub/protocol/HubCommands.h"
#include "hub/model/HubMath.h"
#include "hub/files/HubSetup.h"
#include "hub/protocol/NetHelpers.h"

#include "hub/model/TimingLimits.h"

#include <QJsonArray>

namespace {

// The limits of the timing dialogs.
using TimingLimits::kExternalSyncMaxNs;
using TimingLimits::kMaxPeriodNs;
using TimingLimits::kMinPeriodNs;
using TimingLimits::kPeriodMarginNs;
using TimingLimits::kWireStepNs;

// Integer division drops the remainder, which gives the two multiples of the step around a value:
// with a step of 100, 1250 gives "1200 or 1300". The caller has already found that ns is not a
// multiple, so the two really enclose it.
QString nearest(qint64 ns)
{
    const qint64 down = ns / kWireStepNs * kWireStepNs;
    return EditCommands::tr("%1 or %2").arg(down).arg(down + kWireStepNs);
}

}  // namespace

int EditCommands::SetTiming(CliContext &ctx, const QStringList &args)
{
    bool ok = false;
    const int index = args.value(1).toInt(&ok);
    // A missing INDEX arrives here as an empty string, which toInt refuses, so it needs no check
    // of its own.
    if (!ok || index < 0 || index >= TIMING_RECORD_COUNT)
        return CliContext::Fail(ExitBadArgument, tr("INDEX must be 0 (the base) to 4 (slot D), not %1").arg(args.value(1)));
    const int c = ctx.channel;
    if (!ctx.hasPeriod && !ctx.hasExposure && !ctx.hasPhase)
        return CliContext::Fail(ExitBadArgument, tr("give at least one of --period, --exposure and --phase"));
    if (index == 0 && c > 1)
        return CliContext::Fail(ExitBadArgument, tr("the base uses channel 0 (main sync out) and 1 (external sync) only"));
    if (index == 0 && c == 1 && ctx.hasPeriod)
        return CliContext::Fail(ExitBadArgument, tr("the external sync input (base channel 1) has no period of its own"));
    // The three options share one check of the wire step; the table keeps each value with its
    // option name, so that the message can say which one is wrong. Values not given are skipped,
    // as their fields mean nothing.
    const struct {
        bool given;
        qint64 ns;
        const char *option;
    } values[3] = {{ctx.hasPeriod, ctx.periodNs, "--period"},
                   {ctx.hasExposure, ctx.exposureNs, "--exposure"},
                   {ctx.hasPhase, ctx.phaseNs, "--phase"}};
    for (const auto &v : values) {
        if (v.given && v.ns % kWireStepNs != 0)
            return CliContext::Fail(ExitBadArgument, tr("%1 %2 ns: a hub keeps times in steps of 100 ns; use %3")
                                                         .arg(QLatin1String(v.option))
                                                         .arg(v.ns)
                                                         .arg(nearest(v.ns)));
    }
    // The limits are periods, so their order is the reverse of the frequencies in the message: 250
    // kHz is 4000 ns, the shortest, and 2 Hz is 500000000 ns, the longest.
    if (ctx.hasPeriod && (ctx.periodNs < kMinPeriodNs || ctx.periodNs > kMaxPeriodNs))
        return CliContext::Fail(ExitBadArgument, tr("--period must be %1 to %2 ns (250 kHz to 2 Hz)").arg(kMinPeriodNs).arg(kMaxPeriodNs));

    return CommandHub::WithStatus(ctx, args.value(0), false,
                                  [&ctx, index](CommandHub &session) { return SetTimingOn(ctx, session, index); });
}

// Works in the order read, adopt, edit, compare, write. The period, if given, is already within
// its limits and on the wire step; exposure and phase are only checked against the period here,
// since that may have to come from the hub.
int EditCommands::SetTimingOn(CliContext &ctx, CommandHub &session, int index)
{
    const int c = ctx.channel;
    HubDevice &device = session.Device();
    // Which records follow this one (clone mode, shared camera hubs) depends on the hub kind,
    // the modules and the configuration, as in the program.
    int rc = session.ReadConfig();
    if (rc != ExitOk)
        return rc;
    if (index > 0 && !ctx.force) {
        // Record 0 is the base, so the module of a record is one lower: record 4, slot D, is
        // module 3.
        if (device.GetModuleType(index - 1) == MODULE_NONE)
            return CliContext::Fail(ExitBadArgument, tr("%1 is empty (--force writes its record anyway)").arg(TimingReport::Owner(index)));
        if (device.GetTimingMode() >= 5)
            return CliContext::Fail(ExitBadArgument, tr("the base follows an external sync (%1), so the modules' timing is "
                                                        "not used (--force writes it anyway)")
                                                         .arg(ConfigFields::TimingModeName(device.GetTimingMode())));
    }
    // All five travel together, so all five are read just before the write: none may be sent
    // that was not read, and the bytes sent are the hub's own except the fields changed here.
    TimingWire before[TIMING_RECORD_COUNT];
    if ((rc = session.ReadRecords(before)) != ExitOk)
        return rc;
    // The model must start from the very records just read. If it held older values, the
    // comparison with before would count them as changes and send them.
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i)
        device.AcceptWireTiming(i, before[i]);

    TimingRecord edited;
    device.GetTimingRecord(index, &edited);
    // An option that was not given keeps the value the hub holds, so a single field can be changed
    // alone.
    qint64 period = ctx.hasPeriod ? ctx.periodNs : edited.period(c);
    qint64 exposure = ctx.hasExposure ? ctx.exposureNs : edited.exposure(c);
    qint64 phase = ctx.hasPhase ? ctx.phaseNs : edited.phase(c);
    const bool externalSync = index == 0 && c == 1;
    // Exposure and phase must end short of the period by the margin. The external sync input has
    // no period to measure against, so a fixed maximum takes its place.
    const qint64 cap = externalSync ? kExternalSyncMaxNs : period - kPeriodMarginNs;
    // A period from the command line has passed the minimum already, so this only meets one stored
    // on the hub, such as 0. Without this check the cap below it could be negative.
    if (!externalSync && period < kMinPeriodNs)
        return CliContext::Fail(ExitBadArgument, tr("channel %1 of %2 has no period yet: give --period too").arg(c).arg(TimingReport::Owner(index)));
    // A value the user typed is refused when it does not fit; only one that was already on the hub
    // is lowered further down.
    if (ctx.hasExposure && exposure > cap)
        return CliContext::Fail(ExitBadArgument, tr("--exposure must be at most %1 ns here").arg(cap));
    if (ctx.hasPhase && phase > cap)
        return CliContext::Fail(ExitBadArgument, tr("--phase must be at most %1 ns here").arg(cap));
    // A shorter period lowers what no longer fits, as the dialogs' frequency buttons do.
    if (ctx.hasPeriod && exposure > cap) {
        CliContext::Note(tr("exposure lowered from %1 to %2 ns to fit the period").arg(exposure).arg(cap));
        exposure = cap;
    }
    if (ctx.hasPeriod && phase > cap) {
        CliContext::Note(tr("phase lowered from %1 to %2 ns to fit the period").arg(phase).arg(cap));
        phase = cap;
    }
    // All three fields are set, including those not asked for. These carry the value just read, so
    // they do not show up as changes.
    edited.setPeriod(c, period);
    edited.setExposure(c, exposure);
    edited.setPhase(c, phase);

    // The program's one rule chooses the records that take the edit; each goes out as read
    // with only the fields it changes laid over it.
    DialogRecords::ApplyTimingEdit(device, index, edited);
    TimingWire sent[TIMING_RECORD_COUNT], masks[TIMING_RECORD_COUNT], after[TIMING_RECORD_COUNT];
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
        // The mask comes from the model after the edit rule ran, not from the options, so it also
        // catches records that follow the edited one. A record the rule left alone gets an empty
        // mask.
        masks[i] = EditMerge::FieldsChanged(device.WireTimingRecord(i), before[i]);
        sent[i] = EditMerge::Merge(before[i], device.WireTimingRecord(i), masks[i]);
    }
    // The masks go along with the records, and after receives what the hub holds once they are
    // written; the report below is built from after and not from sent.
    if ((rc = session.WriteTimingChecked(sent, masks, after)) != ExitOk)
        return rc;

    QStringList lines;
    QJsonArray written;
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
        // The record asked for is reported even if its mask is empty, as when the new values equal
        // the old ones. If record 1 was edited and record 2 followed, recordsWritten is [1, 2] and
        // one line tells of record 2.
        if (i != index && EditMerge::IsEmpty(masks[i]))
            continue;
        written.append(i);
        if (i != index)
            lines << tr("%1 follows %2 (clone mode or a shared camera hub) and was written too.")
                         .arg(TimingReport::Owner(i), TimingReport::Owner(index));
    }
    // The record as the hub holds it now, read back.
    const TimingRecord result = HubCommands::TimingFromWire(after[index]);
    const int moduleType = index > 0 ? device.GetModuleType(index - 1) : MODULE_NONE;
    if (ctx.json) {
        CliContext::PrintJson(QJsonObject{{QStringLiteral("hub"), session.Target().ToJson()},
                                          {QStringLiteral("record"), TimingReport::ToJson(index, result, moduleType)},
                                          {QStringLiteral("recordsWritten"), written}});
        return ExitOk;
    }
    // The follow-up lines were gathered first, so the edited record is put in front of them.
    lines.prepend(TimingReport::ToText(index, result, moduleType));
    CliContext::Print(lines.join(QLatin1Char('\n')));
    return ExitOk;
}

// The name is checked before the hub is looked for, so a bad one costs no network traffic. Success
// is reported only once the hub itself gives the new name.
int EditCommands::Rename(CliContext &ctx, const QStringList &args)
{
    const QString name = args.value(1);
    const QString problem = HubSetup::NameProblem(name);
    if (!problem.isEmpty())
        return CliContext::Fail(ExitBadArgument, problem);
    HubTarget target;
    int rc = HubTarget::Resolve(ctx, args.value(0), false, &target);
    if (rc != ExitOk)
        return rc;
    {
        CommandHub session(ctx, target);
        if ((rc = session.SetName(name)) != ExitOk)
            return rc;
    }
    // The hub reports its name in its discovery reply: ask it again.
    HubTarget after;
    // The look-up goes by address, because the argument may have been the old name, to which the
    // hub no longer answers.
    if (!HubTarget::Lookup(ctx, target.info.hubAddress, &after))
        return CliContext::Fail(ExitNoAnswer, tr("the hub at %1 took the name but no longer answers")
                                                  .arg(FormatIPv4(target.info.hubAddress)));
    // An invalid name field counts as a mismatch too, even if its text happens to be equal.
    if (!after.nameValid || after.info.nameText() != name)
        return CliContext::Fail(ExitMismatch, tr("the hub at %1 reports the name \"%2\" instead")
                                                  .arg(FormatIPv4(target.info.hubAddress), after.info.nameText()));
    if (ctx.json)
        CliContext::PrintJson(QJsonObject{{QStringLiteral("hub"), after.ToJson()}, {QStringLiteral("name"), name}});
    else
        CliContext::Print(tr("The hub at %1 is now named \"%2\".").arg(FormatIPv4(target.info.hubAddress), name));
    return ExitOk;
}
