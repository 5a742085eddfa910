/*
 * Turns a hub's raw status block into lamps, texts and gauges, with one decoder for each chassis
 * form, and picks which battery warning to show next. TakeStatus is the way in from a reply
 * datagram: it unpacks and decodes the block, patches it for a mini hub and only then hands it
 * over. The decoders read the block without changing it and return a fresh result by value. The
 * one state carried between calls is the BatteryMarks that the caller passes to
 * NextBatteryWarning.
 */
#include "hub/model/ModuleStatus.h"

#include "hub/protocol/ExchangeResult.h"
#include "hub/protocol/HubCommands.h"
#include "hub/wire/HubRequests.h"

#include <QCoreApplication>

namespace ModuleStatus {

HubKind KindOf(quint32 kind)
{
    if (kind >= KIND_MINI_FIRST && kind <= KIND_MINI_LAST)
        return HubKind::Mini;
    if (kind == KIND_TWELVE_PORT)
        return HubKind::TwelvePort;
    return HubKind::Rack;
}

// Counts the thresholds the level has reached and stops at the first it has not, so they must stay
// ascending: 60 passes 15, 35 and 55 and lights three lamps.
int GaugeLamps(quint8 level)
{
    static const quint8 thresholds[] = {15, 35, 55, 75, 95};
    int lit = 0;
    for (quint8 t : thresholds) {
        if (level < t)
            break;
        ++lit;
    }
    return lit;
}

QString ErrorText(int code)
{
    return QCoreApplication::translate("ModuleStatus", "Error 0x%1").arg(code, 2, 16, QLatin1Char('0'));
}

Rack DecodeRack(const StatusBlock &status)
{
    Rack rack;
    // Cleared by a module with an error or one that is not ready. Empty slots and batteries leave
    // it alone, so they cannot turn the base lamp red.
    bool allOk = true;
    for (int s = 0; s < StatusBlock::SLOT_COUNT; ++s) {
        Slot &slot = rack.modules[s];
        const quint8 *entry = status.bytes + StatusBlock::slotOffset(s);
        slot.type = entry[StatusBlock::SLOT_TYPE];
        // Leaves setsPorts and setsSecond false, which tells the view to keep those lamps as they
        // are.
        if (slot.type == MODULE_NONE) {
            slot.text = QCoreApplication::translate("ModuleStatus", "N/A");
            continue;
        }
        if (slot.type == MODULE_RACK_BATTERY) {
            // The level sits where other modules keep their error code; it is never an error.
            slot.battery = true;
            slot.setsPorts = true;
            slot.charge = entry[StatusBlock::RBAT_LEVEL];
            const int lit = GaugeLamps(entry[StatusBlock::RBAT_LEVEL]);
            // The five gauge lamps are spread over two fields: the lower four go to ports, the top
            // one to status. A level of 80 lights four, so all the ports are green and status
            // stays gray.
            for (int g = 0; g < 4; ++g)
                slot.ports[g] = g < lit ? Lamp::Green : Lamp::Gray;
            slot.status = lit == 5 ? Lamp::Green : Lamp::Gray;
            slot.text = QCoreApplication::translate("ModuleStatus", "OK");
            continue;
        }

        slot.setsPorts = true;
        slot.setsSecond = true;
        const int error = entry[StatusBlock::SLOT_ERROR];
        if (error != 0) {
            slot.text = ErrorText(error);
            slot.status = Lamp::Gray;
            allOk = false;
        } else {
            slot.text = QCoreApplication::translate("ModuleStatus", "OK");
            const bool ready = entry[StatusBlock::SLOT_GLOBAL_READY] == 0xFF;
            slot.status = ready ? Lamp::Green : Lamp::Red;
            allOk = allOk && ready;
        }

        const bool light = slot.type == MODULE_LIGHT_CONTROLLER;
        // A light controller with none of its four flags raised shows the blue lamp.
        slot.second = light && (entry[StatusBlock::SLOT_CONFIG_REGS] & 0x0F) == 0 ? Lamp::Blue : Lamp::Gray;
        const int ready = entry[StatusBlock::SLOT_PORT_READY];
        for (int k = 0; k < 4; ++k) {
            // Each port takes two bits, port 0 the lowest. For a module other than a light
            // controller, 0x19 reads 1, 2, 1, 0 and shows red, green, red, gray.
            const int v = (ready >> (2 * k)) & 3;
            if (light)
                slot.ports[k] = v != 0 ? Lamp::Green : Lamp::Gray;
            else
                slot.ports[k] = v == 2 ? Lamp::Green : v == 1 ? Lamp::Red : Lamp::Gray;
        }
    }

    // The base's own error takes precedence: the modules' combined result counts only when this
    // code is 0.
    const int baseError = status.u8(StatusBlock::ERROR);
    if (baseError == 0) {
        rack.baseText = QCoreApplication::translate("ModuleStatus", "OK");
        rack.baseLamp = status.u8(StatusBlock::READY) == 0xFF && allOk ? Lamp::Green : Lamp::Red;
        rack.baseSecond = Lamp::Gray;
    } else {
        rack.baseText = baseError == 16 ? QCoreApplication::translate("ModuleStatus", "No modules") : ErrorText(baseError);
        rack.baseLamp = Lamp::Gray;
        rack.baseSecond = Lamp::Red;
    }
    return rack;
}

// Slots 2 and 3 stay as the hub sent them, because DecodeMini reads from their types which
// batteries are present.
void PatchMiniStatus(StatusBlock &status)
{
    status.bytes[0] = 100;
    status.bytes[StatusBlock::slotOffset(0) + StatusBlock::SLOT_TYPE] = MODULE_MINI_CAMERA;
    status.bytes[StatusBlock::slotOffset(1) + StatusBlock::SLOT_TYPE] = MODULE_MINI_AUX_LIGHT;
}

Mini DecodeMini(const StatusBlock &status)
{
    Mini mini;
    // Base revisions from 2 on report a ready port as 2, older ones as 1.
    const bool newBase = status.u8(StatusBlock::REVISION) > 1;
    const int ready = status.slotU8(0, StatusBlock::SLOT_PORT_READY);
    for (int k = 0; k < 4; ++k) {
        const int v = (ready >> (2 * k)) & 3;
        // The revision swaps the two colours. With 0x06, port 0 reads 2 and port 1 reads 1: above
        // revision 1 that is red and green, otherwise green and red. Values 0 and 3 keep the
        // default gray.
        if (v == 2)
            mini.ports[k] = newBase ? Lamp::Red : Lamp::Green;
        else if (v == 1)
            mini.ports[k] = newBase ? Lamp::Green : Lamp::Red;
    }

    for (int b = 0; b < 2; ++b) {
        const int slot = 2 + b;
        const int type = status.moduleType(slot);
        if (type != MODULE_MINI_TOP_BATTERY && type != MODULE_MINI_BOTTOM_BATTERY)
            continue;
        // The entry follows the slot, not the battery type. With a battery only in slot 3,
        // batteryCount is 1 but the filled entry is batteries[1], so check present rather than
        // looping up to the count.
        MiniBattery &battery = mini.batteries[b];
        battery.present = true;
        battery.top = type == MODULE_MINI_TOP_BATTERY;
        battery.level = status.slotU8(slot, StatusBlock::MBAT_LEVEL);
        battery.flags = status.slotU8(slot, StatusBlock::MBAT_FLAGS);
        const QString state = battery.flags != 0 ? QCoreApplication::translate("ModuleStatus", "Enabled") : QCoreApplication::translate("ModuleStatus", "Disabled");
        battery.text = QStringLiteral("%1 - %2%").arg(state).arg(battery.level);
        const int lit = GaugeLamps(quint8(battery.level));
        for (int g = 0; g < 5; ++g)
            battery.gauge[g] = g < lit ? Lamp::Green : Lamp::Gray;
        ++mini.batteryCount;
    }
    return mini;
}

namespace {
const quint8 kOutOfSyncBit = 3;
// Tested in this order; out of sync comes last and only when none of these is new.
const quint8 kWarningOrder[] = {2, 4, 5, 6};
}  // namespace

// Returns at most one warning per call, so several conditions come out over successive calls: with
// fresh marks, flags 0x14 (bits 2 and 4) give 2, then 4, then -1.
int NextBatteryWarning(quint8 flags, BatteryMarks &marks)
{
    // 0x7C covers bits 2 to 6; bits 0 and 1 alone never raise a warning.
    if ((flags & 0x7C) == 0)
        return -1;
    int chosen = -1;
    for (quint8 bit : kWarningOrder) {
        const quint8 mask = quint8(1u << bit);
        if ((flags & mask) && !(marks.shown & mask)) {
            chosen = bit;
            break;
        }
    }
    const quint8 outOfSync = quint8(1u << kOutOfSyncBit);
    // A call that has already chosen another warning does not count towards this one. With only
    // this condition raised and fresh marks, the first 19 calls return -1 and the 20th returns 3.
    if (chosen < 0 && (flags & outOfSync) && !(marks.shown & outOfSync)) {
        if (++marks.outOfSync >= kOutOfSyncRefreshes)
            chosen = kOutOfSyncBit;
    }
    if (!(flags & outOfSync))
        marks.outOfSync = 0;
    // Nothing here clears a shown bit, so a warning can appear again only after the caller resets
    // its marks.
    if (chosen >= 0)
        marks.shown |= quint8(1u << chosen);
    return chosen;
}

QString BatteryWarningText(int bit)
{
    switch (bit) {
    case 2:
        return QCoreApplication::translate("ModuleStatus", "Charger Halted! Battery temperature out of charging range.");
    case 3:
        return QCoreApplication::translate("ModuleStatus", "Battery out of sync. Please follow steps below:\n 1. Disconnect Power Supply.\n 2. Disconnect "
                  "battery.\n 3. Reconnect battery.\n 4. Turn Hub On and fully drain.\n 5. Disconnect battery and "
                  "wait 30 min.\n 6. Reconnect battery and fully charge.");
    case 4:
        return QCoreApplication::translate("ModuleStatus", "Battery is getting low. Please, connect power supply.");
    case 5:
        return QCoreApplication::translate("ModuleStatus", "Battery is very low and cameras have been shut down. Please, wait for unit to cool down and "
                  "restart Hub.");
    case 6:
        return QCoreApplication::translate("ModuleStatus", "Hub is in cool-down mode and will turn itself off when battery’s temperature is below "
                  "charging limit.");
    // Also takes the -1 that NextBatteryWarning returns for nothing to show.
    default:
        return QString();
    }
}

Twelve DecodeTwelve(const StatusBlock &status)
{
    Twelve twelve;
    for (int i = 0; i < 3; ++i) {
        if (status.moduleType(i) != MODULE_TWELVE_CAMERA)
            continue;
        twelve.setsPorts[i] = true;
        const int ready = status.slotU8(i, StatusBlock::SLOT_PORT_READY);
        for (int k = 0; k < 4; ++k) {
            const int v = (ready >> (2 * k)) & 3;
            // The colours are the reverse of the rack's: here 1 is green and 2 is red, whatever
            // the base revision.
            twelve.ports[i][k] = v == 2 ? Lamp::Red : v == 1 ? Lamp::Green : Lamp::Gray;
        }
    }
    // Either battery type counts, and only its presence is kept, not its level.
    const int batteryType = status.moduleType(3);
    twelve.battery = batteryType == MODULE_TWELVE_BATTERY || batteryType == MODULE_RACK_BATTERY;
    return twelve;
}


QString KindKey(quint32 kind)
{
    // Indexed by the enum's value, so a change to the order of HubKind must be made here too.
    static const char *const keys[] = {"rack", "mini", "twelve-port"};  // by HubKind
    return QLatin1String(keys[int(KindOf(kind))]);
}

bool TakeStatus(const HubInfo &hub, int code, const QByteArray &datagram, StatusBlock &status)
{
    QByteArray reply;
    StatusBlock decoded;
    decoded.clear();
    // Decoding goes into a local block and runs only if the reply was accepted, so a failure at
    // either step leaves the caller's last status intact.
    if (HubRequests::TakeReply(code, datagram, HubCommands::StatusReplyCapacity(hub.kind), &reply) != SENDRECV_OK ||
        !HubCommands::DecodeStatusReply(reply, hub.kind, decoded))
        return false;
    // Patched before the copy, so the caller never receives a mini hub's block unpatched.
    if (KindOf(hub.kind) == ModuleStatus::HubKind::Mini)
        PatchMiniStatus(decoded);
    status = decoded;
    return true;
}

}  // namespace ModuleStatus
