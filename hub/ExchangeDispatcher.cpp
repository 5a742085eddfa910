#include "hub/ExchangeDispatcher.h"

#include "hub/Clock.h"
#include "hub/HubBlocks.h"
#include "hub/Logging.h"
#include "hub/NetworkCmd.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSet>
#include <QUdpSocket>
#include <QWaitCondition>

#include <cstring>

namespace {
QMutex instanceLock;
ExchangeDispatcher *theInstance = nullptr;

quint64 socketKey(quint32 address, quint16 port) { return (quint64(address) << 16) | port; }

QHostAddress hostAddress(quint32 address)
{
    return address == 0 ? QHostAddress(QHostAddress::Broadcast) : QHostAddress(address);
}
}  // namespace

// One exchange waiting for its reply. Shared with the queued send job so that it outlives a
// caller that gave up.
struct ExchangeDispatcher::Pending
{
    QUdpSocket *socket = nullptr;  // the socket the request left from
    quint32 remote = 0;            // 0: any sender
    bool sent = false;             // the send job has run
    qint64 written = -1;
    bool done = false;             // a reply is in reply
    QByteArray reply;
    QWaitCondition wake;
};

// One discovery collection window over a set of sockets.
struct ExchangeDispatcher::Window
{
    QHash<QUdpSocket *, Adapter> adapters;
    int slotSize = 0;
    int maxReplies = 0;
    QSet<quint32> senders;
    QVector<Collected> replies;
    bool sent = false;
    QWaitCondition wake;
};

ExchangeDispatcher *ExchangeDispatcher::instance()
{
    QMutexLocker locker(&instanceLock);
    if (!theInstance) {
        theInstance = new ExchangeDispatcher;
        qAddPostRoutine(&ExchangeDispatcher::shutdown);
    }
    return theInstance;
}

void ExchangeDispatcher::shutdown()
{
    QMutexLocker locker(&instanceLock);
    delete theInstance;
    theInstance = nullptr;
}

ExchangeDispatcher::ExchangeDispatcher() : m_context(new QObject)
{
    setObjectName(QStringLiteral("ExchangeDispatcher"));
    m_context->moveToThread(this);
    start();
}

ExchangeDispatcher::~ExchangeDispatcher()
{
    quit();
    wait();
    delete m_context;
    qDeleteAll(m_hubLocks);
}

void ExchangeDispatcher::run()
{
    exec();
    // The sockets belong to this thread: close them here.
    qDeleteAll(m_sockets);
    m_sockets.clear();
}

QMutex *ExchangeDispatcher::hubLock(quint32 remoteAddress)
{
    QMutexLocker locker(&m_hubLocksLock);
    QMutex *&m = m_hubLocks[remoteAddress];
    if (!m)
        m = new QMutex;
    return m;
}

QUdpSocket *ExchangeDispatcher::socketFor(quint32 localAddress, quint16 localPort, bool fallback)
{
    const quint64 key = socketKey(localAddress, localPort);
    if (QUdpSocket *s = m_sockets.value(key))
        return s;
    auto *s = new QUdpSocket;
    const QHostAddress local = localAddress ? QHostAddress(localAddress) : QHostAddress(QHostAddress::AnyIPv4);
    if (!s->bind(local, localPort, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        delete s;
        if (!fallback)
            return nullptr;
        qCDebug(lcHub) << "ETH Unable to bind to port" << localPort;
        // Carry on from any local port; the bind is tried again on the next exchange.
        return localPort == 0 && localAddress == 0 ? nullptr : socketFor(0, 0, false);
    }
    connect(s, &QUdpSocket::readyRead, m_context, [this, s] { readPending(s); });
    m_sockets.insert(key, s);
    return s;
}

void ExchangeDispatcher::readPending(QUdpSocket *socket)
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket->receiveDatagram();
        if (!d.isValid())
            break;
        const quint32 sender = d.senderAddress().toIPv4Address();
        const QByteArray data = d.data();

        QMutexLocker locker(&m_lock);
        std::shared_ptr<Pending> exact, any;
        for (const auto &p : m_pending) {
            if (p->socket != socket || p->done)
                continue;
            if (p->remote == sender && !exact)
                exact = p;
            else if (p->remote == 0 && !any)
                any = p;
        }
        std::shared_ptr<Window> window;
        for (const auto &w : m_windows) {
            if (w->adapters.contains(socket)) {
                window = w;
                break;
            }
        }
        // A hub that is discovered while an exchange with it waits answers both; the discovery
        // reply is the one with the discovery magic.
        if (exact && window && data.startsWith(DISCOVERY_MAGIC))
            exact.reset();
        std::shared_ptr<Pending> target = exact ? exact : (window ? nullptr : any);
        if (target) {
            target->reply = data;
            target->done = true;
            target->wake.wakeAll();
            continue;
        }
        if (!window) {
            qCDebug(lcHub) << "dropped a datagram from" << FormatIPv4(sender) << "that nobody waits for";
            continue;
        }
        locker.unlock();
        NetworkCmd::TraceLog(data.constData(), qMin(data.size(), MAX_DATAGRAM), true);
        locker.relock();
        if (data.isEmpty() || window->senders.contains(sender))
            continue;
        window->senders.insert(sender);
        if (window->replies.size() >= window->maxReplies)
            continue;
        const Adapter a = window->adapters.value(socket);
        Collected c;
        c.data = data.left(window->slotSize);
        c.data.append(QByteArray(window->slotSize - c.data.size(), '\0'));
        c.source = ReplySource{sender, a.mask, a.address, a.mask, {}};
        window->replies.append(c);
    }
}

ExchangeDispatcher::Result ExchangeDispatcher::exchange(const QByteArray &request, quint32 localAddress,
                                                        quint16 localPort, quint32 remoteAddress,
                                                        quint16 remotePort, int timeoutMs, bool noReply)
{
    const bool wantsReply = !noReply && timeoutMs >= 1;
    QMutexLocker hub(hubLock(remoteAddress));

    auto p = std::make_shared<Pending>();
    p->remote = remoteAddress;
    QMetaObject::invokeMethod(m_context, [this, p, request, localAddress, localPort, remoteAddress,
                                          remotePort, wantsReply] {
        QUdpSocket *s = socketFor(localAddress, localPort, true);
        QMutexLocker locker(&m_lock);
        p->socket = s;
        if (s && wantsReply)
            m_pending.append(p);
        locker.unlock();
        const qint64 n = s ? s->writeDatagram(request, hostAddress(remoteAddress), remotePort) : -1;
        locker.relock();
        p->written = n;
        p->sent = true;
        p->wake.wakeAll();
    }, Qt::QueuedConnection);

    QMutexLocker locker(&m_lock);
    while (!p->sent) {
        if (!p->wake.wait(&m_lock, 1000) && isFinished())
            return {SENDRECV_FAILED, {}};
    }
    auto forget = [this, &p] { m_pending.removeOne(p); };
    if (p->written != request.size()) {
        forget();
        return {SENDRECV_FAILED, {}};
    }
    if (!wantsReply)
        return {SENDRECV_OK, {}};

    const int t0 = GetMsOfDay();
    while (!p->done) {
        const int elapsed = Clock::elapsedMs(t0, GetMsOfDay());
        if (elapsed >= timeoutMs) {
            forget();
            return {SENDRECV_TIMEOUT, {}};
        }
        p->wake.wait(&m_lock, ulong(qMin(100, timeoutMs - elapsed)));
    }
    forget();
    return {SENDRECV_OK, p->reply};
}

int ExchangeDispatcher::discover(const QByteArray &request, const QVector<Adapter> &adapters,
                                 quint16 localPort, quint16 remotePort, int slotSize, int maxReplies,
                                 int windowMs, QVector<Collected> *replies)
{
    QMutexLocker one(&m_discoveryLock);
    auto w = std::make_shared<Window>();
    w->slotSize = slotSize;
    w->maxReplies = maxReplies;
    QMetaObject::invokeMethod(m_context, [this, w, request, adapters, localPort, remotePort] {
        QHash<QUdpSocket *, Adapter> listening;
        for (const Adapter &a : adapters) {
            QUdpSocket *s = socketFor(a.address, localPort, false);
            if (!s)
                continue;
            NetworkCmd::TraceLog(request.constData(), request.size(), false);
            if (s->writeDatagram(request, QHostAddress(QHostAddress::Broadcast), remotePort) == request.size())
                listening.insert(s, a);
        }
        QMutexLocker locker(&m_lock);
        w->adapters = listening;
        if (!listening.isEmpty())
            m_windows.append(w);
        w->sent = true;
        w->wake.wakeAll();
    }, Qt::QueuedConnection);

    QMutexLocker locker(&m_lock);
    while (!w->sent) {
        if (!w->wake.wait(&m_lock, 1000) && isFinished())
            return -1;
    }
    if (w->adapters.isEmpty())
        return -1;
    const int t0 = GetMsOfDay();
    for (;;) {
        const int elapsed = Clock::elapsedMs(t0, GetMsOfDay());
        if (elapsed >= windowMs)
            break;
        w->wake.wait(&m_lock, ulong(qMin(50, windowMs - elapsed)));
    }
    m_windows.removeOne(w);
    if (replies)
        *replies = w->replies;
    return w->replies.size();
}
