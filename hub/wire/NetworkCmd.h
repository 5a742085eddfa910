#pragma once

#include "hub/protocol/ExchangeResult.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubInfo.h"
#include "hub/wire/HubLink.h"
#include "hub/protocol/NetHelpers.h"
#include "hub/wire/PacketTrace.h"

#include <QObject>
#include <QString>

// The hub channel: one request/one reply UDP exchange, the adapters of this PC and hub
// discovery; the helpers and the packet trace are forwarded for callers that reach them here.
// The operations keep no state in the instance, so they are static; a device object still
// owns an instance as its channel.
//
// All exchanges go through the hub link (HubLink), which hands every datagram to the exchange
// or discovery it answers (ReplyRouting). Any thread but the link's may call SendRecv; it
// blocks only that thread, exchanges with one hub run one at a time, and a silent hub holds
// up nobody but its own callers.
class NetworkCmd : public QObject
{
    Q_OBJECT
public:
    explicit NetworkCmd(QObject *parent = nullptr);
    ~NetworkCmd() override;

    // Sends request to remoteAddress:remotePort (0 = 255.255.255.255) from
    // localAddress:localPort (localPort 0 = any local port) and stores the first reply from
    // that address that can answer the request in reply, at most replyCapacity bytes. timeoutMs below 1 or noReply: only
    // send. Returns SENDRECV_OK, SENDRECV_FAILED (the first replyCapacity bytes of an
    // oversized reply are stored) or SENDRECV_TIMEOUT (reply untouched). replyLength, when
    // given, receives the number of bytes stored.
    static int SendRecv(const void *request, int requestLength, void *reply, int replyCapacity,
                        quint16 remotePort, int timeoutMs, quint32 localAddress,
                        quint32 remoteAddress, quint16 localPort, bool noReply,
                        int *replyLength = nullptr);

    static int GetMsOfDay() { return ::GetMsOfDay(); }
    static void WaitMs(int ms) { ::WaitMs(ms); }
    static quint32 ParseIPv4(const QString &text) { return ::ParseIPv4(text); }

    // The packet trace (see PacketTrace): process-wide flag and file path.
    static void SetTrace(bool enabled, const QString &path) { PacketTrace::SetTrace(enabled, path); }
    static bool TraceEnabled() { return PacketTrace::TraceEnabled(); }
    static void TraceLog(const void *bytes, int length, bool received)
    {
        PacketTrace::TraceLog(bytes, length, received);
    }
    static void TraceLines(const void *bytes, int length, bool received, QString *line1,
                           QString *line2)
    {
        PacketTrace::TraceLines(bytes, length, received, line1, line2);
    }

    // Up-interfaces with an IPv4 address, loopback included, in the system's order.
    static int GetAdapters(AdapterInfo *table, int capacity);
    // Case-insensitive match of an adapter name; address 0xFFFFFFFF when not found.
    static bool FindAdapter(const QString &name, quint32 *address, quint32 *mask);
    // 0 and 0xFFFFFFFF: every adapter; otherwise only the adapter with that address.
    static void SetAdapterFilter(quint32 address);
    static quint32 AdapterFilter();

    // Broadcasts request from every selected adapter and collects one reply per sender for
    // windowMs (0: TimingPolicy::BroadcastWindowMs, 2 s in the field): slotSize bytes of each
    // into replyArea, its origin into sources.
    static int BroadcastAll(const void *request, int requestLength, void *replyArea, int slotSize,
                            ReplySource *sources, int maxReplies, quint16 remotePort,
                            quint32 adapterFilter, quint16 localPort, int windowMs);
    // Finds the hubs: at most capacity records, in arrival order.
    static int DiscoverHubs(HubInfo *records, int capacity);
    // The same discovery without waiting: HubLink::discovered tells its end with the ticket
    // returned (0: no adapter to send from, nothing to wait for), and DiscoveredHubs turns
    // what it collected into records.
    // maxReplies: how many hubs to hear; a fleet watcher hears more than the window lists.
    static quint64 StartDiscovery(int maxReplies = DISCOVERY_MAX_REPLIES);
    static int DiscoveredHubs(const QVector<HubLink::Collected> &replies, HubInfo *records, int capacity);
    // Turns the stored discovery replies into records (see HubCommands::DecodeDiscovery).
    static int DecodeDiscovery(const quint8 *replyArea, const ReplySource *sources, int count,
                               HubInfo *records, int capacity);

private:
    // The adapters a discovery sends from, by the filter (0 and 0xFFFFFFFF: all of them).
    static QVector<HubLink::Adapter> SelectAdapters(quint32 adapterFilter);
};
