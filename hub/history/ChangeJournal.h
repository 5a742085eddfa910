#pragma once

#include "hub/model/FieldChanges.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubInfo.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>
#include <QVector>

// A bounded journal of changes per hub, shared by the window and zoq-hub on one PC: every
// write either made (when, from which host and user, each field before and after in the
// program's units, and whether the hub kept it) and every change seen made elsewhere. One
// file of JSON lines per hub, named by its serial, under the user's data folder; a file past
// kMaxFileBytes becomes its ".1" (the one before is dropped), so a hub's journal stays under
// twice that. It answers "what changed on this rig since the last good test?".
class ChangeJournal
{
    Q_DECLARE_TR_FUNCTIONS(ChangeJournal)
public:
    static constexpr qint64 kMaxFileBytes = 512 * 1024;

    using Change = FieldChanges::Change;  // key, label, before and after in the program's units
    struct Entry
    {
        qint64 timeMs = 0;  // since the epoch
        QString host;
        QString user;
        QString program;    // "window" or "zoq-hub"
        QString kind;       // "write" or "elsewhere"
        QString outcome;    // a write's: "verified", "refused", "not taken"; empty for elsewhere
        QList<Change> changes;
    };

    // folder: where the files go; empty: DefaultFolder().
    explicit ChangeJournal(const QString &folder = QString());
    // The data folder every program of ours on this PC uses for the journal:
    // $XDG_DATA_HOME/zoq-hub-control/journal (~/.local/share/zoq-hub-control/journal).
    static QString DefaultFolder();
    QString PathOf(quint32 serial) const;

    // Appends an entry (time, host and user filled in); false when the file cannot be written.
    bool Append(const HubInfo &hub, Entry entry) const;
    // The entries of a hub since sinceMs, oldest first, the rotated file included.
    QVector<Entry> Read(quint32 serial, qint64 sinceMs = 0) const;

    // {"time", "host", "user", "program", "kind", "outcome" (writes only), "changes"}: one line of
    // the file, without the hub, and what zoq-hub log --json prints.
    static QJsonObject ToJson(const Entry &entry);
    // One line for a person: "12:03:04 write (verified) by ann@bench-2: gateTime 0 -> 3, ..."
    static QString Describe(const Entry &entry);

private:
    QString folder;
};
