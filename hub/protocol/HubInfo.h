#pragma once

#include <QString>
#include <QtGlobal>

// One IPv4 network adapter of this PC.
struct AdapterInfo
{
    QString name;         // the system's stable identifier, stored in "Settings/NetAdapter"
    QString description;  // human-readable name, cut before the first " - "
    quint32 address = 0;  // first IPv4 address, host order; 0xFFFFFFFF when unparsable
    quint32 mask = 0;     // its netmask; 0xFFFFFFFF when unparsable
};

// Where one discovery reply came from.
struct ReplySource
{
    quint32 hubAddress;      // sender of the reply
    quint32 hubMask;         // mask of the adapter that received it
    quint32 adapterAddress;  // adapter on which the reply arrived
    quint32 adapterMask;     // the same mask again
    quint8 reserved[8];
};

// One discovered hub. Copied whole into the device object that opens the hub.
struct HubInfo
{
    static constexpr int NAME_SIZE = 64;  // always terminated: at most 63 characters

    quint32 recordSize;  // 120
    quint32 listIndex;   // 1-based position among the valid replies of the discovery
    quint32 serial;
    quint32 hubId2;
    quint32 kind;        // 10 to 19 mini hub, 20 twelve-port hub, anything else rack hub
    quint32 fwMajor;
    quint32 fwMinor;
    quint32 fwBuild;
    quint32 reserved;
    quint32 hubAddress;
    quint32 hubMask;
    quint32 adapterAddress;
    quint32 adapterMask;
    quint32 isOpen;      // 1 while a device object has the hub open
    char name[NAME_SIZE];

    // The name as plain text (Latin-1, up to the terminator).
    QString nameText() const { return QString::fromLatin1(name, int(qstrnlen(name, NAME_SIZE))); }
};

static_assert(sizeof(HubInfo) == 120, "HubInfo is a 120-byte record");
static_assert(sizeof(ReplySource) == 24, "ReplySource layout");
