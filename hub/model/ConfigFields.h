#pragma once

#include "hub/model/ConfigView.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>
#include <QVector>

class HubDevice;

// The configuration block in words: each setting the program edits, with its value as the
// device's accessors read it and the name the dialogs give that value. Readers outside the
// windows (the command-line tool, saved setups) use it, so the words are chosen once.
class ConfigFields
{
    Q_DECLARE_TR_FUNCTIONS(ConfigFields)
public:
    struct Field
    {
        QString key;   // e.g. "timingMode"
        QString label; // e.g. "Timing mode"
        int value = 0;
        QString text;  // e.g. "Internal Clock"; empty for plain numbers
    };
    struct Slot
    {
        int slot = 0;          // 0 to 3
        int moduleType = 0;
        QString role;          // "cameraHub", "lightController", "battery"; empty: not decoded
        QVector<Field> fields; // empty for modules whose section is not decoded
        QByteArray bytes;      // the slot's 16 section bytes
    };

    // Decodes a configuration block whose slot sections belong to the given modules, on a hub
    // of the given kind (the twelve-port hub has gate settings of its own).
    static ConfigFields Decode(const ConfigBlock &config, const ModuleTypes &modules, quint32 kind);
    // The same for an open hub: the sections follow the module types of its status block, so
    // that block must have been read first.
    static ConfigFields Decode(const HubDevice &hub);

    const QVector<Field> &Base() const { return base; }
    const QVector<Slot> &Sections() const { return sections; }
    // {"base": {key: {"value", "text"}}, "slots": [{"slot", "moduleType", "module", "role",
    // "fields", "bytes"}]}
    QJsonObject ToJson() const;

    // Names of the values, as the dialogs show them.
    static QString TimingModeName(int mode);
    static QString SyncInputName(int input);
    static QString LightModeName(int mode);
    static QString LedGateModeName(int mode);
    static QString GateModeName(int mode);
    static QString BackupModeName(int mode);

private:
    QVector<Field> base;
    QVector<Slot> sections;
};
