#pragma once

#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubInfo.h"

#include <QByteArray>

#include <QString>

// What a status block means for the operator, decided once for every view: the colour of
// each lamp, the line under each module and the charge gauge. Views only paint the result.
namespace ModuleStatus {

enum class Lamp { Gray, Green, Red, Blue };

enum class HubKind { Rack, Mini, TwelvePort };
// 10 to 19 mini hub, 20 twelve-port hub, anything else a rack hub.
HubKind KindOf(quint32 kind);
// "rack", "mini" or "twelve-port": the kind as a word for files and metrics.
QString KindKey(quint32 kind);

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

// ---- mini hub -------------------------------------------------------------------------------

// A mini hub's status as the views and dialogs work with it: byte 0 reads 100, slot 0 the
// camera controller and slot 1 the aux/light controller, whatever the hub put there.
void PatchMiniStatus(StatusBlock &status);
// The answer to a status request (a link code and the datagram), decoded as a live hub keeps
// it (a mini hub's patched); false, status untouched, when it brought no status.
bool TakeStatus(const HubInfo &hub, int code, const QByteArray &datagram, StatusBlock &status);

// One battery bay of a mini hub (slot 2 or 3).
struct MiniBattery
{
    bool present = false;  // the slot holds a top (22) or bottom (23) battery
    bool top = false;      // its picture and text are the top bay's
    int level = 0;         // percent
    quint8 flags = 0;      // bit 0 battery on, bit 1 charger on, bits 2 to 6 conditions
    QString text;          // "Enabled - 80%"
    Lamp gauge[5] = {Lamp::Gray, Lamp::Gray, Lamp::Gray, Lamp::Gray, Lamp::Gray};
};

struct Mini
{
    // Camera ports: which of states 1 and 2 means ready changed with base revision 2.
    Lamp ports[4] = {Lamp::Gray, Lamp::Gray, Lamp::Gray, Lamp::Gray};
    MiniBattery batteries[2];  // slots 2 and 3
    int batteryCount = 0;      // batteries present
};

Mini DecodeMini(const StatusBlock &status);

// The battery warnings of one mini hub view. Each is shown at most once per view, the
// out-of-sync warning only once it has been counted on kOutOfSyncRefreshes refreshes.
constexpr int kOutOfSyncRefreshes = 20;
struct BatteryMarks
{
    quint8 shown = 0;    // flag bits of the warnings already shown
    int outOfSync = 0;   // refreshes that counted towards the out-of-sync warning
};
// The warning (flag bit 2 to 6) to show for one battery's flags, or -1; marks it shown and
// keeps the out-of-sync count.
int NextBatteryWarning(quint8 flags, BatteryMarks &marks);
QString BatteryWarningText(int bit);

// ---- twelve-port hub ------------------------------------------------------------------------

struct Twelve
{
    // Camera slots 0 to 2; a slot that holds no camera controller sets no lamp.
    bool setsPorts[3] = {};
    Lamp ports[3][4] = {};
    bool battery = false;  // slot 3 holds a battery
};

Twelve DecodeTwelve(const StatusBlock &status);

}  // namespace ModuleStatus
