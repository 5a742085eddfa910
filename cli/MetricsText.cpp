#include "MetricsText.h"

#include "hub/model/BaseStatus.h"
#include "hub/model/ModuleStatus.h"
#include "hub/protocol/NetHelpers.h"

#include <QStringList>

#include <functional>

namespace {

QString number(double v)
{
    return QString::number(v, 'g', 12);
}

// One metric family: its header once, then a line per series.
class Family
{
public:
    Family(QStringList &out, const char *name, const char *type, const char *help) : out(out), name(QLatin1String(name))
    {
        out << QStringLiteral("# HELP %1 %2").arg(this->name, QLatin1String(help))
            << QStringLiteral("# TYPE %1 %2").arg(this->name, QLatin1String(type));
    }
    void Add(const QString &labels, double value) { out << QStringLiteral("%1{%2} %3").arg(name, labels, number(value)); }
    void AddPlain(double value) { out << QStringLiteral("%1 %2").arg(name, number(value)); }

private:
    QStringList &out;
    QString name;
};

QString label(const char *name, const QString &value)
{
    return QStringLiteral(",%1=\"%2\"").arg(QLatin1String(name), MetricsText::Escape(value));
}

QString hubLabels(const HubInfo &info)
{
    return (label("serial", FormatSerial(info.serial)) + label("name", info.nameText()) +
            label("address", FormatIPv4(info.hubAddress)) + label("kind", MetricsText::KindLabel(info.kind)))
        .mid(1);
}

}  // namespace

QString MetricsText::Escape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            out += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QString MetricsText::KindLabel(quint32 kind)
{
    return ModuleStatus::KindKey(kind);
}

QByteArray MetricsText::Render(const std::vector<FleetReader::Hub> &hubs)
{
    QStringList out;
    // Readings come from the last answer only: a silent hub keeps up and its last answer time.
    auto perHub = [&](const char *name, const char *type, const char *help,
                      const std::function<void(Family &, const FleetReader::Hub &, const QString &)> &each) {
        Family f(out, name, type, help);
        for (const FleetReader::Hub &h : hubs)
            each(f, h, hubLabels(h.info));
    };
    auto answered = [](const FleetReader::Hub &h) { return h.IsUp() && h.latest.answered; };

    perHub("zoq_hub_up", "gauge", "1 when the hub answers its status reads, 0 when it was discovered but does not.",
           [](Family &f, const FleetReader::Hub &h, const QString &l) { f.Add(l, h.IsUp() ? 1 : 0); });
    perHub("zoq_hub_info", "gauge", "The hub's firmware version, as a label; always 1.",
           [](Family &f, const FleetReader::Hub &h, const QString &l) {
               f.Add(l + label("firmware", QStringLiteral("%1.%2.%3").arg(h.info.fwMajor).arg(h.info.fwMinor).arg(h.info.fwBuild)), 1);
           });
    perHub("zoq_hub_last_answer_timestamp_seconds", "gauge", "When the hub last answered a status read (Unix time).",
           [](Family &f, const FleetReader::Hub &h, const QString &l) {
               if (h.everAnswered)
                   f.Add(l, double(h.lastAnswerMs) / 1000.0);
           });

    using Battery = StatusSample::Battery;
    auto perBattery = [&](const char *name, const char *help, const std::function<double(const Battery &)> &value,
                          const std::function<bool(const Battery &)> &has = {}) {
        perHub(name, "gauge", help, [&](Family &f, const FleetReader::Hub &h, const QString &l) {
            if (!answered(h))
                return;
            for (int i = 0; i < h.latest.batteryCount; ++i) {
                const Battery &b = h.latest.batteries[i];
                if (!has || has(b))
                    f.Add(l + label("battery", StatusSample::BatteryKey(b)), value(b));
            }
        });
    };
    perBattery("zoq_hub_battery_charge_ratio", "Battery charge, 0 to 1.",
               [](const Battery &b) { return qMin(100, int(b.charge)) / 100.0; });
    perBattery("zoq_hub_battery_voltage_volts", "Battery voltage.", [](const Battery &b) { return b.millivolts / 1000.0; });
    perBattery("zoq_hub_battery_current_amperes", "Battery current, positive while charging.",
               [](const Battery &b) { return b.milliamps / 1000.0; });
    perBattery("zoq_hub_battery_temperature_celsius", "Battery temperature.", [](const Battery &b) { return b.temperature; },
               [](const Battery &b) { return b.temperature != StatusSample::kNoTemperature; });

    perHub("zoq_hub_voltage_volts", "gauge", "Base supply voltages.", [&](Family &f, const FleetReader::Hub &h, const QString &l) {
        if (!answered(h))
            return;
        const QVector<BaseStatus::Gauge> gauges = BaseStatus::VoltageGauges(BaseStatus::LayoutFor(int(h.info.kind)));
        for (int i = 0; i < gauges.size() && i < StatusSample::kMaxVoltages; ++i)
            f.Add(l + label("rail", QLatin1String(gauges[i].key)), h.latest.voltages[i] / 1000.0);
    });
    perHub("zoq_hub_temperature_celsius", "gauge", "Base temperatures.", [&](Family &f, const FleetReader::Hub &h, const QString &l) {
        if (!answered(h))
            return;
        const QVector<BaseStatus::Gauge> gauges = BaseStatus::TemperatureGauges(BaseStatus::LayoutFor(int(h.info.kind)));
        for (int i = 0; i < gauges.size() && i < StatusSample::kMaxTemperatures; ++i) {
            if (h.latest.temperatures[i] != StatusSample::kNoTemperature)
                f.Add(l + label("sensor", QLatin1String(gauges[i].key)), h.latest.temperatures[i]);
        }
    });
    auto perModule = [&](const char *name, const char *help, const std::function<double(const StatusSample::Module &)> &value) {
        perHub(name, "gauge", help, [&](Family &f, const FleetReader::Hub &h, const QString &l) {
            if (!answered(h))
                return;
            for (int s = 0; s < StatusBlock::SLOT_COUNT; ++s) {
                if (h.latest.modules[s].type != MODULE_NONE)
                    f.Add(l + label("slot", StatusSample::SlotKey(s)), value(h.latest.modules[s]));
            }
        });
    };
    perModule("zoq_hub_module_ready", "1 when the module reports itself ready.",
              [](const StatusSample::Module &m) { return m.ready ? 1 : 0; });
    perModule("zoq_hub_module_error_code", "The module's error code; 0 no error.",
              [](const StatusSample::Module &m) { return m.error; });

    Family discovered(out, "zoq_hub_exporter_discovered_hubs", "gauge", "Hubs found by the last discovery.");
    discovered.AddPlain(double(hubs.size()));
    return (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}
