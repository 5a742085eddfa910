#pragma once

#include "hub/protocol/HubBlocks.h"

#include <QString>

// One status read reduced to the readings worth following over time: the batteries, the base
// voltages and temperatures, and each module's ready state and error code. Small and flat, so
// a day of them per hub stays within a few megabytes.
struct StatusSample
{
    static constexpr int kMaxBatteries = 4;
    static constexpr int kMaxVoltages = 5;
    static constexpr int kMaxTemperatures = 3;
    static constexpr quint8 kNoTemperature = 255;

    struct Battery
    {
        quint8 type = MODULE_NONE;
        quint8 slot = 0;
        quint8 pack = 0;                     // a twelve-port hub's pack 0 or 1
        quint8 charge = 0;                   // percent
        quint8 temperature = kNoTemperature; // degC
        quint16 millivolts = 0;
        qint16 milliamps = 0;                // positive while charging
        bool SameBattery(const Battery &o) const { return slot == o.slot && pack == o.pack; }
    };
    struct Module
    {
        quint8 type = MODULE_NONE;           // batteries are listed as batteries, not here
        bool ready = false;
        quint8 error = 0;
    };

    qint64 timeMs = 0;       // since the epoch
    bool answered = false;
    bool missed = false;     // a merged span of reads in which at least one went unanswered
    quint8 batteryCount = 0;
    Battery batteries[kMaxBatteries];
    quint16 voltages[kMaxVoltages] = {};                   // BaseStatus::VoltageGauges order
    quint8 temperatures[kMaxTemperatures] = {kNoTemperature, kNoTemperature, kNoTemperature};
    Module modules[StatusBlock::SLOT_COUNT];

    // A status block as a live hub keeps it (a mini hub's patched) of a hub of this kind.
    static StatusSample Decode(quint32 kind, const StatusBlock &status, qint64 timeMs);
    // A read the hub did not answer.
    static StatusSample Silent(qint64 timeMs);

    // Same answer and readings; the time is not compared.
    bool SameReadings(const StatusSample &o) const;
    // The battery at the same place, or nullptr.
    const Battery *Find(const Battery &like) const;

    // "A" to "D" (a rack slot), "top" and "bottom" (mini hub bays), "pack1" and "pack2":
    // stable names for exported data.
    static QString BatteryKey(const Battery &battery);
    // "Battery A", "Top battery", "Battery pack 1": what the operator reads.
    static QString BatteryName(const Battery &battery);
    // "A" to "D".
    static QString SlotKey(int slot);
};
