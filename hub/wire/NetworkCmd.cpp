/*
 * Turns callers' raw buffers into HubLink requests and copies the link's answers back into them;
 * no socket is handled here. SendRecv carries a single exchange. Discovery takes two paths:
 * DiscoverHubs blocks in BroadcastAll, while StartDiscovery submits the same request and returns,
 * and what the link collected is later passed to DiscoveredHubs. Both paths choose their adapters
 * through SelectAdapters and end in DecodeDiscovery, which is given fixed-size slots laid end to
 * end and a parallel array of sources. The adapter filter is the one piece of state kept here, and
 * it is process-wide.
 */
#include "hub/wire/NetworkCmd.h"

#include "hub/wire/HubLink.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubCommands.h"
#include "hub/wire/TimingPolicy.h"

#include <QAtomicInteger>
#include <QNetworkInterface>

#include <cstring>
#include <vector>

namespace {
// 0xFFFFFFFF lets every adapter through. SelectAdapters and BroadcastAll have a parameter of the
// same name that hides this variable, so they work on the value passed in and their callers read
// this one through AdapterFilter().
QAtomicInteger<quint32> adapterFilter(0xFFFFFFFFu);
}

NetworkCmd::NetworkCmd(QObject *parent) : QObject(parent) {}
NetworkCmd::~NetworkCmd() = default;

int NetworkCmd::SendRecv(const void *request, int requestLength, void *reply, int replyCapacity,
                         quint16 remotePort, int timeoutMs, quint32 localAddress,
                         quint32 remoteAddress, quint16 localPort, bool noReply, int *replyLength)
{
    if (replyLength)
        *replyLength = 0;
    if (!request || requestLength < 0)
        return SENDRECV_FAILED;
    // Without a buffer the capacity counts as 0, so nothing is copied and a reply that holds bytes
    // ends as SENDRECV_FAILED.
    if (!reply)
        replyCapacity = 0;
    replyCapacity = qMax(replyCapacity, 0);

    TraceLog(request, requestLength, false);
    const QByteArray bytes(static_cast<const char *>(request), requestLength);
    HubLink *link = HubLink::instance();
    if (!link)
        return SENDRECV_FAILED;  // the program is ending
    HubLink::Request asked;
    asked.bytes = bytes;
    asked.localAddress = localAddress;
    asked.localPort = localPort;
    asked.remoteAddress = remoteAddress;
    asked.remotePort = remotePort;
    asked.timeoutMs = timeoutMs;
    asked.noReply = noReply;
    const HubLink::Result r = link->SendRecv(asked);
    // A failure, a time-out and a send that expects no answer all end here with the link's code:
    // the reply buffer is untouched and *replyLength is still the 0 set at the start.
    if (r.code != SENDRECV_OK || noReply || timeoutMs < 1)
        return r.code;

    // Never more than the caller's buffer holds; an oversized reply fails the exchange.
    const int n = qMin(r.reply.size(), replyCapacity);
    if (n > 0)
        std::memcpy(reply, r.reply.constData(), size_t(n));
    if (replyLength)
        *replyLength = n;
    TraceLog(r.reply.constData(), n, true);
    // A 60-byte reply to a 40-byte buffer stores 40 bytes, sets *replyLength to 40 and returns
    // SENDRECV_FAILED, so a caller must check the code and not the length alone.
    return n == r.reply.size() ? SENDRECV_OK : SENDRECV_FAILED;
}

int NetworkCmd::GetAdapters(AdapterInfo *table, int capacity)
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
        // Points into entries, which is const and lives to the end of this pass, so it stays valid
        // until the address and mask are read below. The first IPv4 address of an interface is the
        // one reported; further ones are left out.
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
        // Keeps the part before the first separator: "Ethernet - Port 2" becomes "Ethernet". A
        // name without one stays whole.
        const int cut = a.description.indexOf(QLatin1String(" - "));
        if (cut >= 0)
            a.description.truncate(cut);
        a.address = ParseIPv4(v4->ip().toString());
        a.mask = ParseIPv4(v4->netmask().toString());
    }
    return n;
}

bool NetworkCmd::FindAdapter(const QString &name, quint32 *address, quint32 *mask)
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
    // Only the address marks a miss; *mask keeps whatever the caller had in it.
    if (address)
        *address = 0xFFFFFFFFu;
    return false;
}

void NetworkCmd::SetAdapterFilter(quint32 address) { adapterFilter.storeRelease(address); }
quint32 NetworkCmd::AdapterFilter() { return adapterFilter.loadAcquire(); }

QVector<HubLink::Adapter> NetworkCmd::SelectAdapters(quint32 adapterFilter)
{
    AdapterInfo table[32];
    const int count = GetAdapters(table, 32);
    if (adapterFilter == 0)
        adapterFilter = 0xFFFFFFFFu;
    QVector<HubLink::Adapter> selected;
    for (int i = 0; i < count; ++i) {
        // An adapter whose address parsed to 0 is left out even when the filter admits all, so the
        // link is not given 0 as an address to send from.
        if (table[i].address == 0)
            continue;
        if (adapterFilter == 0xFFFFFFFFu || table[i].address == adapterFilter)
            selected.append({table[i].address, table[i].mask,
                             QNetworkInterface::interfaceIndexFromName(table[i].name)});
    }
    return selected;
}

int NetworkCmd::BroadcastAll(const void *request, int requestLength, void *replyArea, int slotSize,
                             ReplySource *sources, int maxReplies, quint16 remotePort,
                             quint32 adapterFilter, quint16 localPort, int windowMs)
{
    if (!request || requestLength < 0 || !replyArea || !sources || slotSize <= 0 || maxReplies <= 0)
        return 0;
    const QVector<HubLink::Adapter> selected = SelectAdapters(adapterFilter);
    if (selected.isEmpty())
        return 0;
    if (windowMs == 0)
        windowMs = TimingPolicy::BroadcastWindowMs();

    QVector<HubLink::Collected> replies;
    const QByteArray bytes(static_cast<const char *>(request), requestLength);
    HubLink *link = HubLink::instance();
    if (!link)
        return 0;
    const int n = link->Discover(bytes, selected, localPort, remotePort, slotSize,
                                                           maxReplies, windowMs, &replies);
    if (n <= 0)
        return 0;
    quint8 *area = static_cast<quint8 *>(replyArea);
    // Reply i goes to byte i * slotSize, so with 64-byte slots reply 2 starts at byte 128, and
    // sources[i] names its sender. The product is taken in size_t so that it cannot overflow an
    // int.
    for (int i = 0; i < replies.size() && i < maxReplies; ++i) {
        std::memcpy(area + size_t(i) * size_t(slotSize), replies[i].data.constData(), size_t(slotSize));
        sources[i] = replies[i].source;
    }
    return qMin(replies.size(), maxReplies);
}

int NetworkCmd::DiscoverHubs(HubInfo *records, int capacity)
{
    if (!records || capacity <= 0)
        return 0;
    const QByteArray request = HubCommands::BuildDiscover();
    quint8 area[DISCOVERY_MAX_REPLIES * DISCOVERY_SLOT_SIZE];
    ReplySource sources[DISCOVERY_MAX_REPLIES];
    const int n = BroadcastAll(request.constData(), request.size(), area, DISCOVERY_SLOT_SIZE, sources,
                               DISCOVERY_MAX_REPLIES, HUB_PORT, AdapterFilter(), LOCAL_PORT,
                               TimingPolicy::DiscoveryWindowMs());
    return DecodeDiscovery(area, sources, n, records, capacity);
}

quint64 NetworkCmd::StartDiscovery(int maxReplies)
{
    HubLink *link = HubLink::instance();
    HubLink::Discovery d;
    d.adapters = SelectAdapters(AdapterFilter());
    if (!link || d.adapters.isEmpty())
        return 0;
    d.request = HubCommands::BuildDiscover();
    d.localPort = LOCAL_PORT;
    d.remotePort = HUB_PORT;
    d.slotSize = DISCOVERY_SLOT_SIZE;
    d.maxReplies = maxReplies;
    d.windowMs = TimingPolicy::DiscoveryWindowMs();
    return link->SubmitDiscovery(d);
}

int NetworkCmd::DiscoveredHubs(const QVector<HubLink::Collected> &replies, HubInfo *records, int capacity)
{
    if (!records || capacity <= 0)
        return 0;
    const int n = replies.size();
    // Zero-filled because a reply may be shorter than its slot: only the bytes it has are copied,
    // at most DISCOVERY_SLOT_SIZE, and the rest of the slot reads as zeros in the decoder. Sized
    // by the replies, not by DISCOVERY_MAX_REPLIES, since StartDiscovery may have asked for more.
    std::vector<quint8> area(size_t(n) * DISCOVERY_SLOT_SIZE, 0);
    std::vector<ReplySource> sources = std::vector<ReplySource>(size_t(n));
    for (int i = 0; i < n; ++i) {
        std::memcpy(area.data() + size_t(i) * DISCOVERY_SLOT_SIZE, replies[i].data.constData(),
                    size_t(qMin(replies[i].data.size(), DISCOVERY_SLOT_SIZE)));
        sources[size_t(i)] = replies[i].source;
    }
    return DecodeDiscovery(area.data(), sources.data(), n, records, capacity);
}

int NetworkCmd::DecodeDiscovery(const quint8 *replyArea, const ReplySource *sources, int count,
                                HubInfo *records, int capacity)
{
    return HubCommands::DecodeDiscovery(replyArea, sources, count, records, capacity);
}
