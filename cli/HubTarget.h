#pragma once

#include "hub/protocol/HubInfo.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>
#include <QVector>

class CliContext;

// The hub a command talks to, named on the command line by its address, its serial number
// ("H1-1234-5678") or its name. A name or serial is looked up by a discovery broadcast; an
// address is asked by a discovery request sent to it alone (which also reaches a hub behind a
// router), unless --kind says what it is. A hub that answers discovery by broadcast (one
// outside this PC's subnet must) is heard only by a broadcast of our own: when the address
// stays silent, a broadcast looks for a reply from it.
class HubTarget
{
    Q_DECLARE_TR_FUNCTIONS(HubTarget)
public:
    HubInfo info;
    bool identified = false;  // info comes from the hub's own discovery reply
    bool nameValid = false;   // the hub reported a name of its own (not "ZOQ Hub n")

    // identify: the command needs the hub's own reply (its name), even with --kind.
    // Returns ExitOk or the exit code after printing why.
    static int Resolve(CliContext &ctx, const QString &text, bool identify, HubTarget *out);
    // Every hub that answers a broadcast from the selected adapters, in arrival order.
    static QVector<HubTarget> DiscoverAll(const CliContext &ctx);
    // Finds the hub at address: asked alone, and listened for in a broadcast when it stays
    // silent; asked again while the retries allow. False when no hub answered from there.
    static bool Lookup(CliContext &ctx, quint32 address, HubTarget *out);

    // The adapter to talk to hubAddress from: the chosen one, else the one whose network holds
    // the hub; 0 lets the system route (a hub behind a router).
    static void LocalAdapter(const CliContext &ctx, quint32 hubAddress, quint32 *address, quint32 *mask);

    // "Rack Hub A (H1-1234-5678, rack hub, 127.0.0.2)"
    QString Describe() const;
    // The same keys for every hub; null where the hub said nothing (named with --kind) or a
    // value does not exist (no name of its own, no adapter for a routed hub).
    QJsonObject ToJson() const;

private:
    // Asks the hub at address alone, once; false when nothing that looks like a hub answered.
    static bool Ask(const CliContext &ctx, quint32 address, HubTarget *out);
    // A name is the hub's own when its first byte is printable.
    static bool IsNameReported(const quint8 *reply);
};
