/*
 * Runs a set of emulated hubs side by side and hands them the broadcasts they share. Starting goes
 * in a fixed order: probe the ports, bind one wildcard UDP socket, create and start the hubs, then
 * let a timer step their living status. Broadcasts arriving on the wildcard socket go to every hub
 * in the list, while datagrams for an address without a hub are only recorded.
 */
#include "sim/SimServer.h"

#include "hub/protocol/HubBlocks.h"
#include "sim/Recorder.h"
#include "sim/SimHub.h"

#include <QJsonObject>
#include <QNetworkDatagram>
#include <QUdpSocket>

SimServer::SimServer(Recorder *recorder, QObject *parent) : QObject(parent), m_recorder(recorder)
{
}

bool SimServer::start(const QVector<HubModel> &hubs, const Options &options, QString *error)
{
    // Probe every port first, before anything of ours holds port 8887, so a taken address
    // is reported instead of being shared silently.
    for (const HubModel &h : hubs) {
        if (!SimHub::portsFree(h.address, true, error))
            return false;
        // A replyFrom of 0 means no second address; otherwise only its UDP port is probed, not the
        // telnet one.
        if (h.faults.replyFrom != 0 && !SimHub::portsFree(h.faults.replyFrom, false, error))
            return false;
    }
    QUdpSocket probe;
    // DontShareAddress makes this bind fail if another socket holds the port. The probe has to be
    // closed before the shared socket can bind.
    if (!probe.bind(QHostAddress::AnyIPv4, HUB_PORT, QAbstractSocket::DontShareAddress)) {
        *error = QStringLiteral("UDP port %1 is taken on this machine (%2)").arg(HUB_PORT).arg(probe.errorString());
        return false;
    }
    probe.close();

    m_shared = new QUdpSocket(this);
    // Sharing lets the hubs bind the same port on their own addresses next to this wildcard
    // socket.
    if (!m_shared->bind(QHostAddress::AnyIPv4, HUB_PORT, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        *error = QStringLiteral("cannot bind the discovery socket 0.0.0.0:%1: %2").arg(HUB_PORT).arg(m_shared->errorString());
        return false;
    }
    connect(m_shared, &QUdpSocket::readyRead, this, &SimServer::onBroadcastReadyRead);

    for (int i = 0; i < hubs.size(); ++i) {
        auto *hub = new SimHub(i, hubs[i], m_recorder, this);
        hub->setFirmwareDumpDir(options.firmwareDumpDir);
        if (options.frozen)
            hub->setLiving(false);
        // The list is searched at call time, so hubs that have moved count with their current
        // address.
        hub->setAddressInUse([this](quint32 a) { return addressInUse(a); });
        // Appended before starting, so that the cleanup below also deletes a hub that failed to
        // start.
        m_hubs.append(hub);
        if (!hub->start(error)) {
            qDeleteAll(m_hubs);
            m_hubs.clear();
            delete m_shared;
            m_shared = nullptr;
            return false;
        }
    }
    if (!options.frozen) {
        connect(&m_tick, &QTimer::timeout, this, [this] {
            for (SimHub *h : qAsConst(m_hubs))
                h->tick();
        });
        // Intervals below 50 ms are raised: a tickMs of 10 runs at 50.
        m_tick.start(qMax(50, options.tickMs));
    }
    return true;
}

bool SimServer::addressInUse(quint32 address) const
{
    for (const SimHub *h : m_hubs)
        if (h->address() == address || h->model().faults.replyFrom == address)
            return true;
    return false;
}

void SimServer::onBroadcastReadyRead()
{
    while (m_shared->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_shared->receiveDatagram(MAX_DATAGRAM * 4);
        if (d.isNull())
            break;
        const QHostAddress dest = d.destinationAddress();
        bool ok = false;
        const quint32 to = dest.toIPv4Address(&ok);
        // A datagram for an address where no hub lives also lands here; only broadcasts go on.
        const bool broadcast = dest.isNull() || !ok || to == 0xFFFFFFFFu || (to & 0xFF) == 0xFF;
        if (!broadcast) {
            QJsonObject rec;
            rec.insert(QStringLiteral("hub"), -1);
            rec.insert(QStringLiteral("address"), dest.toString());
            rec.insert(QStringLiteral("sender"), QStringLiteral("%1:%2").arg(d.senderAddress().toString()).arg(d.senderPort()));
            rec.insert(QStringLiteral("via"), QStringLiteral("unicast"));
            // A datagram too short to hold the command byte is recorded as -1.
            rec.insert(QStringLiteral("command"), d.data().size() > HDR_COMMAND ? int(quint8(d.data()[HDR_COMMAND])) : -1);
            rec.insert(QStringLiteral("bytes"), QString::fromLatin1(d.data().toHex()));
            rec.insert(QStringLiteral("reply"), QJsonValue());
            rec.insert(QStringLiteral("note"), QStringLiteral("ignored: no hub at this address"));
            m_recorder->write(rec);
            continue;
        }
        for (SimHub *h : qAsConst(m_hubs))
            h->handleDatagram(d.data(), d.senderAddress(), quint16(d.senderPort()), true);
    }
}
