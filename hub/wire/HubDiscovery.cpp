/*
 * Chooses the network adapters a hub discovery is broadcast from, submits that discovery and turns
 * the replies into hub records. GetAdapters lists the adapters that are up, SelectAdapters narrows
 * that list by a filter address, Start hands the result to the link without waiting, and Records
 * decodes the replies collected. Start reads the shared filter when it is called, so a later
 * change affects only later discoveries.
 */
#include "hub/wire/HubDiscovery.h"

#include "hub/protocol/HubCommands.h"
#include "hub/wire/TimingPolicy.h"

#include <QAtomicInteger>
#include <QNetworkInterface>

#include <cstring>
#include <vector>

namespace HubDiscovery {

namespace {
QAtomicInteger<quint32> adapterFilter(0xFFFFFFFFu);
}

int GetAdapters(AdapterInfo *table, int capacity)
{
    int n = 0;
    if (!table)
        return 0;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : all) {
        if (n >= capacity)
            break;
        if (!(iface.flags() & QNetworkInterface::IsUp))
            continue;
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        // Only the first IPv4 address listed counts; an interface with none takes no table entry,
        // so entries stay contiguous.
        const QNetworkAddressEntry *v4 = nullptr;
        for (const QNetworkAddressEntry &e : entries) {
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                v4 = &e;
                break;
            }
        }
        if (!v4)
            continue;
        AdapterInfo &a = table[n++];
        a.name = iface.name();
        a.description = iface.humanReadableName();
        // Keeps the text before the first separator: "Ethernet - Port 2" becomes "Ethernet".
        const int cut = a.description.indexOf(QLatin1String(" - "));
        if (cut >= 0)
            a.description.truncate(cut);
        a.address = ParseIPv4(v4->ip().toString());
        a.mask = ParseIPv4(v4->netmask().toString());
    }
    return n;
}

bool FindAdapter(const QString &name, quint32 *address, quint32 *mask)
{
    AdapterInfo table[32];
    const int n = GetAdapters(table, 32);
    for (int i = 0; i < n; ++i) {
        if (table[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            if (address)
                *address = table[i].address;
            if (mask)
                *mask = table[i].mask;
            return true;
        }
    }
    // A failed search sets address to the value SelectAdapters reads as every adapter, and leaves
    // mask alone.
    if (address)
        *address = 0xFFFFFFFFu;
    return false;
}

void SetAdapterFilter(quint32 address) { adapterFilter.storeRelease(address); }
quint32 AdapterFilter() { return adapterFilter.loadAcquire(); }

QVector<HubLink::Adapter> SelectAdapters(quint32 filter)
{
    AdapterInfo table[32];
    const int count = GetAdapters(table, 32);
    if (filter == 0)
        filter = 0xFFFFFFFFu;
    QVector<HubLink::Adapter> selected;
    for (int i = 0; i < count; ++i) {
        if (table[i].address == 0)
            continue;
        // A filter that matches no adapter's address gives an empty list, and Start then submits
        // nothing.
        if (filter == 0xFFFFFFFFu || table[i].address == filter)
            selected.append({table[i].address, table[i].mask, QNetworkInterface::interfaceIndexFromName(table[i].name)});
    }
    return selected;
}

quint64 Start(QObject *context, HubLink::DiscoveryCallback done, int maxReplies)
{
    HubLink *link = HubLink::instance();
    HubLink::Discovery d;
    d.adapters = SelectAdapters(AdapterFilter());
    // With 0 returned here, done is dropped uncalled, so a caller must not wait for it.
    if (!link || d.adapters.isEmpty())
        return 0;
    d.request = HubCommands::BuildDiscover();
    d.localPort = LOCAL_PORT;
    d.remotePort = HUB_PORT;
    d.slotSize = DISCOVERY_SLOT_SIZE;
    d.maxReplies = maxReplies;
    d.windowMs = TimingPolicy::DiscoveryWindowMs();
    return link->SubmitDiscovery(d, context, std::move(done));
}

int Records(const QVector<HubLink::Collected> &replies, HubInfo *records, int capacity)
{
    if (!records || capacity <= 0)
        return 0;
    const int n = replies.size();
    // Zero-filled, so a reply shorter than its slot is followed by zeros when decoded; a longer
    // one is cut at the slot size.
    std::vector<quint8> area(size_t(n) * DISCOVERY_SLOT_SIZE, 0);
    std::vector<ReplySource> sources(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::memcpy(area.data() + size_t(i) * DISCOVERY_SLOT_SIZE, replies[i].data.constData(),
                    size_t(qMin(replies[i].data.size(), DISCOVERY_SLOT_SIZE)));
        sources[size_t(i)] = replies[i].source;
    }
    return HubCommands::DecodeDiscovery(area.data(), sources.data(), n, records, capacity);
}

}  // namespace HubDiscovery
