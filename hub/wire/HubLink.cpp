#include "hub/wire/HubLink.h"

#include "hub/protocol/ExchangeResult.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/Logging.h"
#include "hub/wire/PacketTrace.h"
#include "hub/wire/LinkInbox.h"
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

namespace {
std::mutex instanceLock;  // only while the link is made or ended
std::atomic<HubLink *> theInstance{nullptr};
bool stopped = false;

constexpr qint64 kReceiveBuffer = 65536;  // the largest UDP datagram fits
constexpr int kSweepMs = 100;  // the longest a reply can wait unread
constexpr int kSocketBuffer = 1 << 20;  // a burst of stray datagrams leaves room for replies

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
    std::shared_ptr<LinkInbox::Gate> gate;  // where its end goes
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
    std::shared_ptr<LinkInbox::Gate> gate;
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
        enqueue(p);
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
    for (auto &h : hubs) {
        for (auto &list : h.second->waiting) {
            for (auto it = list.begin(); it != list.end();) {
                if (std::find(ids.cbegin(), ids.cend(), (*it)->ticket) != ids.cend()) {
                    delete *it;
                    it = list.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    for (auto it = windows.begin(); it != windows.end();) {
        // A discovery still waiting its turn is dropped; the one listening runs out.
        if (it != windows.begin() && std::find(ids.cbegin(), ids.cend(), (*it)->ticket) != ids.cend()) {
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
        closedHubs.insert(remoteAddress);
        const auto h = hubs.find(remoteAddress);
        if (h == hubs.end())
            return;
        HubQueue &q = *h->second;
        // What waits ends first, so that the end of the exchange in flight sends nothing new.
        for (auto &list : q.waiting) {
            std::deque<Pending *> ended;
            ended.swap(list);
            for (Pending *p : ended) {
                p->gate->Answer(p->ticket, SENDRECV_FAILED, {});
                delete p;
            }
        }
        if (q.inFlight)
            finish(q, SENDRECV_FAILED, {});
    });
}

void HubLink::OpenHub(quint32 remoteAddress)
{
    post([this, remoteAddress] { closedHubs.erase(remoteAddress); });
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
        addWindow(w);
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
        // A hub the program is done with hears nothing more but its release.
        const bool release = r.bytes.size() > HDR_COMMAND && quint8(r.bytes[HDR_COMMAND]) == CMD_RELEASE;
        if (r.remoteAddress != 0 && !release && closedHubs.count(r.remoteAddress)) {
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

void HubLink::finish(HubQueue &q, int code, const QByteArray &reply)
{
    Pending *p = q.inFlight;
    q.inFlight = nullptr;
    p->gate->Answer(p->ticket, code, reply);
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
    // Shared with the program's other sockets on the same port, and with other programs.
    if (!udp->bind(hostAddress(localAddress), localPort,
                   QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        delete udp;
        if (!fallback)
            return nullptr;
        qCDebug(lcHub) << "ETH Unable to bind to port" << localPort;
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
    w->gate->Discovered(w->ticket, w->from.empty() ? -1 : w->replies.size(), w->replies);
    delete w;
    if (!windows.isEmpty())
        openWindow(windows.first());
}
