#pragma once

#include "hub/protocol/HubBlocks.h"

#include <array>
#include <cstring>

// The named settings of a configuration block: what each value the dialogs show is in bits.
// A slot's section means what its module makes of it, so a view knows the four module types
// (from the status block) and the hub kind (a mini hub's sections follow its chassis, not the
// rack's module types). HubDevice keeps its accessors as thin calls to these, and readers
// outside a live hub (saved setups, the command-line tool) decode a block without a device.
using ModuleTypes = std::array<quint8, StatusBlock::SLOT_COUNT>;
ModuleTypes ModuleTypesOf(const StatusBlock &status);

class ConfigReader
{
public:
    ConfigReader(const ConfigBlock &block, const ModuleTypes &types, quint32 hubKind)
        : config(block), modules(types), kind(hubKind)
    {
    }

    int GetTimingMode() const;
    int GetSyncInput() const;
    int GetSyncOutMode() const;
    int GetPtpTimeSource() const;
    void GetShockTrigger(int &threshold, int &duration) const;
    int GetBootOption() const;
    int GetCloneMode() const;
    int GetGateMode() const;
    int GetGateTime() const;
    int GetMotionTrigger() const;
    int GetBatteryMode(int slot) const;
    int GetLedSyncMode(int slot) const;
    int GetLedGate(int slot) const;
    int GetLedGateMode(int slot) const;
    int GetLedGateTime(int slot) const;

protected:
    bool IsCameraHub(int slot) const;
    // The sections whose byte 0 bit 0 is the base's motion trigger: a rack hub's camera hubs,
    // a mini hub's camera controller (slot 0).
    bool HoldsMotionTrigger(int slot) const;

    const ConfigBlock &config;
    ModuleTypes modules;
    quint32 kind;
};

// Each setter changes only the bits it names. With touched given, every bit a setter writes is
// also set there, whatever value it writes: the operator's fields, to be laid over a block read
// from the hub afterwards.
class ConfigEditor : public ConfigReader
{
public:
    ConfigEditor(ConfigBlock &block, const ModuleTypes &types, quint32 hubKind, ConfigBlock *touched = nullptr)
        : ConfigReader(block, types, hubKind), edited(block), touched(touched)
    {
    }

    void SetTimingMode(int mode);
    void SetSyncInput(int v);
    void SetSyncOutMode(int v);
    void SetPtpTimeSource(int v);
    void SetShockTrigger(int threshold, int duration);
    void SetBootOption(int v);
    void SetCloneMode(int v);
    void SetGateMode(int v);
    void SetGateTime(int v);
    void SetMotionTrigger(int v);
    void SetBatteryMode(int slot, int v);
    void SetLedSyncMode(int slot, int v);
    void SetLedGate(int slot, int v);
    void SetLedGateMode(int slot, int v);
    void SetLedGateTime(int slot, int v);

private:
    // Applies set to the block and records in touched the bits it writes: the bits a setter
    // writes come out the same from a block of zeros and one of ones, the others do not.
    template <class Set>
    void Edit(Set set)
    {
        if (touched) {
            ConfigBlock zeros, ones;
            std::memset(zeros.bytes, 0x00, sizeof zeros.bytes);
            std::memset(ones.bytes, 0xFF, sizeof ones.bytes);
            set(zeros);
            set(ones);
            for (int i = 0; i < CONFIG_BLOCK_SIZE; ++i)
                touched->bytes[i] |= quint8(~(zeros.bytes[i] ^ ones.bytes[i]));
        }
        set(edited);
    }

    ConfigBlock &edited;
    ConfigBlock *touched;
};
