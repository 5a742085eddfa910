/*
 * Copies a hub's name, module types, configuration block and timing records into a HubSetup and
 * back. Both commands take the hub from the first argument and the file from the second, and run
 * their main part as a callback of CommandHub::WithStatus, which hands them a session with the
 * hub's target and status. A backup collects the blocks and serialises them to JSON. A restore
 * parses the file first, compares kind and modules, writes name, configuration and timing in that
 * order, and then asks the hub for its name again. The first step that does not return ExitOk ends
 * the command with its code.
 */
#include "BackupCommands.h"

#include "CliContext.h"
#include "CommandHub.h"
#include "HubTarget.h"
#include "TimingReport.h"

#include "hub/model/FieldChanges.h"
#include "hub/model/HubMath.h"
#include "hub/files/HubSetup.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>
#include <cstring>

// Fills only config and timing; source, name and module types are set by the caller. On a failure
// setup stays partly filled, so it must be dropped, as Save does by returning before it touches
// the file.
int BackupCommands::ReadBlocks(CommandHub &session, HubSetup *setup)
{
    int rc = session.ReadConfig();
    if (rc != ExitOk)
        return rc;
    // ReadConfig leaves the block in the device object, so it may be copied from there only after
    // rc has been checked.
    setup->config = session.Device().GetConfigBlock();
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
        // The first record that cannot be read ends the backup: a file holds the full set of
        // records or is not written.
        if ((rc = session.ReadHeld(i, setup->timing[i])) != ExitOk)
            return rc;
    }
    return ExitOk;
}

int BackupCommands::Backup(CliContext &ctx, const QStringList &args)
{
    // the name is part of the setup: the hub must say it
    return CommandHub::WithStatus(ctx, args.value(0), true,
                                  [&ctx, &args](CommandHub &session) { return Save(ctx, session, args.value(1)); });
}

int BackupCommands::Save(CliContext &ctx, CommandHub &session, const QString &path)
{
    const HubTarget &target = session.Target();
    HubSetup setup;
    setup.source = target.info;
    // Without a valid name in the hub's reply hasName is false, and a later restore from this file
    // leaves the hub's name alone.
    setup.hasName = target.nameValid;
    setup.name = target.nameValid ? target.info.nameText() : QString();
    // The module in each slot is kept with the blocks so that Write can compare it with the target
    // hub, slot by slot.
    for (int s = 0; s < StatusBlock::SLOT_COUNT; ++s)
        setup.moduleTypes[s] = quint8(session.Device().GetModuleType(s));
    const int rc = ReadBlocks(session, &setup);
    if (rc != ExitOk)
        return rc;
    QByteArray json;
    // Serialised inside InEnglish, so that nothing in the file depends on the operator's language.
    ctx.InEnglish([&json, &setup] { json = setup.ToJson(); });
    if (path == QLatin1String("-")) {
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fflush(stdout);
    } else {
        // a failed save leaves an older backup as it was
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and commit() renames it over path. A short write
        // counts as a failure too, and then commit() is not reached.
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
            return CliContext::Fail(ExitFile, tr("cannot write %1: %2").arg(path, file.errorString()));
        CliContext::Note(tr("Saved the setup of %1 to %2.").arg(target.Describe(), path));
    }
    return ExitOk;
}

// The file is read and parsed before the hub is opened, so a file that is no setup ends the
// command with nothing written.
int BackupCommands::Restore(CliContext &ctx, const QStringList &args)
{
    const QString path = args.value(1);
    QFile file(path);
    // With "-" the QFile reads the already open stdin handle and its file name is not used.
    const bool opened = path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened)
        return CliContext::Fail(ExitFile, tr("cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray json = file.readAll();
    HubSetup setup;
    QString error;
    if (!HubSetup::FromJson(json, &setup, &error))
        return CliContext::Fail(ExitBadArgument, tr("%1 is not a hub setup: %2").arg(path, error));

    return CommandHub::WithStatus(ctx, args.value(0), true, [&ctx, &setup, &path](CommandHub &session) {
        return Write(ctx, session, setup, path);
    });
}

// Nothing is rolled back: a failure midway leaves the parts already written on the hub, and
// partly() names them to the operator.
int BackupCommands::Write(CliContext &ctx, CommandHub &session, const HubSetup &setup, const QString &path)
{
    const HubTarget &target = session.Target();
    HubDevice &device = session.Device();
    int rc = ExitOk;
    // A configuration is laid out by hub kind and by the module in each slot: another layout
    // would turn its bits into other settings.
    if (setup.source.kind != target.info.kind && !ctx.force)
        return CliContext::Fail(ExitBadArgument, tr("%1 holds the setup of a %2 (kind %3), but %4 is kind %5 "
                                                    "(--force writes it anyway)")
                                                     .arg(path, HubSetup::KindName(setup.source.kind))
                                                     .arg(setup.source.kind)
                                                     .arg(target.Describe())
                                                     .arg(target.info.kind));
    // ctx.force in the loop condition skips the whole layout check. Otherwise the first slot that
    // differs is reported by its letter (s = 2 prints as C), and type 0 reads as "nothing".
    for (int s = 0; s < StatusBlock::SLOT_COUNT && !ctx.force; ++s) {
        const int here = device.GetModuleType(s);
        if (here != setup.moduleTypes[s])
            return CliContext::Fail(ExitBadArgument, tr("slot %1 holds %2 here but %3 in %4 (--force writes it anyway)")
                                                         .arg(QLatin1Char('A' + s))
                                                         .arg(here ? ModuleTypeName(here) : tr("nothing"),
                                                              setup.moduleTypes[s] ? ModuleTypeName(setup.moduleTypes[s]) : tr("nothing"),
                                                              path));
    }

    // A restore makes the hub hold the setup: its blocks go whole. Each block is read just
    // before it is written, to tell which fields the restore changed.
    QStringList written;
    QJsonArray writtenKeys;  // the same for --json, in words a script can rely on
    QList<FieldChanges::Change> changes;
    // Wraps the failures between the first write and the last. While nothing is written yet it
    // prints no note, and the exit code passes through unchanged.
    auto partly = [&written](int code) {
        if (!written.isEmpty())
            CliContext::Note(tr("Written before the failure: %1.").arg(written.join(QStringLiteral(", "))));
        return code;
    };
    if (setup.hasName) {
        // Taken before SetName, for the change list. A hub without a valid name counts as having
        // had an empty one.
        const QString was = target.nameValid ? target.info.nameText() : QString();
        if ((rc = session.SetName(setup.name)) != ExitOk)
            return partly(rc);
        written << tr("name");
        writtenKeys.append(QStringLiteral("name"));
        if (was != setup.name)
            changes << FieldChanges::Change{QStringLiteral("name"), tr("Name"), was, setup.name};
    }
    if ((rc = session.ReadConfig()) != ExitOk)
        return partly(rc);
    // A copy, because the write below goes through the same device object and the old block is
    // still needed for the change list.
    const ConfigBlock configBefore = device.GetConfigBlock();
    ConfigBlock whole, configAfter;
    // Every bit of the mask is set, so the write covers the whole block and not just the bits of
    // one edited field.
    std::memset(whole.bytes, 0xFF, sizeof whole.bytes);
    if ((rc = session.WriteConfigChecked(setup.config, whole, &configAfter)) != ExitOk)
        return partly(rc);
    // Module types and hub kind go along because they decide which setting each bit belongs to.
    changes += FieldChanges::Config(configBefore, setup.config, ModuleTypesOf(device.GetStatusBlock()), target.info.kind);
    written << tr("configuration");
    writtenKeys.append(QStringLiteral("configuration"));
    TimingWire recordsBefore[TIMING_RECORD_COUNT], wholeRecords[TIMING_RECORD_COUNT], recordsAfter[TIMING_RECORD_COUNT];
    if ((rc = session.ReadRecords(recordsBefore)) != ExitOk)
        return partly(rc);
    for (TimingWire &mask : wholeRecords)
        std::memset(mask.bytes, 0xFF, sizeof mask.bytes);
    if ((rc = session.WriteTimingChecked(setup.timing, wholeRecords, recordsAfter)) != ExitOk)
        return partly(rc);
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i)
        changes += FieldChanges::Timing(i, recordsBefore[i], setup.timing[i]);
    written << tr("timing records");
    writtenKeys.append(QStringLiteral("timing"));

    // The hub reports its name in its discovery reply: ask it again.
    HubTarget now = target;  // as the hub reports itself after the restore
    // A setup without a name changed nothing in the discovery reply, so the lookup is skipped and
    // now stays as the hub reported itself at the start.
    if (setup.hasName) {
        HubTarget after;
        // Looked up by address: if the operator named the hub by its old name, that name may no
        // longer find it.
        if (!HubTarget::Lookup(ctx, target.info.hubAddress, &after))
            return CliContext::Fail(ExitNoAnswer, tr("the hub no longer answers to confirm its name"));
        // Both values go into the outer text through one arg() call, so a hub name that contains
        // "%2" is not taken for a placeholder.
        if (!after.nameValid || after.info.nameText() != setup.name)
            return CliContext::Fail(ExitMismatch, tr("after the restore the hub differs from %2 in %1")
                                                      .arg(tr("the name (\"%1\")").arg(after.info.nameText()), path));
        now = after;
    }
    if (ctx.json) {
        QJsonArray changed;
        for (const FieldChanges::Change &c : qAsConst(changes))
            changed.append(c.ToJson());
        // "verified" can be a constant here because each failed write or check above has already
        // returned. "changes" may be empty while "written" is not.
        CliContext::PrintJson(QJsonObject{{QStringLiteral("hub"), now.ToJson()},
                                          {QStringLiteral("file"), path},
                                          {QStringLiteral("written"), writtenKeys},
                                          {QStringLiteral("verified"), true},
                                          {QStringLiteral("changes"), changed}});
        return ExitOk;
    }
    QStringList lines{tr("Restored %1 to %2 and read it back: %3 match.")
                          .arg(path, target.Describe(), written.join(QStringLiteral(", ")))};
    if (changes.isEmpty())
        lines << tr("The hub held this setup already: nothing changed.");
    else
        lines << tr("Changed:");
    for (const FieldChanges::Change &c : qAsConst(changes))
        lines << QStringLiteral("  ") + c.ToText();
    CliContext::Print(lines.join(QLatin1Char('\n')));
    return ExitOk;
}
