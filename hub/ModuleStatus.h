#pragma once

#include "hub/HubBlocks.h"

#include <QString>

// What a status block means for the operator, decided once for every view: the colour of
// each lamp, the line under each module and the charge gauge. Views only paint the result.
namespace ModuleStatus {

enum class Lamp { Gray, Green, Red, Blue };

enum class HubKind { Rack, Mini, TwelvePort };
// 10 to 19 mini hub, 20 twelve-port hub, anything else a rack hub.
HubKind KindOf(quint32 kind);

// Lit lamps (0 to 5) of a battery's charge gauge for a level in percent.
int GaugeLamps(quint8 level);
// "Error 0x0a": the code as two lower-case hexadecimal digits.
QString ErrorText(int code);

// One module slot of a rack hub.
struct Slot
{
    int type = MODULE_NONE;
    QString text;               // "N/A", "OK" or "Error 0x.."
    Lamp status = Lamp::Gray;   // a battery: the top lamp of its gauge
    Lamp second = Lamp::Gray;   // a light controller's blue lamp
    Lamp ports[4] = {Lamp::Gray, Lamp::Gray, Lamp::Gray, Lamp::Gray};  // a battery: gauge lamps 0 to 3
    bool battery = false;
    int charge = 0;             // a battery's level in percent
    // An empty slot sets only its status lamp and a battery no second lamp: the lamps a
    // decoding does not set keep what they showed.
    bool setsPorts = false;
    bool setsSecond = false;
};

// The base and the four slots of a rack hub.
struct Rack
{
    Slot modules[StatusBlock::SLOT_COUNT];
    QString baseText;           // "OK", "No modules" or "Error 0x.."
    Lamp baseLamp = Lamp::Gray;
    Lamp baseSecond = Lamp::Gray;
};

Rack DecodeRack(const StatusBlock &status);

}  // namespace ModuleStatus
