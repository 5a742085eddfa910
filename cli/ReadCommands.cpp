/*
 * Runs the commands that only read from a hub and prints what they find as aligned text or as one
 * JSON object. Discover gathers hubs itself, by broadcast or by asking one address. The other
 * three hand a lambda to CommandHub::WithStatus and work on the session it passes in, reading
 * further blocks through that session before decoding them from its device. Output is printed once
 * everything has been read, so a failed read returns its exit code without a partial report.
 */
#include "ReadCommands.h"

#include "CliContext.h"
#include "CliLogging.h"
#include "CommandHub.h"
#include "HubTarget.h"
#include "StatusReport.h"
#include "TimingReport.h"

#include "hub/model/ConfigFields.h"
#include "hub/model/HubMath.h"
#include "hub/files/HubSetup.h"
#include "hub/protocol/NetHelpers.h"

#include <QJsonArray>

namespace {

// Columns padded to their widest cell.
QString table(const QVector<QStringList> &rows)
{
    // The first pass finds each column's widest cell, the second pads to that width plus two
    // blanks. Cells of 4 and 9 characters in one column are both padded to 11. The last cell of a
    // row stays unpadded, so lines carry no trailing blanks.
    QVector<int> width;
    for (const QStringList &r : rows) {
        for (int i = 0; i < r.size(); ++i) {
            // Rows may differ in length: a column gets its width entry when the first row that
            // reaches it is seen.
            if (i >= width.size())
                width.append(0);
            width[i] = qMax(width[i], r[i].size());
        }
    }
    QStringList lines;
    for (const QStringList &r : rows) {
        QString line;
        for (int i = 0; i < r.size(); ++i)
            line += i + 1 < r.size() ? r[i].leftJustified(width[i] + 2) : r[i];
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

int ReadCommands::Discover(CliContext &ctx, const QStringList &)
{
    QVector<HubTarget> hubs;
    if (!ctx.to.isEmpty()) {
        quint32 address = 0;
        if (!CliContext::ParseAddress(ctx.to, &address) || address == 0 || address == 0xFFFFFFFFu)
            return CliContext::Fail(ExitBadArgument, tr("--to needs the address of one hub, not %1").arg(ctx.to));
        HubTarget t;
        if (HubTarget::Lookup(ctx, address, &t))
            hubs.append(t);
    } else {
        // A hub whose reply (or our broadcast) was lost is heard in another round: as many
        // broadcasts as the retries allow, each hub listed once, in the order first heard.
        for (int round = 0; round <= ctx.retries; ++round) {
            // With retries at 2 this makes three broadcasts, and the later ones are sent even if
            // the first was answered, since a silent hub cannot be told from an absent one.
            for (const HubTarget &t : HubTarget::DiscoverAll(ctx)) {
                bool known = false;
                // The hub's address is the identity here: two replies from the same address count
                // as one hub, and the first one heard is kept.
                for (const HubTarget &h : hubs)
                    known = known || h.info.hubAddress == t.info.hubAddress;
                if (known)
                    continue;
                hubs.append(t);
                // Numbers the hub by its place in the merged list. The size is taken after the
                // append, so the first hub gets 1 and the numbering runs on across rounds.
                hubs.last().info.listIndex = quint32(hubs.size());
                if (round > 0)
                    qCDebug(lcCli).noquote() << tr("%1 answered broadcast %2 of %3")
                                                    .arg(FormatIPv4(t.info.hubAddress))
                                                    .arg(round + 1)
                                                    .arg(ctx.retries + 1);
            }
        }
    }

    if (ctx.json) {
        // With no hub found this still prints an object with an empty list, so a script gets valid
        // JSON along with the not-found exit code below.
        QJsonArray list;
        for (const HubTarget &t : hubs)
            list.append(t.ToJson());
        CliContext::PrintJson(QJsonObject{{QStringLiteral("hubs"), list}});
    } else if (!hubs.isEmpty()) {
        QVector<QStringList> rows{{tr("#"), tr("Name"), tr("Serial"), tr("Kind"), tr("Firmware"), tr("Address"),
                                   tr("Mask"), tr("Adapter")}};
        for (const HubTarget &t : hubs) {
            const HubInfo &h = t.info;
            // An adapter address of 0 is shown as routed instead of as 0.0.0.0.
            rows.append({QString::number(h.listIndex), h.nameText(), FormatSerial(h.serial),
                         tr("%1 (%2)").arg(HubSetup::KindName(h.kind)).arg(h.kind),
                         QStringLiteral("%1.%2.%3").arg(h.fwMajor).arg(h.fwMinor).arg(h.fwBuild),
                         FormatIPv4(h.hubAddress), FormatIPv4(h.hubMask),
                         h.adapterAddress ? FormatIPv4(h.adapterAddress) : tr("(routed)")});
        }
        CliContext::Print(table(rows));
    }
    if (hubs.isEmpty())
        return CliContext::Fail(ExitNotFound, ctx.to.isEmpty() ? tr("no hub answered") : tr("no hub answered at %1").arg(ctx.to));
    return ExitOk;
}

int ReadCommands::Status(CliContext &ctx, const QStringList &args)
{
    // args.value(0) yields an empty string when no hub was named, where args[0] would be out of
    // range.
    return CommandHub::WithStatus(ctx, args.value(0), false, [&ctx](CommandHub &session) {
        const HubTarget &target = session.Target();
        const StatusReport report(target.info.kind, session.Device().GetStatusBlock());
        if (ctx.json) {
            QJsonObject o = report.ToJson();
            o.insert(QStringLiteral("hub"), target.ToJson());
            CliContext::PrintJson(o);
        } else {
            CliContext::Print(target.Describe() + QLatin1Char('\n') + report.ToText());
        }
        return int(ExitOk);
    });
}

int ReadCommands::Config(CliContext &ctx, const QStringList &args)
{
    // the slot sections are laid out by the modules the status names
    return CommandHub::WithStatus(ctx, args.value(0), false, [&ctx](CommandHub &session) {
        // The configuration has to be read before Decode and GetConfigBlock look at the device. A
        // failure code is passed on unchanged.
        const int rc = session.ReadConfig();
        if (rc != ExitOk)
            return rc;
        const HubTarget &target = session.Target();
        const ConfigFields fields = ConfigFields::Decode(session.Device());
        const ConfigBlock &block = session.Device().GetConfigBlock();
        if (ctx.json) {
            QJsonObject o = fields.ToJson();
            // every slot with the same keys: a slot whose module has no settings has none
            QJsonArray slotArray;
            for (const QJsonValue &v : o.value(QStringLiteral("slots")).toArray()) {
                // The value taken from the array is a copy, so the completed slot goes into a new
                // array that replaces the old one under the same key.
                QJsonObject slot = v.toObject();
                for (const char *key : {"role", "fields"}) {
                    if (!slot.contains(QLatin1String(key)))
                        slot.insert(QLatin1String(key), QJsonValue());
                }
                // insert overwrites, so an empty slot has null here whatever name the decoder may
                // have given it.
                if (slot.value(QStringLiteral("moduleType")).toInt() == MODULE_NONE)
                    slot.insert(QStringLiteral("module"), QJsonValue());
                slotArray.append(slot);
            }
            o.insert(QStringLiteral("slots"), slotArray);
            o.insert(QStringLiteral("hub"), target.ToJson());
            o.insert(QStringLiteral("bytes"),
                     QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(block.bytes), CONFIG_BLOCK_SIZE).toHex(' ')));
            CliContext::PrintJson(o);
            return int(ExitOk);
        }
        QVector<QStringList> rows;
        // A field's text is preferred; the bare number is printed only for a field that has none.
        for (const ConfigFields::Field &f : fields.Base())
            rows.append({f.label, f.text.isEmpty() ? QString::number(f.value) : f.text});
        QStringList lines{target.Describe(), table(rows)};
        for (const ConfigFields::Slot &s : fields.Sections()) {
            const QString module = s.moduleType == MODULE_NONE ? tr("empty") : ModuleTypeName(s.moduleType);
            QStringList parts;
            for (const ConfigFields::Field &f : s.fields)
                parts << tr("%1 %2").arg(f.label.toLower(), f.text.isEmpty() ? QString::number(f.value) : f.text);
            // A slot without decoded fields shows its raw bytes in hex, so its contents still
            // appear in the report.
            if (parts.isEmpty())
                parts << tr("bytes %1").arg(QString::fromLatin1(s.bytes.toHex(' ')));
            lines << tr("Slot %1 (%2): %3").arg(QLatin1Char('A' + s.slot)).arg(module, parts.join(QStringLiteral(", ")));
        }
        CliContext::Print(lines.join(QLatin1Char('\n')));
        return int(ExitOk);
    });
}

int ReadCommands::Timing(CliContext &ctx, const QStringList &args)
{
    // Without an INDEX all records are read. An INDEX of 3 sets both ends to 3, so the loop below
    // runs once, for slot C. The range is checked before any hub is contacted.
    int first = 0, last = TIMING_RECORD_COUNT - 1;
    if (args.size() > 1) {
        bool ok = false;
        first = last = args[1].toInt(&ok);
        if (!ok || first < 0 || first >= TIMING_RECORD_COUNT)
            return CliContext::Fail(ExitBadArgument, tr("INDEX must be 0 (the base) to 4 (slot D), not %1").arg(args[1]));
    }
    return CommandHub::WithStatus(ctx, args.value(0), false, [&ctx, first, last](CommandHub &session) {
        QJsonArray records;
        QStringList lines{session.Target().Describe()};
        for (int i = first; i <= last; ++i) {
            const int rc = session.ReadTiming(i);
            if (rc != ExitOk)
                return rc;
            TimingRecord record;
            session.Device().GetTimingRecord(i, &record);
            // Record 0 belongs to the base and has no module; record i belongs to slot i - 1, so
            // record 1 takes the module type of slot A.
            const int type = i > 0 ? session.Device().GetModuleType(i - 1) : MODULE_NONE;
            records.append(TimingReport::ToJson(i, record, type));
            lines << TimingReport::ToText(i, record, type);
        }
        if (ctx.json)
            CliContext::PrintJson(QJsonObject{{QStringLiteral("hub"), session.Target().ToJson()},
                                              {QStringLiteral("records"), records}});
        else
            CliContext::Print(lines.join(QLatin1Char('\n')));
        return int(ExitOk);
    });
}
