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
// Only the values the dialog changed reach the setters: a setter re-encodes the bits it
// owns (a boot option sets all five boot bits, a sync-out mode clears bit 5, an unknown light
// mode becomes Continuous), so setting an untouched value again could change what the hub
// holds.
void applyBase(HubDevice &hub, const BaseCfg &r, bool lightModes)
{
    using F = BaseCfg::Field;
    const BaseCfg was = FillBaseCfg(hub, r[F::Kind], nullptr);
    const auto changed = [&](F f) { return r[f] != was[f]; };
    if (changed(F::CloneMode))
        hub.SetCloneMode(r[F::CloneMode]);
    if (changed(F::ShockThreshold) || changed(F::ShockDuration) || changed(F::ImpactOn))
        hub.SetShockTrigger(r[F::ShockThreshold], r[F::ShockDuration]);
    if (changed(F::SyncOutMode))
        hub.SetSyncOutMode(r[F::SyncOutMode]);
    if (changed(F::MotionTrigger))
        hub.SetMotionTrigger(r[F::MotionTrigger]);
    if (changed(F::PtpTimeSource))
        hub.SetPtpTimeSource(r[F::PtpTimeSource]);
    if (changed(F::BootOption))
        hub.SetBootOption(r[F::BootOption]);
    // Light controllers follow the base: timing mode for the base's own clocks, sync mode
    // for an external signal.
    if (lightModes && r[F::SyncSource] != hub.GetTimingMode()) {
        for (int s = 0; s < StatusBlock::SLOT_COUNT; ++s) {
            if (hub.GetModuleType(s) == MODULE_LIGHT_CONTROLLER)
                hub.SetLedSyncMode(s, r[F::SyncSource] < 5 ? 4 : 2);
        }
    }
    if (changed(F::SyncSource) || changed(F::ExtSyncMode)) {
        if (r[F::SyncSource] < 5) {
            hub.SetTimingMode(r[F::SyncSource]);
            hub.SetSyncInput(0);
        } else {
            hub.SetSyncInput(r[F::SyncSource] - 5);
            hub.SetTimingMode(r[F::ExtSyncMode] + 5);
        }
    }
    // Only the twelve-port hub has a gate; for other kinds values 14 and 15 mean nothing.
    if (quint32(r[F::Kind]) == KIND_TWELVE_PORT) {
        if (changed(F::GateMode))
            hub.SetGateMode(r[F::GateMode]);
        if (changed(F::GateTime))
            hub.SetGateTime(r[F::GateTime]);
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
    // the twelve-port view takes the gate whatever kind the record names
    const bool gateChanged = r[BaseCfg::GateMode] != hub.GetGateMode() || r[BaseCfg::GateTime] != hub.GetGateTime();
    applyBase(hub, r, true);
    if (gateChanged) {
        hub.SetGateMode(r[BaseCfg::GateMode]);
        hub.SetGateTime(r[BaseCfg::GateTime]);
    }
}

void ApplyLEDCfg(HubDevice &hub, const LEDCfg &r)
{
    const int s = r[0];
    if (!validSlot(s))
        return;
    // as for the base: only what the dialog changed goes through a setter
    const LEDCfg was = FillLEDCfg(hub, s);
    if (r[1] != was[1])
        hub.SetLedGate(s, r[1]);
    if (r[2] != was[2])
        hub.SetLedGateMode(s, r[2]);
    if (r[3] != was[3])
        hub.SetLedGateTime(s, r[3]);
    if (r[4] != was[4])
        hub.SetLedSyncMode(s, r[4]);
}

bool ApplyBatteryCfg(HubDevice &hub, const BatteryCfg &r)
{
    if (!validSlot(r[0]))
        return false;
    if (r[1] != hub.GetBatteryMode(r[0]))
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
