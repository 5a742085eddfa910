#pragma once

#include "hub/model/ConfigView.h"
#include "hub/model/ModuleStatus.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubInfo.h"

#include <QString>


// The base's PTP state as CMD_GET_BASE_INFO reports it.
struct BaseInfo
{
    int ptpMode = 0;
    quint32 ptpAddress = 0;
    quint32 ptpSecondAddress = 0;
};

// One open hub as the program knows it, on the GUI thread: its identity (the one record of it
// while it is open: whatever shows its name or kind reads it here), the last status block, and
// the configuration block and timing records twice: as the hub holds them (last read) and as
// the program wants them (the hub's word with the operator's edits laid over it). Views and
// dialogs never touch configuration bits themselves; they go through the accessors below.
// Nothing here talks to the hub: the session reads and writes, and lands the answers here.
class HubDevice
{
public:
    static constexpr int kTimingRecords = TIMING_RECORD_COUNT;

    HubDevice();
    HubDevice(const HubDevice &) = delete;
    HubDevice &operator=(const HubDevice &) = delete;

    // Life cycle: Open copies the identity and zeroes status and configuration (timing records
    // keep their contents); Close marks the hub closed.
    void Open(const HubInfo &info);
    void Close();
    bool IsOpen() const { return identity.isOpen != 0; }
    const HubInfo &Identity() const { return identity; }
    // The hub keeps a new name (it took a rename, or a discovery listed it so): the identity
    // carries it from now on, as the hub keeps it (Latin-1, at most 63 characters).
    void TakeName(const QString &name);

    // What a block read from the hub changed against the one read before it.
    struct Landed
    {
        bool changed = false;   // the hub's word differs from what it said before
        bool conflict = false;  // ... in a field the operator has changed since
    };

    // The status block, decoded here once per read into what the views show (lamps, lines,
    // gauges) for each chassis form.
    void AcceptStatus(const StatusBlock &block);
    const ModuleStatus::Rack &RackStatus() const { return rack; }
    const ModuleStatus::Mini &MiniStatus() const { return mini; }
    const ModuleStatus::Twelve &TwelveStatus() const { return twelve; }
    // The hub's configuration now: the operator's fields not yet written stay over it.
    Landed AcceptConfig(const ConfigBlock &block);
    // A timing record in the program's units, as the hub would hold it.
    void AcceptTiming(int index, const TimingRecord &record);
    // A timing record as the hub sent it (wire units): kept beside its converted form, so that
    // whatever is not edited goes back to the hub exactly as it came. The operator's fields not
    // yet written stay over it.
    Landed AcceptWireTiming(int index, const TimingWire &wire);
    // The record as it would be sent now: edited values converted, the rest as the hub sent it.
    TimingWire WireTimingRecord(int index) const;
    // A record read from the hub (or set by the program) is known; one never read is asked of
    // the hub before it is sent, never invented.
    bool TimingKnown(int index) const;

    // The operator's fields since the hub's word was last read: configuration bits, and the
    // timing records in which a field differs from the hub's.
    const ConfigBlock &ConfigEdits() const { return touched; }
    bool HasConfigEdits() const;
    bool HasTimingEdits(int index) const;
    // A write of sent whose operator fields (mask) the hub now holds: those fields count as
    // the hub's word from now on, unless the operator changed them again since.
    void ConfigWritten(const ConfigBlock &sent, const ConfigBlock &mask);
    // The hub refused or did not take the operator's fields in mask: they fall back to what the
    // hub holds, so that nothing shows an edit the hub does not have.
    void DropConfigEdits(const ConfigBlock &sent, const ConfigBlock &mask);
    void DropTimingEdits(int index);
    // The hub took a write: what was sent is its word until it is read again.
    void HoldConfig(const ConfigBlock &sent) { held = sent; }
    void HoldTiming(int index, const TimingWire &sent);
    const ConfigBlock &HeldConfig() const { return held; }
    // The timing record as the hub sent it, or null when none was read.
    const TimingWire *HeldRecord(int index) const
    {
        return index >= 0 && index < kTimingRecords && heldValid[index] ? &heldTiming[index] : nullptr;
    }

    // Status (slot 0 to 3).
    const StatusBlock &GetStatusBlock() const { return status; }
    int GetModuleType(int slot) const;
    int GetModuleRev(int slot) const;

    // Whole timing records (index 0 base, 1 to 4 slots), in ns and levels 0 to 25.
    void GetTimingRecord(int index, TimingRecord *out) const;
    void SetTimingRecord(int index, const TimingRecord *in);

    // Read-only view of the configuration bytes, e.g. for status pages.
    const ConfigBlock &GetConfigBlock() const { return config; }

    // The configuration's named settings, as the hub kind and the module types of the last
    // status read them.
    ConfigReader Config() const { return ConfigReader(config, ModuleTypesOf(status), identity.kind); }
    ConfigEditor EditConfig() { return ConfigEditor(config, ModuleTypesOf(status), identity.kind, &touched); }

    // Configuration accessors: each setter changes only the bits it names; nothing is sent.
    int GetTimingMode() const { return Config().GetTimingMode(); }
    void SetTimingMode(int mode) { EditConfig().SetTimingMode(mode); }
    int GetSyncInput() const { return Config().GetSyncInput(); }
    void SetSyncInput(int v) { EditConfig().SetSyncInput(v); }
    int GetSyncOutMode() const { return Config().GetSyncOutMode(); }
    void SetSyncOutMode(int v) { EditConfig().SetSyncOutMode(v); }
    int GetPtpTimeSource() const { return Config().GetPtpTimeSource(); }
    void SetPtpTimeSource(int v) { EditConfig().SetPtpTimeSource(v); }
    void GetShockTrigger(int &threshold, int &duration) const { Config().GetShockTrigger(threshold, duration); }
    void SetShockTrigger(int threshold, int duration) { EditConfig().SetShockTrigger(threshold, duration); }
    int GetBootOption() const { return Config().GetBootOption(); }
    void SetBootOption(int v) { EditConfig().SetBootOption(v); }
    int GetCloneMode() const { return Config().GetCloneMode(); }
    void SetCloneMode(int v) { EditConfig().SetCloneMode(v); }
    int GetGateMode() const { return Config().GetGateMode(); }
    void SetGateMode(int v) { EditConfig().SetGateMode(v); }
    int GetGateTime() const { return Config().GetGateTime(); }
    void SetGateTime(int v) { EditConfig().SetGateTime(v); }
    int GetMotionTrigger() const { return Config().GetMotionTrigger(); }
    void SetMotionTrigger(int v) { EditConfig().SetMotionTrigger(v); }
    int GetBatteryMode(int slot) const { return Config().GetBatteryMode(slot); }
    void SetBatteryMode(int slot, int v) { EditConfig().SetBatteryMode(slot, v); }
    int GetLedSyncMode(int slot) const { return Config().GetLedSyncMode(slot); }
    void SetLedSyncMode(int slot, int v) { EditConfig().SetLedSyncMode(slot, v); }
    int GetLedGate(int slot) const { return Config().GetLedGate(slot); }
    void SetLedGate(int slot, int v) { EditConfig().SetLedGate(slot, v); }
    int GetLedGateMode(int slot) const { return Config().GetLedGateMode(slot); }
    void SetLedGateMode(int slot, int v) { EditConfig().SetLedGateMode(slot, v); }
    int GetLedGateTime(int slot) const { return Config().GetLedGateTime(slot); }
    void SetLedGateTime(int slot, int v) { EditConfig().SetLedGateTime(slot, v); }

private:
    HubInfo identity;
    StatusBlock status;
    ModuleStatus::Rack rack;      // the status as the view of the hub's kind shows it
    ModuleStatus::Mini mini;
    ModuleStatus::Twelve twelve;
    ConfigBlock config;    // as the program wants it
    ConfigBlock held;      // as the hub sent it last
    ConfigBlock touched;   // the operator's bits in config
    bool configKnown = false;
    TimingRecord timing[kTimingRecords];
    TimingWire heldTiming[kTimingRecords];   // as the hub sent them
    bool heldValid[kTimingRecords] = {};
    bool timingKnown[kTimingRecords] = {};   // read from the hub or set by the program
};
