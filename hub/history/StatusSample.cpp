/*
 * Reduces a raw status block to a compact sample, and compares, searches and names what such
 * samples hold. Decode walks the slots once: a battery is appended to a packed list, while another
 * module is stored under its own slot number. The base gauges are then read at the offsets that
 * the hub kind's layout gives. A battery's place in the list can differ between samples, so Find
 * matches by identity instead of index.
 */
#include "hub/history/StatusSample.h"

#include "hub/model/BaseStatus.h"

#include <QCoreApplication>

#include <cstring>

namespace {

// Decode reads any type accepted here that is neither rack nor twelve with the MBAT offsets, so a
// new battery type needs its own branch there, and a case in BatteryKey and BatteryName unless the
// slot letter suits it.
bool isBattery(int type)
{
    return type == MODULE_RACK_BATTERY || type == MODULE_MINI_TOP_BATTERY || type == MODULE_MINI_BOTTOM_BATTERY ||
           type == MODULE_TWELVE_BATTERY;
}

void addBattery(StatusSample &s, const StatusSample::Battery &b)
{
    // Batteries beyond kMaxBatteries are dropped, which keeps batteryCount usable as the loop
    // bound over the array.
    if (s.batteryCount < StatusSample::kMaxBatteries)
        s.batteries[s.batteryCount++] = b;
}

}  // namespace

StatusSample StatusSample::Decode(quint32 kind, const StatusBlock &status, qint64 timeMs)
{
    StatusSample s;
    s.timeMs = timeMs;
    s.answered = true;
    for (int slot = 0; slot < StatusBlock::SLOT_COUNT; ++slot) {
        const int type = status.moduleType(slot);
        // A battery slot leaves its modules entry at the default, so a battery isn't listed a
        // second time as a module.
        if (!isBattery(type)) {
            Module &m = s.modules[slot];
            m.type = quint8(type);
            if (type != MODULE_NONE) {
                // Just the value 0xFF counts as ready; 0x01, for instance, reads as not ready. For
                // an empty slot neither byte is looked at.
                m.ready = status.slotU8(slot, StatusBlock::SLOT_GLOBAL_READY) == 0xFF;
                m.error = status.slotU8(slot, StatusBlock::SLOT_ERROR);
            }
            continue;
        }
        Battery b;
        b.type = quint8(type);
        b.slot = quint8(slot);
        if (type == MODULE_RACK_BATTERY) {
            b.charge = status.slotU8(slot, StatusBlock::RBAT_LEVEL);
            b.millivolts = status.slotU16(slot, StatusBlock::RBAT_VOLTAGE);
            b.milliamps = status.slotI16(slot, StatusBlock::RBAT_CURRENT);
            // the cells' own temperature when the battery reports it, else the module's
            b.temperature = status.slotU8(slot, StatusBlock::RBAT_CELLS_TEMP);
            // If the module has no temperature either, kNoTemperature remains and ToCsv leaves the
            // cell empty.
            if (b.temperature == kNoTemperature)
                b.temperature = status.slotU8(slot, StatusBlock::RBAT_MODULE_TEMP);
            addBattery(s, b);
        } else if (type == MODULE_TWELVE_BATTERY) {
            // One slot yields two batteries, told apart by pack. Level and temperature are single
            // bytes and advance by j, voltage and current are 16 bits wide and advance by 2 * j:
            // the second pack is read at TBAT_LEVEL + 1 and TBAT_VOLTAGE + 2.
            for (int j = 0; j < 2; ++j) {
                b.pack = quint8(j);
                b.charge = status.slotU8(slot, StatusBlock::TBAT_LEVEL + j);
                b.millivolts = status.slotU16(slot, StatusBlock::TBAT_VOLTAGE + 2 * j);
                b.milliamps = status.slotI16(slot, StatusBlock::TBAT_CURRENT + 2 * j);
                b.temperature = status.slotU8(slot, StatusBlock::TBAT_TEMP + j);
                addBattery(s, b);
            }
        } else {
            b.charge = status.slotU8(slot, StatusBlock::MBAT_LEVEL);
            b.millivolts = status.slotU16(slot, StatusBlock::MBAT_VOLTAGE);
            b.milliamps = status.slotI16(slot, StatusBlock::MBAT_CURRENT);
            b.temperature = status.slotU8(slot, StatusBlock::MBAT_MODULE_TEMP);
            addBattery(s, b);
        }
    }
    const BaseStatus::Layout layout = BaseStatus::LayoutFor(int(kind));
    const QVector<BaseStatus::Gauge> volts = BaseStatus::VoltageGauges(layout);
    // Index i is the gauge's place in the layout's list, which ToCsv relies on to match values
    // with columns. Gauges that don't fit the array are left out.
    for (int i = 0; i < volts.size() && i < kMaxVoltages; ++i)
        s.voltages[i] = status.u16(volts[i].offset);
    const QVector<BaseStatus::Gauge> temps = BaseStatus::TemperatureGauges(layout);
    for (int i = 0; i < temps.size() && i < kMaxTemperatures; ++i)
        s.temperatures[i] = status.u8(temps[i].offset);
    return s;
}

// Sets no missed flag; code that looks for silences has to test answered as well, as Fold and
// ToCsv do.
StatusSample StatusSample::Silent(qint64 timeMs)
{
    StatusSample s;
    s.timeMs = timeMs;
    return s;
}

// The time and the missed flag are not compared, so reads at different moments can be equal.
// Batteries are compared place by place, so the same ones in another order count as different.
bool StatusSample::SameReadings(const StatusSample &o) const
{
    if (answered != o.answered || batteryCount != o.batteryCount)
        return false;
    // Two silences are equal whatever else they hold.
    if (!answered)
        return true;
    for (int i = 0; i < batteryCount; ++i) {
        const Battery &a = batteries[i], &b = o.batteries[i];
        if (a.type != b.type || !a.SameBattery(b) || a.charge != b.charge || a.temperature != b.temperature ||
            a.millivolts != b.millivolts || a.milliamps != b.milliamps)
            return false;
    }
    for (int i = 0; i < StatusBlock::SLOT_COUNT; ++i) {
        const Module &a = modules[i], &b = o.modules[i];
        if (a.type != b.type || a.ready != b.ready || a.error != b.error)
            return false;
    }
    // The whole arrays are compared, including entries beyond the layout's gauges, which Decode
    // leaves at their defaults.
    return std::memcmp(voltages, o.voltages, sizeof voltages) == 0 &&
           std::memcmp(temperatures, o.temperatures, sizeof temperatures) == 0;
}

// The pointer leads into this sample and lasts no longer than it does; nullptr means the battery
// wasn't in this read.
const StatusSample::Battery *StatusSample::Find(const Battery &like) const
{
    for (int i = 0; i < batteryCount; ++i) {
        if (batteries[i].SameBattery(like))
            return &batteries[i];
    }
    return nullptr;
}

QString StatusSample::SlotKey(int slot)
{
    // Slot 0 gives A, slot 2 gives C.
    return QString(QLatin1Char(char('A' + slot)));
}

QString StatusSample::BatteryKey(const Battery &b)
{
    // These keys become CSV column names, so they stay untranslated. Packs count from 0 inside and
    // from 1 here: pack 0 gives pack1.
    switch (b.type) {
    case MODULE_MINI_TOP_BATTERY:
        return QStringLiteral("top");
    case MODULE_MINI_BOTTOM_BATTERY:
        return QStringLiteral("bottom");
    case MODULE_TWELVE_BATTERY:
        return QStringLiteral("pack%1").arg(b.pack + 1);
    default:
        return SlotKey(b.slot);
    }
}

QString StatusSample::BatteryName(const Battery &b)
{
    // The same cases as in BatteryKey, but translated for display, so the text changes with the
    // language and doesn't suit as a key.
    switch (b.type) {
    case MODULE_MINI_TOP_BATTERY:
        return QCoreApplication::translate("StatusSample", "Top battery");
    case MODULE_MINI_BOTTOM_BATTERY:
        return QCoreApplication::translate("StatusSample", "Bottom battery");
    case MODULE_TWELVE_BATTERY:
        return QCoreApplication::translate("StatusSample", "Battery pack %1").arg(b.pack + 1);
    default:
        return QCoreApplication::translate("StatusSample", "Battery %1").arg(SlotKey(b.slot));
    }
}
