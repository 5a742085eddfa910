#pragma once

#include "hub/model/ConfigView.h"
#include "hub/protocol/HubBlocks.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QString>

// What differs between two states of a hub's blocks, field by field, in the program's words
// and units: what a write changed, or what a read found changed elsewhere. The settings the
// dialogs edit are named as ConfigFields names them; bytes no setting explains are listed as
// bytes, so that nothing that changed goes unsaid.
class FieldChanges
{
    Q_DECLARE_TR_FUNCTIONS(FieldChanges)
public:
    struct Change
    {
        QString key;     // for programs: "timingMode", "slotA.lightMode", "config.byte12",
                         // "record1.channel0.periodNs", "record1.level2", "record1.byte80"
        QString label;   // for people: "Timing mode", "Slot A light mode", ...
        QString before;  // the value in the program's units: "Internal Clock", "1000000 ns"
        QString after;

        QJsonObject ToJson() const;  // {"key", "label", "before", "after"}
        QString ToText() const;      // "label: before → after"
    };

    // Two configuration blocks of a hub of this kind with these modules.
    static QList<Change> Config(const ConfigBlock &before, const ConfigBlock &after, const ModuleTypes &modules,
                                quint32 kind);
    // Two states of timing record index as the hub holds it (100-ns units, level bytes).
    static QList<Change> Timing(int index, const TimingWire &before, const TimingWire &after);
};
