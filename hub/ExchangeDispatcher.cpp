/*
 * Sends requests over shared UDP sockets and sorts what comes back to the thread or discovery
 * window that expects it. A caller lists itself in m_pending or m_windows, sends and then waits;
 * the waiter that sets Socket::reading polls the socket, and readQueued passes each datagram to
 * route, which picks the taker. Socket::readLock covers reading, m_lock covers the two lists and
 * the flags. Where both are held, readLock is taken first, so a thread holding m_lock releases it
 * before it reads. Teardown lets the callers leave before it closes the sockets.
 */
#include "hub/ExchangeDispatcher.h"

#include "hub/Clock.h"
#include "hub/HubBlocks.h"
#include "hub/Logging.h"
#include "hub/NetHelpers.h"
#include "hub/PacketTrace.h"
#include "hub/ReplyRouting.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Guards theInstance both when it is made and when it is deleted.
std::mutex instanceLock;
ExchangeDispatcher *theInstance = nullptr;

constexpr int SLICE_MS = 100;         // longest blind wait, so a shutdown is seen soon
constexpr int WINDOW_SLICE_MS = 50;
constexpr int RECEIVE_BUFFER = 65536;  // the largest UDP datagram fits

enum DropIndex { DropMalformed, DropUnsolicited, DropStale, DropBeforeRequest, DropKinds };

// The port fills the low 16 bits and the address the bits above, so two different pairs cannot
// share a key: address 1 with port 2 gives 65536 + 2 = 65538.
quint64 socketKey(quint32 address, quint16 port) { return (quint64(address) << 16) | port; }

// Takes address and port in host byte order and converts them here, so callers must not convert
// them first.
sockaddr_in endpoint(quint32 address, quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

// Steady rather than time of day, so a change of the system clock cannot upset the spacing of the
// drop summaries.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Zero or negative once the time is used up, which the wait loops take as the end: a timeout of
// 500 with 120 ms elapsed leaves 380.
int msLeft(int t0, int timeoutMs) { return timeoutMs - Clock::elapsedMs(t0, GetMsOfDay()); }
}  // namespace

// One bound socket. Whoever reads it holds readLock, so a datagram is routed once and the
// datagrams queued before a request are routed before that request can be matched.
struct ExchangeDispatcher::Socket
{
    int fd = -1;
    bool wildcard = false;            // bound to 0.0.0.0: also hears broadcasts
    std::mutex readLock;              // guards buffer and every read of fd
    // Sized once, when the socket is made, and reused for each datagram; route copies out what it
    // keeps.
    std::vector<char> buffer;
    bool reading = false;             // guarded by m_lock: a waiter polls this socket
    std::condition_variable wake;     // with m_lock: a reply was handed over, or the reader left
};

// One exchange waiting for its reply; lives on the stack of exchange() and is listed in
// m_pending only while it waits.
struct ExchangeDispatcher::Pending
{
    Socket *socket = nullptr;
    quint32 remote = 0;  // 0: any sender
    // Handed to ReplyRouting::Decide together with a datagram, to judge whether that datagram
    // answers this request.
    QByteArray request;
    // Set by route under m_lock together with reply; once true, route passes this entry over, so a
    // second datagram cannot overwrite the reply.
    bool done = false;
    QByteArray reply;
};

// One discovery collection window over a set of sockets.
struct ExchangeDispatcher::Window
{
    std::map<Socket *, Adapter> adapters;  // the sockets the broadcast left from
    Socket *listener = nullptr;            // 0.0.0.0 socket for replies sent by broadcast
    int slotSize = 0;
    int maxReplies = 0;
    // Also holds senders whose reply found no room under maxReplies, so their repeats are dropped
    // as well.
    QSet<quint32> senders;
    QVector<Collected> replies;
    std::condition_variable wake;
};

ExchangeDispatcher *ExchangeDispatcher::instance()
{
    std::lock_guard<std::mutex> locker(instanceLock);
    if (!theInstance) {
        theInstance = new ExchangeDispatcher;
        qAddPostRoutine(&ExchangeDispatcher::shutdown);
    }
    return theInstance;
}

// Runs as a Qt post routine when the application object goes away. Holding instanceLock during the
// delete makes a concurrent instance() wait until the old sockets are closed.
void ExchangeDispatcher::shutdown()
{
    std::lock_guard<std::mutex> locker(instanceLock);
    delete theInstance;
    theInstance = nullptr;
}

ExchangeDispatcher::ExchangeDispatcher()
{
    for (auto &d : m_dropped)
        d.store(0);
}

// Sets m_stopping first, so new callers are turned away and waiting ones give up, then wakes those
// asleep on a condition variable. The wait on m_left releases m_lock, which the leaving threads
// need in order to unlist themselves and count down m_inside. Closing the sockets earlier would
// pull descriptors from under a poll.
ExchangeDispatcher::~ExchangeDispatcher()
{
    {
        std::unique_lock<std::mutex> locker(m_lock);
        m_stopping = true;
        {
            std::lock_guard<std::mutex> sockets(m_socketsLock);
            for (const auto &s : m_sockets)
                s.second->wake.notify_all();
        }
        for (Window *w : m_windows)
            w->wake.notify_all();
        // Readers block at most one slice; then every caller has left.
        m_left.wait(locker, [this] { return m_inside == 0; });
    }
    for (const auto &s : m_sockets)
        ::close(s.second->fd);
}

// The four counters are loaded one after the other, so a total taken during traffic may mix
// slightly different moments.
ExchangeDispatcher::Dropped ExchangeDispatcher::dropped() const
{
    Dropped d;
    d.malformed = m_dropped[DropMalformed].load();
    d.unsolicited = m_dropped[DropUnsolicited].load();
    d.stale = m_dropped[DropStale].load();
    d.beforeRequest = m_dropped[DropBeforeRequest].load();
    return d;
}

void ExchangeDispatcher::countDrop(int reason)
{
    m_dropped[reason].fetch_add(1);
    // A flood of stray datagrams must not become a flood of lines: one summary a second.
    if (!lcHub().isDebugEnabled())
        return;
    const qint64 now = steadyMs();
    qint64 last = m_lastDropReport.load();
    // Several threads may get this far in the same second; the exchange succeeds for one of them
    // and the others return without printing.
    if (now - last < 1000 || !m_lastDropReport.compare_exchange_strong(last, now))
        return;
    const Dropped d = dropped();
    qCDebug(lcHub) << "datagrams dropped so far:" << d.total() << "(malformed" << d.malformed << "unsolicited"
                   << d.unsolicited << "late" << d.stale << "queued before a request" << d.beforeRequest << ")";
}

// The map holds pointers, so the returned reference stays good while other addresses are added.
// Exchanges to address 0 share one mutex, just as those to a single hub do.
std::mutex &ExchangeDispatcher::hubLock(quint32 remoteAddress)
{
    std::lock_guard<std::mutex> locker(m_hubLocksLock);
    std::unique_ptr<std::mutex> &m = m_hubLocks[remoteAddress];
    if (!m)
        m.reset(new std::mutex);
    return *m;
}

// Finds or makes the socket for this address and port. m_socketsLock stays held from the lookup to
// the insertion, so two threads asking for the same pair cannot both bind it. On failure the
// result is null, or with fallback the wildcard socket on a port the system picks.
ExchangeDispatcher::Socket *ExchangeDispatcher::socketFor(quint32 localAddress, quint16 localPort, bool fallback)
{
    const quint64 key = socketKey(localAddress, localPort);
    std::unique_lock<std::mutex> locker(m_socketsLock);
    const auto found = m_sockets.find(key);
    if (found != m_sockets.end())
        return found->second.get();

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    bool bound = false;
    if (fd >= 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // other exchanges, other programs
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        if (localAddress == 0)
            ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);  // which adapter heard it
        const sockaddr_in local = endpoint(localAddress, localPort);
        bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0;
    }
    if (!bound) {
        if (fd >= 0)
            ::close(fd);
        // The fallback calls this method again and the mutex is not recursive, so it must be
        // released first. The substitute is stored under key 0, not under the pair asked for,
        // which is why a later call tries the real bind again.
        locker.unlock();
        if (!fallback)
            return nullptr;
        qCDebug(lcHub) << "ETH Unable to bind to port" << localPort;
        // Carry on from any local port; the bind is tried again on the next exchange.
        return localPort == 0 && localAddress == 0 ? nullptr : socketFor(0, 0, false);
    }
    auto s = std::make_unique<Socket>();
    s->fd = fd;
    s->wildcard = localAddress == 0;
    s->buffer.resize(RECEIVE_BUFFER);
    Socket *raw = s.get();
    m_sockets.emplace(key, std::move(s));
    return raw;
}

ExchangeDispatcher::Socket *ExchangeDispatcher::broadcastListener(quint16 localPort)
{
    // Linux hands a broadcast only to sockets bound to the wildcard address, never to one
    // bound to the adapter's own address; unicast replies still reach the adapter's socket.
    return socketFor(0, localPort, false);
}

// Each datagram is passed to route under the caller's readLock, which also protects the shared
// buffer. The loop ends when recvmsg reports an error, which includes an empty queue; a datagram
// of length zero is still routed.
void ExchangeDispatcher::readQueued(Socket *s, Drain mode, const Pending *until)
{
    for (;;) {
        sockaddr_in from{};
        iovec io{s->buffer.data(), s->buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        // Built anew on each pass, because recvmsg overwrites the name and control lengths with
        // what it actually filled.
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(s->fd, &msg, MSG_DONTWAIT);
        if (n < 0)
            return;
        // Stays 0 on sockets bound to an adapter address, since IP_PKTINFO is switched on for
        // wildcard sockets alone.
        int interfaceIndex = 0;
        for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                interfaceIndex = info.ipi_ifindex;
            }
        }
        const Pending *took = route(s, s->buffer.data(), int(n), ntohl(from.sin_addr.s_addr), interfaceIndex,
                                    mode == Drain::BeforeRequest);
        // The reader's own reply ends its reading: the rest waits for the next reader, which
        // saves a system call on every exchange.
        if (until && took == until)
            return;
    }
}

// Looks for a waiting exchange and an open window under m_lock and lets Decide choose between
// them. The returned pointer serves for comparison only: once the lock is released, the exchange
// that owns it may already have returned.
const ExchangeDispatcher::Pending *ExchangeDispatcher::route(Socket *s, const char *data, int size,
                                                             quint32 sender, int interfaceIndex,
                                                             bool beforeRequest)
{
    ReplyRouting::Decision d{ReplyRouting::Route::Drop, ReplyRouting::DropReason::Unsolicited};
    {
        std::lock_guard<std::mutex> locker(m_lock);
        Pending *exact = nullptr, *any = nullptr;
        for (Pending *p : qAsConst(m_pending)) {
            if (p->socket != s || p->done)
                continue;
            // An exchange that named this sender goes before one that accepts any sender, and
            // within each kind the one listed first wins.
            if (p->remote == sender && !exact)
                exact = p;
            else if (p->remote == 0 && !any)
                any = p;
        }
        Pending *target = exact ? exact : any;
        Window *window = nullptr;
        Adapter adapter{};
        for (Window *w : qAsConst(m_windows)) {
            const auto a = w->adapters.find(s);
            if (a != w->adapters.end()) {
                window = w;
                adapter = a->second;
            } else if (s == w->listener && interfaceIndex != 0) {
                // A broadcast reply: it belongs to the adapter whose interface heard it.
                for (const auto &each : w->adapters) {
                    if (each.second.interfaceIndex == interfaceIndex) {
                        window = w;
                        adapter = each.second;
                        break;
                    }
                }
            }
            if (window)
                break;
        }
        d = ReplyRouting::Decide(data, size, target ? &target->request : nullptr, window != nullptr);
        if (d.route == ReplyRouting::Route::Exchange) {
            target->reply = QByteArray(data, size);
            target->done = true;
            s->wake.notify_all();
            return target;
        }
        if (d.route == ReplyRouting::Route::Discovery) {
            if (window->senders.contains(sender)) {
                d = {ReplyRouting::Route::Drop, ReplyRouting::DropReason::Unsolicited};  // one reply per hub
            } else {
                window->senders.insert(sender);
                // Once maxReplies is reached the window stays open, but further senders are only
                // remembered, not stored.
                if (window->replies.size() < window->maxReplies) {
                    Collected c;
                    c.data = QByteArray(window->slotSize, '\0');
                    // Cut or padded to the slot: with slotSize 64, a reply of 40 bytes is followed
                    // by 24 zeros and one of 100 bytes loses its last 36.
                    std::memcpy(c.data.data(), data, size_t(qMin(size, window->slotSize)));
                    c.source = ReplySource{sender, adapter.mask, adapter.address, adapter.mask, {}};
                    window->replies.append(c);
                }
            }
        }
    }
    if (d.route == ReplyRouting::Route::Discovery) {
        PacketTrace::TraceLog(data, qMin(size, MAX_DATAGRAM), true);
        return nullptr;
    }
    // Tested before the reason, so a malformed datagram found while draining counts as queued
    // before a request. Counting happens after m_lock is released, which keeps the logging out of
    // the lock.
    if (beforeRequest)
        countDrop(DropBeforeRequest);
    else if (d.reason == ReplyRouting::DropReason::Malformed)
        countDrop(DropMalformed);
    else if (d.reason == ReplyRouting::DropReason::Stale)
        countDrop(DropStale);
    else
        countDrop(DropUnsolicited);
    return nullptr;
}

// The first waiter to find s->reading clear becomes the reader and keeps that role until it
// leaves; the others sleep on s->wake. Slices bound each wait, so 250 ms left is spent as 100, 100
// and 50 with m_stopping checked in between. A reply that is already there ends the wait before
// the clock is looked at.
void ExchangeDispatcher::waitOn(Pending *p, std::unique_lock<std::mutex> &lock, int t0, int timeoutMs)
{
    Socket *s = p->socket;
    bool reader = false;
    for (;;) {
        const int left = p->done || m_stopping ? 0 : msLeft(t0, timeoutMs);
        if (left <= 0) {
            if (reader) {
                // Hand the socket to another waiter.
                s->reading = false;
                s->wake.notify_all();
            }
            return;
        }
        if (!reader && !s->reading)
            s->reading = reader = true;
        if (!reader) {
            s->wake.wait_for(lock, std::chrono::milliseconds(qMin(left, SLICE_MS)));
            continue;
        }
        // m_lock must be free here: route takes it for each datagram, and other threads need it to
        // list or remove themselves. The poll runs without readLock, so a new request can still
        // drain and send meanwhile. If that thread empties the queue first, the read simply finds
        // nothing and returns.
        lock.unlock();
        pollfd readable{s->fd, POLLIN, 0};
        if (::poll(&readable, 1, qMin(left, SLICE_MS)) > 0) {
            std::lock_guard<std::mutex> reading(s->readLock);
            readQueued(s, Drain::Route, p);
        }
        lock.lock();
    }
}

// Counts the threads inside exchange() and discover(), so that shutdown waits for them.
class ExchangeDispatcher::Inside
{
public:
    // Testing m_stopping and counting up happen under one lock, so the destructor either sees this
    // thread in m_inside or the thread sees the stop.
    explicit Inside(ExchangeDispatcher *d) : m_d(d)
    {
        std::lock_guard<std::mutex> locker(d->m_lock);
        m_in = !d->m_stopping;
        if (m_in)
            ++d->m_inside;
    }
    ~Inside()
    {
        if (!m_in)
            return;
        std::lock_guard<std::mutex> locker(m_d->m_lock);
        if (--m_d->m_inside == 0)
            m_d->m_left.notify_all();
    }
    bool in() const { return m_in; }

private:
    ExchangeDispatcher *m_d;
    bool m_in = false;
};

// Holds the hub's mutex from before the send until the reply or timeout, so a second request to
// the same address waits its turn. The Inside object comes first and so is destroyed last, after
// the locks of the dispatcher have been given back.
ExchangeDispatcher::Result ExchangeDispatcher::exchange(const QByteArray &request, quint32 localAddress,
                                                        quint16 localPort, quint32 remoteAddress,
                                                        quint16 remotePort, int timeoutMs, bool noReply)
{
    const Inside inside(this);
    if (!inside.in())
        return {SENDRECV_FAILED, {}};
    // A timeout below 1 ms counts as not wanting a reply; the result then tells only whether the
    // datagram was sent whole.
    const bool wantsReply = !noReply && timeoutMs >= 1;
    std::lock_guard<std::mutex> hub(hubLock(remoteAddress));
    Socket *s = socketFor(localAddress, localPort, true);
    if (!s)
        return {SENDRECV_FAILED, {}};
    const sockaddr_in to = endpoint(remoteAddress == 0 ? INADDR_BROADCAST : remoteAddress, remotePort);
    auto send = [&] {
        return ::sendto(s->fd, request.constData(), size_t(request.size()), 0,
                        reinterpret_cast<const sockaddr *>(&to), sizeof to) == request.size();
    };
    if (!wantsReply)
        return {send() ? SENDRECV_OK : SENDRECV_FAILED, {}};

    Pending p;
    p.socket = s;
    p.remote = remoteAddress;
    p.request = request;
    bool sent;
    {
        // Whatever is queued now was sent before this request and cannot answer it.
        std::lock_guard<std::mutex> reading(s->readLock);
        // Other exchanges waiting on this shared socket still get their replies from this drain; p
        // is not listed yet, so it cannot be matched.
        readQueued(s, Drain::BeforeRequest);
        {
            std::lock_guard<std::mutex> locker(m_lock);
            // Listed before the send, because another thread may read the reply before this one
            // reaches waitOn.
            m_pending.append(&p);
        }
        sent = send();
    }
    const int t0 = GetMsOfDay();
    std::unique_lock<std::mutex> locker(m_lock);
    if (sent)
        waitOn(&p, locker, t0, timeoutMs);
    // Has to happen under m_lock on the failure path too: p lives on this stack, and an entry left
    // behind would have route write into a dead frame.
    m_pending.removeOne(&p);
    if (!sent)
        return {SENDRECV_FAILED, {}};
    if (!p.done)
        return {SENDRECV_TIMEOUT, {}};
    return {SENDRECV_OK, p.reply};
}

// Returns the number of replies kept, 0 if nobody answered. The full windowMs is waited out even
// when maxReplies is reached early; only a shutdown ends it sooner.
int ExchangeDispatcher::discover(const QByteArray &request, const QVector<Adapter> &adapters,
                                 quint16 localPort, quint16 remotePort, int slotSize, int maxReplies,
                                 int windowMs, QVector<Collected> *replies)
{
    const Inside inside(this);
    if (!inside.in())
        return -1;
    std::lock_guard<std::mutex> one(m_discoveryLock);
    Window w;
    w.slotSize = slotSize;
    w.maxReplies = maxReplies;

    std::vector<std::pair<Socket *, Adapter>> from;
    for (const Adapter &a : adapters) {
        // No fallback: an adapter whose own address cannot be bound is left out rather than sent
        // for from another socket.
        if (Socket *s = socketFor(a.address, localPort, false))
            from.emplace_back(s, a);
    }
    Socket *listener = broadcastListener(localPort);
    std::vector<Socket *> all;
    for (const auto &f : from)
        all.push_back(f.first);
    if (listener)
        all.push_back(listener);
    std::sort(all.begin(), all.end());
    // An adapter with address 0 gives the same socket as the listener, and locking its readLock
    // twice would hang this thread.
    all.erase(std::unique(all.begin(), all.end()), all.end());

    // Held in one order, the read locks keep every datagram queued before the broadcast out
    // of this window.
    for (Socket *s : all) {
        s->readLock.lock();
        readQueued(s, Drain::BeforeRequest);
    }
    const sockaddr_in to = endpoint(INADDR_BROADCAST, remotePort);
    for (const auto &f : from) {
        PacketTrace::TraceLog(request.constData(), request.size(), false);
        if (::sendto(f.first->fd, request.constData(), size_t(request.size()), 0,
                     reinterpret_cast<const sockaddr *>(&to), sizeof to) == request.size())
            w.adapters.emplace(f.first, f.second);
    }
    const bool listening = !w.adapters.empty();
    if (listening) {
        w.listener = listener;
        std::lock_guard<std::mutex> locker(m_lock);
        // Registered while the read locks are still held, so no reply can be read before the
        // window is there to take it.
        m_windows.append(&w);
    }
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        (*it)->readLock.unlock();
    if (!listening)
        return -1;

    // Read every socket of the window that nobody else reads; the others' readers route
    // into the window too.
    const int t0 = GetMsOfDay();
    std::vector<Socket *> mine;
    std::unique_lock<std::mutex> locker(m_lock);
    for (;;) {
        const int left = m_stopping ? 0 : msLeft(t0, windowMs);
        if (left <= 0)
            break;
        // Repeated on each pass, to take over sockets whose reader has finished its exchange in
        // the meantime.
        for (Socket *s : all) {
            if (!s->reading) {
                s->reading = true;
                mine.push_back(s);
            }
        }
        if (mine.empty()) {
            w.wake.wait_for(locker, std::chrono::milliseconds(qMin(left, WINDOW_SLICE_MS)));
            continue;
        }
        locker.unlock();
        std::vector<pollfd> polls;
        // polls follows the order of mine, which does not change until the next pass, so one index
        // serves both below.
        for (Socket *s : mine)
            polls.push_back(pollfd{s->fd, POLLIN, 0});
        if (::poll(polls.data(), nfds_t(polls.size()), qMin(left, WINDOW_SLICE_MS)) > 0) {
            for (size_t i = 0; i < polls.size(); ++i) {
                if (polls[i].revents == 0)
                    continue;
                std::lock_guard<std::mutex> reading(mine[i]->readLock);
                readQueued(mine[i], Drain::Route);
            }
        }
        locker.lock();
    }
    // The flags were kept for the whole window; unless they are cleared and the sleepers woken,
    // exchanges on these sockets would have no reader.
    for (Socket *s : mine) {
        s->reading = false;
        s->wake.notify_all();
    }
    // Removed under m_lock before w goes out of scope, since other readers reach the window
    // through this list.
    m_windows.removeOne(&w);
    if (replies)
        *replies = w.replies;
    return w.replies.size();
}
