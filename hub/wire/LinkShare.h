#pragma once

#include "hub/wire/LinkFrames.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <map>
#include <vector>

struct sockaddr_un;
class QLocalServer;
class QLocalSocket;
class QTimer;

// How the programs of ours on one PC share the hubs' port 9999. The first to claim the link's
// local name (an abstract Unix socket name: it belongs to the network namespace, like the port,
// and the system frees it the moment its holder ends, even when killed) owns the port and the
// hub link, and serves the others requests and answers over that socket. The others send every
// request to the owner, so each hub still has one exchange in flight across all our programs
// and every reply reaches the program that asked. When the owner ends, the others claim the
// name again: one of them becomes the owner and the rest follow it, and their requests go on.
//
// Who may share: a program of the same user, or, when both belong to the group the package
// makes ("zoq-hub"), a program of another member (the system service's exporter). Each side
// checks the other's credentials from the system, so a stranger can neither use a link nor
// pose as one.
//
// Lives in the link's thread.
class LinkShare : public QObject
{
    Q_OBJECT
public:
    using Role = HubLink::Role;

    // What the link does with what the share hears.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The election ended: Owner (or Alone) serve requests here, Client sends them on.
        virtual void RoleTaken(Role role) = 0;
        // Client: the owner is gone; the requests it had are to be sent again after the next
        // election.
        virtual void OwnerLost() = 0;
        virtual void OwnerAnswered(quint64 ticket, int code, const QByteArray &reply) = 0;
        virtual void OwnerDiscovered(quint64 ticket, int count, const QVector<HubLink::Collected> &replies) = 0;
        // Owner: what a peer asks, already checked.
        virtual void PeerSubmitted(quint32 peer, quint64 ticket, const HubLink::Request &request) = 0;
        virtual void PeerDiscovery(quint32 peer, quint64 ticket, const HubLink::Discovery &discovery) = 0;
        virtual void PeerCancelled(quint32 peer, const std::vector<quint64> &tickets) = 0;
        virtual void PeerClosedHub(quint32 peer, quint32 address, bool closed) = 0;
        virtual void PeerGone(quint32 peer) = 0;
        // What this program should say about port 9999 changed (empty: nothing).
        virtual void Noticed(const QString &text) = 0;
    };

    struct Credentials
    {
        quint32 uid = 0;
        std::vector<quint32> groups;  // primary and supplementary
    };
    // Whether a program with credentials other may use the link of one with own, or serve it;
    // sharedGroup is the group's id, or -1 where the group does not exist.
    static bool MayShare(const Credentials &own, const Credentials &other, qint64 sharedGroup);
    static const char *GroupName() { return "zoq-hub"; }
    // The link's local address (an abstract name) and its length.
    static unsigned Address(sockaddr_un &address);
    // What a program says when the owner of its link holds port 9999 but answers nothing.
    static QString SilentOwnerNotice();

    explicit LinkShare(Host *host, QObject *parent = nullptr);
    ~LinkShare() override;

    // Claims the link's name, or finds its owner; ends with Host::RoleTaken.
    void Elect();

    // Client: sends a frame to the owner; false when there is no owner to send to.
    bool Send(const LinkFrames::Frame &frame);
    // Owner: to one peer, and to every peer.
    void SendTo(quint32 peer, const LinkFrames::Frame &frame);
    void SendToAll(const LinkFrames::Frame &frame);
    // Owner: what this program has to say about the port (empty: all well), told to every peer.
    void Tell(const QString &portNotice);
    // Client: what the owner last said about the port; Alone: why this program is alone.
    QString Notice() const { return notice; }

private:
    struct Peer
    {
        QLocalSocket *socket = nullptr;
        QByteArray buffer;
    };

    void take(Role role);
    void say(const QString &text);
    void retryLater();
    // Connects to the owner; false when nobody listens (yet), true once a role is taken.
    bool tryConnect();
    void electIn(int ms);
    void closeOwner();
    void accept();
    void peerRead(quint32 id);
    void peerFrame(quint32 id, const LinkFrames::Frame &frame);
    void dropPeer(quint32 id);
    void ownerRead();
    void ownerGone();

    Host *host;
    QLocalServer *server = nullptr;
    std::map<quint32, Peer> peers;
    quint32 nextPeer = 1;
    QLocalSocket *owner = nullptr;
    QByteArray ownerBuffer;
    QTimer *retry = nullptr;
    int attempts = 0;
    int quickDrops = 0;  // connections to an owner that ended within a second, in a row
    QElapsedTimer connected;
    QString notice;
    QString portNotice;
};
