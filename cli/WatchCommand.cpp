#include "WatchCommand.h"

#include "CliContext.h"
#include "HubTarget.h"
#include "MetricsText.h"

#include "hub/model/BaseStatus.h"
#include "hub/model/ModuleStatus.h"
#include "hub/protocol/NetHelpers.h"
#include "hub/wire/TimingPolicy.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

namespace {

QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString volts(int mv)
{
    return QString::number(mv / 1000.0, 'f', 3);
}

}  // namespace

QString WatchCommand::Line(const FleetReader::Hub &h)
{
    const StatusSample &s = h.latest;
    QStringList parts{timeText(s.timeMs),
                      tr("%1 (%2, %3)").arg(h.info.nameText(), FormatSerial(h.info.serial), FormatIPv4(h.info.hubAddress))};
    if (!h.IsUp()) {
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
        parts << tr("%1 %2").arg(StatusSample::SlotKey(m),
                                 mod.error ? ModuleStatus::ErrorText(mod.error) : mod.ready ? tr("ready") : tr("not ready"));
    }
    const BaseStatus::Layout layout = BaseStatus::LayoutFor(int(h.info.kind));
    const QVector<BaseStatus::Gauge> vg = BaseStatus::VoltageGauges(layout);
    for (int i = 0; i < vg.size() && i < StatusSample::kMaxVoltages; ++i)
        parts << tr("%1 %2 V").arg(QLatin1String(vg[i].key), volts(s.voltages[i]));
    const QVector<BaseStatus::Gauge> tg = BaseStatus::TemperatureGauges(layout);
    for (int i = 0; i < tg.size() && i < StatusSample::kMaxTemperatures; ++i) {
        if (s.temperatures[i] != StatusSample::kNoTemperature)
            parts << tr("%1 %2 °C").arg(QLatin1String(tg[i].key)).arg(s.temperatures[i]);
    }
    return parts.join(QStringLiteral("  "));
}

QJsonObject WatchCommand::Json(const FleetReader::Hub &h)
{
    const StatusSample &s = h.latest;
    QJsonObject o{{QStringLiteral("time"), timeText(s.timeMs)},
                  {QStringLiteral("serial"), FormatSerial(h.info.serial)},
                  {QStringLiteral("name"), h.info.nameText()},
                  {QStringLiteral("address"), FormatIPv4(h.info.hubAddress)},
                  {QStringLiteral("kind"), MetricsText::KindLabel(h.info.kind)},
                  {QStringLiteral("answering"), h.IsUp()},
                  {QStringLiteral("answered"), s.answered}};
    if (!s.answered)
        return o;
    QJsonArray batteries;
    for (int i = 0; i < s.batteryCount; ++i) {
        const StatusSample::Battery &b = s.batteries[i];
        QJsonObject j{{QStringLiteral("battery"), StatusSample::BatteryKey(b)},
                      {QStringLiteral("charge"), b.charge},
                      {QStringLiteral("voltageMv"), b.millivolts},
                      {QStringLiteral("currentMa"), b.milliamps}};
        if (b.temperature != StatusSample::kNoTemperature)
            j.insert(QStringLiteral("temperature"), b.temperature);
        batteries.append(j);
    }
    QJsonArray modules;
    for (int m = 0; m < StatusBlock::SLOT_COUNT; ++m) {
        if (s.modules[m].type != MODULE_NONE)
            modules.append(QJsonObject{{QStringLiteral("slot"), StatusSample::SlotKey(m)},
                                       {QStringLiteral("type"), s.modules[m].type},
                                       {QStringLiteral("ready"), s.modules[m].ready},
                                       {QStringLiteral("error"), s.modules[m].error}});
    }
    const BaseStatus::Layout layout = BaseStatus::LayoutFor(int(h.info.kind));
    QJsonObject voltages, temperatures;
    const QVector<BaseStatus::Gauge> vg = BaseStatus::VoltageGauges(layout);
    for (int i = 0; i < vg.size() && i < StatusSample::kMaxVoltages; ++i)
        voltages.insert(QLatin1String(vg[i].key), s.voltages[i]);
    const QVector<BaseStatus::Gauge> tg = BaseStatus::TemperatureGauges(layout);
    for (int i = 0; i < tg.size() && i < StatusSample::kMaxTemperatures; ++i) {
        if (s.temperatures[i] != StatusSample::kNoTemperature)
            temperatures.insert(QLatin1String(tg[i].key), s.temperatures[i]);
    }
    o.insert(QStringLiteral("batteries"), batteries);
    o.insert(QStringLiteral("modules"), modules);
    o.insert(QStringLiteral("voltagesMv"), voltages);
    o.insert(QStringLiteral("temperatures"), temperatures);
    return o;
}

int WatchCommand::Run(CliContext &ctx, const QStringList &args)
{
    QVector<HubInfo> hubs;
    for (const QString &text : args) {
        HubTarget target;
        const int rc = HubTarget::Resolve(ctx, text, false, &target);
        if (rc != ExitOk)
            return rc;
        hubs.append(target.info);
    }
    FleetReader reader(TimingPolicy::RefreshPeriodMs());
    // What was last printed per hub: whether it answered, and its readings.
    std::vector<bool> printed(size_t(hubs.size()), false), wasUp(size_t(hubs.size()), false);
    std::vector<StatusSample> last(size_t(hubs.size()));
    const bool json = ctx.json;
    QObject::connect(&reader, &FleetReader::sampled, &reader, [&](int index) {
        const size_t i = size_t(index);
        const FleetReader::Hub &h = reader.Hubs().at(i);
        const bool up = h.IsUp();
        // A single missed read is not news; two in a row are, as in the views.
        if (!h.latest.answered && up)
            return;
        if (printed[i] && up == wasUp[i] && (!up || h.latest.SameReadings(last[i])))
            return;
        printed[i] = true;
        wasUp[i] = up;
        if (h.latest.answered)
            last[i] = h.latest;
        if (json)
            CliContext::Print(QString::fromUtf8(QJsonDocument(Json(h)).toJson(QJsonDocument::Compact)));
        else
            CliContext::Print(Line(h));
    });
    reader.SetHubs(hubs);
    return QCoreApplication::exec();
}
