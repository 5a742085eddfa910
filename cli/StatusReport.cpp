/*
 * Turns a raw status block into a report for one hub, as JSON or as text. The constructor first
 * runs the lamp decoder for the hub's family and stores the lamp words and texts in a JSON object
 * shaped like the report, with a base and a list of slots. Base, Module and Battery then read the
 * numbers straight from the block and merge in the stored lamps. ToJson collects their results,
 * and ToText formats the same objects, so both outputs show the same values. Values a hub does not
 * have are null, and the text output leaves most of them out.
 */
#include "StatusReport.h"

#include "hub/model/HubMath.h"
#include "hub/model/ModuleStatus.h"

#include <QJsonArray>

#include <initializer_list>

namespace {

using ModuleStatus::Lamp;

QString lampWord(Lamp lamp)
{
    // Gray leaves the switch and shares the final return with any value outside the enumeration.
    switch (lamp) {
    case Lamp::Green:
        return QStringLiteral("green");
    case Lamp::Red:
        return QStringLiteral("red");
    case Lamp::Blue:
        return QStringLiteral("blue");
    case Lamp::Gray:
        break;
    }
    return QStringLiteral("gray");
}

// 255 means the sensor is not available.
QJsonValue temperature(quint8 t)
{
    // Null rather than a number, so that a missing sensor cannot be mistaken for a reading; 0 is
    // passed on as a real temperature.
    return t == 255 ? QJsonValue() : QJsonValue(int(t));
}

QString revision(quint8 r)
{
    // The high four bits are the first number and the low four the second, both in decimal: 0x23
    // gives 2.3 and 0x1A gives 1.10.
    return QStringLiteral("%1.%2").arg(r >> 4).arg(r & 0x0F);
}

QString hex2(int v)
{
    // Padded to two digits: 10 becomes 0x0a.
    return QStringLiteral("0x%1").arg(v, 2, 16, QLatin1Char('0'));
}

// These lists fix the keys that filled puts into each object. A key added to the data but not here
// would be missing, not null, for hubs that lack the value.
const std::initializer_list<const char *> kBaseLampKeys{"status", "second"};
const std::initializer_list<const char *> kSlotLampKeys{"status", "second", "ports", "gauge"};
const std::initializer_list<const char *> kVoltageKeys{"mainMv", "auxMv", "backup14Mv", "dc14Mv", "dc48Mv",
                                                           "powerMv"};
const std::initializer_list<const char *> kBatteryKeys{
    "level",   "currentMa",      "voltageMv", "temperature", "cellsTemperature", "remainingMah",
    "fullMah", "statusRegister", "enabled",   "chargerEnabled", "flags",         "packs"};

QString temperatureText(const QJsonValue &v)
{
    // Expects null for a missing sensor, as temperature produces it. An undefined value would come
    // out as 0 °C.
    return v.isNull() ? StatusReport::tr("N/A") : StatusReport::tr("%1 °C").arg(v.toInt());
}

QString volts(const QJsonValue &mv)
{
    const int v = mv.toInt();
    // The remainder is padded to three digits, without which 12050 mV would read 12.50 V instead
    // of 12.050 V.
    return StatusReport::tr("%1.%2 V").arg(v / 1000).arg(v % 1000, 3, 10, QLatin1Char('0'));
}

QString milliamps(const QJsonValue &ma)
{
    const int v = ma.toInt();
    // Only a positive current needs its sign added: 350 prints as +350 mA, -350 brings its own
    // minus, and 0 has no sign.
    return StatusReport::tr("%1%2 mA").arg(v > 0 ? QStringLiteral("+") : QString()).arg(v);
}

QJsonArray words(const Lamp (&lamps)[4])
{
    QJsonArray out;
    for (Lamp l : lamps)
        out.append(lampWord(l));
    return out;
}

// A value the report holds for this hub (absent and null mean the hub has none).
bool has(const QJsonObject &o, const char *key)
{
    // Both cases are needed: objects that went through filled hold nulls, while the entries of a
    // battery's packs array did not and simply lack the key.
    const QJsonValue v = o.value(QLatin1String(key));
    return !v.isNull() && !v.isUndefined();
}

// Every key a script may look for, null unless given: the same set for every hub and slot.
QJsonObject filled(std::initializer_list<const char *> keys, const QJsonObject &given)
{
    QJsonObject o;
    // Nulls go in first and the given values overwrite them. For a mini hub's voltages this leaves
    // all six keys, with only powerMv holding a number. A given key that is not in the list is
    // kept as well.
    for (const char *k : keys)
        o.insert(QLatin1String(k), QJsonValue());
    for (auto it = given.begin(); it != given.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

QString joined(const QJsonArray &a)
{
    QStringList parts;
    for (const QJsonValue &v : a)
        parts << v.toString();
    return parts.join(QLatin1Char(' '));
}

} // namespace

StatusReport::StatusReport(quint32 hubKind, const StatusBlock &block) : kind(hubKind), status(block)
{
    // The lamp rules are ModuleStatus's, as in the views; here they become words.
    lamps = true;
    const ModuleStatus::HubKind family = ModuleStatus::KindOf(kind);
    // Mini and twelve-port hubs have decoders of their own; any other family goes on to the rack
    // decoding below.
    if (family == ModuleStatus::HubKind::Mini) {
        DecodeMini();
        return;
    }
    if (family == ModuleStatus::HubKind::TwelvePort) {
        DecodeTwelve();
        return;
    }
    const ModuleStatus::Rack rack = ModuleStatus::DecodeRack(status);
    QJsonArray slotLamps;
    for (const ModuleStatus::Slot &s : rack.modules) {
        QJsonObject o{{QStringLiteral("text"), s.text}};
        QJsonObject l{{QStringLiteral("status"), lampWord(s.status)}};
        // The battery branch replaces the whole lamp object, so the separate status entry goes
        // away and that lamp becomes the fifth and last word of the gauge, after the four port
        // lamps.
        if (s.battery) {
            QJsonArray gauge;
            for (int g = 0; g < 4; ++g)
                gauge.append(lampWord(s.ports[g]));
            gauge.append(lampWord(s.status));  // the top lamp of the gauge
            l = QJsonObject{{QStringLiteral("gauge"), gauge}};
        } else if (s.setsPorts) {
            QJsonArray ports;
            for (Lamp p : s.ports)
                ports.append(lampWord(p));
            l.insert(QStringLiteral("ports"), ports);
        }
        // The second lamp is reported for a light controller only, even if the decoder sets one
        // for another module type.
        if (s.setsSecond && s.type == MODULE_LIGHT_CONTROLLER)
            l.insert(QStringLiteral("second"), lampWord(s.second));
        o.insert(QStringLiteral("lamps"), l);
        slotLamps.append(o);
    }
    // Module looks slots up by index, so the list has to keep the order of the slots. Base reads
    // the base entry.
    decoded = QJsonObject{
        {QStringLiteral("base"), QJsonObject{{QStringLiteral("text"), rack.baseText},
                                             {QStringLiteral("lamps"),
                                              QJsonObject{{QStringLiteral("status"), lampWord(rack.baseLamp)},
                                                          {QStringLiteral("second"), lampWord(rack.baseSecond)}}}}},
        {QStringLiteral("slots"), slotLamps},
    };
}

// A mini hub: the camera controller's port lamps and the two battery bays (no base lamps).
void StatusReport::DecodeMini()
{
    // The patch is applied to a copy. The member keeps the block as received, and the numbers in
    // Base, Module and Battery come from there.
    StatusBlock patched = status;
    ModuleStatus::PatchMiniStatus(patched);
    const ModuleStatus::Mini mini = ModuleStatus::DecodeMini(patched);
    // Slot A carries the port lamps and slot B gets an empty object, which puts the two battery
    // bays at slots C and D.
    QJsonArray slotArray{QJsonObject{{QStringLiteral("lamps"), QJsonObject{{QStringLiteral("ports"), words(mini.ports)}}}},
                         QJsonObject()};
    for (const ModuleStatus::MiniBattery &b : mini.batteries) {
        // An absent battery still takes its place in the list; skipping it would move the next
        // bay's lamps to the wrong slot.
        if (!b.present) {
            slotArray.append(QJsonObject());
            continue;
        }
        QJsonArray gauge;
        for (Lamp g : b.gauge)
            gauge.append(lampWord(g));
        slotArray.append(QJsonObject{{QStringLiteral("text"), b.text},
                                     {QStringLiteral("lamps"), QJsonObject{{QStringLiteral("gauge"), gauge}}}});
    }
    decoded = QJsonObject{{QStringLiteral("slots"), slotArray}};
}

// A twelve-port hub: the port lamps of its three camera controllers.
void StatusReport::DecodeTwelve()
{
    const ModuleStatus::Twelve twelve = ModuleStatus::DecodeTwelve(status);
    QJsonArray slotArray;
    for (int s = 0; s < 3; ++s) {
        // A controller whose ports the decoder did not set gets an empty object, which Module
        // later turns into null lamps.
        slotArray.append(twelve.setsPorts[s]
                             ? QJsonObject{{QStringLiteral("lamps"), QJsonObject{{QStringLiteral("ports"), words(twelve.ports[s])}}}}
                             : QJsonObject());
    }
    // The fourth slot has no port lamps; its empty entry keeps the list as long as on the other
    // hubs.
    slotArray.append(QJsonObject());
    decoded = QJsonObject{{QStringLiteral("slots"), slotArray}};
}

QJsonObject StatusReport::Base() const
{
    const ModuleStatus::HubKind k = ModuleStatus::KindOf(kind);
    // The same connector reading is named mainMv on a rack and powerMv on a mini hub. A
    // twelve-port hub matches neither branch, so all its voltages end up null.
    QJsonObject voltages;
    if (k == ModuleStatus::HubKind::Rack)
        voltages = QJsonObject{{QStringLiteral("mainMv"), status.u16(StatusBlock::CONNECTOR_MV)},
                               {QStringLiteral("auxMv"), status.u16(StatusBlock::AUX_MV)},
                               {QStringLiteral("backup14Mv"), status.u16(StatusBlock::BACKUP14_MV)},
                               {QStringLiteral("dc14Mv"), status.u16(StatusBlock::DC14_MV)},
                               {QStringLiteral("dc48Mv"), status.u16(StatusBlock::DC48_MV)}};
    else if (k == ModuleStatus::HubKind::Mini)
        voltages = QJsonObject{{QStringLiteral("powerMv"), status.u16(StatusBlock::CONNECTOR_MV)}};
    // Only the rack decoding stores a base entry. For the other families this is an empty object,
    // and the text and both lamps below become null.
    const QJsonObject lampsAndText = decoded.value(QStringLiteral("base")).toObject();
    // Ready is true for the register value 0xFF alone; any other value, nonzero ones included,
    // reads as not ready.
    return QJsonObject{
        {QStringLiteral("revision"), revision(status.u8(StatusBlock::REVISION))},
        {QStringLiteral("ready"), status.u8(StatusBlock::READY) == 0xFF},
        {QStringLiteral("error"), status.u8(StatusBlock::ERROR)},
        {QStringLiteral("boardTemperature"), temperature(status.u8(StatusBlock::BOARD_TEMP))},
        {QStringLiteral("impactCount"), status.u8(StatusBlock::IMPACT_COUNT)},
        {QStringLiteral("voltages"), filled(kVoltageKeys, voltages)},
        {QStringLiteral("text"), lampsAndText.contains(QStringLiteral("text")) ? lampsAndText.value(QStringLiteral("text"))
                                                                                : QJsonValue()},
        {QStringLiteral("lamps"), filled(kBaseLampKeys, lampsAndText.value(QStringLiteral("lamps")).toObject())},
    };
}

// Reads the battery values of one slot from the offsets that belong to its module type. Module
// calls it for the four battery types only, which is why the last part needs no test and stands
// for the twelve-port battery. Keys a type does not supply are left out here and added as null by
// the caller.
QJsonObject StatusReport::Battery(int slot) const
{
    const int type = status.moduleType(slot);
    auto u8 = [this, slot](int off) { return int(status.slotU8(slot, off)); };
    auto u16 = [this, slot](int off) { return int(status.slotU16(slot, off)); };
    // Currents are read as signed values, since milliamps prints their direction; voltages and
    // capacities are unsigned.
    auto i16 = [this, slot](int off) { return int(status.slotI16(slot, off)); };
    if (type == MODULE_RACK_BATTERY)
        return QJsonObject{{QStringLiteral("level"), u8(StatusBlock::RBAT_LEVEL)},
                           {QStringLiteral("currentMa"), i16(StatusBlock::RBAT_CURRENT)},
                           {QStringLiteral("voltageMv"), u16(StatusBlock::RBAT_VOLTAGE)},
                           {QStringLiteral("temperature"), temperature(quint8(u8(StatusBlock::RBAT_MODULE_TEMP)))},
                           {QStringLiteral("cellsTemperature"), temperature(quint8(u8(StatusBlock::RBAT_CELLS_TEMP)))},
                           {QStringLiteral("statusRegister"), u8(StatusBlock::RBAT_STATUS)}};
    if (type == MODULE_MINI_TOP_BATTERY || type == MODULE_MINI_BOTTOM_BATTERY) {
        // Bit 0 is the enabled state and bit 1 the charger's: a value of 2 means disabled with the
        // charger enabled. The raw value is reported too, which preserves the other bits.
        const int flags = u8(StatusBlock::MBAT_FLAGS);
        return QJsonObject{{QStringLiteral("level"), u8(StatusBlock::MBAT_LEVEL)},
                           {QStringLiteral("currentMa"), i16(StatusBlock::MBAT_CURRENT)},
                           {QStringLiteral("voltageMv"), u16(StatusBlock::MBAT_VOLTAGE)},
                           {QStringLiteral("temperature"), u8(StatusBlock::MBAT_MODULE_TEMP)},
                           {QStringLiteral("remainingMah"), u16(StatusBlock::MBAT_REMAINING)},
                           {QStringLiteral("fullMah"), u16(StatusBlock::MBAT_FULL)},
                           {QStringLiteral("enabled"), (flags & 1) != 0},
                           {QStringLiteral("chargerEnabled"), (flags & 2) != 0},
                           {QStringLiteral("flags"), flags}};
    }
    QJsonArray packs;
    // The two packs lie interleaved field by field. One-byte fields are 1 apart and two-byte
    // fields 2 apart, so the second pack's level is at TBAT_LEVEL + 1 and its voltage at
    // TBAT_VOLTAGE + 2.
    for (int j = 0; j < 2; ++j)
        packs.append(QJsonObject{{QStringLiteral("level"), u8(StatusBlock::TBAT_LEVEL + j)},
                                 {QStringLiteral("currentMa"), i16(StatusBlock::TBAT_CURRENT + 2 * j)},
                                 {QStringLiteral("voltageMv"), u16(StatusBlock::TBAT_VOLTAGE + 2 * j)},
                                 {QStringLiteral("temperature"), u8(StatusBlock::TBAT_TEMP + j)},
                                 {QStringLiteral("remainingMah"), u16(StatusBlock::TBAT_REMAINING + 2 * j)},
                                 {QStringLiteral("fullMah"), u16(StatusBlock::TBAT_FULL + 2 * j)}});
    return QJsonObject{{QStringLiteral("packs"), packs}};
}

// Builds the report of one slot, with slot 0 named A. What is inserted depends on the module: a
// battery gets its battery object, another module its registers and currents, and an empty slot
// neither. The final filled call gives all three the same keys.
QJsonObject StatusReport::Module(int slot) const
{
    const int type = status.moduleType(slot);
    QJsonObject o{{QStringLiteral("slot"), QString(QLatin1Char('A' + slot))},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("module"), type == MODULE_NONE ? QJsonValue() : QJsonValue(ModuleTypeName(type))}};
    const bool battery = type == MODULE_RACK_BATTERY || type == MODULE_MINI_TOP_BATTERY ||
                         type == MODULE_MINI_BOTTOM_BATTERY || type == MODULE_TWELVE_BATTERY;
    if (battery) {
        // A battery slot reports no revision, ready, error or module currents; these stay null,
        // and ToText relies on that to leave them out.
        o.insert(QStringLiteral("battery"), filled(kBatteryKeys, Battery(slot)));
    } else if (type != MODULE_NONE) {
        o.insert(QStringLiteral("revision"), revision(status.slotU8(slot, StatusBlock::SLOT_REVISION)));
        o.insert(QStringLiteral("ready"), status.slotU8(slot, StatusBlock::SLOT_GLOBAL_READY) == 0xFF);
        o.insert(QStringLiteral("error"), status.slotU8(slot, StatusBlock::SLOT_ERROR));
        o.insert(QStringLiteral("temperature1"), temperature(status.slotU8(slot, StatusBlock::SLOT_TEMP1)));
        o.insert(QStringLiteral("temperature2"), temperature(status.slotU8(slot, StatusBlock::SLOT_TEMP2)));
        o.insert(QStringLiteral("mainCurrentMa"), status.slotU16(slot, StatusBlock::SLOT_MAIN_MA));
        o.insert(QStringLiteral("auxCurrentMa"), status.slotU16(slot, StatusBlock::SLOT_AUX_MA));
    }
    // A missing entry turns into an empty object here, so a slot without decoded lamps gets null
    // for every lamp key.
    const QJsonObject lampsAndText = decoded.value(QStringLiteral("slots")).toArray().at(slot).toObject();
    if (lampsAndText.contains(QStringLiteral("text")))
        o.insert(QStringLiteral("text"), lampsAndText.value(QStringLiteral("text")));
    o.insert(QStringLiteral("lamps"), filled(kSlotLampKeys, lampsAndText.value(QStringLiteral("lamps")).toObject()));
    return filled({"slot", "type", "module", "revision", "ready", "error", "temperature1", "temperature2",
                   "mainCurrentMa", "auxCurrentMa", "battery", "text", "lamps"},
                  o);
}

QJsonObject StatusReport::ToJson() const
{
    QJsonArray slotArray;
    for (int s = 0; s < StatusBlock::SLOT_COUNT; ++s)
        slotArray.append(Module(s));
    return QJsonObject{{QStringLiteral("base"), Base()},
                       {QStringLiteral("slots"), slotArray},
                       {QStringLiteral("lampsDecoded"), lamps}};
}

QString StatusReport::ToText() const
{
    QStringList lines;
    // The text is made from the JSON objects, not from the block, so a renamed key in Base, Module
    // or Battery has to be changed here as well.
    const QJsonObject base = Base();
    QString line = tr("Base      rev %1").arg(base.value(QStringLiteral("revision")).toString());
    // Only a rack has base lamps. The other hubs show the error register in hex in their place,
    // for example 0x0a.
    if (has(base.value(QStringLiteral("lamps")).toObject(), "status"))
        line += tr("  %1  status lamp %2, second lamp %3")
                    .arg(base.value(QStringLiteral("text")).toString(),
                         base.value(QStringLiteral("lamps")).toObject().value(QStringLiteral("status")).toString(),
                         base.value(QStringLiteral("lamps")).toObject().value(QStringLiteral("second")).toString());
    else
        line += tr("  error register %1").arg(hex2(base.value(QStringLiteral("error")).toInt()));
    lines << line;
    QString detail = tr("          board %1").arg(temperatureText(base.value(QStringLiteral("boardTemperature"))));
    const QJsonObject v = base.value(QStringLiteral("voltages")).toObject();
    // The voltages present tell the families apart: mainMv for a rack, powerMv for a mini hub, and
    // no voltage text for a twelve-port hub.
    if (has(v, "mainMv"))
        detail += tr(", main %1, aux %2, 14 V backup %3, 14 V DC %4, 48 V DC %5")
                      .arg(volts(v.value(QStringLiteral("mainMv"))), volts(v.value(QStringLiteral("auxMv"))),
                           volts(v.value(QStringLiteral("backup14Mv"))), volts(v.value(QStringLiteral("dc14Mv"))),
                           volts(v.value(QStringLiteral("dc48Mv"))));
    else if (has(v, "powerMv"))
        detail += tr(", power %1").arg(volts(v.value(QStringLiteral("powerMv"))));
    detail += tr(", impacts %1").arg(base.value(QStringLiteral("impactCount")).toInt());
    lines << detail;

    for (int s = 0; s < StatusBlock::SLOT_COUNT; ++s) {
        const QJsonObject m = Module(s);
        const QString module = m.value(QStringLiteral("module")).toString();  // empty for an empty slot
        line = tr("Slot %1    %2").arg(m.value(QStringLiteral("slot")).toString(),
                                      module.isEmpty() ? tr("empty") : module);
        if (has(m, "revision"))
            line += tr(" rev %1").arg(m.value(QStringLiteral("revision")).toString());
        const QJsonObject l = m.value(QStringLiteral("lamps")).toObject();
        // The decoder's text comes first; the error register is put into words only where there is
        // none. A null error counts as 0, so empty and battery slots add nothing here.
        if (has(m, "text"))
            line += QStringLiteral("  ") + m.value(QStringLiteral("text")).toString();
        else if (m.value(QStringLiteral("error")).toInt() != 0)
            line += QStringLiteral("  ") + ModuleStatus::ErrorText(m.value(QStringLiteral("error")).toInt());
        // On a rack battery the status lamp is already the last word of the gauge, so the two are
        // alternatives.
        if (has(l, "gauge"))
            line += tr("  gauge %1").arg(joined(l.value(QStringLiteral("gauge")).toArray()));
        else if (has(l, "status"))
            line += tr("  status lamp %1").arg(l.value(QStringLiteral("status")).toString());
        if (has(l, "second"))
            line += tr(", second lamp %1").arg(l.value(QStringLiteral("second")).toString());
        if (has(l, "ports"))
            line += tr(", ports %1").arg(joined(l.value(QStringLiteral("ports")).toArray()));
        lines << line;

        const QJsonObject b = m.value(QStringLiteral("battery")).toObject();
        QJsonArray packs = b.value(QStringLiteral("packs")).toArray();
        // A battery without packs is treated as a list of one, so the loop below prints both
        // forms. For a slot without a battery the object is empty, the list stays empty and no
        // line is added.
        if (!b.isEmpty() && packs.isEmpty())
            packs.append(b);
        for (int j = 0; j < packs.size(); ++j) {
            const QJsonObject p = packs[j].toObject();
            // Packs are numbered from 1, and only where there is more than one; a single battery
            // gets the bare indent.
            QString text = packs.size() > 1 ? tr("          pack %1: ").arg(j + 1) : QStringLiteral("          ");
            text += tr("charge %1 %, %2, %3, %4")
                        .arg(p.value(QStringLiteral("level")).toInt())
                        .arg(milliamps(p.value(QStringLiteral("currentMa"))), volts(p.value(QStringLiteral("voltageMv"))),
                             temperatureText(p.value(QStringLiteral("temperature"))));
            // A rack battery reports no capacity, so this part is left out for it instead of
            // printing 0 of 0 mAh.
            if (has(p, "remainingMah"))
                text += tr(", %1 of %2 mAh")
                            .arg(p.value(QStringLiteral("remainingMah")).toInt())
                            .arg(p.value(QStringLiteral("fullMah")).toInt());
            // Only the mini batteries carry this flag. Without the check, a missing value would
            // read as false and print as disabled.
            if (has(p, "enabled"))
                text += p.value(QStringLiteral("enabled")).toBool() ? tr(", enabled") : tr(", disabled");
            lines << text;
        }
    }
    return lines.join(QLatin1Char('\n'));
}
