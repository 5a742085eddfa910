#pragma once

#include "hub/HubBlocks.h"
#include "hub/HubInfo.h"
#include "hub/WriteRing.h"

#include <QString>

class NetworkCmd;

// The base's PTP state as CMD_GET_BASE_INFO reports it.
struct BaseInfo
{
    int ptpMode = 0;
    quint32 ptpAddress = 0;
    quint32 ptpSecondAddress = 0;
};

// One open hub: its identity as discovery found it, the last status block, the configuration
// block and timing records as the program wants them, and the two write queues through which
// edits reach the hub in the background. Views and dialogs never touch configuration bits
// themselves; they go through the accessors below.
//
// Threads: the GUI thread uses everything; the view's queue thread calls only
// SendQueuedConfig and SendQueuedTiming. Each queue is a WriteRing with a lock of its own.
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
    void AcceptWireTiming(int index, const TimingRecord &wire);
    // The record as it would be sent now: edited values converted, the rest as the hub sent it.
    TimingRecord WireTimingRecord(int index) const;

    // What became of a queued write.
    enum class WriteResult { Nothing, Accepted, Refused, Unanswered };

    // Write queues: the GUI thread queues snapshots, the queue thread sends only the newest.
    void QueueConfig();
    void QueueTiming();
    WriteResult SendQueuedConfig(); // Nothing when nothing new was queued
    WriteResult SendQueuedTiming();
    void ResetQueues();

    // Status (slot 0 to 3).
    const StatusBlock &GetStatusBlock() const { return status; }
    int GetModuleType(int slot) const;
    int GetModuleRev(int slot) const;

    // Whole timing records (index 0 base, 1 to 4 slots), in ns and levels 0 to 25.
    void GetTimingRecord(int index, TimingRecord *out) const;
    void SetTimingRecord(int index, const TimingRecord *in);

    // Read-only view of the configuration bytes, e.g. for status pages.
    const ConfigBlock &GetConfigBlock() const { return config; }

    // Configuration accessors: each setter changes only the bits it names; nothing is sent.
    int GetTimingMode() const;
    void SetTimingMode(int mode);
    int GetSyncInput() const;
    void SetSyncInput(int v);
    int GetSyncOutMode() const;
    void SetSyncOutMode(int v);
    int GetPtpTimeSource() const;
    void SetPtpTimeSource(int v);
    void GetShockTrigger(int &threshold, int &duration) const;
    void SetShockTrigger(int threshold, int duration);
    int GetBootOption() const;
    void SetBootOption(int v);
    int GetCloneMode() const;
    void SetCloneMode(int v);
    int GetGateMode() const;
    void SetGateMode(int v);
    int GetGateTime() const;
    void SetGateTime(int v);
    int GetMotionTrigger() const;
    void SetMotionTrigger(int v);
    int GetBatteryMode(int slot) const;
    void SetBatteryMode(int slot, int v);
    int GetLedSyncMode(int slot) const;
    void SetLedSyncMode(int slot, int v);
    int GetLedGate(int slot) const;
    void SetLedGate(int slot, int v);
    int GetLedGateMode(int slot) const;
    void SetLedGateMode(int slot, int v);
    int GetLedGateTime(int slot) const;
    void SetLedGateTime(int slot, int v);

private:
    // Timing records in wire units; a record the program neither read nor set is not known
    // and is asked of the hub before it is sent, never invented.
    struct TimingSet
    {
        TimingRecord records[kTimingRecords];
        bool known[kTimingRecords];
    };
    enum class Fetched : quint8 { No, Yes, Absent };

    bool IsCameraHub(int slot) const;
    // Queue thread: fills the records of a snapshot that the program never had; false when
    // the hub did not answer and the write must wait.
    bool FillUnknownTiming(TimingSet &set);

    HubInfo identity;
    NetworkCmd *channel = nullptr;
    StatusBlock status;
    ConfigBlock config;
    TimingRecord timing[kTimingRecords];
    TimingRecord held[kTimingRecords];       // as the hub sent them
    bool heldValid[kTimingRecords] = {};
    bool timingKnown[kTimingRecords] = {};   // read from the hub or set by the program

    // Queue thread only: records the program never had, asked of the hub before a write.
    TimingRecord fetched[kTimingRecords];
    Fetched fetchedState[kTimingRecords] = {};

    WriteRing<ConfigBlock, kQueueLength> configQueue;
    WriteRing<TimingSet, kQueueLength> timingQueue;
};
