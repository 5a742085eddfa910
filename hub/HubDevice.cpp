/*
 * Keeps a local picture of one hub: its identity, status, configuration block and timing records.
 * The getters and setters work on that picture alone; changes reach the hub through the write
 * commands or as queued snapshots that the SendQueued methods send later. Open must come before
 * the commands, which fail while channel is null, except Release, which then does nothing. What
 * sits in a slot is known from the status block, so settings that apply to camera hubs depend on a
 * status having been read.
 */
#include "hub/HubDevice.h"

#include "hub/HubCommands.h"
#include "hub/HubRequests.h"
#include "hub/NetworkCmd.h"

#include <cstring>

namespace {

using CB = ConfigBlock;

// Changes only the bits in mask: byte 5 with mask 4 switched off gives 1, and the other settings
// sharing the byte survive.
inline void setFlag(quint8 &byte, quint8 mask, bool on)
{
    byte = on ? quint8(byte | mask) : quint8(byte & ~mask);
}

inline int flag(quint8 byte, quint8 mask)
{
    return (byte & mask) ? 1 : 0;
}

inline bool validSlot(int slot)
{
    return slot >= 0 && slot < StatusBlock::SLOT_COUNT;
}

} // namespace

HubDevice::HubDevice()
{
    std::memset(&identity, 0, sizeof identity);
    status.clear();
    config.clear();
    for (TimingRecord &record : timing) {
        record.clear();
        // Marks the record as never read, so it cannot be taken for record 0.
        record.setIndex(TimingRecord::INDEX_NEVER_READ);
    }
    ResetQueues();
}

HubDevice::~HubDevice()
{
    delete channel;
}

// A slot out of range has type 0 from GetModuleType, so callers need no range check of their own.
bool HubDevice::IsCameraHub(int slot) const
{
    const int type = GetModuleType(slot);
    return type == MODULE_LUMO_CAMERA_HUB || type == MODULE_VIRA_CAMERA_HUB;
}

// ---- life cycle ------------------------------------------------------------------------

int HubDevice::Open(const HubInfo &info)
{
    identity = info;
    ResetQueues();
    delete channel;
    channel = new NetworkCmd;
    status.clear();
    config.clear();
    identity.isOpen = 1;
    return 0;
}

int HubDevice::Close()
{
    // The null pointer is what marks the hub as closed for the commands below, and it makes a
    // second Close harmless. Status and configuration stay readable.
    delete channel;
    channel = nullptr;
    identity.isOpen = 0;
    return 0;
}

// ---- commands --------------------------------------------------------------------------
// The request and reply layouts live in HubCommands; these operations only add the device's
// own blocks and refuse to talk while the hub is closed.

int HubDevice::ReadConfig()
{
    if (!channel)
        return 1;
    return HubCommands::ReadConfig(identity, config);
}

// Sends the block it is given and leaves the device's own config as it is.
int HubDevice::WriteConfig(const ConfigBlock &block, bool noReply)
{
    if (!channel)
        return 1;
    return HubCommands::WriteConfig(identity, block, noReply);
}

int HubDevice::ReadStatus()
{
    if (!channel)
        return 1;
    return HubCommands::ReadStatus(identity, status);
}

// A failed read leaves the stored record alone; a good one replaces both the raw bytes and the
// converted record.
int HubDevice::ReadTiming(int index)
{
    if (!channel || index < 0 || index >= kTimingRecords)
        return 1;
    TimingRecord wire;
    if (HubCommands::ReadTimingWire(identity, index, wire) != 0)
        return 1;
    AcceptWireTiming(index, wire);
    return 0;
}

// Expects kTimingRecords records in system units. The bytes last read are passed along where there
// are any, because levels do not survive the conversion: 128 reads as 128 * 10 / 102 = 12, and 12
// goes back as 12 * 102 / 10 = 122.
int HubDevice::WriteTiming(const TimingRecord *records)
{
    if (!channel || !records)
        return 1;
    TimingRecord wire[kTimingRecords];
    for (int i = 0; i < kTimingRecords; ++i)
        wire[i] = HubCommands::TimingToWire(records[i], heldValid[i] ? &held[i] : nullptr);
    return HubCommands::WriteTimingWire(identity, wire);
}

int HubDevice::ReadBaseInfo(int &ptpMode, quint32 &ptpAddress, quint32 &ptpSecondAddress)
{
    if (!channel)
        return 1;
    return HubCommands::ReadBaseInfo(identity, ptpMode, ptpAddress, ptpSecondAddress);
}

int HubDevice::SetName(const QString &name)
{
    if (!channel)
        return 1;
    return HubCommands::SetName(identity, name);
}

// Reports success on a closed hub too, as there is nothing to let go.
int HubDevice::Release()
{
    if (channel)
        HubCommands::Release(identity);
    return 0;
}

int HubDevice::FwBegin(int blockCount, int image)
{
    if (!channel)
        return 1;
    return HubCommands::FwBegin(identity, blockCount, image);
}

int HubDevice::FwWriteBlock(quint32 blockIndex, const quint8 *data, int length)
{
    if (!channel)
        return 1;
    return HubCommands::FwWriteBlock(identity, blockIndex, data, length);
}

int HubDevice::Reboot(int image)
{
    if (!channel)
        return 1;
    return HubCommands::Reboot(identity, quint16(image));
}

// Goes out at once, past the queue; a snapshot already queued stays there.
int HubDevice::SendConfigNow(bool noReply)
{
    return WriteConfig(config, noReply);
}

// ---- write queues ----------------------------------------------------------------------
// Only the newest snapshot goes out; see WriteRing for how the two threads share a ring.

void HubDevice::QueueConfig()
{
    configQueue.Push(config);
}

// Converts to wire form at the time of queuing and notes which records are known, so the sender
// works from the snapshot and not from timing, which may be edited meanwhile.
void HubDevice::QueueTiming()
{
    TimingSet snapshot;
    for (int i = 0; i < kTimingRecords; ++i) {
        snapshot.records[i] = WireTimingRecord(i);
        snapshot.known[i] = timingKnown[i];
    }
    timingQueue.Push(snapshot);
}

// A timing write carries the whole set, so records nobody has read or set would overwrite the
// hub's own with blanks. They are fetched first, and results are kept in fetchedState: if record 1
// arrives and record 2 gets no answer, the next attempt starts asking at 2. Returns false only
// when the hub did not answer.
bool HubDevice::FillUnknownTiming(TimingSet &set)
{
    for (int i = 0; i < kTimingRecords; ++i) {
        if (set.known[i])
            continue;
        if (fetchedState[i] == Fetched::No) {
            bool unanswered = false;
            if (HubCommands::ReadTimingWire(identity, i, fetched[i], &unanswered) == 0)
                fetchedState[i] = Fetched::Yes;
            else if (unanswered)
                return false;
            else
                fetchedState[i] = Fetched::Absent;  // the hub keeps no such record
        }
        // A record the hub refuses to give is sent as one never read (index 255, zeros).
        if (fetchedState[i] == Fetched::Yes)
            set.records[i] = fetched[i];
    }
    return true;
}

// A refused write is not repeated: the next snapshot carries the then-current settings. A
// write the hub never answered is sent again until it is answered or a newer snapshot takes
// its place, or the operator's last edit would never reach a hub that missed it.
namespace {
// A return code of 0 wins; the unanswered flag matters only for a failure.
HubDevice::WriteResult resultOf(int rc, bool unanswered)
{
    if (rc == 0)
        return HubDevice::WriteResult::Accepted;
    return unanswered ? HubDevice::WriteResult::Unanswered : HubDevice::WriteResult::Refused;
}
} // namespace

HubDevice::WriteResult HubDevice::SendQueuedConfig()
{
    ConfigBlock snapshot;
    if (!configQueue.TakeNewest(&snapshot))
        return WriteResult::Nothing;
    // The snapshot has already been taken from the queue and is not put back, so a closed hub is
    // not retried.
    if (!channel)
        return WriteResult::Refused;
    bool unanswered = false;
    const int rc = HubCommands::WriteConfig(identity, snapshot, false, &unanswered);
    const WriteResult result = resultOf(rc, unanswered);
    if (result == WriteResult::Unanswered)
        configQueue.Retry();
    return result;
}

HubDevice::WriteResult HubDevice::SendQueuedTiming()
{
    TimingSet snapshot;
    if (!timingQueue.TakeNewest(&snapshot))
        return WriteResult::Nothing;
    if (!channel)
        return WriteResult::Refused;
    // Without the hub's own records the set is incomplete, so nothing is written and the snapshot
    // is marked for another try.
    if (!FillUnknownTiming(snapshot)) {
        timingQueue.Retry();
        return WriteResult::Unanswered;
    }
    bool unanswered = false;
    const int rc = HubCommands::WriteTimingWire(identity, snapshot.records, &unanswered);
    const WriteResult result = resultOf(rc, unanswered);
    if (result == WriteResult::Unanswered)
        timingQueue.Retry();
    return result;
}

void HubDevice::ResetQueues()
{
    configQueue.Reset();
    timingQueue.Reset();
}

// ---- status and timing records ---------------------------------------------------------

int HubDevice::GetModuleType(int slot) const
{
    if (!validSlot(slot))
        return 0;
    return status.moduleType(slot);
}

int HubDevice::GetModuleRev(int slot) const
{
    if (!validSlot(slot))
        return 0;
    return status.slotU8(slot, StatusBlock::SLOT_REVISION);
}

// With a bad index or a null pointer, out is left untouched.
void HubDevice::GetTimingRecord(int index, TimingRecord *out) const
{
    if (index < 0 || index >= kTimingRecords || !out)
        return;
    *out = timing[index];
}

// Takes a record in system units. Raw bytes held from an earlier read do not belong to it, so they
// are marked invalid and the next conversion does without them.
void HubDevice::AcceptTiming(int index, const TimingRecord &record)
{
    if (index < 0 || index >= kTimingRecords)
        return;
    timing[index] = record;
    heldValid[index] = false;
    timingKnown[index] = true;
}

// Keeps the raw bytes beside the converted record, so that a later write can refer to what the hub
// really held.
void HubDevice::AcceptWireTiming(int index, const TimingRecord &wire)
{
    if (index < 0 || index >= kTimingRecords)
        return;
    held[index] = wire;
    heldValid[index] = true;
    timing[index] = HubCommands::TimingFromWire(wire);
    timingKnown[index] = true;
}

TimingRecord HubDevice::WireTimingRecord(int index) const
{
    if (index < 0 || index >= kTimingRecords)
        return TimingRecord();
    return HubCommands::TimingToWire(timing[index], heldValid[index] ? &held[index] : nullptr);
}

// Stores an edited record but keeps the held bytes valid, so they still go along when it is
// converted for the wire. The index is forced to the position: a record copied from place 2 into
// place 5 is stored with index 5.
void HubDevice::SetTimingRecord(int index, const TimingRecord *in)
{
    if (index < 0 || index >= kTimingRecords || !in)
        return;
    timing[index] = *in;
    timing[index].setIndex(quint32(index));
    timingKnown[index] = true;
}

// ---- configuration accessors -----------------------------------------------------------

int HubDevice::GetTimingMode() const
{
    return config.bytes[CB::TIMING_MODE];
}

// Writes the mode to its own byte and derives the time source from it. Modes 0 and 3 both give
// source 2, so the mode cannot be worked out from the source. Mode 5 gives source 0 and clears the
// base timing flag in the camera hub slots.
void HubDevice::SetTimingMode(int mode)
{
    quint8 *cfg = config.bytes;
    cfg[CB::TIMING_MODE] = quint8(mode);
    int source = 0;
    switch (mode) {
    case 0: source = 2; break;
    case 1: source = 0; break;
    case 2: source = 1; break;
    case 3: source = 2; break;
    case 4: source = 3; break;
    default: source = 0; break;
    }
    // The byte also carries the sync input and the shock bits, so just the time source field is
    // replaced.
    cfg[CB::SOURCE] = quint8((cfg[CB::SOURCE] & ~CB::TIME_SOURCE_MASK) | (source << CB::TIME_SOURCE_SHIFT));
    // camera hubs follow the base's timing unless the base itself follows an external sync
    for (int slot = 0; slot < StatusBlock::SLOT_COUNT; ++slot) {
        if (IsCameraHub(slot))
            setFlag(config.section(slot, 0), CB::CAM_USE_BASE_TIMING, mode < 5);
    }
}

int HubDevice::GetSyncInput() const
{
    const quint8 b = config.bytes[CB::SOURCE];
    return (b & CB::SYNC_INPUT_MASK) >> CB::SYNC_INPUT_SHIFT;
}

void HubDevice::SetSyncInput(int v)
{
    quint8 &b = config.bytes[CB::SOURCE];
    // Values outside 1 to 3 are stored as 0: an input of 4 reads back as 0.
    const int code = (v >= 1 && v <= 3) ? v : 0;
    b = quint8((b & ~CB::SYNC_INPUT_MASK) | (code << CB::SYNC_INPUT_SHIFT));
}

int HubDevice::GetSyncOutMode() const
{
    return flag(config.bytes[CB::SYNC_OUT], CB::SYNC_OUT_CONFIGURABLE);
}

// Only the value 1 selects the configurable output; bit 5 is cleared whichever value is given.
void HubDevice::SetSyncOutMode(int v)
{
    quint8 &b = config.bytes[CB::SYNC_OUT];
    setFlag(b, CB::SYNC_OUT_CONFIGURABLE, v == 1);
    setFlag(b, CB::SYNC_OUT_BIT5, false);
}

int HubDevice::GetPtpTimeSource() const
{
    return flag(config.bytes[CB::SYNC_OUT], CB::PTP_SOURCE_IRIG);
}

void HubDevice::SetPtpTimeSource(int v)
{
    setFlag(config.bytes[CB::SYNC_OUT], CB::PTP_SOURCE_IRIG, v == 1);
}

void HubDevice::GetShockTrigger(int &threshold, int &duration) const
{
    threshold = config.bytes[CB::SHOCK_THRESHOLD];
    duration = config.bytes[CB::SHOCK_DURATION];
}

// The trigger counts as on only when both values are non-zero: threshold 10 with duration 0 stores
// both numbers but clears the flag.
void HubDevice::SetShockTrigger(int threshold, int duration)
{
    quint8 *cfg = config.bytes;
    cfg[CB::SHOCK_THRESHOLD] = quint8(threshold);
    cfg[CB::SHOCK_DURATION] = quint8(duration);
    setFlag(cfg[CB::SOURCE], CB::SHOCK_BIT7, false);
    setFlag(cfg[CB::SOURCE], CB::SHOCK_ON, threshold != 0 && duration != 0);
}

int HubDevice::GetBootOption() const
{
    return (config.bytes[CB::BOOT] & CB::BOOT_FROM_FLASH) ? 1 : 0;
}

void HubDevice::SetBootOption(int v)
{
    quint8 &b = config.bytes[CB::BOOT];
    b = v != 0 ? quint8(b | CB::BOOT_FROM_FLASH) : quint8(b & ~CB::BOOT_FROM_FLASH);
}

int HubDevice::GetCloneMode() const
{
    return flag(config.bytes[CB::BOOT], CB::CLONE_MODE);
}

void HubDevice::SetCloneMode(int v)
{
    setFlag(config.bytes[CB::BOOT], CB::CLONE_MODE, v != 0);
}

int HubDevice::GetGateMode() const
{
    return config.bytes[CB::GATE_MODE] & 3;
}

void HubDevice::SetGateMode(int v)
{
    // Values wrap to two bits, so 5 is stored as 1.
    config.bytes[CB::GATE_MODE] = quint8(v & 3); // the whole byte
}

// Stored high byte first: 1000 is kept as 3 and 232, and 3 * 256 + 232 gives it back.
int HubDevice::GetGateTime() const
{
    return config.bytes[CB::GATE_TIME_BE] * 256 + config.bytes[CB::GATE_TIME_BE + 1];
}

void HubDevice::SetGateTime(int v)
{
    config.bytes[CB::GATE_TIME_BE] = quint8((v >> 8) & 0xFF);
    config.bytes[CB::GATE_TIME_BE + 1] = quint8(v & 0xFF);
}

// Reports 1 as soon as one camera hub has the trigger set, even if others do not.
int HubDevice::GetMotionTrigger() const
{
    for (int slot = 0; slot < StatusBlock::SLOT_COUNT; ++slot) {
        if (IsCameraHub(slot) && flag(config.section(slot, 0), CB::CAM_MOTION_TRIGGER))
            return 1;
    }
    return 0;
}

// Applies to the slots that hold a camera hub now; with none present nothing changes.
void HubDevice::SetMotionTrigger(int v)
{
    for (int slot = 0; slot < StatusBlock::SLOT_COUNT; ++slot) {
        if (IsCameraHub(slot))
            setFlag(config.section(slot, 0), CB::CAM_MOTION_TRIGGER, v == 1);
    }
}

// Mode 2 is code 3 in the block. Code 2 is not a mode of its own and reads as 0.
int HubDevice::GetBatteryMode(int slot) const
{
    if (!validSlot(slot))
        return 0;
    switch (config.section(slot, 0) & CB::BAT_MODE_MASK) {
    case 3: return 2;
    case 1: return 1;
    default: return 0;
    }
}

// Writes byte 0 of the slot's section without looking at the module type. Camera and LED settings
// use the same byte, so the caller must pick a battery slot.
void HubDevice::SetBatteryMode(int slot, int v)
{
    if (!validSlot(slot))
        return;
    const int code = v == 1 ? 1 : v == 2 ? 3 : 0;
    quint8 &b = config.section(slot, 0);
    b = quint8((b & ~CB::BAT_MODE_MASK) | code);
}

int HubDevice::GetLedSyncMode(int slot) const
{
    if (!validSlot(slot))
        return 0;
    switch (config.section(slot, 0) & CB::LED_MODE_MASK) {
    case CB::LED_MODE_DIMMING: return 1;
    case CB::LED_MODE_SYNC: return 2;
    case CB::LED_MODE_SYNC_MAX: return 3;
    case CB::LED_MODE_TIMING: return 4;
    default: return 0; // Continuous
    }
}

// Unknown values fall back to 0, continuous. The gate flag lives in the same byte, so only the
// mode bits are replaced.
void HubDevice::SetLedSyncMode(int slot, int v)
{
    if (!validSlot(slot))
        return;
    int code = 0;
    switch (v) {
    case 1: code = CB::LED_MODE_DIMMING; break;
    case 2: code = CB::LED_MODE_SYNC; break;
    case 3: code = CB::LED_MODE_SYNC_MAX; break;
    case 4: code = CB::LED_MODE_TIMING; break;
    default: code = 0; break;
    }
    quint8 &b = config.section(slot, 0);
    b = quint8((b & ~CB::LED_MODE_MASK) | code);
}

int HubDevice::GetLedGate(int slot) const
{
    if (!validSlot(slot))
        return 0;
    return flag(config.section(slot, 0), CB::LED_GATE);
}

void HubDevice::SetLedGate(int slot, int v)
{
    if (!validSlot(slot))
        return;
    setFlag(config.section(slot, 0), CB::LED_GATE, v == 1);
}

int HubDevice::GetLedGateMode(int slot) const
{
    if (!validSlot(slot))
        return 0;
    // 00 OFF, 01 on from level change, 10 on while the level is low
    const int code = (config.section(slot, 1) & CB::LED_GATE_MODE_MASK) >> 6;
    // The top bit decides: codes 2 and 3 both read as 2, while 0 and 1 pass unchanged.
    return (code & 2) ? 2 : code;
}

void HubDevice::SetLedGateMode(int slot, int v)
{
    if (!validSlot(slot) || v < 0 || v > 2)
        return; // other values leave the gate mode as it is
    quint8 &b = config.section(slot, 1);
    // The mode sits in the top two bits; the rest of the byte is the high part of the gate time
    // and must be kept.
    b = quint8((b & ~CB::LED_GATE_MODE_MASK) | (v << 6));
}

int HubDevice::GetLedGateTime(int slot) const
{
    if (!validSlot(slot))
        return 0;
    // The mask removes the two mode bits and leaves 14 bits of time, so the largest value read is
    // 16383.
    return ((config.section(slot, 1) << 8) | config.section(slot, 2)) & 0x3FFF;
}

void HubDevice::SetLedGateTime(int slot, int v)
{
    if (!validSlot(slot))
        return;
    quint8 &high = config.section(slot, 1);
    // Keeps the mode bits and replaces the time below them: 1000 puts 3 into the high part and 232
    // into the next byte.
    high = quint8((high & CB::LED_GATE_MODE_MASK) | ((v >> 8) & CB::LED_GATE_TIME_HIGH_MASK));
    config.section(slot, 2) = quint8(v & 0xFF);
}
