#include "hub/ExchangeDispatcher.h"

#include "hub/Clock.h"
#include "hub/HubBlocks.h"
#include "hub/Logging.h"
#include "hub/NetHelpers.h"
#include "hub/PacketTrace.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSet>
#include <QSocketNotifier>
#include <QUdpSocket>

#include <chrono>
#include <condition_variable>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
std::mutex instanceLock;
ExchangeDispatcher *theInstance = nullptr;

quint64 socketKey(quint32 address, quint16 port) { return (quint64(address) << 16) | port; }

// Whether a datagram that may answer either an exchange (command) or a discovery answers
// the exchange.
bool isReplyTo(const QByteArray &datagram, quint8 command)
{
    const quint8 named = datagram.size() > HDR_COMMAND ? quint8(datagram[HDR_COMMAND]) : 0;
    if (named == CMD_DISCOVER)
        return false;
    if (named != 0 && named == command)
        return true;
    return !datagram.startsWith(DISCOVERY_MAGIC);
}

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
    quint8 command = 0;            // command code of the request
    bool sent = false;             // the send job has run
    qint64 written = -1;
    bool done = false;             // a reply is in reply
    QByteArray reply;
    std::condition_variable wake;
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

void ExchangeDispatcher::shutdown()
{
    std::lock_guard<std::mutex> locker(instanceLock);
    delete theInstance;
    theInstance = nullptr;
}

ExchangeDispatcher::ExchangeDispatcher()
{
    setObjectName(QStringLiteral("ExchangeDispatcher"));
    int fds[2];
    if (::pipe(fds) == 0) {
        m_wakeRead = fds[0];
        m_wakeWrite = fds[1];
        ::fcntl(m_wakeRead, F_SETFL, ::fcntl(m_wakeRead, F_GETFL) | O_NONBLOCK);
        ::fcntl(m_wakeWrite, F_SETFL, ::fcntl(m_wakeWrite, F_GETFL) | O_NONBLOCK);
    }
    start();
}

ExchangeDispatcher::~ExchangeDispatcher()
{
    quit();
    {
        // Seen through our own lock, the thread's last writes happen before the members go.
        std::unique_lock<std::mutex> locker(m_lock);
        m_done.wait(locker, [this] { return m_stopped; });
    }
    wait();
    if (m_wakeRead >= 0)
        ::close(m_wakeRead);
    if (m_wakeWrite >= 0)
        ::close(m_wakeWrite);
}

void ExchangeDispatcher::run()
{
    m_context = new QObject;
    QSocketNotifier *bell = nullptr;
    if (m_wakeRead >= 0) {
        bell = new QSocketNotifier(m_wakeRead, QSocketNotifier::Read);
        connect(bell, &QSocketNotifier::activated, m_context, [this] { runJobs(); });
    }
    runJobs();  // anything posted before the notifier existed
    exec();
    // The sockets belong to this thread: close them here.
    delete bell;
    qDeleteAll(m_sockets);
    m_sockets.clear();
    delete m_context;
    m_context = nullptr;
    std::lock_guard<std::mutex> locker(m_lock);
    m_stopped = true;
    for (const auto &p : m_pending)
        p->wake.notify_all();
    for (const auto &w : m_windows)
        w->wake.notify_all();
    m_done.notify_all();
}

void ExchangeDispatcher::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_jobs.push_back(std::move(job));
    }
    const char bell = 1;
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    if (m_wakeWrite >= 0 && ::write(m_wakeWrite, &bell, 1) < 0)
        return;
}

void ExchangeDispatcher::runJobs()
{
    char drain[64];
    while (m_wakeRead >= 0 && ::read(m_wakeRead, drain, sizeof drain) > 0) {
    }
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> locker(m_lock);
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

std::mutex &ExchangeDispatcher::hubLock(quint32 remoteAddress)
{
    std::lock_guard<std::mutex> locker(m_hubLocksLock);
    std::unique_ptr<std::mutex> &m = m_hubLocks[remoteAddress];
    if (!m)
        m.reset(new std::mutex);
    return *m;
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

        std::shared_ptr<Window> window;
        {
            std::lock_guard<std::mutex> locker(m_lock);
            std::shared_ptr<Pending> exact, any;
            for (const auto &p : m_pending) {
                if (p->socket != socket || p->done)
                    continue;
                if (p->remote == sender && !exact)
                    exact = p;
                else if (p->remote == 0 && !any)
                    any = p;
            }
            for (const auto &w : m_windows) {
                if (w->adapters.contains(socket)) {
                    window = w;
                    break;
                }
            }
            // A hub that is discovered while an exchange with it waits answers both. A reply
            // that names its command says which one it is; otherwise the discovery reply is
            // the one with the discovery magic.
            if (exact && window && !isReplyTo(data, exact->command))
                exact.reset();
            const std::shared_ptr<Pending> target = exact ? exact : (window ? nullptr : any);
            if (target) {
                // A deep copy: the datagram's buffer stays with this thread.
                target->reply = QByteArray(data.constData(), data.size());
                target->done = true;
                target->wake.notify_all();
                continue;
            }
        }
        if (!window) {
            qCDebug(lcHub) << "dropped a datagram from" << FormatIPv4(sender) << "that nobody waits for";
            continue;
        }
        PacketTrace::TraceLog(data.constData(), qMin(data.size(), MAX_DATAGRAM), true);
        std::lock_guard<std::mutex> locker(m_lock);
        if (data.isEmpty() || window->senders.contains(sender))
            continue;
        window->senders.insert(sender);
        if (window->replies.size() >= window->maxReplies)
            continue;
        const Adapter a = window->adapters.value(socket);
        Collected c;
        c.data = QByteArray(window->slotSize, '\0');
        std::memcpy(c.data.data(), data.constData(), size_t(qMin(data.size(), window->slotSize)));
        c.source = ReplySource{sender, a.mask, a.address, a.mask, {}};
        window->replies.append(c);
    }
}

ExchangeDispatcher::Result ExchangeDispatcher::exchange(const QByteArray &request, quint32 localAddress,
                                                        quint16 localPort, quint32 remoteAddress,
                                                        quint16 remotePort, int timeoutMs, bool noReply)
{
    const bool wantsReply = !noReply && timeoutMs >= 1;
    std::lock_guard<std::mutex> hub(hubLock(remoteAddress));

    auto p = std::make_shared<Pending>();
    p->remote = remoteAddress;
    p->command = request.size() > HDR_COMMAND ? quint8(request[HDR_COMMAND]) : 0;
    post([this, p, request, localAddress, localPort, remoteAddress, remotePort, wantsReply] {
        QUdpSocket *s = socketFor(localAddress, localPort, true);
        {
            std::lock_guard<std::mutex> locker(m_lock);
            p->socket = s;
            if (s && wantsReply)
                m_pending.append(p);
        }
        const qint64 n = s ? s->writeDatagram(request, hostAddress(remoteAddress), remotePort) : -1;
        std::lock_guard<std::mutex> locker(m_lock);
        p->written = n;
        p->sent = true;
        p->wake.notify_all();
    });

    std::unique_lock<std::mutex> locker(m_lock);
    while (!p->sent) {
        if (m_stopped)
            return {SENDRECV_FAILED, {}};
        p->wake.wait_for(locker, std::chrono::milliseconds(1000));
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
        if (elapsed >= timeoutMs || m_stopped) {
            forget();
            return {SENDRECV_TIMEOUT, {}};
        }
        p->wake.wait_for(locker, std::chrono::milliseconds(qMin(100, timeoutMs - elapsed)));
    }
    forget();
    return {SENDRECV_OK, p->reply};
}

int ExchangeDispatcher::discover(const QByteArray &request, const QVector<Adapter> &adapters,
                                 quint16 localPort, quint16 remotePort, int slotSize, int maxReplies,
                                 int windowMs, QVector<Collected> *replies)
{
    std::lock_guard<std::mutex> one(m_discoveryLock);
    auto w = std::make_shared<Window>();
    w->slotSize = slotSize;
    w->maxReplies = maxReplies;
    post([this, w, request, adapters, localPort, remotePort] {
        QHash<QUdpSocket *, Adapter> listening;
        for (const Adapter &a : adapters) {
            QUdpSocket *s = socketFor(a.address, localPort, false);
            if (!s)
                continue;
            PacketTrace::TraceLog(request.constData(), request.size(), false);
            if (s->writeDatagram(request, QHostAddress(QHostAddress::Broadcast), remotePort) == request.size())
                listening.insert(s, a);
        }
        std::lock_guard<std::mutex> locker(m_lock);
        w->adapters = listening;
        if (!listening.isEmpty())
            m_windows.append(w);
        w->sent = true;
        w->wake.notify_all();
    });

    std::unique_lock<std::mutex> locker(m_lock);
    while (!w->sent) {
        if (m_stopped)
            return -1;
        w->wake.wait_for(locker, std::chrono::milliseconds(1000));
    }
    if (w->adapters.isEmpty())
        return -1;
    const int t0 = GetMsOfDay();
    for (;;) {
        const int elapsed = Clock::elapsedMs(t0, GetMsOfDay());
        if (elapsed >= windowMs || m_stopped)
            break;
        w->wake.wait_for(locker, std::chrono::milliseconds(qMin(50, windowMs - elapsed)));
    }
    m_windows.removeOne(w);
    if (replies)
        *replies = w->replies;
    return w->replies.size();
}
