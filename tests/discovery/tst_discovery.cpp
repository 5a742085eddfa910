// Hub discovery on loopback: scripted hubs answer the broadcast from 127.0.0.x at chosen
// moments. Reply offsets are written as numbers on purpose.
#include "support/UdpResponder.h"

#include "support/HubSim.h"
#include "support/TestEnv.h"

#include "hub/wire/HubLink.h"
#include "hub/protocol/HubCommands.h"
#include "hub/wire/HubRequests.h"
#include "hub/wire/BlockingExchange.h"
#include "hub/wire/HubDiscovery.h"
#include "hub/wire/PacketTrace.h"
#include "hub/wire/TimingPolicy.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

#include <cstring>

using namespace TestNet;

namespace {

// The suite runs the discovery window and the time-outs at a fifth of the field's; the
// scripted hubs' delays below are written in the field's time and shrink with them, so early
// stays early and late stays late.
int scaled(int fieldMs) { return qMax(1, int(fieldMs * TimingPolicy::Scale())); }

struct Scripted
{
    const char *from;
    int delayMs;  // after the broadcast arrived, in the field's time
    QByteArray bytes;
    quint16 fromPort = 8887;  // hubs answer from their port; anything else is a forgery
};

// Hears every broadcast to port 8887 and plays the script once per broadcast.
class ScriptedHubs
{
public:
    explicit ScriptedHubs(std::vector<Scripted> script)
        : m_script(std::move(script)),
          m_listener(0, 8887, [this](int, const QByteArray &req, quint32 from, quint16 port) {
              std::lock_guard<std::mutex> g(m_mutex);
              m_requests.push_back(req);
              m_threads.emplace_back([this, from, port] { play(from, port); });
          })
    {
    }
    ~ScriptedHubs()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            threads.swap(m_threads);
        }
        for (auto &t : threads)
            t.join();
    }
    bool ok() const { return m_listener.ok(); }
    std::vector<QByteArray> requests() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_requests;
    }

private:
    void play(quint32 to, quint16 port)
    {
        const auto start = std::chrono::steady_clock::now();
        std::vector<Scripted> sorted = m_script;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Scripted &a, const Scripted &b) { return a.delayMs < b.delayMs; });
        for (const Scripted &s : sorted) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(scaled(s.delayMs)));
            const int fd = openUdp(ip(s.from), s.fromPort);
            sendTo(fd, s.bytes, to, port);
            ::close(fd);
        }
    }

    std::vector<Scripted> m_script;
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_requests;
    std::vector<std::thread> m_threads;
    UdpListener m_listener;  // last: starts once the rest is built
};

QByteArray hubReply(quint32 serial, quint8 kind, const QByteArray &name, int size = 98, quint8 command = 0)
{
    QByteArray r(qMax(size, 98), '\0');
    r.replace(0, 4, "*ZOQ");
    r[6] = char(command);
    qToLittleEndian(serial, r.data() + 10);
    qToLittleEndian(quint32(0xA5A5), r.data() + 14);
    r[18] = 3;
    r[19] = 1;
    r[20] = 7;
    r[21] = char(kind);
    r.replace(34, qMin(name.size(), size - 34), name.left(size - 34));
    r.resize(size);
    qToLittleEndian(quint16(size), r.data() + 4);
    return r;
}

QString nameOf(const HubInfo &h) { return h.nameText(); }

}  // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        HubDiscovery::SetAdapterFilter(0xFFFFFFFFu);
        TimingPolicy::SetScale(TestEnv::kTimingScale);
    }
    void cleanup()
    {
        HubDiscovery::SetAdapterFilter(0xFFFFFFFFu);
        TimingPolicy::Reset();
    }

    void adapters()
    {
        AdapterInfo table[32];
        QCOMPARE(HubDiscovery::GetAdapters(table, 32), 1);  // the namespace holds loopback only
        QCOMPARE(table[0].name, QStringLiteral("lo"));
        QCOMPARE(table[0].address, ip("127.0.0.1"));
        QCOMPARE(table[0].mask, 0xFF000000u);
        QCOMPARE(HubDiscovery::GetAdapters(table, 0), 0);

        quint32 address = 0, mask = 0;
        QVERIFY(HubDiscovery::FindAdapter(QStringLiteral("LO"), &address, &mask));
        QCOMPARE(address, ip("127.0.0.1"));
        QCOMPARE(mask, 0xFF000000u);
        mask = 7;
        QVERIFY(!HubDiscovery::FindAdapter(QStringLiteral("eth-gone"), &address, &mask));
        QCOMPARE(address, 0xFFFFFFFFu);
        QCOMPARE(mask, 7u);
    }

    void hubsInArrivalOrder()
    {
        ScriptedHubs hubs({{"127.0.0.3", 100, hubReply(12345678, 20, "Crash Rig")},
                           {"127.0.0.2", 300, hubReply(5, 12, "Mini")}});
        QVERIFY(hubs.ok());
        HubInfo found[8];
        std::memset(found, 0xEE, sizeof found);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(BlockingExchange::DiscoverHubs(found, 8), 2);
        QVERIFY2(timer.elapsed() >= scaled(1450), qPrintable(QString::number(timer.elapsed())));

        QCOMPARE(int(hubs.requests().size()), 1);
        QCOMPARE(hubs.requests()[0].toHex(' '), QByteArray::fromHex("245A4F510A00FF000000").toHex(' '));

        const HubInfo &a = found[0];
        QCOMPARE(a.recordSize, 120u);
        QCOMPARE(a.listIndex, 1u);
        QCOMPARE(a.serial, 12345678u);
        QCOMPARE(a.hubId2, 0xA5A5u);
        QCOMPARE(a.kind, 20u);
        QCOMPARE(a.fwMajor, 3u);
        QCOMPARE(a.fwMinor, 1u);
        QCOMPARE(a.fwBuild, 7u);
        QCOMPARE(a.reserved, 0u);
        QCOMPARE(a.hubAddress, ip("127.0.0.3"));
        QCOMPARE(a.hubMask, 0xFF000000u);
        QCOMPARE(a.adapterAddress, ip("127.0.0.1"));
        QCOMPARE(a.adapterMask, 0xFF000000u);
        QCOMPARE(a.isOpen, 0u);
        QCOMPARE(nameOf(a), QStringLiteral("Crash Rig"));
        QCOMPARE(found[1].listIndex, 2u);
        QCOMPARE(found[1].hubAddress, ip("127.0.0.2"));
        QCOMPARE(found[1].kind, 12u);
        QCOMPARE(nameOf(found[1]), QStringLiteral("Mini"));
        QCOMPARE(found[2].recordSize, 0xEEEEEEEEu);  // nothing written past the hubs found
    }

    // Invalid replies are skipped but count for "ZOQ Hub %d"; names are text of at most 63
    // characters; short replies are padded, long ones cut, empty ones ignored.
    void namesAndNumbering()
    {
        QByteArray wrongMagic = hubReply(2, 0, "Wrong");
        wrongMagic[0] = '$';
        QByteArray nul = hubReply(3, 0, QByteArray("\0Hidden", 7));
        QByteArray high = hubReply(4, 0, "\xFFHigh");
        const QByteArray longName = QByteArray("N").repeated(80);
        ScriptedHubs hubs({{"127.0.0.9", 0, QByteArray()},
                           {"127.0.0.2", 60, hubReply(1, 0, "<b>Rig</b> & co")},
                           {"127.0.0.3", 120, wrongMagic},
                           {"127.0.0.4", 180, nul},
                           {"127.0.0.5", 240, high},
                           {"127.0.0.6", 300, hubReply(6, 0, longName, 1400)},
                           {"127.0.0.7", 360, QByteArray("*ZOQ\x0B\0\0\0\0\0\x07", 11)}});
        HubInfo found[8];
        QCOMPARE(BlockingExchange::DiscoverHubs(found, 8), 5);
        QCOMPARE(nameOf(found[0]), QStringLiteral("<b>Rig</b> & co"));  // kept as typed
        // The reply without the discovery magic took no place in the list.
        QCOMPARE(nameOf(found[1]), QStringLiteral("ZOQ Hub 2"));
        QCOMPARE(nameOf(found[2]), QStringLiteral("ZOQ Hub 3"));
        QCOMPARE(nameOf(found[3]), QString(63, QLatin1Char('N')));
        QCOMPARE(found[3].name[63], '\0');
        QCOMPARE(nameOf(found[4]), QStringLiteral("ZOQ Hub 5"));
        QCOMPARE(found[4].serial, 7u);
        QCOMPARE(found[4].kind, 0u);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(found[i].listIndex, quint32(i + 1));
        QCOMPARE(found[1].serial, 3u);
        QCOMPARE(found[2].serial, 4u);
    }

    void duplicatesAndTheSixteenSenderCap()
    {
        std::vector<Scripted> script;
        QVector<QByteArray> senders;
        for (int i = 0; i < 18; ++i)
            senders.append(QByteArray("127.0.0.") + QByteArray::number(10 + i));
        for (int i = 0; i < 18; ++i)
            script.push_back({senders[i].constData(), 40 + 25 * i, hubReply(quint32(100 + i), 0, "Hub")});
        script.push_back({senders[0].constData(), 30 + 25 * 18, hubReply(999, 0, "Again")});
        ScriptedHubs hubs(script);

        const QByteArray request = HubCommands::BuildDiscover();
        QByteArray area(16 * 98, '\0');
        ReplySource sources[16];
        const int n = BlockingExchange::BroadcastAll(request.constData(), request.size(), area.data(), 98, sources, 16,
                                               8887, 0, 9999, TimingPolicy::DiscoveryWindowMs());
        QCOMPARE(n, 16);
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(sources[i].hubAddress, ip(senders[i].constData()));
            QCOMPARE(sources[i].adapterAddress, ip("127.0.0.1"));
            QCOMPARE(qFromLittleEndian<quint32>(area.constData() + 98 * i + 10), quint32(100 + i));
        }

        HubInfo found[8];
        QCOMPARE(BlockingExchange::DiscoverHubs(found, 8), 8);  // capacity bounds the records
        QCOMPARE(found[7].listIndex, 8u);
        QCOMPARE(found[0].serial, 100u);  // the first reply of a sender stands
    }

    // A reply 150 ms after the window: the margin is the field's own, since the time between
    // a window's end and the socket's last read does not shrink with the scale.
    void lateReplyIsNotCollected()
    {
        TimingPolicy::Reset();
        ScriptedHubs hubs({{"127.0.0.2", 200, hubReply(1, 0, "Early")},
                           {"127.0.0.3", 1650, hubReply(2, 0, "Late")}});
        HubInfo found[8];
        QCOMPARE(BlockingExchange::DiscoverHubs(found, 8), 1);
        QCOMPARE(nameOf(found[0]), QStringLiteral("Early"));
        QThread::msleep(400);  // the late reply lands on the program's port and is dropped
    }

    void adapterFilter_data()
    {
        QTest::addColumn<quint32>("filter");
        QTest::addColumn<int>("hubs");
        QTest::newRow("all (0xFFFFFFFF)") << 0xFFFFFFFFu << 1;
        QTest::newRow("all (0)") << 0u << 1;
        QTest::newRow("loopback") << ip("127.0.0.1") << 1;
        QTest::newRow("no such adapter") << ip("10.1.2.3") << 0;
    }
    void adapterFilter()
    {
        QFETCH(quint32, filter);
        QFETCH(int, hubs);
        ScriptedHubs script({{"127.0.0.2", 50, hubReply(1, 0, "Only")}});
        HubDiscovery::SetAdapterFilter(filter);
        QCOMPARE(HubDiscovery::AdapterFilter(), filter);
        HubInfo found[8];
        QCOMPARE(BlockingExchange::DiscoverHubs(found, 8), hubs);
        QCOMPARE(int(script.requests().size()), hubs);  // a filtered-out adapter sends nothing
    }

    // A discovery and an exchange with one of the hubs at the same time: each gets its own,
    // whether the hub's replies name their command or not.
    void discoveryBesideAnExchange_data()
    {
        QTest::addColumn<QByteArray>("statusReply");
        QTest::addColumn<quint8>("discoveryCommand");
        const QByteArray status(136, '\x5A');
        QTest::newRow("plain reply header") << replyWith(0, status) << quint8(0);
        QByteArray named = replyWith(0, status);
        named[0] = '*';
        named[6] = char(3);
        QTest::newRow("replies name their command") << named << quint8(255);
        QByteArray unnamed = replyWith(0, status);
        unnamed[0] = '*';
        QTest::newRow("replies start *ZOQ, byte 6 zero") << unnamed << quint8(0);
    }
    void discoveryBesideAnExchange()
    {
        QFETCH(QByteArray, statusReply);
        QFETCH(quint8, discoveryCommand);
        UdpResponder hub("127.0.0.2", [statusReply](const QByteArray &, QByteArray *reply) {
            *reply = statusReply;
            return true;
        }, scaled(400));
        ScriptedHubs hubs({{"127.0.0.2", 100, hubReply(1, 0, "Two", 98, discoveryCommand)},
                           {"127.0.0.3", 200, hubReply(2, 0, "Three", 98, discoveryCommand)}});
        int rc = -1;
        QByteArray buffer(146, '\0');
        int length = 0;
        std::thread exchange([&] {
            const QByteArray req = HubCommands::BuildGetStatus();
            rc = BlockingExchange::SendRecv(req.constData(), req.size(), buffer.data(), buffer.size(), 8887, 3000,
                                      ip("127.0.0.1"), ip("127.0.0.2"), 9999, false, &length);
        });
        HubInfo found[8];
        const int n = BlockingExchange::DiscoverHubs(found, 8);
        exchange.join();
        QCOMPARE(n, 2);
        QCOMPARE(nameOf(found[0]), QStringLiteral("Two"));
        QCOMPARE(nameOf(found[1]), QStringLiteral("Three"));
        QCOMPARE(rc, SENDRECV_OK);
        QCOMPARE(buffer.left(length), statusReply);
    }

    // A discovery reply that arrives just after the window closed, while a configuration write
    // to the same hub waits for its acknowledgement, is neither a hub nor the acknowledgement.
    // At the field's figures, like the test above.
    void lateDiscoveryReplyIsNotAnAcknowledgement()
    {
        TimingPolicy::Reset();
        QByteArray ack = replyWith(0);
        ack[0] = '*';
        UdpResponder hub("127.0.0.2", [ack](const QByteArray &, QByteArray *reply) {
            *reply = ack;
            return true;
        }, 400);
        ScriptedHubs late({{"127.0.0.2", 1650, hubReply(1, 0, "Late")}});
        HubInfo found[8];
        QCOMPARE(BlockingExchange::DiscoverHubs(found, 8), 0);
        HubInfo h;
        std::memset(&h, 0, sizeof h);
        h.hubAddress = ip("127.0.0.2");
        h.adapterAddress = ip("127.0.0.1");
        ConfigBlock c;
        c.clear();
        auto dropped = [] {
            const HubLink::Dropped d = HubLink::instance()->dropped();
            return d.unsolicited + d.beforeRequest;  // depending on when the write went out
        };
        const quint64 before = dropped();
        QCOMPARE(HubRequests::WriteConfig(h, c, false), 0);
        QCOMPARE(int(hub.requests().size()), 1);
        QCOMPARE(dropped(), before + 1);
    }

    // Stray and forged datagrams during a discovery: random bytes, well-framed hub replies that
    // were already waiting before the broadcast went out, and a malformed datagram from a real
    // hub's address ahead of its reply. Only the real hubs are listed.
    void strayDatagramsDuringDiscovery()
    {
        const int forger = openUdp(ip("127.0.0.60"), 0);
        HubInfo found[8];
        BlockingExchange::DiscoverHubs(found, 8);  // the program's socket exists from here on
        // The link reads datagrams as they come: those that came while nothing waited count as
        // unsolicited, those still queued when the broadcast went out as before the request.
        auto notListed = [] {
            const HubLink::Dropped d = HubLink::instance()->dropped();
            return d.unsolicited + d.beforeRequest;
        };
        const quint64 before = notListed();
        for (int i = 0; i < 10; ++i) {
            const int fake = openUdp(ip(QByteArray("127.0.0.") + QByteArray::number(70 + i)), 0);
            sendTo(fake, hubReply(quint32(900 + i), 0, "Queued before"), ip("127.0.0.1"), 9999);
            ::close(fake);
        }
        QThread::msleep(50);
        QByteArray malformed = hubReply(77, 0, "Malformed");
        malformed[4] = char(50);  // a length field that is not its size
        QByteArray requestMagic = hubReply(78, 0, "Request magic");
        requestMagic[0] = '$';
        // Junk from a hub's address, a forgery from its address but another port, and one from
        // this computer's own address: none of them is a hub, and none uses up the real hub's
        // place in the list.
        ScriptedHubs hubs({{"127.0.0.2", 100, malformed},
                           {"127.0.0.2", 120, requestMagic},
                           {"127.0.0.2", 140, hubReply(79, 0, "FORGED port"), 40001},
                           {"127.0.0.1", 160, hubReply(80, 0, "FORGED own")},
                           {"127.0.0.2", 200, hubReply(1, 0, "Real Two")},
                           {"127.0.0.3", 300, hubReply(2, 0, "Real Three")}});
        std::atomic<bool> stop{false};
        std::thread flood([&] {
            QRandomGenerator rng(11);
            while (!stop) {
                sendTo(forger, randomDatagram(rng, 200), ip("127.0.0.1"), 9999);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        const int n = BlockingExchange::DiscoverHubs(found, 8);
        stop = true;
        flood.join();
        ::close(forger);
        QCOMPARE(n, 2);
        QCOMPARE(nameOf(found[0]), QStringLiteral("Real Two"));
        QCOMPARE(found[0].serial, 1u);
        QCOMPARE(nameOf(found[1]), QStringLiteral("Real Three"));
        // The ten replies, and flood datagrams that happened to arrive before the broadcast.
        QVERIFY(notListed() - before >= quint64(10));
    }

    // ---- against the hub emulator ------------------------------------------------------------

    // A hub outside the PC's subnet can only answer by broadcast; it is listed like the hub
    // beside it, bound to the adapter that heard it.
    void hubAnsweringByBroadcast()
    {
        HubSim sim;
        QVERIFY2(sim.start(R"({"hubs": [
            {"address": "127.0.0.2", "kind": 0, "living": false, "name": "Far Hub",
             "faults": {"discoveryByBroadcast": true}},
            {"address": "127.0.0.3", "kind": 12, "living": false, "name": "Near Hub"}]})"),
                 qPrintable(sim.output()));
        HubInfo found[8];
        QCOMPARE(BlockingExchange::DiscoverHubs(found, 8), 2);
        QMap<QString, HubInfo> byName;
        for (int i = 0; i < 2; ++i)
            byName.insert(nameOf(found[i]), found[i]);
        QCOMPARE(byName.keys(), (QStringList{"Far Hub", "Near Hub"}));
        const HubInfo far = byName.value("Far Hub");
        QCOMPARE(far.hubAddress, ip("127.0.0.2"));
        QCOMPARE(far.adapterAddress, ip("127.0.0.1"));
        QCOMPARE(far.adapterMask, 0xFF000000u);
        QCOMPARE(far.hubMask, 0xFF000000u);
        const auto discover = sim.records(CMD_DISCOVER);
        const auto farRecord = std::find_if(discover.begin(), discover.end(),
                                            [](const HubSim::Record &r) { return r.hub == 0; });
        QVERIFY(farRecord != discover.end());
        QCOMPARE(farRecord->faults, QStringList{QStringLiteral("discoveryByBroadcast")});

        // Commands still go to the hub's own address and come back to the adapter's socket.
        StatusBlock s;
        QCOMPARE(HubRequests::ReadStatus(far, s), 0);
    }

    // The emulator's built-in hubs are found and answer every read, while status reads run
    // beside the discovery.
    void emulatedHubs()
    {
        HubSim sim;
        QVERIFY2(sim.start(QByteArray(), {QStringLiteral("--static")}), qPrintable(sim.output()));
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0}, failedReads{0};
        std::thread reader([&] {
            HubInfo rack;
            std::memset(&rack, 0, sizeof rack);
            rack.hubAddress = ip("127.0.0.2");
            rack.adapterAddress = ip("127.0.0.1");
            while (!stop) {
                StatusBlock s;
                ++reads;
                if (HubRequests::ReadStatus(rack, s) != 0 || s.bytes[40] != 1)
                    ++failedReads;
            }
        });
        HubInfo found[8];
        const int n = BlockingExchange::DiscoverHubs(found, 8);
        stop = true;
        reader.join();
        QCOMPARE(n, 3);
        QVERIFY(reads > 0);
        QCOMPARE(failedReads.load(), 0);

        QMap<QString, HubInfo> byName;
        for (int i = 0; i < n; ++i) {
            QCOMPARE(found[i].listIndex, quint32(i + 1));
            byName.insert(nameOf(found[i]), found[i]);
        }
        QCOMPARE(byName.keys(), (QStringList{"Crash Hub C", "Mini Hub B", "Rack Hub A"}));
        const HubInfo rack = byName.value("Rack Hub A");
        QCOMPARE(rack.serial, 12345678u);
        QCOMPARE(FormatSerial(rack.serial), QStringLiteral("H1-1234-5678"));
        QCOMPARE(rack.hubId2, 7001u);
        QCOMPARE(rack.fwMajor, 3u);
        QCOMPARE(rack.fwMinor, 2u);
        QCOMPARE(rack.fwBuild, 14u);
        QCOMPARE(rack.hubAddress, ip("127.0.0.2"));
        QCOMPARE(byName.value("Crash Hub C").kind, 20u);
        QCOMPARE(byName.value("Mini Hub B").kind, 10u);

        const QList<QPair<QString, QVector<int>>> moduleTypes = {
            {"Rack Hub A", {1, 2, 3, 6}}, {"Mini Hub B", {20, 21, 22, 23}}, {"Crash Hub C", {30, 30, 30, 31}}};
        for (const auto &expected : moduleTypes) {
            const HubInfo h = byName.value(expected.first);
            StatusBlock s;
            ConfigBlock c;
            TimingRecord t;
            QCOMPARE(HubRequests::ReadStatus(h, s), 0);
            for (int slot = 0; slot < 4; ++slot)
                QCOMPARE(int(s.bytes[40 + 24 * slot]), expected.second[slot]);
            QCOMPARE(HubRequests::ReadConfig(h, c), 0);
            for (int i = 0; i < 5; ++i) {
                QCOMPARE(HubRequests::ReadTiming(h, i, t), 0);
                QCOMPARE(t.index(), quint32(i));
            }
            int mode = -1;
            quint32 a = 0, b = 0;
            QCOMPARE(HubRequests::ReadBaseInfo(h, mode, a, b), 0);
        }
        const auto discover = sim.records(CMD_DISCOVER);
        QVERIFY(!discover.isEmpty());
        QCOMPARE(discover.first().bytes.toHex(' '), QByteArray::fromHex("245A4F510A00FF000000").toHex(' '));
    }

    // Faulty replies from an emulated hub fail the read and leave the block alone; a datagram
    // that does not start like a hub reply is no reply at all.
    void emulatedFaults_data()
    {
        QTest::addColumn<QByteArray>("faults");
        QTest::addColumn<int>("result");
        QTest::newRow("reply from another address") << QByteArray(R"({"replyFrom": "127.0.0.9"})") << 1;
        QTest::newRow("truncated") << QByteArray(R"({"truncateTo": 50})") << 1;
        QTest::newRow("oversized") << QByteArray(R"({"oversizeBy": 8})") << 1;
        QTest::newRow("refused") << QByteArray(R"({"refuseStatus": 3})") << 1;
        QTest::newRow("dropped") << QByteArray(R"({"dropShare": 1})") << 1;
        QTest::newRow("later than the timeout") << QByteArray(R"({"delayMs": 3400})") << 1;
        QTest::newRow("wrong magic") << QByteArray(R"({"wrongMagic": true})") << 1;
        QTest::newRow("byte 6 left zero") << QByteArray(R"({"zeroCommandByte": true})") << 0;
    }
    void emulatedFaults()
    {
        QFETCH(QByteArray, faults);
        QFETCH(int, result);
        HubSim sim;
        const QByteArray json = R"({"hubs": [{"address": "127.0.0.2", "kind": 0, "living": false,
                                     "modules": [1, 2, 3, 6], "faults": )" + faults + "}]}";
        QVERIFY2(sim.start(json), qPrintable(sim.output()));
        HubInfo h;
        std::memset(&h, 0, sizeof h);
        h.hubAddress = ip("127.0.0.2");
        h.adapterAddress = ip("127.0.0.1");
        StatusBlock s;
        std::memset(s.bytes, 0x77, sizeof s.bytes);
        QCOMPARE(HubRequests::ReadStatus(h, s), result);
        if (result == 0)
            QCOMPARE(int(s.bytes[40]), 1);
        else
            QVERIFY(std::all_of(s.bytes, s.bytes + 136, [](quint8 b) { return b == 0x77; }));
    }

    // A hub that sends every reply twice: the copy arrives while nobody waits and is dropped,
    // so the next exchange gets its own reply.
    void emulatedDuplicatesAreDropped()
    {
        HubSim sim;
        QVERIFY2(sim.start(R"({"hubs": [{"address": "127.0.0.2", "kind": 0, "living": false,
                                          "faults": {"duplicateAfterMs": 300}}]})"),
                 qPrintable(sim.output()));
        HubInfo h;
        std::memset(&h, 0, sizeof h);
        h.hubAddress = ip("127.0.0.2");
        h.adapterAddress = ip("127.0.0.1");
        StatusBlock s;
        QCOMPARE(HubRequests::ReadStatus(h, s), 0);
        QThread::msleep(600);
        ConfigBlock c;  // a 146-byte status copy taken here would not fit the 106-byte reply
        QCOMPARE(HubRequests::ReadConfig(h, c), 0);
    }
};

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
