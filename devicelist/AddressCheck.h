#pragma once

#include "hub/protocol/HubInfo.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// Checks a new address and mask for a hub before anything is sent to it. A hub given an
// address it cannot use, or one this PC cannot reach, is lost until someone walks over to it.
class AddressCheck
{
    Q_DECLARE_TR_FUNCTIONS(AddressCheck)
public:
    enum Problem {
        MaskNotContiguous,   // refused: the hub would be sent another mask than the one typed
        NetworkAddress,      // refused
        BroadcastAddress,    // refused
        AddressInUse,        // warning: another listed hub has that address
        NoAdapterOnSubnet,   // warning: no adapter of this PC could reach the hub afterwards
    };

    struct Result {
        QList<Problem> problems;
        QString refusal;      // set when the change must not be made
        QStringList warnings; // the operator may still confirm the change
        bool refused() const { return !refusal.isEmpty(); }
    };

    // One bits first, then only zero bits.
    static bool IsContiguousMask(quint32 mask);

    // otherHubs: addresses of the other hubs in the list; adapters: the local adapters the
    // program discovers through (addresses 0 and 0xFFFFFFFF are ignored).
    static Result Check(quint32 address, quint32 mask, const QVector<quint32> &otherHubs,
                        const QVector<AdapterInfo> &adapters);

    // The adapters discovery uses: all of them, or only the one chosen in the options.
    static QVector<AdapterInfo> DiscoveryAdapters(const QString &netAdapter);

    // Text of the question that lets the operator go on despite the warnings.
    static QString Question(const Result &result);
};
