/*
 * Converts between Frame values and the byte stream that programs sharing the link exchange.
 * Encode writes a type byte and that type's fields, then puts the body's length in front. Take
 * does the reverse on a growing receive buffer: it waits for a whole frame, cuts it off, and
 * checks counts, lengths and ranges while reading. The two switches describe one format and must
 * change together, since Take refuses a body with a field too few or a byte too many.
 */
#include "hub/wire/LinkFrames.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace LinkFrames {
namespace {

// One stream version whatever Qt the program was built with: a Qt 5 build and a Qt 6 build
// on one PC share the link.
constexpr int kStreamVersion = QDataStream::Qt_5_12;

// Take enforces these limits and Encode does not test them, so a sender has to stay within them or
// its frame is refused. 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP
// header and 8 of UDP header.
constexpr int kMaxDatagram = 65507;
constexpr int kMaxAdapters = 256;
constexpr int kMaxReplies = 4096;
constexpr int kMaxTickets = 65536;
// Ten minutes, 600000 ms: the ceiling for a request's time-out and for a discovery's window.
constexpr int kMaxWaitMs = 10 * 60 * 1000;

// The stream writes a 32-bit length and then the bytes; get reads the same layout by hand.
void put(QDataStream &out, const QByteArray &bytes) { out << bytes; }

// False means the frame is bad. The status test also catches a failed read of the fields before
// the array, so callers need not test those themselves.
bool get(QDataStream &in, QByteArray &bytes, int limit)
{
    // Read the length first, so that a forged length never allocates more than the frame holds.
    quint32 n = 0;
    in >> n;
    if (in.status() != QDataStream::Ok)
        return false;
    if (n == 0xffffffffu) {  // how the stream writes an empty array
        bytes.clear();
        return true;
    }
    // Compared before resize: a length of 70000 against a limit of 65507 is refused with nothing
    // allocated for it.
    if (n > quint32(limit))
        return false;
    bytes.resize(int(n));
    // Fewer bytes than announced means the body ended early.
    return in.readRawData(bytes.data(), int(n)) == int(n);
}

}  // namespace

QByteArray Encode(const Frame &f)
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << quint8(f.type);
        // The order and width of the fields are the format. Plain ints and container sizes are
        // cast to 32 bits, so that the width does not depend on the Qt version or the platform.
        switch (f.type) {
        case Type::Hello:
            out << f.version;
            break;
        case Type::Submit: {
            const HubLink::Request &r = f.request;
            out << f.ticket;
            put(out, r.bytes);
            // The priority travels as 0 for Operator and 1 for Periodic, whatever values the enum
            // has.
            out << r.localAddress << r.localPort << r.remoteAddress << r.remotePort << qint32(r.timeoutMs)
                << quint8(r.noReply) << quint8(r.priority == HubLink::Priority::Operator ? 0 : 1);
            break;
        }
        case Type::Discover: {
            const HubLink::Discovery &d = f.discovery;
            out << f.ticket;
            put(out, d.request);
            out << quint32(d.adapters.size());
            for (const HubLink::Adapter &a : d.adapters)
                out << a.address << a.mask << qint32(a.interfaceIndex);
            out << d.localPort << d.remotePort << qint32(d.slotSize) << qint32(d.maxReplies) << qint32(d.windowMs);
            break;
        }
        case Type::Cancel:
            out << quint32(f.tickets.size());
            for (const quint64 t : f.tickets)
                out << t;
            break;
        case Type::CloseHub:
        case Type::OpenHub:
            out << f.address;
            break;
        case Type::Answer:
            out << f.ticket << f.code;
            put(out, f.reply);
            break;
        case Type::Discovered:
            out << f.ticket << f.code << quint32(f.replies.size());
            for (const HubLink::Collected &c : f.replies) {
                put(out, c.data);
                out << c.source.hubAddress << c.source.hubMask << c.source.adapterAddress << c.source.adapterMask;
            }
            break;
        case Type::Notice:
            put(out, f.text.toUtf8());
            break;
        }
    }
    // The length counts the body alone. A Cancel with one ticket has 1 type byte, 4 for the count
    // and 8 for the ticket: the prefix says 13 and the frame is 17 bytes long.
    QByteArray frame(4, '\0');
    qToBigEndian(quint32(body.size()), reinterpret_cast<uchar *>(frame.data()));
    frame += body;
    return frame;
}

// Takes at most one frame, so a caller repeats it until NeedMore, which leaves buffer and f as
// they were. After a bad length the buffer is also unchanged, and another call would fail the same
// way; after bad contents the frame is already gone. On Bad, f may be half filled and must not be
// used.
Taken Take(QByteArray &buffer, Frame &f)
{
    if (buffer.size() < 4)
        return Taken::NeedMore;
    const quint32 size = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(buffer.constData()));
    // Tested before waiting for the body, so an impossible length is refused at once. The least is
    // 1, the type byte.
    if (size < 1 || size > quint32(kMaxFrame))
        return Taken::Bad;
    // With 10 bytes buffered and a length of 13, only 6 of the body's bytes are there, and the
    // call waits for more.
    if (quint32(buffer.size() - 4) < size)
        return Taken::NeedMore;
    const QByteArray body = buffer.mid(4, int(size));
    buffer.remove(0, 4 + int(size));

    QDataStream in(body);
    in.setVersion(kStreamVersion);
    quint8 type = 0;
    in >> type;
    // Tickets, adapters and replies are appended below, so a reused f would otherwise keep those
    // of the frame before.
    f = Frame();
    f.type = Type(type);
    switch (f.type) {
    case Type::Hello:
        in >> f.version;
        break;
    case Type::Submit: {
        HubLink::Request &r = f.request;
        qint32 timeout = 0;
        quint8 noReply = 0, priority = 0;
        in >> f.ticket;
        if (!get(in, r.bytes, kMaxDatagram))
            return Taken::Bad;
        in >> r.localAddress >> r.localPort >> r.remoteAddress >> r.remotePort >> timeout >> noReply >> priority;
        // Only the upper end of the time-out is limited, because a value below 1 is valid and
        // means send only. 600000 passes and 600001 does not.
        if (timeout > kMaxWaitMs || noReply > 1 || priority > 1)
            return Taken::Bad;
        r.timeoutMs = timeout;
        r.noReply = noReply != 0;
        r.priority = priority == 0 ? HubLink::Priority::Operator : HubLink::Priority::Periodic;
        break;
    }
    case Type::Discover: {
        HubLink::Discovery &d = f.discovery;
        quint32 adapters = 0;
        in >> f.ticket;
        if (!get(in, d.request, kMaxDatagram))
            return Taken::Bad;
        in >> adapters;
        // The count must be known good before it drives the loop. The loop itself does not test
        // the stream: a body that ends early costs at most 256 turns and is refused at the end.
        if (in.status() != QDataStream::Ok || adapters > quint32(kMaxAdapters))
            return Taken::Bad;
        for (quint32 i = 0; i < adapters; ++i) {
            HubLink::Adapter a{};
            qint32 index = 0;
            in >> a.address >> a.mask >> index;
            a.interfaceIndex = index;
            d.adapters.append(a);
        }
        qint32 slot = 0, most = 0, window = 0;
        in >> d.localPort >> d.remotePort >> slot >> most >> window;
        // The values are read as signed, so negative ones have to be refused as well.
        if (slot < 0 || slot > kMaxDatagram || most < 0 || most > kMaxReplies || window < 0 || window > kMaxWaitMs)
            return Taken::Bad;
        d.slotSize = slot;
        d.maxReplies = most;
        d.windowMs = window;
        break;
    }
    case Type::Cancel: {
        quint32 n = 0;
        in >> n;
        if (in.status() != QDataStream::Ok || n > quint32(kMaxTickets))
            return Taken::Bad;
        // Stops when the body runs out, so a count of 65536 over a short body does not run its
        // full length. The ticket whose read failed is still added, but the check at the end
        // refuses the frame.
        for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
            quint64 t = 0;
            in >> t;
            f.tickets.push_back(t);
        }
        break;
    }
    case Type::CloseHub:
    case Type::OpenHub:
        in >> f.address;
        break;
    case Type::Answer:
        in >> f.ticket >> f.code;
        if (!get(in, f.reply, kMaxDatagram))
            return Taken::Bad;
        break;
    case Type::Discovered: {
        quint32 n = 0;
        in >> f.ticket >> f.code >> n;
        if (in.status() != QDataStream::Ok || n > quint32(kMaxReplies))
            return Taken::Bad;
        // Needs no stream test of its own: once the body has run out, get fails on the next reply.
        for (quint32 i = 0; i < n; ++i) {
            HubLink::Collected c{};
            if (!get(in, c.data, kMaxDatagram))
                return Taken::Bad;
            in >> c.source.hubAddress >> c.source.hubMask >> c.source.adapterAddress >> c.source.adapterMask;
            f.replies.append(c);
        }
        break;
    }
    case Type::Notice: {
        QByteArray text;
        // The limit is 4096 bytes of UTF-8, not characters.
        if (!get(in, text, 4096))
            return Taken::Bad;
        f.text = QString::fromUtf8(text);
        break;
    }
    default:
        return Taken::Bad;
    }
    // Every field read, and nothing left over: anything else is not one of our frames.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return Taken::Bad;
    return Taken::Frame;
}

}  // namespace LinkFrames
