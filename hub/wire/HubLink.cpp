#include "hub/wire/HubLink.h"

#include "hub/protocol/ExchangeResult.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/Logging.h"
#include "hub/wire/PacketTrace.h"
#include "hub/wire/LinkInbox.h"
#include "hub/wire/LinkShare.h"
#include "hub/protocol/ReplyRouting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
std::mutex instanceLock;  // only while the link is made or ended
std::atomic<HubLink *> theInstance{nullptr};
bool stopped = false;

constexpr qint64 kReceiveBuffer = 65536;  // the largest UDP datagram fits
constexpr int kSweepMs = 100;  // the longest a reply can wait unread
constexpr int kSocketBuffer = 1 << 20;  // a burst of stray datagrams leaves room for replies
// An owner that takes over from one that just ended may find port 9999 not yet let go.
constexpr int kClaimStepMs = 20;
constexpr int kClaimSteps = 50;
// An owner that has said nothing for this long while a request of ours is past its time-out
// hangs (stopped, or stuck): the request ends as unanswered rather than waiting for ever.
constexpr qint64 kOwnerGraceMs = 5000;

enum DropIndex { DropMalformed, DropUnsolicited, DropStale, DropBeforeRequest };

quint64 socketKey(quint32 address, quint16 port) { return (quint64(address) << 16) | port; }

QHostAddress hostAddress(quint32 address)
{
    return address == 0 ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(address);
}
}  // namespace

struct HubLink::Socket
{
    QUdpSocket *udp = nullptr;
};

// One request, from the moment it is queued until its reply, its deadline or its failure.
struct HubLink::Pending
{
    Request request;
    quint64 ticket = 0;
    quint32 peer = 0;  // 0: this program; else the program sharing the link that asked
    qint64 forwardedNs = 0;  // when it was handed to the owner, on the link's clock
    std::shared_ptr<LinkInbox::Gate> gate;  // where its end goes, when this program asked
    Socket *socket = nullptr;
    bool awaiting = false;  // sent; a reply can end it
};

// The requests to one hub: at most one in flight, the others in order, operator ones first.
struct HubLink::HubQueue
{
    quint32 remote = 0;
    QHostAddress to;  // where its requests go
    std::deque<Pending *> waiting[2];  // by Priority
    Pending *inFlight = nullptr;
    qint64 deadlineNs = 0;  // on the link's clock, while the one in flight awaits its reply
};

// One discovery collection window: what was asked, and what it has collected.
struct HubLink::Window : Discovery
{
    explicit Window(const Discovery &asked) : Discovery(asked) {}
    std::map<Socket *, Adapter> from;  // the sockets the broadcast left from
    Socket *listener = nullptr;        // 0.0.0.0 socket for replies sent by broadcast
    QSet<quint32> senders;
    QSet<quint32> own;  // this computer's addresses: what they send is never a hub
    QVector<Collected> replies;
    quint64 ticket = 0;
    quint32 peer = 0;
    qint64 forwardedNs = 0;
    std::shared_ptr<LinkInbox::Gate> gate;
};

// What the shared link's owner, or its absence, asks of this link; the link's thread.
class HubLink::Sharing : public LinkShare::Host
{
public:
    explicit Sharing(HubLink *l) : link(l), share(this, l) {}
    void RoleTaken(Role role) override { link->roleTaken(role); }
    void OwnerLost() override { link->ownerLost(); }
    void OwnerAnswered(quint64 ticket, int code, const QByteArray &reply) override
    {
        const auto f = link->forwarded.find(ticket);
        if (f == link->forwarded.end())
            return;  // cancelled meanwhile
        Pending *p = f->second;
        link->forwarded.erase(f);
        link->heardFromOwner();
        link->deliver(p, code, reply);
        delete p;
    }
    void OwnerDiscovered(quint64 ticket, int count, const QVector<Collected> &replies) override
    {
        const auto f = link->forwardedWindows.find(ticket);
        if (f == link->forwardedWindows.end())
            return;
        Window *w = f->second;
        link->forwardedWindows.erase(f);
        link->heardFromOwner();
        for (const Collected &c : replies)
            PacketTrace::TraceLog(c.data.constData(), c.data.size(), true);
        w->gate->Discovered(w->ticket, count, replies);
        delete w;
    }
    void PeerSubmitted(quint32 peer, quint64 ticket, const Request &request) override
    {
        auto *p = new Pending;
        p->request = request;
        p->ticket = ticket;
        p->peer = peer;
        link->dispatch(p);
    }
    void PeerDiscovery(quint32 peer, quint64 ticket, const Discovery &d) override
    {
        auto *w = new Window(d);
        w->ticket = ticket;
        w->peer = peer;
        link->dispatchWindow(w);
    }
    void PeerCancelled(quint32 peer, const std::vector<quint64> &tickets) override
    {
        link->dropWaiting([&](quint32 p, quint64 t, bool) {
            return p == peer && std::find(tickets.cbegin(), tickets.cend(), t) != tickets.cend();
        });
    }
    void PeerClosedHub(quint32 peer, quint32 address, bool closed) override
    {
        if (!closed) {
            link->closedHubs.erase({peer, address});
            return;
        }
        link->closedHubs.insert({peer, address});
        link->endRequestsOf(peer, address);
    }
    void PeerGone(quint32 peer) override { link->peerGone(peer); }
    void Noticed(const QString &text) override { link->setNotice(text); }

    HubLink *link;
    LinkShare share;
};

HubLink *HubLink::instance()
{
    HubLink *link = theInstance.load(std::memory_order_acquire);
    if (link)
        return link;
    std::lock_guard<std::mutex> locker(instanceLock);
    link = theInstance.load(std::memory_order_relaxed);
    if (!link && !stopped) {
        link = new HubLink;
        theInstance.store(link, std::memory_order_release);
        qAddPostRoutine(&HubLink::shutdown);
    }
    return link;
}

void HubLink::shutdown()
{
    HubLink *link;
    {
        std::lock_guard<std::mutex> locker(instanceLock);
        link = theInstance.exchange(nullptr);
        stopped = true;
    }
    if (!link)
        return;
    // Whatever still waits is dropped in the link's thread before the thread ends: the
    // application is going, and nobody is left to hear the answers.
    {
        LinkInbox::HandOver handOver;
        QMetaObject::invokeMethod(link, [link] {
            LinkInbox::HandOver::Arrived();
            for (auto &h : link->hubs) {
                HubQueue &q = *h.second;
                delete q.inFlight;
                q.inFlight = nullptr;
                for (auto &list : q.waiting) {
                    for (Pending *p : list)
                        delete p;
                    list.clear();
                }
            }
            link->hubs.clear();
            for (Window *w : link->windows)
                delete w;
            link->windows.clear();
            delete link->windowTimer;
            delete link->sweep;
            delete link->deadlines;
            for (auto &s : link->sockets)
                delete s.second->udp;
            link->sockets.clear();
            // After the port is let go: a program sharing the link sees its owner end only
            // once it can claim the port.
            link->sharing.reset();
            for (Pending *p : link->held)
                delete p;
            link->held.clear();
            for (auto &f : link->forwarded)
                delete f.second;
            link->forwarded.clear();
            for (Window *w : link->heldWindows)
                delete w;
            link->heldWindows.clear();
            for (auto &f : link->forwardedWindows)
                delete f.second;
            link->forwardedWindows.clear();
            delete link->claimTimer;
            delete link->ownerWatch;
            link->moveToThread(nullptr);
            LinkInbox::HandOver done;
            link->thread->quit();
        }, Qt::QueuedConnection);
    }
    link->thread->wait();
    LinkInbox::HandOver::Arrived();
    delete link;
}

HubLink::HubLink()
{
    qRegisterMetaType<QVector<HubLink::Collected>>();
    for (auto &d : droppedCounts)
        d.store(0);
    clock.start();
    thread = new QThread;
    thread->setObjectName(QStringLiteral("hub link"));
    moveToThread(thread);
    thread->start();
    // First of all in the link's thread: find out whether another program of ours owns the port.
    post([this] {
        sharing.reset(new Sharing(this));
        sharing->share.Elect();
    });
}

HubLink::~HubLink()
{
    delete thread;
}

HubLink::Dropped HubLink::dropped() const
{
    Dropped d;
    d.malformed = droppedCounts[DropMalformed].load();
    d.unsolicited = droppedCounts[DropUnsolicited].load();
    d.stale = droppedCounts[DropStale].load();
    d.beforeRequest = droppedCounts[DropBeforeRequest].load();
    return d;
}

void HubLink::countDrop(int reason)
{
    droppedCounts[reason].fetch_add(1);
    // A flood of stray datagrams must not become a flood of lines: one summary a second.
    static QElapsedTimer lastReport;
    if (!lcHub().isDebugEnabled() || (lastReport.isValid() && lastReport.elapsed() < 1000))
        return;
    lastReport.start();
    const Dropped d = dropped();
    qCDebug(lcHub) << "datagrams dropped so far:" << d.total() << "(malformed" << d.malformed << "unsolicited"
                   << d.unsolicited << "late" << d.stale << "queued before a request" << d.beforeRequest << ")";
}

void HubLink::post(std::function<void()> work)
{
    LinkInbox::HandOver handOver;
    QMetaObject::invokeMethod(this, [work = std::move(work)] {
        LinkInbox::HandOver::Arrived();
        work();
    }, Qt::QueuedConnection);
}

quint64 HubLink::Submit(const Request &request, QObject *context, Callback done)
{
    LinkInbox *inbox = LinkInbox::Of(context);
    if (!inbox)
        return 0;
    const quint64 ticket = nextTicket.fetch_add(1);
    inbox->Expect(ticket, std::move(done));
    post([this, request, ticket, gate = inbox->GateOf()] {
        auto *p = new Pending;
        p->request = request;
        p->ticket = ticket;
        p->gate = gate;
        dispatch(p);
    });
    return ticket;
}

void HubLink::Cancel(QObject *context, quint64 ticket)
{
    if (LinkInbox *inbox = LinkInbox::Find(context))
        inbox->Forget(ticket);
    CancelTickets({ticket});
}

void HubLink::CancelAll(QObject *context)
{
    if (LinkInbox *inbox = LinkInbox::Find(context))
        CancelTickets(inbox->ForgetAll());
}

void HubLink::CancelTickets(const std::vector<quint64> &tickets)
{
    if (tickets.empty())
        return;
    post([this, ids = tickets] { dropTickets(ids); });
}

void HubLink::dropTickets(const std::vector<quint64> &ids)
{
    const auto mine = [&ids](quint32 peer, quint64 ticket, bool) {
        return peer == 0 && std::find(ids.cbegin(), ids.cend(), ticket) != ids.cend();
    };
    dropWaiting(mine);
    // Those with the owner: it drops them if they still wait there, and their answers, should
    // they come, find nobody.
    std::vector<quint64> withOwner;
    for (const quint64 id : ids) {
        const auto f = forwarded.find(id);
        if (f != forwarded.end()) {
            delete f->second;
            forwarded.erase(f);
            withOwner.push_back(id);
        }
        const auto w = forwardedWindows.find(id);
        if (w != forwardedWindows.end()) {
            delete w->second;
            forwardedWindows.erase(w);
            withOwner.push_back(id);
        }
    }
    if (!withOwner.empty()) {
        LinkFrames::Frame cancel;
        cancel.type = LinkFrames::Type::Cancel;
        cancel.tickets = withOwner;
        sharing->share.Send(cancel);
    }
}

bool HubLink::sendOnly(const Pending &p) { return p.request.noReply || p.request.timeoutMs < 1; }

bool HubLink::sendOnly(const Window &) { return false; }

void HubLink::dropWaiting(const std::function<bool(quint32 peer, quint64 ticket, bool sendOnly)> &matches)
{
    const auto drop = [&matches](auto &list) {
        for (auto it = list.begin(); it != list.end();) {
            if (matches((*it)->peer, (*it)->ticket, sendOnly(**it))) {
                delete *it;
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    };
    for (auto &h : hubs) {
        for (auto &list : h.second->waiting)
            drop(list);
    }
    drop(held);
    drop(heldWindows);
    for (auto it = windows.begin(); it != windows.end();) {
        // A discovery still waiting its turn is dropped; the one listening runs out.
        if (it != windows.begin() && matches((*it)->peer, (*it)->ticket, false)) {
            delete *it;
            it = windows.erase(it);
        } else {
            ++it;
        }
    }
}

void HubLink::CloseHub(quint32 remoteAddress)
{
    post([this, remoteAddress] {
        closedHubs.insert({0, remoteAddress});
        if (role() == Role::Client) {
            LinkFrames::Frame close;
            close.type = LinkFrames::Type::CloseHub;
            close.address = remoteAddress;
            sharing->share.Send(close);
        }
        endRequestsOf(0, remoteAddress);
    });
}

void HubLink::OpenHub(quint32 remoteAddress)
{
    post([this, remoteAddress] {
        closedHubs.erase({0, remoteAddress});
        if (role() == Role::Client) {
            LinkFrames::Frame open;
            open.type = LinkFrames::Type::OpenHub;
            open.address = remoteAddress;
            sharing->share.Send(open);
        }
    });
}

void HubLink::endRequestsOf(quint32 peer, quint32 remote)
{
    std::vector<Pending *> ended;
    const auto take = [&](std::deque<Pending *> &list) {
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->peer == peer && (*it)->request.remoteAddress == remote) {
                ended.push_back(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    };
    take(held);
    const auto h = hubs.find(remote);
    if (h != hubs.end()) {
        for (auto &list : h->second->waiting)
            take(list);
    }
    // What waits ends first, so that the end of the exchange in flight sends nothing new.
    for (Pending *p : ended) {
        deliver(p, SENDRECV_FAILED, {});
        delete p;
    }
    if (h != hubs.end() && h->second->inFlight && h->second->inFlight->peer == peer)
        finish(*h->second, SENDRECV_FAILED, {});
}

void HubLink::addWindow(Window *w)
{
    windows.append(w);
    if (windows.size() == 1)
        openWindow(w);
}

quint64 HubLink::SubmitDiscovery(const Discovery &d, QObject *context, DiscoveryCallback done)
{
    LinkInbox *inbox = LinkInbox::Of(context);
    if (!inbox)
        return 0;
    const quint64 ticket = nextTicket.fetch_add(1);
    inbox->ExpectDiscovery(ticket, std::move(done));
    post([this, d, ticket, gate = inbox->GateOf()] {
        auto *w = new Window(d);
        w->ticket = ticket;
        w->gate = gate;
        dispatchWindow(w);
    });
    return ticket;
}

// ---- link thread ------------------------------------------------------------------------------

void HubLink::enqueue(Pending *p)
{
    std::unique_ptr<HubQueue> &slot = hubs[p->request.remoteAddress];
    if (!slot) {
        slot.reset(new HubQueue);
        slot->remote = p->request.remoteAddress;
        slot->to = p->request.remoteAddress == 0 ? QHostAddress(QHostAddress::Broadcast)
                                                 : QHostAddress(p->request.remoteAddress);
    }
    slot->waiting[p->request.priority == Priority::Operator ? 0 : 1].push_back(p);
    startNext(*slot);
}

void HubLink::startNext(HubQueue &q)
{
    while (!q.inFlight) {
        std::deque<Pending *> &list = q.waiting[0].empty() ? q.waiting[1] : q.waiting[0];
        if (list.empty())
            return;
        Pending *p = list.front();
        list.pop_front();
        const Request &r = p->request;
        q.inFlight = p;
        if (isClosedFor(*p)) {
            finish(q, SENDRECV_FAILED, {});
            continue;
        }
        p->socket = socketFor(r.localAddress, r.localPort, true);
        if (!p->socket) {
            finish(q, SENDRECV_FAILED, {});
            continue;
        }
        const bool wantsReply = !r.noReply && r.timeoutMs >= 1;
        // Whatever is queued now was sent before this request and cannot answer it.
        if (wantsReply)
            readPending(p->socket, true);
        const bool sent = p->socket->udp->writeDatagram(r.bytes, q.to, r.remotePort) == r.bytes.size();
        if (!sent || !wantsReply) {
            finish(q, sent ? SENDRECV_OK : SENDRECV_FAILED, {});
            continue;
        }
        p->awaiting = true;
        q.deadlineNs = clock.nsecsElapsed() + qint64(r.timeoutMs) * 1000000;
        armDeadline(q.deadlineNs);
        startSweep();
    }
}

// A hub the program that asked is done with hears nothing more from it but its release.
bool HubLink::isClosedFor(const Pending &p) const
{
    const Request &r = p.request;
    const bool release = r.bytes.size() > HDR_COMMAND && quint8(r.bytes[HDR_COMMAND]) == CMD_RELEASE;
    return r.remoteAddress != 0 && !release && closedHubs.count({p.peer, r.remoteAddress}) > 0;
}

void HubLink::finish(HubQueue &q, int code, const QByteArray &reply)
{
    Pending *p = q.inFlight;
    q.inFlight = nullptr;
    deliver(p, code, reply);
    delete p;
    startNext(q);
}

HubLink::Socket *HubLink::socketFor(quint32 localAddress, quint16 localPort, bool fallback)
{
    const quint64 key = socketKey(localAddress, localPort);
    const auto found = sockets.find(key);
    if (found != sockets.end())
        return found->second.get();
    auto *udp = new QUdpSocket(this);
    if (!bindUdp(udp, localAddress, localPort)) {
        delete udp;
        if (!fallback)
            return nullptr;
        qCDebug(lcHub) << "ETH Unable to bind to port" << localPort;
        // Unless the link already said who holds the port (a program of another user).
        if (localPort == LOCAL_PORT && PortNotice().isEmpty())
            setNotice(ForeignPortNotice());
        // Carry on from any local port; the bind is tried again on the next exchange.
        return localPort == 0 && localAddress == 0 ? nullptr : socketFor(0, 0, false);
    }
    udp->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(kSocketBuffer));
    auto s = std::make_unique<Socket>();
    s->udp = udp;
    Socket *raw = s.get();
    // One datagram per notification: the socket tells again while it holds more, and a read
    // that asks first whether there is one costs a second system call per datagram.
    connect(udp, &QUdpSocket::readyRead, this, [this, raw] { readOne(raw, false); });
    sockets.emplace(key, std::move(s));
    return raw;
}

void HubLink::readPending(Socket *s, bool beforeRequest)
{
    while (s->udp->hasPendingDatagrams() && readOne(s, beforeRequest)) {
    }
}

bool HubLink::readOne(Socket *s, bool beforeRequest)
{
    // With a size given the socket never asks the system for the pending size first, which
    // can fail and then leave the socket without a further readyRead.
    if (listening && s == windows.first()->listener) {
        // A broadcast reply is told by the interface that heard it, which only a whole
        // datagram carries.
        const QNetworkDatagram d = s->udp->receiveDatagram(kReceiveBuffer);
        if (!d.isValid())
            return false;
        // A copy of its own: the datagram's buffer is freed here while the reply goes on to
        // another thread.
        const QByteArray data(d.data().constData(), d.data().size());
        route(s, data, d.senderAddress().toIPv4Address(), quint16(d.senderPort()), int(d.interfaceIndex()),
              beforeRequest);
        return true;
    }
    if (receiveBuffer.size() != kReceiveBuffer)
        receiveBuffer.resize(int(kReceiveBuffer));
    QHostAddress sender;
    quint16 senderPort = 0;
    const qint64 n = s->udp->readDatagram(receiveBuffer.data(), kReceiveBuffer, &sender, &senderPort);
    if (n < 0)
        return false;
    // A copy of its own, as long as the datagram: the reply goes on to another thread.
    route(s, QByteArray(receiveBuffer.constData(), int(n)), sender.toIPv4Address(), senderPort, 0, beforeRequest);
    return true;
}

void HubLink::armDeadline(qint64 deadlineNs)
{
    if (!deadlines) {
        deadlines = new QTimer(this);
        deadlines->setSingleShot(true);
        deadlines->setTimerType(Qt::PreciseTimer);
        connect(deadlines, &QTimer::timeout, this, &HubLink::deadlinesDue);
    }
    if (deadlines->isActive() && armedNs <= deadlineNs)
        return;  // an earlier one wakes the link first, and it looks again then
    armedNs = deadlineNs;
    const qint64 left = qMax<qint64>(0, deadlineNs - clock.nsecsElapsed());
    deadlines->start(int((left + 999999) / 1000000));
}

void HubLink::deadlinesDue()
{
    const qint64 now = clock.nsecsElapsed();
    qint64 next = -1;
    for (auto &h : hubs) {
        HubQueue &q = *h.second;
        if (!q.inFlight || !q.inFlight->awaiting)
            continue;
        if (q.deadlineNs <= now) {
            // A reply already on its way in counts; the deadline only ends the wait for it.
            readPending(q.inFlight->socket, false);
            // The exchange that ran out is still there unless the reply ended it; one started
            // since then has a deadline still ahead.
            if (q.inFlight && q.inFlight->awaiting && q.deadlineNs <= now)
                finish(q, SENDRECV_TIMEOUT, {});
        }
        if (q.inFlight && q.inFlight->awaiting && (next < 0 || q.deadlineNs < next))
            next = q.deadlineNs;
    }
    if (next >= 0)
        armDeadline(next);
}

void HubLink::route(Socket *s, const QByteArray &data, quint32 sender, quint16 senderPort, int interfaceIndex,
                    bool beforeRequest)
{
    HubQueue *target = nullptr;
    for (const quint32 remote : {sender, quint32(0)}) {
        const auto h = hubs.find(remote);
        // Only the port the request went to speaks for the hub.
        if (h != hubs.end() && h->second->inFlight && h->second->inFlight->socket == s &&
            h->second->inFlight->awaiting && senderPort == h->second->inFlight->request.remotePort) {
            target = h->second.get();
            break;
        }
    }
    Window *window = nullptr;
    Adapter adapter{};
    // Only the hubs' port answers a discovery, and never one of this computer's own addresses.
    if (listening && senderPort == windows.first()->remotePort && !windows.first()->own.contains(sender)) {
        Window *w = windows.first();
        const auto a = w->from.find(s);
        if (a != w->from.end()) {
            window = w;
            adapter = a->second;
        } else if (s == w->listener && interfaceIndex != 0) {
            // A broadcast reply: it belongs to the adapter whose interface heard it.
            for (const auto &each : w->from) {
                if (each.second.interfaceIndex == interfaceIndex) {
                    window = w;
                    adapter = each.second;
                    break;
                }
            }
        }
    }
    ReplyRouting::Decision d = ReplyRouting::Decide(data.constData(), data.size(),
                                                    target ? &target->inFlight->request.bytes : nullptr,
                                                    window != nullptr);
    if (d.route == ReplyRouting::Route::Exchange) {
        finish(*target, SENDRECV_OK, data);
        return;
    }
    if (d.route == ReplyRouting::Route::Discovery) {
        if (window->senders.contains(sender)) {
            d = {ReplyRouting::Route::Drop, ReplyRouting::DropReason::Unsolicited};  // one reply per hub
        } else {
            window->senders.insert(sender);
            if (window->replies.size() < window->maxReplies) {
                Collected c;
                c.data = QByteArray(window->slotSize, '\0');
                std::memcpy(c.data.data(), data.constData(), size_t(qMin(data.size(), window->slotSize)));
                c.source = ReplySource{sender, adapter.mask, adapter.address, adapter.mask, {}};
                window->replies.append(c);
            }
            // The trace is the asking program's: a program sharing the link traces what it hears.
            if (window->peer == 0)
                PacketTrace::TraceLog(data.constData(), qMin(data.size(), MAX_DATAGRAM), true);
            return;
        }
    }
    if (beforeRequest)
        countDrop(DropBeforeRequest);
    else if (d.reason == ReplyRouting::DropReason::Malformed)
        countDrop(DropMalformed);
    else if (d.reason == ReplyRouting::DropReason::Stale)
        countDrop(DropStale);
    else
        countDrop(DropUnsolicited);
}

void HubLink::openWindow(Window *w)
{
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            w->own.insert(a.toIPv4Address());
    }
    std::vector<std::pair<Socket *, Adapter>> from;
    for (const Adapter &a : qAsConst(w->adapters)) {
        if (Socket *s = socketFor(a.address, w->localPort, false))
            from.emplace_back(s, a);
    }
    // Linux hands a broadcast only to sockets bound to the wildcard address, never to one
    // bound to the adapter's own address; unicast replies still reach the adapter's socket.
    Socket *listener = socketFor(0, w->localPort, false);
    // What the sockets hold now came before the broadcast and belongs to no hub of this window.
    for (const auto &f : from)
        readPending(f.first, true);
    if (listener)
        readPending(listener, true);
    const QHostAddress to(QHostAddress::Broadcast);
    for (const auto &f : from) {
        if (w->peer == 0)
            PacketTrace::TraceLog(w->request.constData(), w->request.size(), false);
        if (f.first->udp->writeDatagram(w->request, to, w->remotePort) == w->request.size())
            w->from.emplace(f.first, f.second);
    }
    if (w->from.empty()) {
        closeWindow();
        return;
    }
    w->listener = listener;
    listening = true;
    startSweep();
    if (!windowTimer) {
        windowTimer = new QTimer(this);
        windowTimer->setSingleShot(true);
        windowTimer->setTimerType(Qt::PreciseTimer);
        connect(windowTimer, &QTimer::timeout, this, [this] {
            // Replies that arrived within the window but were not read yet still count.
            if (Window *open = windows.isEmpty() ? nullptr : windows.first()) {
                for (const auto &f : open->from)
                    readPending(f.first, false);
                if (open->listener)
                    readPending(open->listener, false);
            }
            closeWindow();
        });
    }
    windowTimer->start(w->windowMs);
}

// A socket can hold datagrams without telling readyRead again (seen under floods of stray
// datagrams); while anybody waits, the sockets are also read every tenth of a second so that
// a reply never waits for its own deadline, at little cost beside a silent hub.
void HubLink::startSweep()
{
    if (!sweep) {
        sweep = new QTimer(this);
        sweep->setInterval(kSweepMs);
        connect(sweep, &QTimer::timeout, this, [this] {
            bool waiting = listening;
            for (const auto &h : hubs)
                waiting = waiting || (h.second->inFlight && h.second->inFlight->awaiting);
            if (!waiting) {
                sweep->stop();
                return;
            }
            for (const auto &s : sockets)
                readPending(s.second.get(), false);
        });
    }
    if (!sweep->isActive())
        sweep->start();
}

void HubLink::closeWindow()
{
    listening = false;
    Window *w = windows.takeFirst();
    deliverWindow(w);
    delete w;
    if (!windows.isEmpty())
        openWindow(windows.first());
}

// ---- sharing the link with our other programs ---------------------------------------------------

void HubLink::dispatch(Pending *p)
{
    if (serving)
        enqueue(p);
    else if (role() == Role::Client && p->peer == 0)
        forward(p);
    else
        held.push_back(p);
}

void HubLink::dispatchWindow(Window *w)
{
    if (serving)
        addWindow(w);
    else if (role() == Role::Client && w->peer == 0)
        forwardWindow(w);
    else
        heldWindows.push_back(w);
}

void HubLink::forward(Pending *p)
{
    if (isClosedFor(*p)) {
        deliver(p, SENDRECV_FAILED, {});
        delete p;
        return;
    }
    LinkFrames::Frame submit;
    submit.type = LinkFrames::Type::Submit;
    submit.ticket = p->ticket;
    submit.request = p->request;
    if (sharing->share.Send(submit)) {
        p->forwardedNs = clock.nsecsElapsed();
        forwarded.emplace(p->ticket, p);
        watchOwner();
    } else
        held.push_back(p);  // the owner is ending: sent again to the next one
}

void HubLink::forwardWindow(Window *w)
{
    LinkFrames::Frame discover;
    discover.type = LinkFrames::Type::Discover;
    discover.ticket = w->ticket;
    discover.discovery = *w;
    if (sharing->share.Send(discover)) {
        // Traced as the owner sends it, once from each adapter.
        for (int i = 0; i < w->adapters.size(); ++i)
            PacketTrace::TraceLog(w->request.constData(), w->request.size(), false);
        w->forwardedNs = clock.nsecsElapsed();
        forwardedWindows.emplace(w->ticket, w);
        watchOwner();
    } else
        heldWindows.push_back(w);
}

void HubLink::flushHeld()
{
    std::deque<Pending *> requests;
    requests.swap(held);
    std::deque<Window *> discoveries;
    discoveries.swap(heldWindows);
    for (Pending *p : requests)
        dispatch(p);
    for (Window *w : discoveries)
        dispatchWindow(w);
}

void HubLink::roleTaken(Role role)
{
    currentRole.store(int(role));
    switch (role) {
    case Role::Owner:
        claimTries = 0;
        claimPort();
        return;
    case Role::Alone:
        serving = true;
        flushHeld();
        return;
    case Role::Client:
        serving = false;
        heardNs = clock.nsecsElapsed();
        // The new owner knows nothing of this program's closed hubs yet.
        for (const auto &closed : closedHubs) {
            if (closed.first != 0)
                continue;
            LinkFrames::Frame close;
            close.type = LinkFrames::Type::CloseHub;
            close.address = closed.second;
            sharing->share.Send(close);
        }
        flushHeld();
        return;
    case Role::Electing:
        serving = false;
        return;
    }
}

// The owner binds port 9999 before it serves anybody: a port still held just after the last
// owner ended is waited for briefly; a port held for longer belongs to a program not of ours.
void HubLink::claimPort()
{
    if (socketFor(0, LOCAL_PORT, false)) {
        setNotice(QString());
    } else if (++claimTries < kClaimSteps) {
        if (!claimTimer) {
            claimTimer = new QTimer(this);
            claimTimer->setSingleShot(true);
            connect(claimTimer, &QTimer::timeout, this, &HubLink::claimPort);
        }
        claimTimer->start(kClaimStepMs);
        return;
    } else {
        qCDebug(lcHub) << "ETH Unable to bind to port" << LOCAL_PORT;
        setNotice(ForeignPortNotice());
    }
    serving = true;
    flushHeld();
}

void HubLink::ownerLost()
{
    currentRole.store(int(Role::Electing));
    serving = false;
    ownerHung = false;  // that owner's silence is over; the next one is judged afresh
    // What the owner had is asked again of the next one, in the order it was asked, before what
    // waits here already.
    std::deque<Pending *> again;
    for (auto &f : forwarded)
        again.push_back(f.second);
    forwarded.clear();
    again.insert(again.end(), held.begin(), held.end());
    held.swap(again);
    std::deque<Window *> windowsAgain;
    for (auto &f : forwardedWindows)
        windowsAgain.push_back(f.second);
    forwardedWindows.clear();
    windowsAgain.insert(windowsAgain.end(), heldWindows.begin(), heldWindows.end());
    heldWindows.swap(windowsAgain);
}

void HubLink::deliver(Pending *p, int code, const QByteArray &reply)
{
    if (p->peer == 0) {
        p->gate->Answer(p->ticket, code, reply);
        return;
    }
    LinkFrames::Frame answer;
    answer.type = LinkFrames::Type::Answer;
    answer.ticket = p->ticket;
    answer.code = code;
    answer.reply = reply;
    sharing->share.SendTo(p->peer, answer);
}

void HubLink::deliverWindow(Window *w)
{
    const int count = w->from.empty() ? -1 : w->replies.size();
    if (w->peer == 0) {
        w->gate->Discovered(w->ticket, count, w->replies);
        return;
    }
    LinkFrames::Frame found;
    found.type = LinkFrames::Type::Discovered;
    found.ticket = w->ticket;
    found.code = count;
    found.replies = w->replies;
    sharing->share.SendTo(w->peer, found);
}

void HubLink::peerGone(quint32 peer)
{
    // Its exchange in flight runs out, and what waits is not sent, but for what it sent without
    // awaiting an answer (the release of a hub as its view closed): that goes as asked.
    dropWaiting([peer](quint32 p, quint64, bool sendOnly) { return p == peer && !sendOnly; });
    for (auto it = closedHubs.begin(); it != closedHubs.end();)
        it = it->first == peer ? closedHubs.erase(it) : std::next(it);
}

void HubLink::setNotice(const QString &text)
{
    {
        std::lock_guard<std::mutex> locker(noticeLock);
        if (notice == text)
            return;
        notice = text;
    }
    if (!text.isEmpty())
        qCWarning(lcHub).noquote() << text;
    if (role() == Role::Owner)
        sharing->share.Tell(text);
}

QString HubLink::ForeignPortNotice()
{
    return tr("UDP port %1 is in use by a program that is not ours; hubs may answer it instead of this one. "
              "Close that program.")
        .arg(LOCAL_PORT);
}

QString HubLink::PortNotice() const
{
    std::lock_guard<std::mutex> locker(noticeLock);
    return notice;
}

// The owner holds port 9999 for our programs alone (SO_REUSEPORT, which the system grants only
// to sockets of the same user that all ask for it): a program not of ours that starts later
// cannot bind it and take replies. Alone, the sockets share the port as they always did.
bool HubLink::bindUdp(QUdpSocket *udp, quint32 localAddress, quint16 localPort)
{
    if (role() != Role::Owner)
        return udp->bind(hostAddress(localAddress), localPort,
                         QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    // The interface a broadcast reply came in on, as Qt's own sockets ask for it.
    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(localPort);
    a.sin_addr.s_addr = htonl(localAddress);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        !udp->setSocketDescriptor(qintptr(fd), QAbstractSocket::BoundState)) {
        ::close(fd);
        return false;
    }
    return true;
}

void HubLink::heardFromOwner()
{
    heardNs = clock.nsecsElapsed();
    if (ownerHung) {
        ownerHung = false;
        setNotice(sharing->share.Notice());
    }
}

void HubLink::watchOwner()
{
    if (!ownerWatch) {
        ownerWatch = new QTimer(this);
        ownerWatch->setInterval(1000);
        connect(ownerWatch, &QTimer::timeout, this, &HubLink::ownerOverdue);
    }
    if (!ownerWatch->isActive())
        ownerWatch->start();
}

void HubLink::ownerOverdue()
{
    if (forwarded.empty() && forwardedWindows.empty()) {
        ownerWatch->stop();
        return;
    }
    const qint64 now = clock.nsecsElapsed();
    const qint64 grace = kOwnerGraceMs * 1000000;
    if (now - heardNs < grace)
        return;
    std::vector<Pending *> requests;
    std::vector<Window *> discoveries;
    for (auto it = forwarded.begin(); it != forwarded.end();) {
        if (now - it->second->forwardedNs > qint64(qMax(0, it->second->request.timeoutMs)) * 1000000 + grace) {
            requests.push_back(it->second);
            it = forwarded.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = forwardedWindows.begin(); it != forwardedWindows.end();) {
        if (now - it->second->forwardedNs > qint64(it->second->windowMs) * 1000000 + grace) {
            discoveries.push_back(it->second);
            it = forwardedWindows.erase(it);
        } else {
            ++it;
        }
    }
    if (requests.empty() && discoveries.empty())
        return;
    // Said before the answers go, so that whoever hears one can already read why.
    ownerHung = true;
    setNotice(LinkShare::SilentOwnerNotice());
    LinkFrames::Frame cancel;
    cancel.type = LinkFrames::Type::Cancel;
    for (Pending *p : requests) {
        cancel.tickets.push_back(p->ticket);
        deliver(p, sendOnly(*p) ? SENDRECV_FAILED : SENDRECV_TIMEOUT, {});
        delete p;
    }
    for (Window *w : discoveries) {
        cancel.tickets.push_back(w->ticket);
        w->gate->Discovered(w->ticket, 0, {});
        delete w;
    }
    sharing->share.Send(cancel);
}
