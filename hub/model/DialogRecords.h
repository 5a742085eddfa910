#pragma once

// The records a hub view hands to a module dialog and gets back from it. Each is a plain
// array of signed 32-bit integers, so it can travel as an untyped pointer through a signal;
// the dialog works on its own copy and emits a pointer to that copy.
//
// Filling a record from the device and applying an edited one to it are plain functions:
// they read and change the device's blocks and send nothing. The view then queues the write.

#include "hub/model/HubDevice.h"

#include <QtGlobal>

template <int N>
struct DialogRecord {
    enum { Count = N };
    qint32 v[N] = {};
    qint32 &operator[](int i) { return v[i]; }
    qint32 operator[](int i) const { return v[i]; }
};

// 0 hub kind, 1 sync source, 2 external sync mode, 3 sync-out mode, 4 backup trigger on,
// 5 shock threshold, 6 shock duration, 7 motion trigger, 8 PTP time source, 9 boot option,
// 10 clone mode, 11 PTP address, 12 second address, 13 PTP mode, 14 gate mode, 15 gate time.
struct BaseCfg : DialogRecord<16> {
    enum Field {
        Kind, SyncSource, ExtSyncMode, SyncOutMode, ImpactOn, ShockThreshold, ShockDuration, MotionTrigger,
        PtpTimeSource, BootOption, CloneMode, PtpAddress, SecondAddress, PtpMode, GateMode, GateTime
    };
};
struct HubCfg : DialogRecord<3> {
    enum Field { Slot, TimingMode, CloneMode };
};
// Values 5 and 6 are not used.
struct LEDCfg : DialogRecord<8> {
    enum Field { Slot, Gate, GateMode, GateTime, LightMode, TimingMode = 7 };
};
struct BatteryCfg : DialogRecord<2> {
    enum Field { Slot, BackupMode };
};

static_assert(sizeof(BaseCfg) == 16 * 4, "BaseCfg is sixteen 32-bit integers");
static_assert(sizeof(HubCfg) == 3 * 4, "HubCfg is three 32-bit integers");
static_assert(sizeof(LEDCfg) == 8 * 4, "LEDCfg is eight 32-bit integers");
static_assert(sizeof(BatteryCfg) == 2 * 4, "BatteryCfg is two 32-bit integers");

namespace DialogRecords {

// Base settings from the configuration block. Timing modes from 5 up are external sync:
// value 1 then carries the input + 5 and value 2 the signal interpretation. Values 11 to 13
// come from the base's PTP state when the hub told it (null: they stay 0). A twelve-port hub
// also carries its port sync-out gate in values 14 and 15, whichever view opened it.
BaseCfg FillBaseCfg(const HubDevice &hub, int hubKind, const BaseInfo *baseInfo);
HubCfg FillHubCfg(const HubDevice &hub, int slot);
LEDCfg FillLEDCfg(const HubDevice &hub, int slot);
BatteryCfg FillBatteryCfg(const HubDevice &hub, int slot);
// A mini hub's base shows the hub's own address and mask in values 11 and 12, and its camera
// controller (slot 0) gets the clone mode as value 2.
BaseCfg FillMiniBaseCfg(const HubDevice &hub, const BaseInfo *baseInfo);
HubCfg FillMiniHubCfg(const HubDevice &hub);
// A twelve-port hub's base also carries the gate mode and gate time as values 14 and 15.
BaseCfg FillTwelveBaseCfg(const HubDevice &hub, const BaseInfo *baseInfo);

// Edited records back into the configuration block. Only values that differ from what the
// block holds are set, so bits nobody edited stay as the hub sent them. A change of the sync
// source also moves every light controller to the light mode that follows it; a twelve-port
// hub's record also sets the gate. A slot out of range changes nothing.
void ApplyBaseCfg(HubDevice &hub, const BaseCfg &r);
// A mini hub has no light controller modes to move along; a twelve-port hub takes the gate.
void ApplyMiniBaseCfg(HubDevice &hub, const BaseCfg &r);
void ApplyTwelveBaseCfg(HubDevice &hub, const BaseCfg &r);
void ApplyLEDCfg(HubDevice &hub, const LEDCfg &r);
// False when the slot is out of range and nothing changed.
bool ApplyBatteryCfg(HubDevice &hub, const BatteryCfg &r);
// A timing record edited for index n (0 base, 1 to 4 slots), with the records that take it
// too on this kind of hub; the base's never travels. The hub views and the command-line tool
// both edit timing through this one rule.
void ApplyTimingEdit(HubDevice &hub, int n, const TimingRecord &record);
// Its parts. A rack hub: camera hubs that share one timing, and every slot in clone mode,
// receive the same record.
void ApplyTiming(HubDevice &hub, int n, const TimingRecord &record);
// Mini and twelve-port hubs: in clone mode a record edited for one camera goes to every camera
// record from 1 to lastIndex (mini hubs 2, twelve-port hubs 4).
void ApplyClonedTiming(HubDevice &hub, int n, const TimingRecord &record, int lastIndex);

// The timing-mode pulse a mini hub gets when its view opens: the configuration with the
// timing mode moved away (internal sources to external 5, external to internal 0, sync input
// 0) and then the configuration exactly as it was read. The device is left as it is.
struct TimingPulse {
    ConfigBlock away;
    ConfigBlock back;
};
TimingPulse MakeTimingPulse(const HubDevice &hub);

// A camera hub whose revision says it shares its timing with the other shared ones.
bool IsSharedCameraHub(const HubDevice &hub, int slot);

} // namespace DialogRecords
