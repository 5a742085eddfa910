#pragma once

// The records a hub view hands to a module dialog and gets back from it. Each is a plain
// array of signed 32-bit integers, so it can travel as an untyped pointer through a signal;
// the dialog works on its own copy and emits a pointer to that copy.

#include "hub/HubDevice.h"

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
struct BaseCfg : DialogRecord<16> {};
// 0 slot, 1 timing mode, 2 clone mode.
struct HubCfg : DialogRecord<3> {};
// 0 slot, 1 gate bit, 2 gate mode, 3 gate time, 4 light mode, 5 and 6 unused, 7 timing mode.
struct LEDCfg : DialogRecord<8> {};
// 0 slot, 1 backup mode.
struct BatteryCfg : DialogRecord<2> {};

static_assert(sizeof(BaseCfg) == 16 * 4, "BaseCfg is sixteen 32-bit integers");
static_assert(sizeof(HubCfg) == 3 * 4, "HubCfg is three 32-bit integers");
static_assert(sizeof(LEDCfg) == 8 * 4, "LEDCfg is eight 32-bit integers");
static_assert(sizeof(BatteryCfg) == 2 * 4, "BatteryCfg is two 32-bit integers");

namespace DialogRecords {

// Base settings from the configuration block. Timing modes from 5 up are external sync:
// value 1 then carries the input + 5 and value 2 the signal interpretation. Asks the hub
// for its PTP state (values 11 to 13 stay 0 when it does not answer).
inline BaseCfg FillBaseCfg(HubDevice &hub, int hubKind)
{
    BaseCfg r;
    const int m = hub.GetTimingMode();
    r[0] = hubKind;
    r[1] = m < 5 ? m : hub.GetSyncInput() + 5;
    r[2] = m < 5 ? 0 : m - 5;
    r[3] = m < 5 ? 1 : 0;
    int threshold = 0, duration = 0;
    hub.GetShockTrigger(threshold, duration);
    r[4] = (threshold != 0 && duration != 0) ? 1 : 0;
    r[5] = threshold;
    r[6] = duration;
    r[7] = hub.GetMotionTrigger();
    r[8] = hub.GetPtpTimeSource();
    r[9] = hub.GetBootOption();
    r[10] = hub.GetCloneMode();
    int ptpMode = 0;
    quint32 ptpAddress = 0, ptpSecond = 0;
    if (hub.ReadBaseInfo(ptpMode, ptpAddress, ptpSecond) == 0) {
        r[11] = qint32(ptpAddress);
        r[12] = qint32(ptpSecond);
        r[13] = ptpMode;
    }
    return r;
}

inline HubCfg FillHubCfg(const HubDevice &hub, int slot)
{
    HubCfg r;
    r[0] = slot;
    r[1] = hub.GetTimingMode();
    r[2] = 0;
    return r;
}

inline LEDCfg FillLEDCfg(const HubDevice &hub, int slot)
{
    LEDCfg r;
    r[0] = slot;
    r[1] = hub.GetLedGate(slot);
    r[2] = hub.GetLedGateMode(slot);
    r[3] = hub.GetLedGateTime(slot);
    r[4] = hub.GetLedSyncMode(slot);
    r[7] = hub.GetTimingMode();
    return r;
}

inline BatteryCfg FillBatteryCfg(const HubDevice &hub, int slot)
{
    BatteryCfg r;
    r[0] = slot;
    r[1] = hub.GetBatteryMode(slot);
    return r;
}

} // namespace DialogRecords
