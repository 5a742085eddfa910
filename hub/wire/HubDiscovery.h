#pragma once

#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubInfo.h"
#include "hub/protocol/NetHelpers.h"
#include "hub/wire/HubLink.h"

#include <QString>
#include <QVector>

#include <functional>

// This PC's adapters and the discovery of hubs on them: which adapters a discovery leaves
// from (all, or the one chosen in the options), and the hub records its replies make.
namespace HubDiscovery {

// Up-interfaces with an IPv4 address, loopback included, in the system's order.
int GetAdapters(AdapterInfo *table, int capacity);
// Case-insensitive match of an adapter name; address 0xFFFFFFFF when not found.
bool FindAdapter(const QString &name, quint32 *address, quint32 *mask);
// 0 and 0xFFFFFFFF: every adapter; otherwise only the adapter with that address.
void SetAdapterFilter(quint32 address);
quint32 AdapterFilter();
// The adapters a discovery sends from, by the filter (0 and 0xFFFFFFFF: all of them).
QVector<HubLink::Adapter> SelectAdapters(quint32 adapterFilter);

// Starts a discovery from the selected adapters without waiting: done runs in context's
// thread with what it collected (count -1: no adapter could send). Returns 0, and done never
// runs, when there is no adapter to send from. maxReplies: how many hubs to hear; a fleet
// watcher hears more than the window lists.
quint64 Start(QObject *context, HubLink::DiscoveryCallback done, int maxReplies = DISCOVERY_MAX_REPLIES);
// Turns what a discovery collected into at most capacity records, in arrival order.
int Records(const QVector<HubLink::Collected> &replies, HubInfo *records, int capacity);

}  // namespace HubDiscovery
