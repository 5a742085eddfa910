#pragma once

#include "hub/protocol/HubInfo.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QMetaType>
#include <QString>
#include <QVector>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class QThread;
class QTimer;
class QUdpSocket;

// The program's one link to its hubs: a QObject on a network thread of its own that owns one
// UDP socket per local address and port, shared by every exchange and discovery. Datagrams
// are read when the socket says so and handed to the exchange or discovery they answer
// (ReplyRouting decides). Each hub has a queue of waiting requests and at most one exchange in
// flight, which ends with its reply or at its deadline; requests the operator asked for go
// before periodic reads.
//
// A request is submitted with a context object and a callback: the callback runs in the
// context's thread when the exchange ends, and never once the context is gone (its requests
// still waiting are then dropped). How answers cross between the threads is LinkInbox's.
//
// The link is shared by every program of ours on the PC (LinkShare): the one that owns port
// 9999 runs the exchanges of all of them, and the others hand their requests to it. Either way a
// program submits and hears answers here, the same.
class HubLink : public QObject
{
    Q_OBJECT
public:
    // The process-wide link, made on first use and ended with the application; null once the
    // application is ending.
    static HubLink *instance();

    enum class Priority { Operator, Periodic };
    // Electing: still finding out; Owner: this program owns port 9999 and serves our other
    // programs; Client: another program of ours does, and runs this one's exchanges; Alone:
    // this program talks to the hubs by itself, as if no other of ours ran.
    enum class Role { Electing, Owner, Client, Alone };

    struct Request
    {
        QByteArray bytes;
        quint32 localAddress = 0;
        quint16 localPort = 0;     // 0: any local port
        quint32 remoteAddress = 0; // 0: 255.255.255.255, and a reply from any sender counts
        quint16 remotePort = 0;
        int timeoutMs = 0;         // below 1: send only
        bool noReply = false;
        Priority priority = Priority::Operator;
    };

    // code: SENDRECV_OK / SENDRECV_FAILED / SENDRECV_TIMEOUT; reply: the whole datagram.
    using Callback = std::function<void(int code, const QByteArray &reply)>;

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
    struct Discovery
    {
        QByteArray request;
        QVector<Adapter> adapters;
        quint16 localPort = 0;
        quint16 remotePort = 0;
        int slotSize = 0;
        int maxReplies = 0;
        int windowMs = 0;
    };
    // count is -1 when no adapter could send.
    using DiscoveryCallback = std::function<void(int count, const QVector<Collected> &replies)>;

    // In context's thread: queues request behind the requests to the same hub (an operator
    // request before the periodic ones still waiting) and returns its ticket (0: the program is
    // ending and nothing will answer). done runs in context's thread with the exchange's end.
    quint64 Submit(const Request &request, QObject *context, Callback done);
    // In context's thread: the request is no longer wanted. One still waiting is not sent;
    // one in flight runs out. Its callback does not run.
    void Cancel(QObject *context, quint64 ticket);
    // In context's thread: the same for every request the context has under way.
    void CancelAll(QObject *context);
    // Any thread: of these tickets, requests still waiting are not sent.
    void CancelTickets(const std::vector<quint64> &tickets);

    // Broadcasts the discovery request from each adapter's socket and collects one reply per
    // sender for its window, also replies that hubs outside the adapter's subnet send by
    // broadcast. One discovery at a time; later ones wait their turn. done as for Submit.
    quint64 SubmitDiscovery(const Discovery &discovery, QObject *context, DiscoveryCallback done);

    // Any thread: the program is done with the hub at remoteAddress. Every request to it that
    // waits or is in flight ends at once as failed, and nothing more is sent to it but a
    // release, until OpenHub. Returns without waiting for the link.
    void CloseHub(quint32 remoteAddress);
    void OpenHub(quint32 remoteAddress);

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

    // Any thread: what the program should tell the user about port 9999, for example that a
    // program not of ours holds it; empty when all is well.
    QString PortNotice() const;
    // What PortNotice says when a program not of ours holds the port.
    static QString ForeignPortNotice();
    Role role() const { return Role(currentRole.load()); }

private:
    class Sharing;
    friend class Sharing;
    struct Socket;
    struct Pending;
    struct HubQueue;
    struct Window;

    HubLink();
    ~HubLink() override;
    static void shutdown();
    // Runs work in the link's thread.
    void post(std::function<void()> work);

    // Link thread only from here on.
    void enqueue(Pending *p);
    void startNext(HubQueue &q);
    void finish(HubQueue &q, int code, const QByteArray &reply);
    bool isClosedFor(const Pending &p) const;
    void dropTickets(const std::vector<quint64> &tickets);
    // Drops every request and discovery still waiting whose (peer, ticket, sent without awaiting
    // an answer) matches.
    void dropWaiting(const std::function<bool(quint32 peer, quint64 ticket, bool sendOnly)> &matches);
    static bool sendOnly(const Pending &p);
    static bool sendOnly(const Window &w);
    void addWindow(Window *w);
    void openWindow(Window *w);
    void closeWindow();
    void startSweep();
    Socket *socketFor(quint32 localAddress, quint16 localPort, bool fallback);
    // Reads what the socket holds now; beforeRequest: it was there before a request went out.
    void readPending(Socket *s, bool beforeRequest);
    // Reads one datagram; false when the socket held none.
    bool readOne(Socket *s, bool beforeRequest);
    // One timer ends the waits of every hub: armed for the earliest deadline, and only moved
    // when a new one comes before it.
    void armDeadline(qint64 deadlineNs);
    void deadlinesDue();
    void route(Socket *s, const QByteArray &data, quint32 sender, quint16 senderPort, int interfaceIndex,
               bool beforeRequest);
    void countDrop(int reason);
    // Where a request or a discovery goes: the hub queues here, the owner, or a wait until the
    // link knows which.
    void dispatch(Pending *p);
    void dispatchWindow(Window *w);
    void forward(Pending *p);
    void forwardWindow(Window *w);
    void flushHeld();
    void roleTaken(Role role);
    void claimPort();
    void ownerLost();
    void deliver(Pending *p, int code, const QByteArray &reply);
    void deliverWindow(Window *w);
    // Ends with code every request of peer to remote that waits (and the one in flight).
    void endRequestsOf(quint32 peer, quint32 remote);
    void peerGone(quint32 peer);
    void setNotice(const QString &text);
    bool bindUdp(QUdpSocket *udp, quint32 localAddress, quint16 localPort);
    // Client: an owner that stops answering does not hold this program's requests for ever.
    void watchOwner();
    void ownerOverdue();
    void heardFromOwner();

    QThread *thread = nullptr;
    std::atomic<quint64> nextTicket{1};
    std::map<quint64, std::unique_ptr<Socket>> sockets;
    std::map<quint32, std::unique_ptr<HubQueue>> hubs;
    QVector<Window *> windows;  // the first one listens, the others wait their turn
    QTimer *windowTimer = nullptr;
    bool listening = false;  // the first window collects
    std::set<std::pair<quint32, quint32>> closedHubs;  // (peer, hub); this program is peer 0
    std::unique_ptr<Sharing> sharing;
    std::atomic<int> currentRole{int(Role::Electing)};
    bool serving = false;  // the hub queues here run (Owner once the port is claimed, Alone)
    std::deque<Pending *> held;  // submitted while the link did not know where they go
    std::deque<Window *> heldWindows;
    std::map<quint64, Pending *> forwarded;  // Client: with the owner, by ticket
    std::map<quint64, Window *> forwardedWindows;
    QTimer *claimTimer = nullptr;
    QTimer *ownerWatch = nullptr;
    qint64 heardNs = 0;  // Client: when the owner last answered, on the link's clock
    bool ownerHung = false;
    int claimTries = 0;
    mutable std::mutex noticeLock;
    QString notice;
    QTimer *sweep = nullptr;
    QTimer *deadlines = nullptr;
    qint64 armedNs = 0;  // when deadlines fires, while it is active
    QElapsedTimer clock;  // the deadlines' clock
    QByteArray receiveBuffer;  // one for every read: the largest datagram fits
    std::atomic<quint64> droppedCounts[4];
};

Q_DECLARE_METATYPE(QVector<HubLink::Collected>)
