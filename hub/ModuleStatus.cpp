/*
 * Turns a raw status block into the lamps and texts shown for a hub. DecodeRack walks the slots
 * first, using GaugeLamps for batteries and ErrorText for failing modules, and sets the base last,
 * because the base lamp also depends on what the slots reported. KindOf stands apart and sorts hub
 * kind numbers into three families, with Rack as the fallback for unlisted ones.
 */
#include "hub/ModuleStatus.h"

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

int GaugeLamps(quint8 level)
{
    // Must stay in ascending order, as the loop stops at the first step above the level: 54 passes
    // 15 and 35 and gives 2, 95 or more gives 5.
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
    // Cleared by a module with an error or not ready; empty slots and batteries continue early and
    // leave it alone.
    bool allOk = true;
    for (int s = 0; s < StatusBlock::SLOT_COUNT; ++s) {
        Slot &slot = rack.modules[s];
        const quint8 *entry = status.bytes + StatusBlock::slotOffset(s);
        slot.type = entry[StatusBlock::SLOT_TYPE];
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
            // The first four gauge steps light the ports and the fifth the status lamp: level 80
            // gives 4, so all ports are green and status stays gray.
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
            // Two bits per port, port 0 lowest: 0x06 gives port 0 the value 2 (green) and port 1
            // the value 1 (red, or green on a light controller).
            const int v = (ready >> (2 * k)) & 3;
            if (light)
                slot.ports[k] = v != 0 ? Lamp::Green : Lamp::Gray;
            else
                slot.ports[k] = v == 2 ? Lamp::Green : v == 1 ? Lamp::Red : Lamp::Gray;
        }
    }

    const int baseError = status.u8(StatusBlock::ERROR);
    if (baseError == 0) {
        rack.baseText = QCoreApplication::translate("ModuleStatus", "OK");
        // With no module in any slot allOk stays true, so the base's own ready byte decides alone.
        rack.baseLamp = status.u8(StatusBlock::READY) == 0xFF && allOk ? Lamp::Green : Lamp::Red;
        rack.baseSecond = Lamp::Gray;
    } else {
        rack.baseText = baseError == 16 ? QCoreApplication::translate("ModuleStatus", "No modules") : ErrorText(baseError);
        rack.baseLamp = Lamp::Gray;
        rack.baseSecond = Lamp::Red;
    }
    return rack;
}

}  // namespace ModuleStatus
