#pragma once

#include <QByteArray>

// Where a datagram that reached the program's port belongs. Hubs need not fill reply byte 6,
// and replies carry no request number, so the decision rests on what the bytes do say:
// byte 6 when it names a command, the size otherwise (a discovery reply is 98 bytes, a
// command reply one of a few other sizes), and the index that timing replies and firmware
// acknowledgements carry. Pure functions on bytes: the dispatcher, the tests and the fuzz
// targets share them.
namespace ReplyRouting {

// What a datagram says it is.
enum class Shape {
    Malformed,  // shorter than the header, no "*ZOQ"/"$ZOQ" start, or a length field not its size
    Discovery,  // byte 6 is 255, or byte 6 names no command and the datagram is 98 bytes
    Command,    // byte 6 names a command
    CommandSize,  // byte 6 names no command and the size is that of a command reply
    Unnamed     // neither: a discovery reply padded or cut, or a command reply cut short
};

enum class Route {
    Exchange,   // the waiting exchange takes it
    Discovery,  // the open discovery window collects it
    Drop        // nobody may take it
};

enum class DropReason {
    None,
    Malformed,   // not framed like a hub reply, or not shaped like the awaited one
    Unsolicited, // nothing waits for a datagram of this kind from this sender
    Stale        // it answers another request than the one waiting (a late reply)
};

struct Decision
{
    Route route;
    DropReason reason;
};

// At least the header, start "*ZOQ" or "$ZOQ", and the length field equal to the size.
bool WellFramed(const char *data, int size);
// Whether size is one the answer to command asked can have (a refusal, the header with a
// non-zero status, fits every command).
bool SizeFits(quint8 asked, const char *reply, int size);
Shape ShapeOf(const char *data, int size);
// Sizes of the replies to the commands, the refusal (header only) included.
bool IsCommandReplySize(int size);
// Whether byte 6 value code is a command of the protocol (discovery included).
bool IsCommandCode(quint8 code);
// Whether a reply can answer request: false when byte 6 names another command; when its size
// is not one the answer can have; when a timing reply carries another record index; or when a
// firmware acknowledgement echoes another block. Everything else cannot tell and counts as an
// answer (two acknowledgements of one command look alike).
bool Answers(const QByteArray &request, const char *reply, int size);

// pendingRequest: the request of the exchange waiting for this sender, or null.
// windowOpen: a discovery window listens on the socket that received the datagram.
Decision Decide(const char *data, int size, const QByteArray *pendingRequest, bool windowOpen);

}  // namespace ReplyRouting
