#include "hub/model/HubDevice.h"

#include "hub/protocol/HubCommands.h"
#include "hub/wire/HubRequests.h"
#include "hub/wire/NetworkCmd.h"

#include <cstring>

namespace {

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
        record.setIndex(TimingRecord::INDEX_NEVER_READ);
    }
    ResetQueues();
}

HubDevice::~HubDevice()
{
    delete channel;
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

void HubDevice::TakeName(const QString &name)
{
    const QByteArray latin = name.toLatin1().left(HubInfo::NAME_SIZE - 1);
    std::memset(identity.name, 0, sizeof identity.name);
    std::memcpy(identity.name, latin.constData(), size_t(latin.size()));
}

int HubDevice::Close()
{
    delete channel;
    channel = nullptr;
    identity.isOpen = 0;
    return 0;
}

// ---- commands --------------------------------------------------------------------------
// The exchanges are HubRequests' (the bytes HubCommands'); these operations only add the
// device's own blocks and refuse to talk while the hub is closed.

int HubDevice::ReadConfig()
{
    if (!channel)
        return 1;
    return HubRequests::ReadConfig(identity, config);
}

int HubDevice::WriteConfig(const ConfigBlock &block, bool noReply)
{
    if (!channel)
        return 1;
    return HubRequests::WriteConfig(identity, block, noReply);
}

int HubDevice::ReadStatus()
{
    if (!channel)
        return 1;
    return HubRequests::ReadStatus(identity, status);
}

int HubDevice::ReadTiming(int index)
{
    if (!channel || index < 0 || index >= kTimingRecords)
        return 1;
    TimingWire wire;
    if (HubRequests::ReadTimingWire(identity, index, wire) != 0)
        return 1;
    AcceptWireTiming(index, wire);
    return 0;
}

int HubDevice::WriteTiming(const TimingRecord *records)
{
    if (!channel || !records)
        return 1;
    TimingWire wire[kTimingRecords];
    for (int i = 0; i < kTimingRecords; ++i)
        wire[i] = HubCommands::TimingToWire(records[i], HeldRecord(i));
    return HubRequests::WriteTimingWire(identity, wire);
}

int HubDevice::ReadBaseInfo(int &ptpMode, quint32 &ptpAddress, quint32 &ptpSecondAddress)
{
    if (!channel)
        return 1;
    return HubRequests::ReadBaseInfo(identity, ptpMode, ptpAddress, ptpSecondAddress);
}

int HubDevice::SetName(const QString &name)
{
    if (!channel)
        return 1;
    return HubRequests::SetName(identity, name);
}

int HubDevice::Release()
{
    if (channel)
        HubRequests::Release(identity);
    return 0;
}

int HubDevice::FwBegin(int blockCount, int image)
{
    if (!channel)
        return 1;
    return HubRequests::FwBegin(identity, blockCount, image);
}

int HubDevice::FwWriteBlock(quint32 blockIndex, const quint8 *data, int length)
{
    if (!channel)
        return 1;
    return HubRequests::FwWriteBlock(identity, blockIndex, data, length);
}

int HubDevice::Reboot(int image)
{
    if (!channel)
        return 1;
    return HubRequests::Reboot(identity, quint16(image));
}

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

void HubDevice::QueueTiming()
{
    TimingSet snapshot;
    for (int i = 0; i < kTimingRecords; ++i) {
        snapshot.records[i] = WireTimingRecord(i);
        snapshot.known[i] = timingKnown[i];
    }
    timingQueue.Push(snapshot);
}

bool HubDevice::FillUnknownTiming(TimingSet &set)
{
    for (int i = 0; i < kTimingRecords; ++i) {
        if (set.known[i])
            continue;
        if (fetchedState[i] == Fetched::No) {
            bool unanswered = false;
            if (HubRequests::ReadTimingWire(identity, i, fetched[i], &unanswered) == 0)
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
// Counts a queued write as under way from before it is taken until its outcome is known (put
// back for a retry included), so that a look from another thread never sees it nowhere.
struct SendingMark
{
    explicit SendingMark(std::atomic<int> &c) : count(c) { ++count; }
    ~SendingMark() { --count; }
    std::atomic<int> &count;
};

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
    const SendingMark mark(sending);
    if (!configQueue.TakeNewest(&snapshot))
        return WriteResult::Nothing;
    if (!channel)
        return WriteResult::Refused;
    bool unanswered = false;
    const int rc = HubRequests::WriteConfig(identity, snapshot, false, &unanswered);
    const WriteResult result = resultOf(rc, unanswered);
    if (result == WriteResult::Unanswered)
        configQueue.Retry();
    return result;
}

HubDevice::WriteResult HubDevice::SendQueuedTiming()
{
    TimingSet snapshot;
    const SendingMark mark(sending);
    if (!timingQueue.TakeNewest(&snapshot))
        return WriteResult::Nothing;
    if (!channel)
        return WriteResult::Refused;
    if (!FillUnknownTiming(snapshot)) {
        timingQueue.Retry();
        return WriteResult::Unanswered;
    }
    bool unanswered = false;
    const int rc = HubRequests::WriteTimingWire(identity, snapshot.records, &unanswered);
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

void HubDevice::GetTimingRecord(int index, TimingRecord *out) const
{
    if (index < 0 || index >= kTimingRecords || !out)
        return;
    *out = timing[index];
}

void HubDevice::AcceptTiming(int index, const TimingRecord &record)
{
    if (index < 0 || index >= kTimingRecords)
        return;
    timing[index] = record;
    heldValid[index] = false;
    timingKnown[index] = true;
}

void HubDevice::AcceptWireTiming(int index, const TimingWire &wire)
{
    if (index < 0 || index >= kTimingRecords)
        return;
    held[index] = wire;
    heldValid[index] = true;
    timing[index] = HubCommands::TimingFromWire(wire);
    timingKnown[index] = true;
}

TimingWire HubDevice::WireTimingRecord(int index) const
{
    if (index < 0 || index >= kTimingRecords)
        return TimingWire();
    return HubCommands::TimingToWire(timing[index], HeldRecord(index));
}

void HubDevice::SetTimingRecord(int index, const TimingRecord *in)
{
    if (index < 0 || index >= kTimingRecords || !in)
        return;
    timing[index] = *in;
    timing[index].setIndex(quint32(index));
    timingKnown[index] = true;
}
