/*
 * Watches hubs and prints a line when what is known of one has changed. Run resolves the arguments
 * to targets, registers each with a FleetReader and then stays in the event loop; the reader's
 * sampled signal drives the rest. Its handler compares the hub's state with what was last printed
 * for that id and passes news to Line or Json, which build their output from the state alone.
 */
#include "WatchCommand.h"

#include "CliContext.h"
#include "HubTarget.h"
#include "StatusReport.h"

#include "hub/history/FleetReader.h"

#include "hub/model/BaseStatus.h"
#include "hub/model/ModuleStatus.h"
#include "hub/protocol/NetHelpers.h"
#include "hub/wire/TimingPolicy.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <map>

namespace {

// UTC with milliseconds, so 0 gives 1970-01-01T00:00:00.000Z and lines do not depend on the local
// time zone.
QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Thousandths to units with three decimals: 12345 gives "12.345". Line uses it for milliamps as
// well.
QString volts(int mv)
{
    return QString::number(mv / 1000.0, 'f', 3);
}

}  // namespace

QString WatchCommand::Line(const FleetState::Hub &h)
{
    const StatusSample &s = h.latest;
    QStringList parts{timeText(h.lastReadEndMs),
                      tr("%1 (%2, %3)").arg(h.info.nameText(), FormatSerial(h.info.serial), FormatIPv4(h.info.hubAddress))};
    // Without readings the line ends here, so the sample's values are not shown for a silent hub.
    if (!h.HasReadings()) {
        parts << tr("not answering");
        return parts.join(QStringLiteral("  "));
    }
    parts << tr("answering");
    for (int i = 0; i < s.batteryCount; ++i) {
        const StatusSample::Battery &b = s.batteries[i];
        QString t = tr("%1 %2% %3 V %4 A").arg(StatusSample::BatteryName(b)).arg(b.charge).arg(volts(b.millivolts), volts(b.milliamps));
        if (b.temperature != StatusSample::kNoTemperature)
            t += tr(" %1 °C").arg(b.temperature);
        parts << t;
    }
    for (int m = 0; m < StatusBlock::SLOT_COUNT; ++m) {
        const StatusSample::Module &mod = s.modules[m];
        if (mod.type == MODULE_NONE)
            continue;
        // An error code wins over the ready flag: a module with both shows the error's text.
        parts << tr("%1 %2").arg(StatusSample::SlotKey(m),
                                 mod.error ? ModuleStatus::ErrorText(mod.error) : mod.ready ? tr("ready") : tr("not ready"));
    }
    const BaseStatus::Layout layout = BaseStatus::LayoutFor(int(h.info.kind));
    const QVector<BaseStatus::Gauge> vg = BaseStatus::VoltageGauges(layout);
    // Gauge i names reading i; the second bound keeps a longer layout from reading past the
    // sample's array.
    for (int i = 0; i < vg.size() && i < StatusSample::kMaxVoltages; ++i)
        parts << tr("%1 %2 V").arg(QLatin1String(vg[i].key), volts(s.voltages[i]));
    const QVector<BaseStatus::Gauge> tg = BaseStatus::TemperatureGauges(layout);
    for (int i = 0; i < tg.size() && i < StatusSample::kMaxTemperatures; ++i) {
        if (s.temperatures[i] != StatusSample::kNoTemperature)
            parts << tr("%1 %2 °C").arg(QLatin1String(tg[i].key)).arg(s.temperatures[i]);
    }
    return parts.join(QStringLiteral("  "));
}

QJsonObject WatchCommand::Json(const HubTarget &target, const FleetState::Hub &h)
{
    QJsonObject o;
    if (h.HasReadings()) {
        o = StatusReport(h.info.kind, h.status).ToJson();
    } else {
        // The reading keys stay present as null, so a consumer finds them in each line.
        for (const char *key : {"base", "slots", "lampsDecoded"})
            o.insert(QLatin1String(key), QJsonValue());
    }
    o.insert(QStringLiteral("hub"), target.ToJson());
    o.insert(QStringLiteral("time"), timeText(h.lastReadEndMs));
    o.insert(QStringLiteral("answering"), h.HasReadings());
    // "time" is the end of the latest read, "readingTime" that of the last answer, null if there
    // has been none.
    o.insert(QStringLiteral("readingTime"), h.everAnswered ? QJsonValue(timeText(h.lastAnswerMs)) : QJsonValue());
    o.insert(QStringLiteral("formatVersion"), CliContext::kJsonFormatVersion);
    return o;
}

int WatchCommand::Run(CliContext &ctx, const QStringList &args)
{
    QVector<HubTarget> targets;
    for (const QString &text : args) {
        HubTarget target;
        const int rc = HubTarget::Resolve(ctx, text, false, &target);
        // The first argument that fails to resolve ends the command with its code, before any hub
        // is read.
        if (rc != ExitOk)
            return rc;
        targets.append(target);
    }
    FleetReader reader(TimingPolicy::RefreshPeriodMs(), ctx.retries, TimingPolicy::RefreshPeriodMs());
    // What was last printed per hub: whether it answered, and its readings.
    struct Printed
    {
        int target = 0;
        bool printed = false;
        bool up = false;
        StatusSample readings;
    };
    std::map<quint32, Printed> printed;
    for (int i = 0; i < targets.size(); ++i) {
        const QVector<quint32> ids = reader.SetHubs({targets[i].info}, targets[i].identified);
        // Entries are keyed by the reader's id, which the signal carries. Should two arguments
        // yield the same id, they share one entry and the later target is the one shown in JSON.
        printed[ids.first()].target = i;
    }
    const bool json = ctx.json;
    // The captures are references to locals of Run, which hold while it waits in exec() below.
    QObject::connect(&reader, &FleetReader::sampled, &reader, [&](quint32 id) {
        const FleetState::Hub *h = reader.State().Find(id);
        const auto p = printed.find(id);
        if (!h || p == printed.end())
            return;
        // A read left unanswered keeps the last readings; two in a row are news, as in the views.
        const bool up = h->HasReadings();
        // The first sample is printed in any case. After that a line needs a change of state or,
        // while answering, different readings; a hub that stays silent prints once.
        if (p->second.printed && up == p->second.up && (!up || h->latest.SameReadings(p->second.readings)))
            return;
        p->second.printed = true;
        p->second.up = up;
        if (up)
            p->second.readings = h->latest;
        if (json) {
            QJsonObject line;
            ctx.InEnglish([&] { line = Json(targets[p->second.target], *h); });
            CliContext::Print(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
        } else {
            CliContext::Print(Line(*h));
        }
    });
    return QCoreApplication::exec();
}
