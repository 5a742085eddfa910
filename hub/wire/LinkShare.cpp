/*
 * Elects one program to serve the hub link and passes frames between it and the others. Elect()
 * tries to claim a fixed local name: success makes this program the owner, a name in use leads on
 * to tryConnect(), and when neither gives a link it goes on alone; take() reports the role to the
 * host. A client's frames leave through Send(), and the owner's come back through ownerRead(). On
 * the owner's side peerRead() cuts a peer's bytes into frames and peerFrame() checks them before
 * the host sees them. A lost owner leads to OwnerLost() and then a new election.
 */
#include "hub/wire/LinkShare.h"

#include "hub/protocol/ExchangeResult.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/Logging.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The link's local name, in the abstract namespace of the network namespace we run in.
constexpr char kLinkName[] = "zoq-hub-control/link";
constexpr int kElectionStepMs = 20;   // an owner that is starting or ending is given this long...
constexpr int kElectionSteps = 50;    // ...this many times, before this program goes alone
constexpr size_t kMaxPeers = 256;
constexpr int kFlushMs = 500;  // the longest an ending program waits for the owner to take its last words

}  // namespace

socklen_t LinkShare::Address(sockaddr_un &a)
{
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    // sun_path[0] stays 0: an abstract name, with no file behind it.
    std::memcpy(a.sun_path + 1, kLinkName, sizeof kLinkName - 1);
    // The length is part of an abstract name, so it must cover exactly the bytes used: with the
    // usual two bytes before sun_path, 2 + 1 + 20 = 23. Passing the size of the whole structure
    // would name a different address, padded with zeros.
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + sizeof kLinkName - 1);
}

namespace {

// Non-blocking, so that connecting to an owner with a full backlog fails at once and does not hold
// up the link's thread. Close-on-exec, so that a program started from this one does not inherit
// the socket and keep the name taken after we end.
int newSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Uses the effective ids, the same kind the system reports for the other end in peerCredentials().
// If getgroups() fails, the list holds just the primary group.
LinkShare::Credentials ownCredentials()
{
    LinkShare::Credentials c;
    c.uid = quint32(::geteuid());
    c.groups.push_back(quint32(::getegid()));
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> g(static_cast<size_t>(n));
        const int got = ::getgroups(n, g.data());
        for (int i = 0; i < got; ++i)
            c.groups.push_back(quint32(g[size_t(i)]));
    }
    return c;
}

// The credentials of the program at the other end of a connected socket, from the system.
bool peerCredentials(int fd, LinkShare::Credentials &c)
{
    ucred u{};
    socklen_t length = sizeof u;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &u, &length) != 0)
        return false;
    c.uid = quint32(u.uid);
    // The primary group goes in first: the supplementary list need not contain it.
    c.groups = {quint32(u.gid)};
#ifdef SO_PEERGROUPS
    std::vector<gid_t> g(32);
    socklen_t size = socklen_t(g.size() * sizeof(gid_t));
    int r = ::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, g.data(), &size);
    // On ERANGE the system has put the size it needs, in bytes, into size. For 40 groups of 4
    // bytes that is 160, so the second try has room for 160 / 4 + 1 = 41. If that fails too, the
    // primary group alone counts, which can make MayShare() refuse but never accept wrongly.
    if (r != 0 && errno == ERANGE) {
        g.resize(size / sizeof(gid_t) + 1);
        size = socklen_t(g.size() * sizeof(gid_t));
        r = ::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, g.data(), &size);
    }
    if (r == 0) {
        for (size_t i = 0; i < size / sizeof(gid_t); ++i)
            c.groups.push_back(quint32(g[i]));
    }
#endif
    return true;
}

// The group's id, or -1 when it does not exist or the lookup fails. The wider signed type keeps -1
// apart from every 32-bit group id.
qint64 sharedGroup()
{
    group entry{};
    group *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrnam_r(LinkShare::GroupName(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return -1;
    return qint64(found->gr_gid);
}

bool isRequest(const QByteArray &bytes)
{
    // The length is tested first, so bytes shorter than a header are never compared.
    return bytes.size() >= HDR_PAYLOAD && std::memcmp(bytes.constData(), REQUEST_MAGIC, MAGIC_SIZE) == 0;
}

}  // namespace

bool LinkShare::MayShare(const Credentials &own, const Credentials &other, qint64 group)
{
    if (own.uid == other.uid)
        return true;
    // Needed before the cast below: -1 as quint32 is 4294967295, which would then be looked for as
    // if it were a real group.
    if (group < 0)
        return false;
    const auto member = [group](const Credentials &c) {
        return std::find(c.groups.cbegin(), c.groups.cend(), quint32(group)) != c.groups.cend();
    };
    // Both must be members. With group 970, users 1000 and 998 may share if each lists 970; if
    // just one does, the answer is no.
    return member(own) && member(other);
}

QString LinkShare::SilentOwnerNotice()
{
    return tr("Another program of ours holds UDP port %1 but does not answer; hubs may answer it "
              "instead of this one. Close it, or end it if it hangs.")
        .arg(LOCAL_PORT);
}

// The host is neither owned nor deleted here, so it must outlive every call this object can still
// make to it.
LinkShare::LinkShare(Host *h, QObject *parent) : QObject(parent), host(h) {}

LinkShare::~LinkShare()
{
    // The owner's name goes with its server; peers see their connection end and elect again.
    for (auto &p : peers) {
        // Signals are cut before the abort, so the host gets no PeerGone() from a share that is
        // being destroyed.
        p.second.socket->disconnect(this);
        p.second.socket->abort();
    }
    if (owner) {
        owner->disconnect(this);
        // What this program asked last (a view's release of its hub as the window closes) still
        // reaches the owner, which sends it even though this program is gone.
        if (owner->state() == QLocalSocket::ConnectedState && owner->bytesToWrite() > 0)
            owner->waitForBytesWritten(kFlushMs);
    }
}

// Ends an election. The count starts afresh, so a later election gets its full number of tries.
void LinkShare::take(Role role)
{
    attempts = 0;
    host->RoleTaken(role);
}

void LinkShare::say(const QString &text)
{
    // The host hears of changes only, so callers may repeat the same text freely.
    if (text == notice)
        return;
    notice = text;
    host->Noticed(text);
}

void LinkShare::Elect()
{
    const int fd = newSocket();
    if (fd < 0) {
        // No local sockets here (a sandbox): alone, as every program was before the link was shared.
        take(Role::Alone);
        return;
    }
    sockaddr_un a;
    const socklen_t length = Address(a);
    // The bind is the claim itself: the system gives the name to one socket at a time, so of two
    // programs starting together one gets EADDRINUSE. Until listen() has run as well, others that
    // try to connect are refused and come back through retryLater().
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), length) == 0 && ::listen(fd, 64) == 0) {
        server = new QLocalServer(this);
        // On success the server takes the descriptor over, so this branch must return before the
        // close below.
        if (server->listen(qintptr(fd))) {
            connect(server, &QLocalServer::newConnection, this, &LinkShare::accept);
            qCDebug(lcHub) << "this program owns the hub link; others share it";
            say(QString());
            take(Role::Owner);
            return;
        }
        delete server;
        server = nullptr;
    }
    // Kept before close(), which may change errno.
    const int bindError = errno;
    ::close(fd);
    // Only a name in use points to an owner worth connecting to; other errors lead to Alone
    // without a retry.
    if (bindError != EADDRINUSE) {
        take(Role::Alone);
        return;
    }
    if (tryConnect())
        return;
    // Refused: the name is held, but its holder does not listen yet (starting) or any more
    // (ending); full: it is busy accepting. Either way, look again shortly.
    retryLater();
}

void LinkShare::retryLater()
{
    // The first 50 failures each wait 20 ms and the 51st gives up, so a silent holder of the name
    // is given about a second.
    if (++attempts > kElectionSteps) {
        say(SilentOwnerNotice());
        take(Role::Alone);
        return;
    }
    electIn(kElectionStepMs);
}

void LinkShare::electIn(int ms)
{
    if (!retry) {
        retry = new QTimer(this);
        retry->setSingleShot(true);
        connect(retry, &QTimer::timeout, this, &LinkShare::Elect);
    }
    // Starting the one timer again replaces a wait still running, so no two elections are pending
    // at once.
    retry->start(ms);
}

bool LinkShare::tryConnect()
{
    const int fd = newSocket();
    if (fd < 0)
        return false;
    sockaddr_un a;
    const socklen_t length = Address(a);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), length) != 0) {
        ::close(fd);
        return false;
    }
    Credentials other;
    // Checked before anything is written, so a program we may not share with receives no frame.
    // This ends the election too: true means that a role was taken, not that there is a
    // connection.
    if (!peerCredentials(fd, other) || !MayShare(ownCredentials(), other, sharedGroup())) {
        ::close(fd);
        say(tr("UDP port %1 is held by a program of another user (user id %2) that does not share "
               "the hubs with this user; hubs may answer it instead of this one. Close it, or add "
               "both users to the group \"%3\".")
                .arg(LOCAL_PORT)
                .arg(other.uid)
                .arg(QString::fromLatin1(GroupName())));
        take(Role::Alone);
        return true;
    }
    owner = new QLocalSocket(this);
    if (!owner->setSocketDescriptor(qintptr(fd))) {
        ::close(fd);
        delete owner;
        owner = nullptr;
        return false;
    }
    connect(owner, &QLocalSocket::readyRead, this, &LinkShare::ownerRead);
    // Queued: a connection can end inside a write, and the link must not be re-elected under
    // the feet of whoever was writing.
    connect(owner, &QLocalSocket::disconnected, this, &LinkShare::ownerGone, Qt::QueuedConnection);
    // Written before take(), so whatever the host sends once it learns the role comes after the
    // Hello in the stream.
    LinkFrames::Frame hello;
    hello.type = LinkFrames::Type::Hello;
    owner->write(LinkFrames::Encode(hello));
    qCDebug(lcHub) << "this program shares the hub link of another of ours";
    connected.start();
    say(QString());
    take(Role::Client);
    return true;
}

bool LinkShare::Send(const LinkFrames::Frame &frame)
{
    if (!owner || owner->state() != QLocalSocket::ConnectedState)
        return false;
    // True means the frame was handed to the socket, not that the owner received it; if the
    // connection ends first, the host learns of it through OwnerLost().
    owner->write(LinkFrames::Encode(frame));
    return true;
}

void LinkShare::ownerRead()
{
    if (!owner)
        return;
    // The socket is a stream: one read may bring several frames or part of one. The loop takes the
    // whole ones, and a partial one stays in ownerBuffer until more arrives.
    ownerBuffer += owner->readAll();
    for (;;) {
        LinkFrames::Frame f;
        const LinkFrames::Taken taken = LinkFrames::Take(ownerBuffer, f);
        if (taken == LinkFrames::Taken::NeedMore)
            return;
        if (taken == LinkFrames::Taken::Bad) {
            // The abort brings on ownerGone() through the queued signal, and that clears the
            // buffer and elects again.
            owner->abort();
            return;
        }
        switch (f.type) {
        case LinkFrames::Type::Hello:
            if (f.version != LinkFrames::kVersion) {
                // Another version of ours owns the port: it cannot serve this one.
                closeOwner();
                say(tr("UDP port %1 is held by another version of this program, which cannot "
                       "share it with this one; close it and start this one again.")
                        .arg(LOCAL_PORT));
                // closeOwner() has cut the signals, so ownerGone() will not report this loss and
                // it is done here. No election follows, as it would find the same owner again.
                host->OwnerLost();
                take(Role::Alone);
                return;
            }
            break;
        case LinkFrames::Type::Answer:
            host->OwnerAnswered(f.ticket, f.code, f.reply);
            break;
        case LinkFrames::Type::Discovered:
            host->OwnerDiscovered(f.ticket, f.code, f.replies);
            break;
        case LinkFrames::Type::Notice:
            say(f.text);
            break;
        // The remaining types go from peer to owner only; an owner that sends one is treated like
        // one that sends bad bytes.
        default:
            owner->abort();
            return;
        }
        if (!owner)
            return;
    }
}

void LinkShare::closeOwner()
{
    // Needs a non-null owner. Signals go first so that the abort does not start an election, and
    // deletion is put off because this can run inside the socket's own readyRead.
    owner->disconnect(this);
    owner->abort();
    owner->deleteLater();
    owner = nullptr;
    // Half a frame from this owner would otherwise be read as the start of the next owner's first
    // one.
    ownerBuffer.clear();
}

void LinkShare::ownerGone()
{
    // A queued call may arrive after the owner was already closed elsewhere.
    if (!owner)
        return;
    closeOwner();
    say(QString());
    qCDebug(lcHub) << "the program that owned the hub link ended; electing another";
    // Comes before the election, which can take a new role at once: the host must have taken its
    // requests back by then.
    host->OwnerLost();
    attempts = 0;
    // An owner that keeps ending the connection at once is not asked again in a tight loop.
    quickDrops = connected.isValid() && connected.elapsed() < 1000 ? qMin(quickDrops + 1, kElectionSteps) : 0;
    // Drops within a second of connecting wait longer each time: 20 ms after the first, 40 after
    // the second, up to 50 * 20 = 1000 ms. One connection that lasts a second or more sets the
    // count back to 0, and the election is immediate.
    if (quickDrops == 0)
        Elect();
    else
        electIn(kElectionStepMs * quickDrops);
}

void LinkShare::accept()
{
    // One signal may stand for several waiting connections, so all are taken.
    while (QLocalSocket *s = server->nextPendingConnection()) {
        Credentials other;
        if (peers.size() >= kMaxPeers || !peerCredentials(int(s->socketDescriptor()), other) ||
            !MayShare(ownCredentials(), other, sharedGroup())) {
            qCDebug(lcHub) << "refused a program of user" << other.uid << "the hub link";
            s->abort();
            s->deleteLater();
            continue;
        }
        // Numbers count up and are not handed out again when a peer goes, so a late queued
        // dropPeer() finds nothing instead of hitting a newer peer.
        const quint32 id = nextPeer++;
        peers[id].socket = s;
        connect(s, &QLocalSocket::readyRead, this, [this, id] { peerRead(id); });
        connect(s, &QLocalSocket::disconnected, this, [this, id] { dropPeer(id); }, Qt::QueuedConnection);
        LinkFrames::Frame hello;
        hello.type = LinkFrames::Type::Hello;
        SendTo(id, hello);
        // Tell() reaches only those connected when the text changes, so a newcomer is given the
        // current one here. An empty one needs no frame: a client clears its notice as it
        // connects.
        if (!portNotice.isEmpty()) {
            LinkFrames::Frame said;
            said.type = LinkFrames::Type::Notice;
            said.text = portNotice;
            SendTo(id, said);
        }
        // A peer may have written before this program looked.
        if (s->bytesAvailable() > 0)
            peerRead(id);
    }
}

void LinkShare::Tell(const QString &text)
{
    if (text == portNotice)
        return;
    // Kept for peers that connect later. Empty text is still sent below, since it clears the
    // notice on the other side.
    portNotice = text;
    LinkFrames::Frame said;
    said.type = LinkFrames::Type::Notice;
    said.text = text;
    SendToAll(said);
}

void LinkShare::SendTo(quint32 peer, const LinkFrames::Frame &frame)
{
    // An answer for a peer that has gone meanwhile is dropped without a word.
    const auto p = peers.find(peer);
    if (p != peers.end())
        p->second.socket->write(LinkFrames::Encode(frame));
}

void LinkShare::SendToAll(const LinkFrames::Frame &frame)
{
    const QByteArray bytes = LinkFrames::Encode(frame);
    // A write can find the connection ended, but dropPeer() is connected as queued, so it does not
    // erase from the map during this loop.
    for (auto &p : peers)
        p.second.socket->write(bytes);
}

void LinkShare::peerRead(quint32 id)
{
    for (;;) {
        // Looked up anew each round, because handling the previous frame may have dropped the peer
        // and its buffer with it.
        const auto p = peers.find(id);
        if (p == peers.end())
            return;
        p->second.buffer += p->second.socket->readAll();
        LinkFrames::Frame f;
        const LinkFrames::Taken taken = LinkFrames::Take(p->second.buffer, f);
        if (taken == LinkFrames::Taken::NeedMore)
            return;
        if (taken == LinkFrames::Taken::Bad) {
            qCDebug(lcHub) << "a program sharing the hub link sent what is not a request; dropped it";
            dropPeer(id);
            return;
        }
        peerFrame(id, f);
    }
}

void LinkShare::peerFrame(quint32 id, const LinkFrames::Frame &f)
{
    switch (f.type) {
    case LinkFrames::Type::Hello:
        if (f.version != LinkFrames::kVersion)
            dropPeer(id);
        return;
    case LinkFrames::Type::Submit: {
        const HubLink::Request &r = f.request;
        // Only hub requests to the hubs' port, from the hubs' local port: what any program could
        // send from a UDP socket of its own, and nothing more.
        if (isRequest(r.bytes) && r.remotePort == HUB_PORT && (r.localPort == LOCAL_PORT || r.localPort == 0)) {
            host->PeerSubmitted(id, f.ticket, r);
        } else {
            // A refusal is answered under the peer's own ticket, so its request ends and does not
            // wait for a reply that will not come.
            LinkFrames::Frame refused;
            refused.type = LinkFrames::Type::Answer;
            refused.ticket = f.ticket;
            refused.code = SENDRECV_FAILED;
            SendTo(id, refused);
        }
        return;
    }
    case LinkFrames::Type::Discover: {
        const HubLink::Discovery &d = f.discovery;
        if (isRequest(d.request) && d.remotePort == HUB_PORT && (d.localPort == LOCAL_PORT || d.localPort == 0)) {
            host->PeerDiscovery(id, f.ticket, d);
        } else {
            LinkFrames::Frame refused;
            refused.type = LinkFrames::Type::Discovered;
            refused.ticket = f.ticket;
            // A count of -1 sets a refusal apart from a window that closed with no replies, which
            // is 0.
            refused.code = -1;
            SendTo(id, refused);
        }
        return;
    }
    case LinkFrames::Type::Cancel:
        host->PeerCancelled(id, f.tickets);
        return;
    case LinkFrames::Type::CloseHub:
    case LinkFrames::Type::OpenHub:
        host->PeerClosedHub(id, f.address, f.type == LinkFrames::Type::CloseHub);
        return;
    default:
        dropPeer(id);
        return;
    }
}

// May be called more than once for a peer, for instance on bad bytes and then by the queued
// signal; the lookup makes the later calls do nothing, so PeerGone() is reported once.
void LinkShare::dropPeer(quint32 id)
{
    const auto p = peers.find(id);
    if (p == peers.end())
        return;
    QLocalSocket *s = p->second.socket;
    // Erased before the host is told, so anything it still sends to this peer finds no entry. The
    // socket pointer was copied out first because p is invalid from here on.
    peers.erase(p);
    s->disconnect(this);
    s->abort();
    s->deleteLater();
    host->PeerGone(id);
}
