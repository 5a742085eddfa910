#pragma once

#include "sim/HubModel.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QRandomGenerator>
#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;
class Recorder;

// One emulated hub: answers the UDP protocol on its own address at port 8887 and runs the
// telnet console on port 9999 of the same address. Only loopback peers are answered.
class SimHub : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 TELNET_PORT = 9999;

    // Refusal status bytes of this emulator.
    enum Refusal : quint8 {
        RefuseMalformed = 1,   // wrong magic, length field, header bytes or request size
        RefuseUnknown = 2,     // command this hub does not know
        RefuseArgument = 3,    // index, image or block out of range or out of order
        RefuseState = 4,       // firmware data without a begun upload
        RefuseWriteFailed = 5  // firmware block that the flash "failed" to take (fault)
    };

    SimHub(int index, const HubModel &model, Recorder *recorder, QObject *parent = nullptr);
    ~SimHub() override;

    // Binds the hub's sockets; false with a message when an address or port is taken.
    bool start(QString *error);
    // True when nothing is bound at address:8887 (UDP) and address:9999 (TCP).
    static bool portsFree(quint32 address, bool tcpToo, QString *error);

    int index() const { return m_index; }
    quint32 address() const { return m_model.address; }
    const HubModel &model() const { return m_model; }
    QString describe() const;

    void setFirmwareDumpDir(const QString &dir) { m_dumpDir = dir; }
    void setAddressInUse(std::function<bool(quint32)> inUse) { m_addressInUse = std::move(inUse); }
    void setLiving(bool on) { m_model.living = on && m_model.living; }

    // A datagram that reached the hub, directly or as a broadcast.
    void handleDatagram(const QByteArray &data, const QHostAddress &sender, quint16 port, bool broadcast);
    // One step of the living status: batteries drift, temperatures and currents wander.
    void tick();

    // What the hub would answer now; the tests of the emulator use these too.
    QByteArray statusPayload() const;
    QByteArray discoveryReply() const;

signals:
    void addressChanged(int index, quint32 address);

private:
    struct TelnetSession
    {
        QByteArray received;
        QTimer *timer = nullptr;
        bool finished = false;
    };
    struct Upload
    {
        bool active = false;
        int blocks = 0;
        int image = 0;
        int next = 0;
        QByteArray data;
    };

    bool bindSockets(quint32 address, QString *error);
    void onUdpReadyRead();
    void onTelnetConnection();
    void onTelnetData(QTcpSocket *s);
    void finishTelnet(QTcpSocket *s, bool accepted, const QString &note, quint32 newAddress = 0,
                      int hostBits = -1);
    void moveTo(quint32 address, quint32 mask, QJsonObject *record);

    // A write acknowledged but not kept (forgetFirstWrites); note says so.
    bool forgetWrite(QString *note);
    QByteArray answer(const QByteArray &req, QString *note);
    QByteArray reply(quint8 command, quint8 status, const QByteArray &payload = QByteArray()) const;
    QByteArray firmwareBegin(const QByteArray &req, QString *note);
    QByteArray firmwareData(const QByteArray &req, QString *note);
    QByteArray reboot(const QByteArray &req, QString *note);
    // Works out the reply and its faults into record; a reply due at once is left in answerNow,
    // to be sent once the record is written.
    void sendReply(QByteArray reply, int command, const QHostAddress &requester, quint16 port, QJsonObject *record,
                   std::function<void()> *answerNow);
    // Sends the replies held back for this peer by the lateShare fault.
    void sendHeldReplies(const QHostAddress &peer, quint16 port, QJsonObject *record);
    // After an accepted answer to command: the changes another station makes at that moment.
    void changeElsewhere(int command, QJsonObject *record);
    void sendNow(const QByteArray &bytes, const QHostAddress &to, quint16 port, bool fromOther);

    const int m_index;
    HubModel m_model;
    const HubModel m_origin;  // the values the living status wanders around
    Recorder *m_recorder;
    QUdpSocket *m_udp = nullptr;
    QUdpSocket *m_other = nullptr;  // the "another address" of the replyFrom fault
    QTcpServer *m_telnet = nullptr;
    QHash<QTcpSocket *, TelnetSession> m_sessions;
    double m_dropCredit = 0;
    int m_requestsDropped = 0;                // by dropFirstRequests so far
    int m_writesForgotten = 0;                // by forgetFirstWrites so far
    QHash<int, int> m_answered;               // accepted answers by command, for the changes elsewhere
    Upload m_upload;
    QString m_dumpDir;
    QDeadlineTimer m_silentUntil;
    bool m_rebooting = false;
    quint64 m_ticks = 0;
    QRandomGenerator m_rng;
    int m_repliesOwed = 0;                    // delayed replies to unicast requests not sent yet
    QRandomGenerator m_faultRng;              // draws the shares of the faults
    QHash<quint64, QList<QByteArray>> m_held;  // late replies by peer address:port
    std::function<bool(quint32)> m_addressInUse;
};
