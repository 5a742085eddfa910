#pragma once

#include "hub/wire/HubLink.h"

#include <QByteArray>
#include <QVector>

#include <vector>

// What our programs on one PC say to each other over the shared link's local socket: requests
// and their answers, never datagrams. Each frame is a 32-bit length and its body; a body that
// does not decode ends the connection, so a peer can never feed the link half a request.
namespace LinkFrames {

constexpr quint32 kVersion = 1;
constexpr int kMaxFrame = 1 << 20;

enum class Type : quint8 {
    Hello = 1,   // both ways, first: who speaks, and which version of these frames
    Submit,      // peer -> owner: one exchange
    Discover,    // peer -> owner: one discovery
    Cancel,      // peer -> owner: tickets no longer wanted
    CloseHub,    // peer -> owner: the peer is done with a hub (address)
    OpenHub,     // peer -> owner: and opens it again
    Answer,      // owner -> peer: an exchange ended
    Discovered,  // owner -> peer: a discovery window closed
    Notice,      // owner -> peer: what the owner has to say about port 9999 (empty: all well)
};

struct Frame
{
    Type type = Type::Hello;
    quint32 version = kVersion;     // Hello
    quint64 ticket = 0;             // Submit, Discover, Answer, Discovered
    HubLink::Request request;       // Submit
    HubLink::Discovery discovery;   // Discover
    std::vector<quint64> tickets;   // Cancel
    quint32 address = 0;            // CloseHub, OpenHub
    qint32 code = 0;                // Answer: SENDRECV_*; Discovered: the count
    QByteArray reply;               // Answer
    QVector<HubLink::Collected> replies;  // Discovered
    QString text;                   // Notice
};

// The whole frame, length first.
QByteArray Encode(const Frame &frame);

enum class Taken { Frame, NeedMore, Bad };
// Takes the first whole frame off the front of buffer. Bad: the bytes can never become a frame.
Taken Take(QByteArray &buffer, Frame &out);

}  // namespace LinkFrames
