#include "hub/DialogRecords.h"

namespace DialogRecords {

namespace {
bool validSlot(int slot)
{
    return slot >= 0 && slot < StatusBlock::SLOT_COUNT;
}
} // namespace

BaseCfg FillBaseCfg(const HubDevice &hub, int hubKind, const BaseInfo *baseInfo)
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
    if (baseInfo) {
        r[11] = qint32(baseInfo->ptpAddress);
        r[12] = qint32(baseInfo->ptpSecondAddress);
        r[13] = baseInfo->ptpMode;
    }
    if (quint32(hubKind) == KIND_TWELVE_PORT) {
        r[14] = hub.GetGateMode();
        r[15] = hub.GetGateTime();
    }
    return r;
}

HubCfg FillHubCfg(const HubDevice &hub, int slot)
{
    HubCfg r;
    r[0] = slot;
    r[1] = hub.GetTimingMode();
    r[2] = 0;
    return r;
}

LEDCfg FillLEDCfg(const HubDevice &hub, int slot)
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

BatteryCfg FillBatteryCfg(const HubDevice &hub, int slot)
{
    BatteryCfg r;
    r[0] = slot;
    r[1] = hub.GetBatteryMode(slot);
    return r;
}

BaseCfg FillMiniBaseCfg(const HubDevice &hub, const BaseInfo *baseInfo)
{
    BaseCfg r = FillBaseCfg(hub, int(hub.Identity().kind), baseInfo);
    r[11] = qint32(hub.Identity().hubAddress);
    r[12] = qint32(hub.Identity().hubMask);
    return r;
}

HubCfg FillMiniHubCfg(const HubDevice &hub)
{
    HubCfg r = FillHubCfg(hub, 0);
    r[2] = hub.GetCloneMode();
    return r;
}

BaseCfg FillTwelveBaseCfg(const HubDevice &hub, const BaseInfo *baseInfo)
{
    BaseCfg r = FillBaseCfg(hub, int(hub.Identity().kind), baseInfo);
    r[14] = hub.GetGateMode();
    r[15] = hub.GetGateTime();
    return r;
}

namespace {
void applyBase(HubDevice &hub, const BaseCfg &r, bool lightModes)
{
    hub.SetCloneMode(r[10]);
    hub.SetShockTrigger(r[5], r[6]);
    hub.SetSyncOutMode(r[3]);
    hub.SetMotionTrigger(r[7]);
    hub.SetPtpTimeSource(r[8]);
    hub.SetBootOption(r[9]);
    // Light controllers follow the base: timing mode for the base's own clocks, sync mode
    // for an external signal.
    if (lightModes && r[1] != hub.GetTimingMode()) {
        for (int s = 0; s < StatusBlock::SLOT_COUNT; ++s) {
            if (hub.GetModuleType(s) == MODULE_LIGHT_CONTROLLER)
                hub.SetLedSyncMode(s, r[1] < 5 ? 4 : 2);
        }
    }
    if (r[1] < 5) {
        hub.SetTimingMode(r[1]);
        hub.SetSyncInput(0);
    } else {
        hub.SetSyncInput(r[1] - 5);
        hub.SetTimingMode(r[2] + 5);
    }
    // Only the twelve-port hub has a gate; for other kinds values 14 and 15 mean nothing.
    if (quint32(r[0]) == KIND_TWELVE_PORT) {
        hub.SetGateMode(r[14]);
        hub.SetGateTime(r[15]);
    }
}
} // namespace

void ApplyBaseCfg(HubDevice &hub, const BaseCfg &r)
{
    applyBase(hub, r, true);
}

void ApplyMiniBaseCfg(HubDevice &hub, const BaseCfg &r)
{
    applyBase(hub, r, false);
}

void ApplyTwelveBaseCfg(HubDevice &hub, const BaseCfg &r)
{
    applyBase(hub, r, true);
    hub.SetGateMode(r[14]);
    hub.SetGateTime(r[15]);
}

void ApplyLEDCfg(HubDevice &hub, const LEDCfg &r)
{
    const int s = r[0];
    if (!validSlot(s))
        return;
    hub.SetLedGate(s, r[1]);
    hub.SetLedGateMode(s, r[2]);
    hub.SetLedGateTime(s, r[3]);
    hub.SetLedSyncMode(s, r[4]);
}

bool ApplyBatteryCfg(HubDevice &hub, const BatteryCfg &r)
{
    if (!validSlot(r[0]))
        return false;
    hub.SetBatteryMode(r[0], r[1]);
    return true;
}

bool IsSharedCameraHub(const HubDevice &hub, int slot)
{
    const int type = hub.GetModuleType(slot);
    return (type == MODULE_LUMO_CAMERA_HUB || type == MODULE_VIRA_CAMERA_HUB) && (hub.GetModuleRev(slot) >> 4) == 1;
}

void ApplyTiming(HubDevice &hub, int n, const TimingRecord &record)
{
    if (n < 0 || n >= HubDevice::kTimingRecords)
        return;
    hub.SetTimingRecord(n, &record);
    if (n == 0)
        return;
    const bool clone = hub.GetCloneMode() != 0;
    if (!clone && !IsSharedCameraHub(hub, n - 1))
        return;
    for (int i = 1; i < HubDevice::kTimingRecords; ++i) {
        if (i != n && (clone || IsSharedCameraHub(hub, i - 1)))
            hub.SetTimingRecord(i, &record);
    }
}

void ApplyClonedTiming(HubDevice &hub, int n, const TimingRecord &record, int lastIndex)
{
    if (n < 0 || n >= HubDevice::kTimingRecords)
        return;
    hub.SetTimingRecord(n, &record);
    if (n == 0 || hub.GetCloneMode() == 0)
        return;
    for (int i = 1; i <= lastIndex && i < HubDevice::kTimingRecords; ++i) {
        if (i != n)
            hub.SetTimingRecord(i, &record);
    }
}

TimingPulse MakeTimingPulse(HubDevice &hub)
{
    // The way back is the block as read: setting the three values again through the setters
    // would re-encode the bits they share with others (byte 1, the sync-out bits).
    TimingPulse pulse;
    pulse.back = hub.GetConfigBlock();
    if (hub.GetTimingMode() < 5) {
        hub.SetSyncOutMode(0);
        hub.SetTimingMode(5);
    } else {
        hub.SetSyncOutMode(1);
        hub.SetTimingMode(0);
    }
    hub.SetSyncInput(0);
    pulse.away = hub.GetConfigBlock();
    hub.AcceptConfig(pulse.back);
    return pulse;
}

} // namespace DialogRecords
