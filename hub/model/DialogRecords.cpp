#include "hub/model/DialogRecords.h"

#include "hub/model/ModuleStatus.h"

namespace DialogRecords {

namespace {
bool validSlot(int slot)
{
    return slot >= 0 && slot < StatusBlock::SLOT_COUNT;
}
} // namespace

BaseCfg FillBaseCfg(const HubDevice &hub, int hubKind, const BaseInfo *baseInfo)
{
    using F = BaseCfg::Field;
    BaseCfg r;
    const int m = hub.GetTimingMode();
    r[F::Kind] = hubKind;
    r[F::SyncSource] = m < 5 ? m : hub.GetSyncInput() + 5;
    r[F::ExtSyncMode] = m < 5 ? 0 : m - 5;
    r[F::SyncOutMode] = m < 5 ? 1 : 0;
    int threshold = 0, duration = 0;
    hub.GetShockTrigger(threshold, duration);
    r[F::ImpactOn] = (threshold != 0 && duration != 0) ? 1 : 0;
    r[F::ShockThreshold] = threshold;
    r[F::ShockDuration] = duration;
    r[F::MotionTrigger] = hub.GetMotionTrigger();
    r[F::PtpTimeSource] = hub.GetPtpTimeSource();
    r[F::BootOption] = hub.GetBootOption();
    r[F::CloneMode] = hub.GetCloneMode();
    if (baseInfo) {
        r[F::PtpAddress] = qint32(baseInfo->ptpAddress);
        r[F::SecondAddress] = qint32(baseInfo->ptpSecondAddress);
        r[F::PtpMode] = baseInfo->ptpMode;
    }
    if (quint32(hubKind) == KIND_TWELVE_PORT) {
        r[F::GateMode] = hub.GetGateMode();
        r[F::GateTime] = hub.GetGateTime();
    }
    return r;
}

HubCfg FillHubCfg(const HubDevice &hub, int slot)
{
    HubCfg r;
    r[HubCfg::Slot] = slot;
    r[HubCfg::TimingMode] = hub.GetTimingMode();
    r[HubCfg::CloneMode] = 0;
    return r;
}

LEDCfg FillLEDCfg(const HubDevice &hub, int slot)
{
    LEDCfg r;
    r[LEDCfg::Slot] = slot;
    r[LEDCfg::Gate] = hub.GetLedGate(slot);
    r[LEDCfg::GateMode] = hub.GetLedGateMode(slot);
    r[LEDCfg::GateTime] = hub.GetLedGateTime(slot);
    r[LEDCfg::LightMode] = hub.GetLedSyncMode(slot);
    r[LEDCfg::TimingMode] = hub.GetTimingMode();
    return r;
}

BatteryCfg FillBatteryCfg(const HubDevice &hub, int slot)
{
    BatteryCfg r;
    r[BatteryCfg::Slot] = slot;
    r[BatteryCfg::BackupMode] = hub.GetBatteryMode(slot);
    return r;
}

BaseCfg FillMiniBaseCfg(const HubDevice &hub, const BaseInfo *baseInfo)
{
    BaseCfg r = FillBaseCfg(hub, int(hub.Identity().kind), baseInfo);
    r[BaseCfg::PtpAddress] = qint32(hub.Identity().hubAddress);
    r[BaseCfg::SecondAddress] = qint32(hub.Identity().hubMask);
    return r;
}

HubCfg FillMiniHubCfg(const HubDevice &hub)
{
    HubCfg r = FillHubCfg(hub, 0);
    r[HubCfg::CloneMode] = hub.GetCloneMode();
    return r;
}

BaseCfg FillTwelveBaseCfg(const HubDevice &hub, const BaseInfo *baseInfo)
{
    BaseCfg r = FillBaseCfg(hub, int(hub.Identity().kind), baseInfo);
    r[BaseCfg::GateMode] = hub.GetGateMode();
    r[BaseCfg::GateTime] = hub.GetGateTime();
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
    // Light controllers follow the base when the operator changes its sync source: timing
    // mode for the base's own clocks, sync mode for an external signal. Any other choice
    // leaves their modes as the hub holds them.
    const bool sourceChanged = changed(F::SyncSource) || changed(F::ExtSyncMode);
    if (lightModes && sourceChanged) {
        for (int s = 0; s < StatusBlock::SLOT_COUNT; ++s) {
            if (hub.GetModuleType(s) == MODULE_LIGHT_CONTROLLER)
                hub.SetLedSyncMode(s, r[F::SyncSource] < 5 ? 4 : 2);
        }
    }
    if (sourceChanged) {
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
    using F = LEDCfg::Field;
    const int s = r[F::Slot];
    if (!validSlot(s))
        return;
    // as for the base: only what the dialog changed goes through a setter
    const LEDCfg was = FillLEDCfg(hub, s);
    if (r[F::Gate] != was[F::Gate])
        hub.SetLedGate(s, r[F::Gate]);
    if (r[F::GateMode] != was[F::GateMode])
        hub.SetLedGateMode(s, r[F::GateMode]);
    if (r[F::GateTime] != was[F::GateTime])
        hub.SetLedGateTime(s, r[F::GateTime]);
    if (r[F::LightMode] != was[F::LightMode])
        hub.SetLedSyncMode(s, r[F::LightMode]);
}

bool ApplyBatteryCfg(HubDevice &hub, const BatteryCfg &r)
{
    const int slot = r[BatteryCfg::Slot];
    if (!validSlot(slot))
        return false;
    if (r[BatteryCfg::BackupMode] != hub.GetBatteryMode(slot))
        hub.SetBatteryMode(slot, r[BatteryCfg::BackupMode]);
    return true;
}

bool IsSharedCameraHub(const HubDevice &hub, int slot)
{
    const int type = hub.GetModuleType(slot);
    return (type == MODULE_LUMO_CAMERA_HUB || type == MODULE_VIRA_CAMERA_HUB) && (hub.GetModuleRev(slot) >> 4) == 1;
}

void ApplyTimingEdit(HubDevice &hub, int n, const TimingRecord &record)
{
    switch (ModuleStatus::KindOf(hub.Identity().kind)) {
    case ModuleStatus::HubKind::Mini:
        ApplyClonedTiming(hub, n, record, 2);
        break;
    case ModuleStatus::HubKind::TwelvePort:
        ApplyClonedTiming(hub, n, record, 4);
        break;
    case ModuleStatus::HubKind::Rack:
        ApplyTiming(hub, n, record);
        break;
    }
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

TimingPulse MakeTimingPulse(const HubDevice &hub)
{
    // The way back is the block as read: setting the three values again through the setters
    // would re-encode the bits they share with others (byte 1, the sync-out bits). The device
    // itself is not edited: the pulse is no edit of the operator's.
    TimingPulse pulse;
    pulse.back = hub.GetConfigBlock();
    pulse.away = pulse.back;
    ConfigEditor away(pulse.away, ModuleTypesOf(hub.GetStatusBlock()), hub.Identity().kind);
    if (away.GetTimingMode() < 5) {
        away.SetSyncOutMode(0);
        away.SetTimingMode(5);
    } else {
        away.SetSyncOutMode(1);
        away.SetTimingMode(0);
    }
    away.SetSyncInput(0);
    return pulse;
}

} // namespace DialogRecords
