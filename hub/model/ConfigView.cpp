/*
 * Reads and changes single settings inside the raw configuration block. The ConfigReader getters
 * turn bits and bytes into small numbers, and the ConfigEditor setters turn the same numbers back
 * into bits, each inside a callback given to Edit that receives the block to change. Many settings
 * share a byte, so most setters clear and rewrite only their own bits. Per-slot settings check the
 * slot number first: a getter then returns 0 and a setter changes nothing.
 */
#include "hub/model/ConfigView.h"

#include "hub/model/ModuleStatus.h"

namespace {

using CB = ConfigBlock;

// The casts are needed because the bit operators work on int; they bring the result back to a
// byte.
inline void setFlag(quint8 &byte, quint8 mask, bool on)
{
    byte = on ? quint8(byte | mask) : quint8(byte & ~mask);
}

// Gives 0 or 1 whatever the position of the bit, so callers can use the result as a number or add
// it to a list of values.
inline int flag(quint8 byte, quint8 mask)
{
    return (byte & mask) ? 1 : 0;
}

// Guards the module array and the section access, neither of which may be indexed with a slot
// outside the block.
inline bool validSlot(int slot)
{
    return slot >= 0 && slot < StatusBlock::SLOT_COUNT;
}

} // namespace

ModuleTypes ModuleTypesOf(const StatusBlock &status)
{
    ModuleTypes types{};
    for (int s = 0; s < StatusBlock::SLOT_COUNT; ++s)
        types[size_t(s)] = status.moduleType(s);
    return types;
}

bool ConfigReader::IsCameraHub(int slot) const
{
    if (!validSlot(slot))
        return false;
    const int type = modules[size_t(slot)];
    return type == MODULE_LUMO_CAMERA_HUB || type == MODULE_VIRA_CAMERA_HUB;
}

// On a mini hub the first section holds the trigger whatever module type is reported there; on
// other hubs each camera hub slot has its own. The getter and the setter both ask here, so they
// agree on the slots.
bool ConfigReader::HoldsMotionTrigger(int slot) const
{
    if (ModuleStatus::KindOf(kind) == ModuleStatus::HubKind::Mini)
        return slot == 0;
    return IsCameraHub(slot);
}

int ConfigReader::GetTimingMode() const
{
    return config.bytes[CB::TIMING_MODE];
}


int ConfigReader::GetSyncInput() const
{
    const quint8 b = config.bytes[CB::SOURCE];
    return (b & CB::SYNC_INPUT_MASK) >> CB::SYNC_INPUT_SHIFT;
}


int ConfigReader::GetSyncOutMode() const
{
    return flag(config.bytes[CB::SYNC_OUT], CB::SYNC_OUT_CONFIGURABLE);
}


int ConfigReader::GetPtpTimeSource() const
{
    return flag(config.bytes[CB::SYNC_OUT], CB::PTP_SOURCE_IRIG);
}


// Returns the stored numbers whether or not the trigger is on; the on state is the SHOCK_ON bit of
// the SOURCE byte.
void ConfigReader::GetShockTrigger(int &threshold, int &duration) const
{
    threshold = config.bytes[CB::SHOCK_THRESHOLD];
    duration = config.bytes[CB::SHOCK_DURATION];
}


int ConfigReader::GetBootOption() const
{
    return (config.bytes[CB::BOOT] & CB::BOOT_FROM_FLASH) ? 1 : 0;
}


int ConfigReader::GetCloneMode() const
{
    return flag(config.bytes[CB::BOOT], CB::CLONE_MODE);
}


int ConfigReader::GetGateMode() const
{
    return config.bytes[CB::GATE_MODE] & 3;
}


// High byte first: the bytes 1 and 44 give 1 * 256 + 44 = 300.
int ConfigReader::GetGateTime() const
{
    return config.bytes[CB::GATE_TIME_BE] * 256 + config.bytes[CB::GATE_TIME_BE + 1];
}


int ConfigReader::GetMotionTrigger() const
{
    for (int slot = 0; slot < StatusBlock::SLOT_COUNT; ++slot) {
        if (HoldsMotionTrigger(slot) && flag(config.section(slot, 0), CB::CAM_MOTION_TRIGGER))
            return 1;
    }
    return 0;
}


int ConfigReader::GetBatteryMode(int slot) const
{
    if (!validSlot(slot))
        return 0;
    // The stored codes are not the mode numbers: code 3 is mode 2 and code 1 is mode 1. Any other
    // code reads as 0, off.
    switch (config.section(slot, 0) & CB::BAT_MODE_MASK) {
    case 3: return 2;
    case 1: return 1;
    default: return 0;
    }
}


int ConfigReader::GetLedSyncMode(int slot) const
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


int ConfigReader::GetLedGate(int slot) const
{
    if (!validSlot(slot))
        return 0;
    return flag(config.section(slot, 0), CB::LED_GATE);
}


int ConfigReader::GetLedGateMode(int slot) const
{
    if (!validSlot(slot))
        return 0;
    // 00 OFF, 01 on from level change, 10 on while the level is low
    const int code = (config.section(slot, 1) & CB::LED_GATE_MODE_MASK) >> 6;
    // The upper bit alone decides for 2, so the unused pattern 11 reads as 2 as well and the
    // result never exceeds 2.
    return (code & 2) ? 2 : code;
}


// The time has 14 bits; the mask drops the two gate mode bits on top of the first byte. For 0x41
// and 0x2C the joined value 0x412C becomes 0x012C, which is 300.
int ConfigReader::GetLedGateTime(int slot) const
{
    if (!validSlot(slot))
        return 0;
    return ((config.section(slot, 1) << 8) | config.section(slot, 2)) & 0x3FFF;
}


// One mode touches three places: the mode byte, the time source bits and the timing flag of each
// camera hub. They are changed within one Edit so that they stay consistent.
void ConfigEditor::SetTimingMode(int mode)
{
    Edit([&](ConfigBlock &edited) {
        quint8 *cfg = edited.bytes;
        cfg[CB::TIMING_MODE] = quint8(mode);
        // Several modes share a source code: 0 and 3 both give 2, while GPS (1) and the external
        // sync modes from 5 up give 0.
        int source = 0;
        switch (mode) {
        case 0: source = 2; break;
        case 1: source = 0; break;
        case 2: source = 1; break;
        case 3: source = 2; break;
        case 4: source = 3; break;
        default: source = 0; break;
        }
        // The same byte also holds the sync input and the shock bits, so only the time source
        // field is replaced.
        cfg[CB::SOURCE] = quint8((cfg[CB::SOURCE] & ~CB::TIME_SOURCE_MASK) | (source << CB::TIME_SOURCE_SHIFT));
        // camera hubs follow the base's timing unless the base itself follows an external sync
        for (int slot = 0; slot < StatusBlock::SLOT_COUNT; ++slot) {
            if (IsCameraHub(slot))
                setFlag(edited.section(slot, 0), CB::CAM_USE_BASE_TIMING, mode < 5);
        }
    });
}


void ConfigEditor::SetSyncInput(int v)
{
    Edit([&](ConfigBlock &edited) {
        quint8 &b = edited.bytes[CB::SOURCE];
        // Anything outside 1 to 3 selects input 0, which also keeps the shifted code from spilling
        // into neighbouring bits.
        const int code = (v >= 1 && v <= 3) ? v : 0;
        b = quint8((b & ~CB::SYNC_INPUT_MASK) | (code << CB::SYNC_INPUT_SHIFT));
    });
}


void ConfigEditor::SetSyncOutMode(int v)
{
    Edit([&](ConfigBlock &edited) {
        quint8 &b = edited.bytes[CB::SYNC_OUT];
        setFlag(b, CB::SYNC_OUT_CONFIGURABLE, v == 1);
        setFlag(b, CB::SYNC_OUT_BIT5, false);
    });
}


void ConfigEditor::SetPtpTimeSource(int v)
{
    Edit([&](ConfigBlock &edited) {
        setFlag(edited.bytes[CB::SYNC_OUT], CB::PTP_SOURCE_IRIG, v == 1);
    });
}


void ConfigEditor::SetShockTrigger(int threshold, int duration)
{
    Edit([&](ConfigBlock &edited) {
        quint8 *cfg = edited.bytes;
        cfg[CB::SHOCK_THRESHOLD] = quint8(threshold);
        cfg[CB::SHOCK_DURATION] = quint8(duration);
        setFlag(cfg[CB::SOURCE], CB::SHOCK_BIT7, false);
        // Both numbers have to be nonzero for the trigger to be on: threshold 50 with duration 0
        // stores the 50 but clears the bit.
        setFlag(cfg[CB::SOURCE], CB::SHOCK_ON, threshold != 0 && duration != 0);
    });
}


void ConfigEditor::SetBootOption(int v)
{
    Edit([&](ConfigBlock &edited) {
        quint8 &b = edited.bytes[CB::BOOT];
        b = v != 0 ? quint8(b | CB::BOOT_FROM_FLASH) : quint8(b & ~CB::BOOT_FROM_FLASH);
    });
}


void ConfigEditor::SetCloneMode(int v)
{
    Edit([&](ConfigBlock &edited) {
        setFlag(edited.bytes[CB::BOOT], CB::CLONE_MODE, v != 0);
    });
}


void ConfigEditor::SetGateMode(int v)
{
    Edit([&](ConfigBlock &edited) {
        edited.bytes[CB::GATE_MODE] = quint8(v & 3); // the whole byte
    });
}


// Mirrors GetGateTime, high byte first: 300 is stored as 1 and 44. Only the low 16 bits of v are
// kept.
void ConfigEditor::SetGateTime(int v)
{
    Edit([&](ConfigBlock &edited) {
        edited.bytes[CB::GATE_TIME_BE] = quint8((v >> 8) & 0xFF);
        edited.bytes[CB::GATE_TIME_BE + 1] = quint8(v & 0xFF);
    });
}


// Writes the flag to every slot that holds it, so switching off leaves none behind for
// GetMotionTrigger to find. With no such slot the block stays unchanged and the getter keeps
// returning 0.
void ConfigEditor::SetMotionTrigger(int v)
{
    Edit([&](ConfigBlock &edited) {
        for (int slot = 0; slot < StatusBlock::SLOT_COUNT; ++slot) {
            if (HoldsMotionTrigger(slot))
                setFlag(edited.section(slot, 0), CB::CAM_MOTION_TRIGGER, v == 1);
        }
    });
}


void ConfigEditor::SetBatteryMode(int slot, int v)
{
    Edit([&](ConfigBlock &edited) {
        if (!validSlot(slot))
            return;
        // The inverse of GetBatteryMode: mode 2 is stored as code 3, and any value other than 1 or
        // 2 as 0.
        const int code = v == 1 ? 1 : v == 2 ? 3 : 0;
        quint8 &b = edited.section(slot, 0);
        b = quint8((b & ~CB::BAT_MODE_MASK) | code);
    });
}


void ConfigEditor::SetLedSyncMode(int slot, int v)
{
    Edit([&](ConfigBlock &edited) {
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
        // The mode shares this byte with the gate bit, which has to survive the change.
        quint8 &b = edited.section(slot, 0);
        b = quint8((b & ~CB::LED_MODE_MASK) | code);
    });
}


void ConfigEditor::SetLedGate(int slot, int v)
{
    Edit([&](ConfigBlock &edited) {
        if (!validSlot(slot))
            return;
        setFlag(edited.section(slot, 0), CB::LED_GATE, v == 1);
    });
}


void ConfigEditor::SetLedGateMode(int slot, int v)
{
    Edit([&](ConfigBlock &edited) {
        if (!validSlot(slot) || v < 0 || v > 2)
            return; // other values leave the gate mode as it is
        quint8 &b = edited.section(slot, 1);
        // The lower bits of this byte are the upper part of the gate time and are kept. Mode 2
        // shifted by 6 gives 0x80.
        b = quint8((b & ~CB::LED_GATE_MODE_MASK) | (v << 6));
    });
}


void ConfigEditor::SetLedGateTime(int slot, int v)
{
    Edit([&](ConfigBlock &edited) {
        if (!validSlot(slot))
            return;
        quint8 &high = edited.section(slot, 1);
        // Keeps the gate mode bits and replaces only the time bits below them. Masking the shifted
        // value stops a time too large for the field from changing the mode.
        high = quint8((high & CB::LED_GATE_MODE_MASK) | ((v >> 8) & CB::LED_GATE_TIME_HIGH_MASK));
        edited.section(slot, 2) = quint8(v & 0xFF);
    });
}
