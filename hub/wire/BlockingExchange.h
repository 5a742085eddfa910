#pragma once

#include "hub/protocol/ExchangeResult.h"
#include "hub/protocol/HubInfo.h"
#include "hub/wire/HubLink.h"

#include <QByteArray>

// Exchanges that wait for their end, for callers to whom waiting is natural: the command-line
// tool and the benchmarks. The window never uses them. The calling thread runs its own event
// loop while it waits (never the link's thread), so answers reach it as they reach a window.
namespace BlockingExchange {

// Sends request to remoteAddress:remotePort (0 = 255.255.255.255) from
// localAddress:localPort (localPort 0 = any local port) and stores the first reply from that
// address that can answer the request in reply, at most replyCapacity bytes. timeoutMs below
// 1 or noReply: only send. Returns SENDRECV_OK, SENDRECV_FAILED (the first replyCapacity bytes
// of an oversized reply are stored) or SENDRECV_TIMEOUT (reply untouched). replyLength, when
// given, receives the number of bytes stored.
int SendRecv(const void *request, int requestLength, void *reply, int replyCapacity, quint16 remotePort,
             int timeoutMs, quint32 localAddress, quint32 remoteAddress, quint16 localPort, bool noReply,
             int *replyLength = nullptr);
// The link's request as it is; the reply whole.
int Exchange(const HubLink::Request &request, QByteArray *reply);

// Broadcasts request from every selected adapter and collects one reply per sender for
// windowMs (0: TimingPolicy::BroadcastWindowMs, 2 s in the field): slotSize bytes of each
// into replyArea, its origin into sources.
int BroadcastAll(const void *request, int requestLength, void *replyArea, int slotSize, ReplySource *sources,
                 int maxReplies, quint16 remotePort, quint32 adapterFilter, quint16 localPort, int windowMs);
// Finds the hubs: at most capacity records, in arrival order.
int DiscoverHubs(HubInfo *records, int capacity);

// Waits ms in this thread's event loop.
void Pause(int ms);

}  // namespace BlockingExchange
