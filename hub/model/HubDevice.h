#pragma once

#include "hub/model/ConfigView.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubInfo.h"
#include "hub/wire/WriteRing.h"

#include <QString>

#include <atomic>

class NetworkCmd;

// The base's PTP state as CMD_GET_BASE_INFO reports it.
struct BaseInfo
{
    int ptpMode = 0;
    quint32 ptpAddress = 0;
    quint32 ptpSecondAddress = 0;
};

// One open hub: its identity (the one record of it while it is open: whatever shows its name
// or kind reads it here), the last status block, the configuration block and timing records as
// the program wants them, and the two write queues through which edits reach the hub in the
// background. Views and dialogs never touch configuration bits themselves; they go through the
// accessors below.
//
// Threads: the GUI thread uses everything; the view's queue thread calls only
// SendQueuedConfig and SendQueuedTiming. Each queue is a WriteRing with a lock of its own.
// While the hub is open only the identity's name changes (TakeName, GUI thread); the other
// threads read nothing of it but the addresses and the kind.
class HubDevice
{
public:
    static constexpr int kTimingRecords = TIMING_RECORD_COUNT;
    static constexpr int kQueueLength = 256;

    HubDevice();
    ~HubDevice();
    HubDevice(const HubDevice &) = delete;
    HubDevice &operator=(const HubDevice &) = delete;

    // Life cycle: Open sends nothing; it copies the identity, empties both queues, creates the
    // channel and zeroes status and configuration (timing records keep their contents).
    int Open(const HubInfo &info);
    int Close();
    bool IsOpen() const { return identity.isOpen != 0; }
    const HubInfo &Identity() const { return identity; }
    // The hub keeps a new name (it took a rename, or a discovery listed it so): the identity
    // carries it from now on, as the hub keeps it (Latin-1, at most 63 characters).
    void TakeName(const QString &name);

    // Commands; 0 success, 1 failure (refused, or no reply where one is awaited). Reads leave
    // their block unchanged on failure.
    int ReadConfig();
    int WriteConfig(const ConfigBlock &block, bool noReply);
    int ReadStatus();
    int ReadTiming(int index);
    // Sends the five records (system units), each against what the hub sent for it.
    int WriteTiming(const TimingRecord *records);
    int ReadBaseInfo(int &ptpMode, quint32 &ptpAddress, quint32 &ptpSecondAddress);
    int SetName(const QString &name);
    int Release(); // sent without waiting; always 0
    int FwBegin(int blockCount, int image);
    int FwWriteBlock(quint32 blockIndex, const quint8 *data, int length);
    int Reboot(int image);
    // Writes the current configuration at once, bypassing the queue.
    int SendConfigNow(bool noReply);

    // Blocks read by another thread (the view's refresh thread), stored as a read would.
    void AcceptStatus(const StatusBlock &block) { status = block; }
    void AcceptConfig(const ConfigBlock &block) { config = block; }
    void AcceptTiming(int index, const TimingRecord &record);
    // A timing record as the hub sent it (wire units): kept beside its converted form, so that
    // whatever is not edited goes back to the hub exactly as it came.
    void AcceptWireTiming(int index, const TimingWire &wire);
    // The record as it would be sent now: edited values converted, the rest as the hub sent it.
    TimingWire WireTimingRecord(int index) const;

    // What became of a queued write.
    enum class WriteResult { Nothing, Accepted, Refused, Unanswered };

    // Write queues: the GUI thread queues snapshots, the queue thread sends only the newest.
    void QueueConfig();
    void QueueTiming();
    WriteResult SendQueuedConfig(); // Nothing when nothing new was queued
    WriteResult SendQueuedTiming();
    void ResetQueues();
    // An edit queued that the hub has not answered yet: waiting, being sent, or to be sent again.
    bool HasUnsentWrites() const { return configQueue.HasNew() || timingQueue.HasNew() || sending.load() > 0; }

    // Status (slot 0 to 3).
    const StatusBlock &GetStatusBlock() const { return status; }
    int GetModuleType(int slot) const;
    int GetModuleRev(int slot) const;

    // Whole timing records (index 0 base, 1 to 4 slots), in ns and levels 0 to 25.
    void GetTimingRecord(int index, TimingRecord *out) const;
    void SetTimingRecord(int index, const TimingRecord *in);

    // Read-only view of the configuration bytes, e.g. for status pages.
    const ConfigBlock &GetConfigBlock() const { return config; }

    // The configuration's named settings, as the module types of the last status read them.
    ConfigReader Config() const { return ConfigReader(config, ModuleTypesOf(status)); }
    ConfigEditor EditConfig() { return ConfigEditor(config, ModuleTypesOf(status)); }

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
    // Timing records as they are sent; a record the program neither read nor set is not known
    // and is asked of the hub before it is sent, never invented.
    struct TimingSet
    {
        TimingWire records[kTimingRecords];
        bool known[kTimingRecords];
    };
    enum class Fetched : quint8 { No, Yes, Absent };

    // Queue thread: fills the records of a snapshot that the program never had; false when
    // the hub did not answer and the write must wait.
    bool FillUnknownTiming(TimingSet &set);
    // The record as the hub sent it, or null when none was read.
    const TimingWire *HeldRecord(int index) const { return heldValid[index] ? &held[index] : nullptr; }

    HubInfo identity;
    NetworkCmd *channel = nullptr;
    StatusBlock status;
    ConfigBlock config;
    TimingRecord timing[kTimingRecords];
    TimingWire held[kTimingRecords];         // as the hub sent them
    bool heldValid[kTimingRecords] = {};
    bool timingKnown[kTimingRecords] = {};   // read from the hub or set by the program

    // Queue thread only: records the program never had, asked of the hub before a write.
    TimingWire fetched[kTimingRecords];
    Fetched fetchedState[kTimingRecords] = {};

    std::atomic<int> sending{0};  // queued writes taken and not yet answered
    WriteRing<ConfigBlock, kQueueLength> configQueue;
    WriteRing<TimingSet, kQueueLength> timingQueue;
};
