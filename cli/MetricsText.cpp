/*
 * Writes the state of the hubs in the Prometheus text format, for a whole fleet (Render) or for
 * one probed hub (RenderProbe). Both fill a Writer through renderHubs, which goes metric by metric
 * and within each hub by hub, because the format wants all lines of one metric together below its
 * HELP and TYPE lines. Writer::Add takes the metric's name from the last Family call, so Family
 * has to come first. Label texts carry a leading comma so that they can simply be joined; Add
 * removes the first one.
 */
#include "MetricsText.h"

#include "hub/model/BaseStatus.h"
#include "hub/model/ModuleStatus.h"
#include "hub/protocol/NetHelpers.h"

#include <charconv>
#include <cmath>
#include <functional>

namespace {

using Hub = FleetState::Hub;
using Hubs = std::vector<const Hub *>;

// Gives for example ,serial="H1-1234-5678" with the value escaped, ready to be joined to further
// labels.
QByteArray label(const char *name, const QString &value)
{
    return QByteArray(",") + name + "=\"" + MetricsText::Escape(value).toUtf8() + '"';
}

// The text is built in one buffer: a fleet of a thousand hubs is some 25,000 lines a scrape.
class Writer
{
public:
    QByteArray out;

    void Family(const char *name, const char *type, const char *help)
    {
        // Only the pointer is kept for the Add calls that follow, so the name has to outlive them,
        // as a string literal does. The help text is written as it is and must not contain a line
        // break.
        current = name;
        out += "# HELP ";
        out += name;
        out += ' ';
        out += help;
        out += "\n# TYPE ";
        out += name;
        out += ' ';
        out += type;
        out += '\n';
    }
    // Each part of the labels starts with a comma (or is empty).
    void Add(const QByteArray &labels, double value, const char *suffix = "") { Add(labels, QByteArray(), value, suffix); }
    // The labels come in two parts so that a hub's ready-made serial label can be followed by a
    // battery or slot label without building a joined string. ,serial="X" and ,slot="A" come out
    // as {serial="X",slot="A"}.
    void Add(const QByteArray &labels, const QByteArray &more, double value, const char *suffix = "")
    {
        out += current;
        // The suffix serves the histogram, whose _bucket, _sum and _count lines belong to one
        // family.
        out += suffix;
        if (!labels.isEmpty() || !more.isEmpty()) {
            out += '{';
            if (!labels.isEmpty())
                out.append(labels.constData() + 1, labels.size() - 1);
            // The second part loses its comma only when it comes first; after a first part the
            // comma is the separator.
            if (!more.isEmpty())
                out.append(labels.isEmpty() ? more.constData() + 1 : more.constData(), labels.isEmpty() ? more.size() - 1 : more.size());
            out += '}';
        }
        out += ' ';
        Number(value);
        out += '\n';
    }

private:
    // The shortest text that reads back as the same double; whole numbers without a point.
    void Number(double v)
    {
        char text[32];
        std::to_chars_result r;
        // Without this branch 100000 would come out as 1e+05, its shortest form. Below 1e15 the
        // cast to long long is exact; infinity and NaN fail the test and go to the floating-point
        // form.
        if (v == std::floor(v) && std::fabs(v) < 1e15)
            r = std::to_chars(text, text + sizeof text, static_cast<long long>(v));
        else
            r = std::to_chars(text, text + sizeof text, v);
        // to_chars writes no terminating zero, so the length comes from the returned pointer.
        out.append(text, int(r.ptr - text));
    }

    const char *current = "";
};

// The hubs and their serial labels, made once a scrape.
struct Labelled
{
    // A reference, not a copy: the list has to live as long as this object. serials[i] belongs to
    // hubs[i].
    const Hubs &hubs;
    std::vector<QByteArray> serials;
    explicit Labelled(const Hubs &h) : hubs(h)
    {
        serials.reserve(hubs.size());
        for (const Hub *hub : hubs)
            serials.push_back(label("serial", FormatSerial(hub->info.serial)));
    }
};

// One family with a line (or several) for each hub that has something to say.
void perHub(Writer &w, const Labelled &hubs, const char *name, const char *type, const char *help,
            const std::function<void(Writer &, const Hub &, const QByteArray &)> &each)
{
    // The HELP and TYPE lines are written even when no hub adds a line below them.
    w.Family(name, type, help);
    for (size_t i = 0; i < hubs.hubs.size(); ++i)
        each(w, *hubs.hubs[i], hubs.serials[i]);
}

// Labels of fixed names, made once.
const QByteArray &batteryLabel(const StatusSample::Battery &b)
{
    // Built on the first call and kept for the whole run, which is what allows a reference to be
    // returned.
    static const std::vector<QByteArray> inSlot{label("battery", QStringLiteral("A")), label("battery", QStringLiteral("B")),
                                               label("battery", QStringLiteral("C")), label("battery", QStringLiteral("D"))};
    static const QByteArray top = label("battery", QStringLiteral("top")), bottom = label("battery", QStringLiteral("bottom")),
                            pack1 = label("battery", QStringLiteral("pack1")), pack2 = label("battery", QStringLiteral("pack2"));
    if (b.type == MODULE_MINI_TOP_BATTERY)
        return top;
    if (b.type == MODULE_MINI_BOTTOM_BATTERY)
        return bottom;
    if (b.type == MODULE_TWELVE_BATTERY)
        return b.pack == 0 ? pack1 : pack2;
    // A slot number beyond the last one is reported as the last slot instead of reading past the
    // list. The list has four entries, so SLOT_COUNT must not exceed four.
    return inSlot[size_t(qMin<int>(b.slot, StatusBlock::SLOT_COUNT - 1))];
}

const QByteArray &slotLabel(int slot)
{
    static const std::vector<QByteArray> all{label("slot", QStringLiteral("A")), label("slot", QStringLiteral("B")),
                                               label("slot", QStringLiteral("C")), label("slot", QStringLiteral("D"))};
    // Out-of-range slots are drawn to the nearest end, A or the last one; as above, there are four
    // labels to choose from.
    return all[size_t(qBound(0, slot, StatusBlock::SLOT_COUNT - 1))];
}

QByteArray keyLabel(const char *name, const char *key)
{
    // Unlike label, this escapes nothing, so the key must be free of quotes, backslashes and line
    // breaks.
    return QByteArray(",") + name + "=\"" + key + '"';
}

void renderHubs(Writer &w, const Hubs &list, qint64 nowMs)
{
    // The serial labels are made once here and used by every family below.
    const Labelled hubs(list);
    perHub(w, hubs, "zoq_hub_up", "gauge",
           "1 while the hub answers its status reads, 0 after two reads in a row without an answer.",
           [](Writer &w, const Hub &h, const QByteArray &l) { w.Add(l, h.IsUp() ? 1 : 0); });
    perHub(w, hubs, "zoq_hub_info", "gauge", "The hub's name, address, kind and firmware, as labels; always 1.",
           [](Writer &w, const Hub &h, const QByteArray &l) {
               // The descriptive values sit in labels of this one metric, so a renamed hub starts
               // a new series here while its other series, labelled by serial number, go on.
               w.Add(l + label("name", h.info.nameText()) + label("address", FormatIPv4(h.info.hubAddress)) +
                         label("kind", MetricsText::KindLabel(h.info.kind)) +
                         label("firmware", QStringLiteral("%1.%2.%3").arg(h.info.fwMajor).arg(h.info.fwMinor).arg(h.info.fwBuild)),
                     1);
           });
    perHub(w, hubs, "zoq_hub_last_seen_timestamp_seconds", "gauge",
           "When the hub last answered anything, a status read or a discovery (Unix time).",
           [](Writer &w, const Hub &h, const QByteArray &l) {
               // Zero means that the hub was never heard; it gets no line instead of a time in
               // 1970.
               if (h.lastSeenMs > 0)
                   w.Add(l, double(h.lastSeenMs) / 1000.0);
           });
    perHub(w, hubs, "zoq_hub_last_answer_timestamp_seconds", "gauge", "When the hub last answered a status read (Unix time).",
           [](Writer &w, const Hub &h, const QByteArray &l) {
               // Tests everAnswered and not HasReadings, so this time does not depend on whether
               // readings are still being served.
               if (h.everAnswered)
                   w.Add(l, double(h.lastAnswerMs) / 1000.0);
           });
    perHub(w, hubs, "zoq_hub_reading_age_seconds", "gauge",
           "Age of the readings served: a read the hub left unanswered keeps the last good ones until it counts as down.",
           [nowMs](Writer &w, const Hub &h, const QByteArray &l) {
               // An answer stamped later than nowMs, for instance after the clock was set back,
               // would give a negative age; it is reported as 0.
               if (h.HasReadings())
                   w.Add(l, double(qMax<qint64>(0, nowMs - h.lastAnswerMs)) / 1000.0);
           });

    using Battery = StatusSample::Battery;
    // Writes one family with a line for each battery of each hub that has readings; the optional
    // second function decides which batteries have this value.
    auto perBattery = [&](const char *name, const char *help, const std::function<double(const Battery &)> &value,
                          const std::function<bool(const Battery &)> &has = {}) {
        perHub(w, hubs, name, "gauge", help, [&](Writer &w, const Hub &h, const QByteArray &l) {
            if (!h.HasReadings())
                return;
            for (int i = 0; i < h.latest.batteryCount; ++i) {
                const Battery &b = h.latest.batteries[i];
                // An empty has function tests false, so without a filter every battery gets its
                // line.
                if (!has || has(b))
                    w.Add(l, batteryLabel(b), value(b));
            }
        });
    };
    // The charge is capped at 100 before dividing: 87 gives 0.87, and 104 gives 1.
    perBattery("zoq_hub_battery_charge_ratio", "Battery charge, 0 to 1.",
               [](const Battery &b) { return qMin(100, int(b.charge)) / 100.0; });
    perBattery("zoq_hub_battery_voltage_volts", "Battery voltage.", [](const Battery &b) { return b.millivolts / 1000.0; });
    perBattery("zoq_hub_battery_current_amperes", "Battery current, positive while charging.",
               [](const Battery &b) { return b.milliamps / 1000.0; });
    // kNoTemperature marks a missing value; leaving the line out keeps the marker from being read
    // as a real temperature.
    perBattery("zoq_hub_battery_temperature_celsius", "Battery temperature.", [](const Battery &b) { return b.temperature; },
               [](const Battery &b) { return b.temperature != StatusSample::kNoTemperature; });

    perHub(w, hubs, "zoq_hub_voltage_volts", "gauge", "Base supply voltages.", [](Writer &w, const Hub &h, const QByteArray &l) {
        if (!h.HasReadings())
            return;
        const QVector<BaseStatus::Gauge> gauges = BaseStatus::VoltageGauges(BaseStatus::LayoutFor(int(h.info.kind)));
        // Gauge i names voltages[i], so the gauge list for the hub's kind has to keep the order of
        // the sample. The second bound stops at the end of the sample's array; 12050 mV is written
        // as 12.05.
        for (int i = 0; i < gauges.size() && i < StatusSample::kMaxVoltages; ++i)
            w.Add(l, keyLabel("rail", gauges[i].key), h.latest.voltages[i] / 1000.0);
    });
    perHub(w, hubs, "zoq_hub_temperature_celsius", "gauge", "Base temperatures.", [](Writer &w, const Hub &h, const QByteArray &l) {
        if (!h.HasReadings())
            return;
        const QVector<BaseStatus::Gauge> gauges = BaseStatus::TemperatureGauges(BaseStatus::LayoutFor(int(h.info.kind)));
        for (int i = 0; i < gauges.size() && i < StatusSample::kMaxTemperatures; ++i) {
            // A sensor without a value is left out, but i still advances, so the later keys stay
            // with their own values.
            if (h.latest.temperatures[i] != StatusSample::kNoTemperature)
                w.Add(l, keyLabel("sensor", gauges[i].key), h.latest.temperatures[i]);
        }
    });
    auto perModule = [&](const char *name, const char *help, const std::function<double(const StatusSample::Module &)> &value) {
        perHub(w, hubs, name, "gauge", help, [&](Writer &w, const Hub &h, const QByteArray &l) {
            if (!h.HasReadings())
                return;
            for (int s = 0; s < StatusBlock::SLOT_COUNT; ++s) {
                // An empty slot gets no line at all, which sets it apart from a module that is
                // present but not ready.
                if (h.latest.modules[s].type != MODULE_NONE)
                    w.Add(l, slotLabel(s), value(h.latest.modules[s]));
            }
        });
    };
    perModule("zoq_hub_module_ready", "1 when the module reports itself ready.",
              [](const StatusSample::Module &m) { return m.ready ? 1 : 0; });
    perModule("zoq_hub_module_error_code", "The module's error code; 0 no error.",
              [](const StatusSample::Module &m) { return m.error; });

    // The counters from here on are written without asking HasReadings, so their series continue
    // while a hub is down.
    perHub(w, hubs, "zoq_hub_reads_total", "counter", "Status requests sent to the hub, every try counted.",
           [](Writer &w, const Hub &h, const QByteArray &l) { w.Add(l, double(h.requests)); });
    perHub(w, hubs, "zoq_hub_read_timeouts_total", "counter", "Status requests the hub left unanswered.",
           [](Writer &w, const Hub &h, const QByteArray &l) { w.Add(l, double(h.timeouts)); });
    perHub(w, hubs, "zoq_hub_missed_reads_total", "counter",
           "Status reads that ended without an answer after every try --retries allows.",
           [](Writer &w, const Hub &h, const QByteArray &l) { w.Add(l, double(h.missedReads)); });
    perHub(w, hubs, "zoq_hub_dropped_datagrams_total", "counter",
           "Answers of the hub that were dropped: refusals and datagrams that are not a status reply.",
           [](Writer &w, const Hub &h, const QByteArray &l) { w.Add(l, double(h.badReplies)); });
}

}  // namespace

// Escapes the three characters that the format treats specially inside a label value. Each input
// character is looked at once, so the added backslashes are not escaped again.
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

// Writes the hubs first and then the exporter's own figures. The size kept between calls is a
// plain static, so calls must not run at the same time on several threads.
QByteArray MetricsText::Render(const std::vector<const FleetState::Hub *> &hubs, qint64 nowMs, const Exporter &self)
{
    // room for as much as the last scrape held, so that the text is not moved while it grows
    static int lastSize = 0;
    Writer w;
    // Takes the larger of 1600 bytes a hub and the last size plus an eighth, then adds 8192. For
    // 10 hubs and a last text of 20000 bytes that is 22500 + 8192 = 30692.
    w.out.reserve(qMax(int(hubs.size()) * 1600, lastSize + lastSize / 8) + 8192);
    renderHubs(w, hubs, nowMs);

    w.Family("zoq_hub_exporter_build_info", "gauge", "The exporter's version and the Qt it runs on, as labels; always 1.");
    w.Add(label("version", self.version) + label("qt_version", self.qtVersion), 1);
    w.Family("zoq_hub_exporter_hubs", "gauge", "Hubs exported: every hub found or listed and not forgotten.");
    // Empty labels make Add leave out the braces.
    w.Add(QByteArray(), double(hubs.size()));
    w.Family("zoq_hub_exporter_discovered_hubs", "gauge", "Hubs that answered the last discovery broadcast.");
    w.Add(QByteArray(), self.discoveredHubs);
    w.Family("zoq_hub_exporter_target_identified", "gauge",
             "1 when a hub answered at a listed address and is exported, 0 while none has.");
    for (const auto &t : self.targets)
        w.Add(label("address", FormatIPv4(t.first)), t.second ? 1 : 0);
    w.Family("zoq_hub_exporter_dropped_datagrams_total", "counter",
             "Datagrams that answered no request waiting for them, by reason.");
    // The order has to match the indexes of self.dropped.
    const char *const reasons[] = {"late", "unsolicited", "malformed", "before_request"};
    for (int i = 0; i < 4; ++i)
        w.Add(label("reason", QLatin1String(reasons[i])), double(self.dropped[i]));
    // Without a durations pointer the whole histogram is left out, its HELP and TYPE lines
    // included.
    if (self.durations) {
        const FleetState::Durations &d = *self.durations;
        w.Family("zoq_hub_exporter_read_duration_seconds", "histogram", "Round trip of the status reads that were answered.");
        // Buckets in this format are cumulative and nothing is summed here, so counts[i] must
        // already include the reads of all smaller bounds.
        for (int i = 0; i < FleetState::Durations::kBuckets; ++i)
            w.Add(label("le", QString::number(FleetState::Durations::kBounds[i], 'g', 6)), double(d.counts[i]), "_bucket");
        // The +Inf bucket covers every read and so has to equal the _count line below.
        w.Add(label("le", QStringLiteral("+Inf")), double(d.count), "_bucket");
        w.Add(QByteArray(), d.sum, "_sum");
        w.Add(QByteArray(), double(d.count), "_count");
    }
    w.Family("zoq_hub_exporter_http_connections", "gauge", "Connections open to the exporter's HTTP server.");
    w.Add(QByteArray(), self.openConnections);
    w.Family("zoq_hub_exporter_http_requests_total", "counter", "HTTP requests answered, by status code.");
    // Same order as counterOf in the HTTP server, with every status that has no counter of its own
    // under "other".
    const char *const codes[] = {"200", "400", "401", "404", "other"};
    for (int i = 0; i < 5; ++i)
        w.Add(label("code", QLatin1String(codes[i])), double(self.requests[i]));
    lastSize = w.out.size();
    return w.out;
}

// A null hub means that none was found at the address: the text then holds only
// zoq_hub_probe_success with 0. A hub that is known but down also gives 0, but its other lines are
// still written.
QByteArray MetricsText::RenderProbe(const FleetState::Hub *hub, qint64 nowMs)
{
    Writer w;
    if (hub)
        renderHubs(w, {hub}, nowMs);
    w.Family("zoq_hub_probe_success", "gauge", "1 when a hub answers its status reads at the probed address.");
    w.Add(QByteArray(), hub && hub->IsUp() ? 1 : 0);
    return w.out;
}
