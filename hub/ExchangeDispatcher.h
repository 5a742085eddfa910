#pragma once

#include "hub/ExchangeResult.h"
#include "hub/HubInfo.h"

#include <QByteArray>
#include <QSet>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <vector>
#include <mutex>

// Owns one long-lived UDP socket per local address:port, shared by every exchange and
// discovery. No thread of its own: the callers read the sockets themselves. While an exchange
// or discovery waits on a socket, one of the waiters at a time reads it and hands each
// datagram to whoever it belongs to (ReplyRouting decides), so a reply usually reaches the
// thread that asked for it without any hand-over between threads.
class ExchangeDispatcher
{
public:
    // The process-wide dispatcher, made on first use and closed with the application.
    static ExchangeDispatcher *instance();

    struct Result
    {
        int code;            // SENDRECV_OK / SENDRECV_FAILED / SENDRECV_TIMEOUT
        QByteArray reply;    // the whole datagram as received
    };
    // remoteAddress 0 sends to 255.255.255.255 and accepts a reply from any sender.
    Result exchange(const QByteArray &request, quint32 localAddress, quint16 localPort,
                    quint32 remoteAddress, quint16 remotePort, int timeoutMs, bool noReply);

    struct Adapter
    {
        quint32 address;
        quint32 mask;
        int interfaceIndex;  // the system's index of the adapter; 0 when unknown
    };
    struct Collected
    {
        QByteArray data;     // first slotSize bytes, zero-padded
        ReplySource source;
    };
    // Broadcasts request from each adapter's socket and collects one reply per sender for
    // windowMs, also replies that hubs outside the adapter's subnet send by broadcast.
    // Returns -1 when no adapter could send.
    int discover(const QByteArray &request, const QVector<Adapter> &adapters, quint16 localPort,
                 quint16 remotePort, int slotSize, int maxReplies, int windowMs,
                 QVector<Collected> *replies);

    // Datagrams nobody took, by reason, since the process started.
    struct Dropped
    {
        quint64 malformed = 0;    // not framed like a hub reply
        quint64 unsolicited = 0;  // nothing waited for it
        quint64 stale = 0;        // answered an earlier request (late reply)
        quint64 beforeRequest = 0;  // already queued when a request went out
        quint64 total() const { return malformed + unsolicited + stale + beforeRequest; }
    };
    Dropped dropped() const;

    ExchangeDispatcher(const ExchangeDispatcher &) = delete;
    ExchangeDispatcher &operator=(const ExchangeDispatcher &) = delete;

private:
    struct Socket;
    struct Pending;
    struct Window;
    class Inside;
    enum class Drain { Route, BeforeRequest };

    ExchangeDispatcher();
    ~ExchangeDispatcher();
    static void shutdown();

    Socket *socketFor(quint32 localAddress, quint16 localPort, bool fallback);
    Socket *broadcastListener(quint16 localPort);
    // Reads the datagrams queued on the socket without waiting, all of them or up to the reply
    // of until; caller holds s->readLock.
    void readQueued(Socket *s, Drain mode, const Pending *until = nullptr);
    // Hands one datagram to the exchange or window it belongs to, or counts it as dropped.
    // Returns the exchange that took it, if any.
    const Pending *route(Socket *s, const char *data, int size, quint32 sender, int interfaceIndex,
                         bool beforeRequest);
    // Waits until p has its reply or timeoutMs after t0 passed, reading p's socket whenever
    // nobody else does. Caller holds m_lock through lock.
    void waitOn(Pending *p, std::unique_lock<std::mutex> &lock, int t0, int timeoutMs);
    void countDrop(int reason);
    std::mutex &hubLock(quint32 remoteAddress);

    std::mutex m_socketsLock;
    std::map<quint64, std::unique_ptr<Socket>> m_sockets;  // never removed before shutdown

    std::mutex m_lock;  // guards the waiting exchanges and windows and every Socket::reading
    QVector<Pending *> m_pending;  // each lives on the stack of the exchange that waits
    QVector<Window *> m_windows;
    bool m_stopping = false;
    int m_inside = 0;  // threads inside exchange() or discover()
    std::condition_variable m_left;

    std::mutex m_hubLocksLock;
    std::map<quint32, std::unique_ptr<std::mutex>> m_hubLocks;  // one hub, one exchange at a time
    std::mutex m_discoveryLock;

    std::atomic<quint64> m_dropped[4];
    std::atomic<qint64> m_lastDropReport{0};
};
