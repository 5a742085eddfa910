#pragma once

#include "hub/ExchangeResult.h"
#include "hub/HubInfo.h"

#include <QByteArray>
#include <QHash>
#include <QThread>
#include <QVector>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QUdpSocket;

// Owns one long-lived UDP socket per local address:port and the thread they live in. Callers
// in any thread hand it a request and block on their own exchange only; every datagram that
// arrives goes to the exchange waiting for its sender, or to a discovery window, or is dropped.
class ExchangeDispatcher : public QThread
{
    Q_OBJECT
public:
    // The process-wide dispatcher, started on first use and stopped with the application.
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
    };
    struct Collected
    {
        QByteArray data;     // first slotSize bytes, zero-padded
        ReplySource source;
    };
    // Broadcasts request from each adapter's socket and collects one reply per sender for
    // windowMs. Returns -1 when no adapter could send.
    int discover(const QByteArray &request, const QVector<Adapter> &adapters, quint16 localPort,
                 quint16 remotePort, int slotSize, int maxReplies, int windowMs,
                 QVector<Collected> *replies);

protected:
    void run() override;

private:
    struct Pending;
    struct Window;

    ExchangeDispatcher();
    ~ExchangeDispatcher() override;
    static void shutdown();

    // Runs job in the dispatcher thread. Jobs travel through m_lock and a wake-up pipe rather
    // than Qt's event queue, so every hand-over between threads is a plain mutex hand-over.
    void post(std::function<void()> job);
    void runJobs();                                                                // dispatcher thread
    QUdpSocket *socketFor(quint32 localAddress, quint16 localPort, bool fallback);  // dispatcher thread
    void readPending(QUdpSocket *socket);                                          // dispatcher thread
    std::mutex &hubLock(quint32 remoteAddress);

    QObject *m_context = nullptr;            // dispatcher thread only
    QHash<quint64, QUdpSocket *> m_sockets;  // dispatcher thread only
    int m_wakeRead = -1, m_wakeWrite = -1;

    std::mutex m_lock;  // guards everything below up to m_hubLocksLock, and every Pending / Window
    std::deque<std::function<void()>> m_jobs;
    bool m_stopped = false;  // set when the thread has closed its sockets
    std::condition_variable m_done;
    QVector<std::shared_ptr<Pending>> m_pending;
    QVector<std::shared_ptr<Window>> m_windows;

    std::mutex m_hubLocksLock;
    std::map<quint32, std::unique_ptr<std::mutex>> m_hubLocks;  // one hub, one exchange at a time
    std::mutex m_discoveryLock;
};
