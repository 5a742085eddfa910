/*
 * Keeps what the hub was last known to hold apart from what the program wants it to hold, so that
 * a read does not wipe out unwritten edits. For the configuration these are held and config, and
 * touched marks the operator's bits. Timing records have no such mask: edits are found by
 * comparing the converted record with heldTiming, while heldValid and timingKnown tell which side
 * has been filled. The Accept methods take in blocks, and the written, hold and drop methods
 * settle edits afterwards.
 */
#include "hub/model/HubDevice.h"

#include "hub/model/EditMerge.h"
#include "hub/protocol/HubCommands.h"

#include <cstring>

namespace {

inline bool validSlot(int slot)
{
    return slot >= 0 && slot < StatusBlock::SLOT_COUNT;
}

inline bool validRecord(int index)
{
    return index >= 0 && index < HubDevice::kTimingRecords;
}

}  // namespace

HubDevice::HubDevice()
{
    std::memset(&identity, 0, sizeof identity);
    status.clear();
    config.clear();
    held.clear();
    touched.clear();
    for (int i = 0; i < kTimingRecords; ++i) {
        timing[i].clear();
        timing[i].setIndex(TimingRecord::INDEX_NEVER_READ);
        heldTiming[i].clear();
    }
}

// ---- life cycle ------------------------------------------------------------------------

void HubDevice::Open(const HubInfo &info)
{
    identity = info;
    status.clear();
    config.clear();
    held.clear();
    touched.clear();
    // With nothing held yet, the first block read counts neither as changed nor as a conflict.
    configKnown = false;
    identity.isOpen = 1;
}

void HubDevice::Close()
{
    // Only the flag falls; status and configuration stay readable until the next Open.
    identity.isOpen = 0;
}

void HubDevice::TakeName(const QString &name)
{
    // One byte is kept back for the closing zero, which the memset below supplies.
    const QByteArray latin = name.toLatin1().left(HubInfo::NAME_SIZE - 1);
    std::memset(identity.name, 0, sizeof identity.name);
    std::memcpy(identity.name, latin.constData(), size_t(latin.size()));
}

void HubDevice::AcceptStatus(const StatusBlock &block)
{
    status = block;
    // Each chassis form once per read: a view shows one of them, whichever opened the hub.
    rack = ModuleStatus::DecodeRack(status);
    mini = ModuleStatus::DecodeMini(status);
    twelve = ModuleStatus::DecodeTwelve(status);
}

// ---- configuration ---------------------------------------------------------------------

HubDevice::Landed HubDevice::AcceptConfig(const ConfigBlock &block)
{
    Landed landed;
    ConfigBlock all;
    std::memset(all.bytes, 0xFF, sizeof all.bytes);
    // Both tests need the old held block, so they come before it is replaced. With held 0x10,
    // touched 0x01 and config 0x11, an incoming 0x30 is a change without conflict and config
    // becomes 0x31; an incoming 0x11 is a conflict too, as it moves a touched bit.
    landed.changed = configKnown && EditMerge::Differ(held, block, all);
    landed.conflict = landed.changed && EditMerge::Differ(held, block, touched);
    config = EditMerge::Merge(block, config, touched);
    held = block;
    configKnown = true;
    return landed;
}

bool HubDevice::HasConfigEdits() const
{
    return !EditMerge::IsEmpty(touched);
}

void HubDevice::ConfigWritten(const ConfigBlock &sent, const ConfigBlock &mask)
{
    // A field changed again since it was sent stays the operator's.
    for (int i = 0; i < CONFIG_BLOCK_SIZE; ++i) {
        // With mask 0x03, sent 0x01 and config now 0x03, bit 1 has changed since sending: only bit
        // 0 is cleared, and touched goes from 0x03 to 0x02.
        const quint8 unchanged = quint8(~(config.bytes[i] ^ sent.bytes[i]));
        touched.bytes[i] &= quint8(~(mask.bytes[i] & unchanged));
    }
}

void HubDevice::DropConfigEdits(const ConfigBlock &sent, const ConfigBlock &mask)
{
    // Only masked bits that still equal what was sent go back to the held value; later edits
    // survive. The set is worked out first because the merge changes config, which it is compared
    // with.
    ConfigBlock dropped;
    for (int i = 0; i < CONFIG_BLOCK_SIZE; ++i)
        dropped.bytes[i] = quint8(mask.bytes[i] & ~(config.bytes[i] ^ sent.bytes[i]));
    config = EditMerge::Merge(config, held, dropped);
    for (int i = 0; i < CONFIG_BLOCK_SIZE; ++i)
        touched.bytes[i] &= quint8(~dropped.bytes[i]);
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
    if (!validRecord(index) || !out)
        return;
    *out = timing[index];
}

void HubDevice::SetTimingRecord(int index, const TimingRecord *in)
{
    if (!validRecord(index) || !in)
        return;
    timing[index] = *in;
    // The index follows the place, not the source, so one record can be copied to several places.
    timing[index].setIndex(quint32(index));
    timingKnown[index] = true;
}

void HubDevice::AcceptTiming(int index, const TimingRecord &record)
{
    if (!validRecord(index))
        return;
    timing[index] = record;
    // With no held bytes to compare, HasTimingEdits answers true and the next wire read keeps this
    // record whole.
    heldValid[index] = false;
    timingKnown[index] = true;
}

HubDevice::Landed HubDevice::AcceptWireTiming(int index, const TimingWire &wire)
{
    Landed landed;
    if (!validRecord(index))
        return landed;
    TimingWire merged = wire;
    if (!heldValid[index] && timingKnown[index]) {
        // Set by the program over a record it never had: all of it is the operator's.
        merged = WireTimingRecord(index);
    } else if (heldValid[index]) {
        // A three-way merge with heldTiming as the common base, so it must run before that is
        // overwritten. If the operator changed the period and the hub's exposure moved, the result
        // takes both, with changed set and conflict not. A record neither read nor set skips both
        // branches and takes the wire bytes as they are.
        const TimingWire wanted = WireTimingRecord(index);
        const TimingWire mine = EditMerge::FieldsChanged(wanted, heldTiming[index]);
        const TimingWire theirs = EditMerge::FieldsChanged(heldTiming[index], wire);
        landed.changed = !EditMerge::IsEmpty(theirs);
        landed.conflict = EditMerge::Differ(heldTiming[index], wire, mine);
        merged = EditMerge::Merge(wire, wanted, mine);
    }
    heldTiming[index] = wire;
    heldValid[index] = true;
    timing[index] = HubCommands::TimingFromWire(merged);
    timingKnown[index] = true;
    return landed;
}

TimingWire HubDevice::WireTimingRecord(int index) const
{
    if (!validRecord(index))
        return TimingWire();
    return HubCommands::TimingToWire(timing[index], HeldRecord(index));
}

bool HubDevice::TimingKnown(int index) const
{
    return validRecord(index) && timingKnown[index];
}

bool HubDevice::HasTimingEdits(int index) const
{
    if (!validRecord(index) || !timingKnown[index])
        return false;
    if (!heldValid[index])
        return true;  // set by the program, never read
    // Setting a field back to its held value ends the edit, as nothing but the difference records
    // it.
    return !EditMerge::IsEmpty(EditMerge::FieldsChanged(WireTimingRecord(index), heldTiming[index]));
}

void HubDevice::DropTimingEdits(int index)
{
    // A record never read has nothing to go back to and stays as it is.
    if (!validRecord(index) || !heldValid[index])
        return;
    timing[index] = HubCommands::TimingFromWire(heldTiming[index]);
}

// Makes the sent bytes the new base for comparison. A record that still converts to them no longer
// counts as edited, while a field changed since sending still differs and stays an edit.
void HubDevice::HoldTiming(int index, const TimingWire &sent)
{
    if (!validRecord(index))
        return;
    // The program's record stays as it is: converted against the new held bytes it reads the same.
    const TimingRecord wanted = timing[index];
    heldTiming[index] = sent;
    heldValid[index] = true;
    timing[index] = wanted;
}
