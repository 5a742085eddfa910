/*
 * Judges a proposed hub address and mask before they are used. Check returns at the first refusal,
 * so the mask test must precede the host-part tests, which mean nothing with a gapped mask; after
 * those it gathers warnings that can stand side by side. DiscoveryAdapters builds an adapter list
 * of the kind Check takes, and Question joins the warnings of a Result into one confirmation text.
 */
#include "devicelist/AddressCheck.h"

#include "hub/wire/HubDiscovery.h"

bool AddressCheck::IsContiguousMask(quint32 mask)
{
    // The zero bits must all sit below the lowest one bit: ~mask is then 2^k - 1.
    const quint32 inverted = ~mask;
    return (inverted & (inverted + 1)) == 0;
}

AddressCheck::Result AddressCheck::Check(quint32 address, quint32 mask, const QVector<quint32> &otherHubs,
                                         const QVector<AdapterInfo> &adapters)
{
    Result r;
    const QString addressText = FormatIPv4(address);
    const QString maskText = FormatIPv4(mask);

    if (!IsContiguousMask(mask)) {
        r.problems.append(MaskNotContiguous);
        r.refusal = tr("The network mask %1 is not valid: its one bits must come first, without gaps "
                       "(for example 255.255.255.0).").arg(maskText);
        return r;
    }
    // Subnets of one or two addresses have no network or broadcast address of their own.
    const quint32 hostPart = ~mask;
    if (hostPart > 1) {
        if ((address & hostPart) == 0) {
            r.problems.append(NetworkAddress);
            r.refusal = tr("%1 is the network address of its subnet (mask %2) and cannot be given to a hub.")
                            .arg(addressText, maskText);
            return r;
        }
        if ((address & hostPart) == hostPart) {
            r.problems.append(BroadcastAddress);
            r.refusal = tr("%1 is the broadcast address of its subnet (mask %2) and cannot be given to a hub.")
                            .arg(addressText, maskText);
            return r;
        }
    }

    if (otherHubs.contains(address)) {
        r.problems.append(AddressInUse);
        r.warnings.append(tr("Another hub in the list already has the address %1.").arg(addressText));
    }

    // Reaching the hub needs both ways: this PC inside the hub's new subnet (for its replies)
    // and the hub inside the adapter's subnet (for our requests).
    bool reachable = false;
    for (const AdapterInfo &a : adapters) {
        if (a.address == 0 || a.address == 0xFFFFFFFFu)
            continue;
        if ((a.address & mask) == (address & mask) && (address & a.mask) == (a.address & a.mask)) {
            reachable = true;
            break;
        }
    }
    if (!reachable) {
        r.problems.append(NoAdapterOnSubnet);
        r.warnings.append(tr("No network adapter of this computer is on the subnet of %1 with mask %2: "
                             "the program will not reach the hub after the change.").arg(addressText, maskText));
    }
    return r;
}

QVector<AdapterInfo> AddressCheck::DiscoveryAdapters(const QString &netAdapter)
{
    AdapterInfo table[32];
    const int n = HubDiscovery::GetAdapters(table, 32);
    quint32 chosen = 0xFFFFFFFFu, chosenMask = 0;
    if (!netAdapter.isEmpty() && netAdapter != QLatin1String("*ALL*"))
        HubDiscovery::FindAdapter(netAdapter, &chosen, &chosenMask);
    QVector<AdapterInfo> adapters;
    for (int i = 0; i < n; ++i) {
        // With no adapter chosen, or a chosen address of 0, the whole table passes. A chosen
        // address that matches no entry gives an empty list, for which Check warns that the hub is
        // out of reach.
        if (chosen == 0xFFFFFFFFu || chosen == 0 || table[i].address == chosen)
            adapters.append(table[i]);
    }
    return adapters;
}

QString AddressCheck::Question(const Result &result)
{
    return result.warnings.join(QLatin1Char('\n')) + QLatin1String("\n\n")
        + tr("Change the address anyway?");
}
