// The hub emulator seen from the wire: every check here uses bytes written out by hand, not
// the program's block definitions, so the emulator cannot share a mistake with the program.
#include "support/HubSim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>
#include <csignal>

namespace {

// A request: "$ZOQ", u16 length, command, three zero bytes, payload.
QByteArray request(quint8 cmd, const QByteArray &payload = QByteArray())
{
    // The header is 10 bytes: four of magic, two of length, one of command and three zeros, so the
    // payload starts at offset 10.
    QByteArray r("$ZOQ", 4);
    // The length field counts the header as well, low byte first: a 96-byte payload gives 106,
    // sent as 6A 00.
    const int len = 10 + payload.size();
    r.append(char(len & 0xFF)).append(char(len >> 8)).append(char(cmd));
    r.append(QByteArray(3, '\0'));
    return r + payload;
}

// Low byte first, as the wire wants it: 2 becomes 02 00 00 00. Used for timing record numbers and
// firmware block indexes.
QByteArray le32(quint32 v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

// The cast matters where char is signed: without it the byte FF would read as -1 instead of 255.
// The offset must lie inside the array, as QByteArray::at() demands, and the wider readers below
// need their last byte inside it too.
int u8(const QByteArray &b, int off) { return quint8(b.at(off)); }
int u16le(const QByteArray &b, int off) { return u8(b, off) | (u8(b, off + 1) << 8); }
// Going through quint16 to qint16 brings the sign back: bytes 2E FB read as 0xFB2E = 64302, which
// becomes -1234.
int i16le(const QByteArray &b, int off) { return qint16(quint16(u16le(b, off))); }
// The upper half is made unsigned before the shift, so a value with its top bit set does not shift
// into the sign of an int.
quint32 u32le(const QByteArray &b, int off) { return quint32(u16le(b, off)) | (quint32(u16le(b, off + 2)) << 16); }

// One datagram out, every datagram that comes back within waitMs.
struct Client
{
    QUdpSocket sock;
    // Port 0 lets the system pick a free port, so several clients can exist at once. Replies come
    // back to that port.
    Client() { sock.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0); }

    // With expect > 0 it stops once that many have come, after listening graceMs longer for
    // any that should not.
    QList<QNetworkDatagram> send(const QByteArray &req, const QString &to, int waitMs = 600, int expect = 1,
                                 int graceMs = 0)
    {
        QList<QNetworkDatagram> got;
        sock.writeDatagram(req, QHostAddress(to), 8887);
        QElapsedTimer t;
        t.start();
        // The deadline, in milliseconds since t started. It begins as the full wait and can only
        // be moved closer.
        qint64 until = waitMs;
        bool allCame = false;
        // With expect = 0 the deadline stays put and the loop listens for the full waitMs, which
        // is how a test shows that nothing, or nothing more, arrives.
        while (t.elapsed() < until) {
            // Datagrams already queued are taken at once. Otherwise the wait is cut into slices of
            // 20 ms, so the deadline is looked at often.
            if (!sock.hasPendingDatagrams() && !sock.waitForReadyRead(20))
                continue;
            // Empties the queue in one go, so the result can hold more than expect datagrams.
            // Tests for surplus replies count on that.
            while (sock.hasPendingDatagrams())
                got.append(sock.receiveDatagram(4096));
            if (expect > 0 && !allCame && got.size() >= expect) {
                allCame = true;
                // The grace period cannot stretch the wait beyond waitMs: with waitMs 500 and
                // graceMs 150, a last reply at 400 ms ends the loop at 500, not 550. With graceMs
                // 0 the loop ends right here.
                until = qMin(until, t.elapsed() + graceMs);
            }
        }
        return got;
    }
    // Gives the bytes of the first datagram, or an empty array on silence, so a size check also
    // tells whether there was an answer. Replies are not matched to requests: one still queued on
    // this socket from an earlier call would be returned as the answer to this one.
    QByteArray exchange(const QByteArray &req, const QString &to, int waitMs = 1500)
    {
        const auto got = send(req, to, waitMs, 1);
        return got.isEmpty() ? QByteArray() : got.first().data();
    }
};

// One hub each of kinds 3, 12 and 20. The tests below compare these values as literal bytes at
// fixed offsets, so a change here needs the same change there. A null module is an empty slot, and
// a null timing entry keeps the position of the records after it: the one spelled out is record 2.
// Many numbers are picked to show byte order, such as 4660 = 0x1234.
const QByteArray STATIC_SET = R"({ "hubs": [
  { "address": "127.0.0.2", "kind": 3, "serial": 12345678, "id2": 258, "firmware": "3.2.14",
    "name": "Rig Left",
    "base": { "revision": "2.1", "ready": 255, "voltage": 24100, "temperature": 255, "error": 33 },
    "modules": [
      { "type": 1, "ports": [2, 1, 0, 3], "error": 10, "ready": 0 },
      null,
      { "type": 3, "ledFlags": 5, "temperature1": 255 },
      { "type": 6, "level": 94, "current": -1234, "voltage": 13000, "cellsTemperature": 255 }
    ],
    "timing": [ null, null, { "channels": [ { "periodNs": 1234500, "exposureNs": 100, "phaseNs": 0 } ],
                              "levels": [255, 10, 0, 128], "presets": [25, 0, 0, 1] } ],
    "baseInfo": { "ptpMode": 1, "ptpAddress": "192.168.0.10", "ptpSecondAddress": "10.0.0.1" } },
  { "address": "127.0.0.3", "kind": 12, "serial": 5, "nameHex": "ff486f6c64",
    "base": { "flags": 67 },
    "modules": [ { "type": 20 }, { "type": 21 },
      { "type": 22, "level": 14, "current": -300, "full": 3000, "warnings": ["chargerHalted", "low"] },
      { "type": 23, "level": 95, "flags": 8, "serial": 4660 } ] },
  { "address": "127.0.0.4", "kind": 20, "serial": 30310042,
    "modules": [ { "type": 30 }, null, { "type": 30, "readyRegister": 6 },
      { "type": 31, "packs": [ { "full": 4660, "level": 90, "remaining": 4000, "voltage": 16600,
                                 "current": -2, "temperature": 28 },
                               { "full": 1, "level": 2, "remaining": 3, "voltage": 4, "current": 5,
                                 "temperature": 6 } ] } ] }
] })";

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data fills the table for the test
// of the same name. The tests that need a running emulator start their own, so hub state does not
// carry over. The addresses and the ports 8887 and 9999 are fixed, so two copies of this program
// cannot run side by side.
class TestSim : public QObject
{
    Q_OBJECT
private slots:
    void helpAndDefaultSet();
    void invalidHubSets_data();
    void invalidHubSets();
    void discoveryFromEachHubAddress();
    void statusBlocks();
    void configAndTimingRoundTrip();
    void nameChangeShowsInDiscovery();
    void refusals_data();
    void refusals();
    void releaseAndBaseInfo();
    void firmwareUpload();
    void firmwareFaults();
    void faults_data();
    void faults();
    void faultsLimitedToCommands();
    void faultShares();
    void discoveryAnsweredByBroadcast();
    void telnetAddressChange();
    void telnetRejectsOtherText_data();
    void telnetRejectsOtherText();
    void takenPortIsReported();
    void livingStatus();
    void randomDatagramsNeverStopIt();
    void cleanStopOnSigint();
};

void TestSim::helpAndDefaultSet()
{
    QString out;
    // runOnce() hands back the exit code and fills out with the printed text. The codes tell
    // failures apart: 1 for the command line, 2 for a refused hub set, 3 for a taken port.
    QCOMPARE(HubSim::runOnce({QStringLiteral("--help")}, &out), 0);
    QVERIFY(out.contains(QLatin1String("--record")));
    QVERIFY(out.contains(QLatin1String("--config")));

    QCOMPARE(HubSim::runOnce({QStringLiteral("--check")}, &out), 0);
    QVERIFY2(out.contains(QLatin1String("127.0.0.2")) && out.contains(QLatin1String("127.0.0.3")) &&
                 out.contains(QLatin1String("127.0.0.4")), qPrintable(out));

    // The printed default set is itself a valid set, read back from standard input.
    const QByteArray json = HubSim::defaultJson();
    QVERIFY(json.contains("\"hubs\""));
    QCOMPARE(HubSim::runOnce({QStringLiteral("--check"), QStringLiteral("--config"), QStringLiteral("-")}, &out, json), 0);
    // The check prints "hub " once per hub, so counting it gives the number of hubs that were
    // read.
    QCOMPARE(out.count(QLatin1String("hub ")), 3);

    // The training set that brings every alarm of the views on screen stays valid.
    QCOMPARE(HubSim::runOnce({QStringLiteral("--check"), QStringLiteral("--config"),
                              QStringLiteral(ZOQ_SOURCE_DIR "/sim/examples/alarms.json")}, &out), 0);
    QCOMPARE(out.count(QLatin1String("hub ")), 4);

    QCOMPARE(HubSim::runOnce({QStringLiteral("--bogus")}, &out), 1);
    // A tick of 5 is refused as a command-line error, while livingStatus() runs with 50.
    QCOMPARE(HubSim::runOnce({QStringLiteral("--tick"), QStringLiteral("5")}, &out), 1);
}

// Each row pairs a faulty hub set with a piece of the message it must cause. Most pieces carry the
// path of the offending key, so a row fails if the set is refused for some other reason.
void TestSim::invalidHubSets_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    // Splices extra keys into a hub that is otherwise valid, so extra must start with a comma. A
    // key given again counts with its later value, which the row "kind too big" uses to replace
    // kind 0 by 256.
    const auto hub = [](const char *extra) {
        return QByteArray(R"({"hubs":[{"address":"127.0.0.2","kind":0)") + extra + "}]}";
    };
    QTest::newRow("not json") << QByteArray("{\"hubs\": [\n{,}]}") << "line 2";
    QTest::newRow("no hubs") << QByteArray(R"({"hubs":[]})") << "hubs: must be an array";
    // The hub list is empty too, which the row above refuses, so here the unknown key must be
    // reported in spite of the second error.
    QTest::newRow("unknown top key") << QByteArray(R"({"hubs":[],"x":1})") << "x: unknown key";
    QTest::newRow("missing address") << QByteArray(R"({"hubs":[{"kind":0}]})") << "hubs[0].address: is required";
    QTest::newRow("outside loopback") << QByteArray(R"({"hubs":[{"address":"192.168.0.5","kind":0}]})") << "loopback";
    // 127.1 is a short form that some address parsers read as 127.0.0.1. Only four written-out
    // parts are accepted.
    QTest::newRow("sloppy address") << QByteArray(R"({"hubs":[{"address":"127.1","kind":0}]})") << "IPv4 address";
    QTest::newRow("same address twice")
        << QByteArray(R"({"hubs":[{"address":"127.0.0.2","kind":0},{"address":"127.0.0.2","kind":10}]})")
        << "hubs[1].address: another hub";
    QTest::newRow("unknown hub key") << hub(R"(,"colour":"red")") << "hubs[0].colour: unknown key";
    QTest::newRow("kind too big") << hub(R"(,"kind":256)") << "kind: must be 0 to 255";
    QTest::newRow("fraction") << hub(R"(,"serial":1.5)") << "serial: must be a whole number";
    // 65 characters, one more than the name field holds.
    QTest::newRow("long name") << hub(R"(,"name":"12345678901234567890123456789012345678901234567890123456789012345")")
                               << "name: must be a text of at most 64";
    QTest::newRow("level range") << hub(R"(,"modules":[{"type":6,"level":256}])") << "hubs[0].modules[0].level: must be 0 to 255";
    // The allowed keys depend on the module type: level is valid for type 6 but unknown for type
    // 1.
    QTest::newRow("key of another module")
        << hub(R"(,"modules":[{"type":1,"level":50}])") << "hubs[0].modules[0].level: unknown key";
    QTest::newRow("warning name") << hub(R"(,"modules":[null,null,{"type":22,"warnings":["hot"]}])")
                                  << "hubs[0].modules[2].warnings[0]: must be one of";
    QTest::newRow("five modules") << hub(R"(,"modules":[1,1,1,1,1])") << "modules: must be an array of at most 4";
    // On a kind 20 hub the fourth slot does not take a type 1 module, though the same type is
    // accepted in the first slot of a kind 3 hub. The bare numbers are a short way to write
    // modules with nothing but a type.
    QTest::newRow("twelve-port battery slot")
        << QByteArray(R"({"hubs":[{"address":"127.0.0.2","kind":20,"modules":[30,30,30,1]}]})") << "modules[3]";
    QTest::newRow("config size") << hub(R"(,"config":"0011")") << "config: must hold exactly 96 bytes";
    // The status payload of this hub is 136 bytes, the 146-byte reply less its header, so 135 is
    // the last offset a patch can reach.
    QTest::newRow("patch offset") << hub(R"(,"statusPatch":{"136":1})") << "statusPatch.136: offset must be 0 to 135";
    // Timing records count in units of 100 ns, so 150 ns has no exact value on the wire and is
    // refused instead of rounded.
    QTest::newRow("period unit") << hub(R"(,"timing":[{"channels":[{"periodNs":150}]}])")
                                 << "timing[0].channels[0].periodNs: must be a whole multiple of 100";
    // Numbers beyond every integer type are refused by range, never cast first.
    QTest::newRow("huge serial") << hub(R"(,"serial":1e300)") << "serial: must be a whole number from 0 to 4294967295";
    QTest::newRow("huge level") << hub(R"(,"modules":[{"type":6,"level":1e300}])") << "modules[0].level: must be 0 to 255";
    QTest::newRow("huge port") << hub(R"(,"modules":[{"type":1,"ports":[-1e300]}])")
                               << "modules[0].ports[0]: must be a whole number from 0 to 3";
    QTest::newRow("huge patch byte") << hub(R"(,"statusPatch":{"0":1e300})") << "statusPatch.0: must be a byte value";
    QTest::newRow("huge period") << hub(R"(,"timing":[{"channels":[{"periodNs":1e300}]}])")
                                 << "periodNs: must be a whole multiple of 100";
    QTest::newRow("huge command") << hub(R"(,"faults":{"commands":[1e300]})") << "commands[0]: must be a command code";
    QTest::newRow("drop share") << hub(R"(,"faults":{"dropShare":1.5})") << "faults.dropShare";
    QTest::newRow("late share") << hub(R"(,"faults":{"lateShare":-0.1})") << "faults.lateShare: must be a number from 0 to 1";
    // A number does not stand in for a boolean: 1 is refused where true is meant.
    QTest::newRow("broadcast flag") << hub(R"(,"faults":{"discoveryByBroadcast":1})")
                                    << "faults.discoveryByBroadcast: must be true or false";
    QTest::newRow("reply from a hub")
        << QByteArray(R"({"hubs":[{"address":"127.0.0.2","kind":0,"faults":{"replyFrom":"127.0.0.3"}},{"address":"127.0.0.3","kind":0}]})")
        << "replyFrom: address of a hub";
}

void TestSim::invalidHubSets()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    QString out;
    // Runs the check alone, with the set on standard input. Exit code 2 means the hub set was
    // refused.
    QCOMPARE(HubSim::runOnce({QStringLiteral("--check"), QStringLiteral("--config"), QStringLiteral("-")}, &out, json), 2);
    QVERIFY2(out.contains(message), qPrintable(out));

    // The same set stops a real start with the same message, before any socket opens.
    HubSim sim;
    QVERIFY(!sim.start(json));
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY2(sim.output().contains(message), qPrintable(sim.output()));
}

void TestSim::discoveryFromEachHubAddress()
{
    HubSim sim;
    QVERIFY2(sim.start(QByteArray(), {QStringLiteral("--static")}), qPrintable(sim.output()));

    // The discovery request as the program sends it: from port 9999 to the limited broadcast.
    QUdpSocket s;
    // ShareAddress lets this socket hold port 9999 next to others that bind it in the same way.
    QVERIFY(s.bind(QHostAddress(QStringLiteral("127.0.0.1")), 9999, QUdpSocket::ShareAddress));
    // This spells "$ZOQ", length 10, command 255 and three zeros. The explicit size is needed
    // because the text holds zero bytes, and without it the array would end at the first of them.
    const QByteArray disc("\x24\x5A\x4F\x51\x0A\x00\xFF\x00\x00\x00", 10);
    QCOMPARE(s.writeDatagram(disc, QHostAddress::Broadcast, 8887), qint64(10));
    // Keyed by sender, so a second reply from one hub does not count as another hub. The map is
    // sorted, which lets the keys be compared with a list in fixed order.
    QMap<QString, QByteArray> replies;
    QElapsedTimer t;
    t.start();
    // Ends as soon as three different hubs have answered, and otherwise after 1.5 seconds.
    while (t.elapsed() < 1500 && replies.size() < 3) {
        if (s.waitForReadyRead(50))
            while (s.hasPendingDatagrams()) {
                const QNetworkDatagram d = s.receiveDatagram();
                QCOMPARE(d.senderPort(), 8887);
                replies.insert(d.senderAddress().toString(), d.data());
            }
    }
    QCOMPARE(replies.keys(), (QStringList{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));

    const QByteArray rack = replies.value(QStringLiteral("127.0.0.2"));
    QCOMPARE(rack.size(), 98);
    // Replies start with 2A, an asterisk, where requests start with 24, a dollar sign. The other
    // three magic bytes are the same.
    QCOMPARE(rack.left(4), QByteArray("\x2A\x5A\x4F\x51", 4));
    QCOMPARE(rack.mid(10, 4), QByteArray("\x4E\x61\xBC\x00", 4));  // 12345678
    QCOMPARE(rack.mid(18, 4), QByteArray("\x03\x02\x0E\x00", 4));  // 3.2.14, kind 0
    // The name field starts at offset 34 and takes 64 bytes up to offset 97, the last of the
    // reply. The comparison includes the zero that ends the name.
    QCOMPARE(rack.mid(34, 11), QByteArray("Rack Hub A\0", 11));
    QCOMPARE(u8(rack, 97), 0);
    QCOMPARE(u8(replies.value(QStringLiteral("127.0.0.3")), 21), 10);
    QCOMPARE(u8(replies.value(QStringLiteral("127.0.0.4")), 21), 20);

    // The emulator's records reach the test by another way than the UDP replies, so having the
    // replies does not mean the records are in. Wait for them before reading.
    QVERIFY(sim.waitForRecords(255, 3));
    const auto got = sim.records(255);
    QCOMPARE(got.size(), 3);
    for (const HubSim::Record &r : got) {
        QCOMPARE(r.via, QStringLiteral("broadcast"));
        QCOMPARE(r.bytes, disc);
        QCOMPARE(r.sender, QStringLiteral("127.0.0.1:9999"));
        QVERIFY(r.replied);
    }

    // Only discovery is answered to a broadcast, and no hub answers for an address it lacks.
    sim.clearRecords();
    QCOMPARE(s.writeDatagram(request(3), QHostAddress::Broadcast, 8887), qint64(10));
    QCOMPARE(s.writeDatagram(disc, QHostAddress(QStringLiteral("127.0.0.9")), 8887), qint64(10));
    QVERIFY(sim.waitForRecords(-1, 4));
    QVERIFY(!s.waitForReadyRead(300));
    for (const HubSim::Record &r : sim.records()) {
        QVERIFY(!r.replied);
        QVERIFY(r.note.startsWith(QLatin1String("ignored")));
    }
    // Hub -1 marks a datagram sent to an address that no hub in the set has.
    QCOMPARE(sim.records(255).first().hub, -1);
}

void TestSim::statusBlocks()
{
    HubSim sim;
    QVERIFY2(sim.start(STATIC_SET, {QStringLiteral("--static")}), qPrintable(sim.output()));
    Client c;

    // Rack hub: 146 bytes, status 0, command echoed.
    const QByteArray rack = c.exchange(request(3), QStringLiteral("127.0.0.2"));
    QCOMPARE(rack.size(), 146);
    // The length field of a reply counts its header too, so it equals the size of the datagram.
    QCOMPARE(u16le(rack, 4), 146);
    QCOMPARE(u8(rack, 6), 3);
    QCOMPARE(u8(rack, 9), 0);
    // Drops the header, so the offsets below count from the start of the payload. The module slots
    // start at 40, 64, 88 and 112 and take 24 bytes each, which ends at 136.
    const QByteArray s = rack.mid(10);
    // Major and minor revision share one byte, the major number in the upper four bits.
    QCOMPARE(u8(s, 1), 0x21);           // revision 2.1
    QCOMPARE(u16le(s, 3), 24100);
    QCOMPARE(u8(s, 13), 255);           // board temperature not available
    QCOMPARE(u8(s, 16), 0x21);          // base error
    // slot A camera hub at 40: ports 2,1,0,3 -> 0b11000110, error 10, not ready
    QCOMPARE(s.mid(40, 4), QByteArray("\x01\x12\x00\xC6", 4));
    // Error 10 stands at byte 10 of the slot entry. In the port byte compared above, port i takes
    // the two bits from 2 * i up: 2 + (1 << 2) + (0 << 4) + (3 << 6) = 198 = C6.
    QCOMPARE(u8(s, 50), 10);
    QCOMPARE(s.mid(64, 24), QByteArray(24, '\0'));  // slot B empty
    QCOMPARE(u8(s, 88), 3);
    QCOMPARE(u8(s, 92), 255);           // light controller temperature 1
    // The set's ledFlags are in the lower four bits. The mask leaves the upper four out of the
    // check.
    QCOMPARE(u8(s, 99) & 0x0F, 5);      // its flags
    // slot D rack battery at 112
    QCOMPARE(u8(s, 112), 6);
    QCOMPARE(u8(s, 117), 255);          // cells temperature
    // The current is at byte 6 of the entry, the voltage at 8 and the level at 10, the words low
    // byte first: -1234 is 0xFB2E and 13000 is 0x32C8. livingStatus() reads the same offsets.
    QCOMPARE(s.mid(118, 5), QByteArray("\x2E\xFB\xC8\x32\x5E", 5));  // -1234 mA, 13000 mV, 94 %

    // Mini hub: battery words little-endian, warning flags in byte 15 of the entry.
    const QByteArray mini = c.exchange(request(3), QStringLiteral("127.0.0.3")).mid(10);
    QCOMPARE(mini.size(), 136);
    QCOMPARE(u8(mini, 30), 67);
    QCOMPARE(u8(mini, 88), 22);
    QCOMPARE(i16le(mini, 94), -300);
    QCOMPARE(u8(mini, 98), 14);
    // The set gives no remaining charge for this battery, so the emulator works it out from full
    // and level: 3000 * 14 / 100 = 420.
    QCOMPARE(u16le(mini, 99), 420);     // remaining = 3000 * 14 %
    QCOMPARE(u16le(mini, 101), 3000);
    // 0x17 has four bits set although the set names just two warnings, so the emulator adds bits
    // of its own to those asked for.
    QCOMPARE(u8(mini, 103), 0x17);      // enabled, charger, halted, low
    QCOMPARE(u8(mini, 112), 23);
    QCOMPARE(u16le(mini, 113), 4660);
    QCOMPARE(u8(mini, 127), 0x08);

    // Twelve-port hub: 154 bytes; two 16-byte big-endian battery records at payload 112.
    const QByteArray tw = c.exchange(request(3), QStringLiteral("127.0.0.4"));
    // The payload is 144 bytes here, not 136: the fourth slot gives way to two records of 16
    // bytes, 112 + 2 * 16 = 144, and the header makes 154.
    QCOMPARE(tw.size(), 154);
    const QByteArray t = tw.mid(10);
    QCOMPARE(u8(t, 40), 30);
    QCOMPARE(t.mid(64, 24), QByteArray(24, '\0'));
    // Byte 3 of the entry at 88, which carries the readyRegister value of that module.
    QCOMPARE(u8(t, 91), 6);
    // High byte first, unlike the rest of the block: full 0x1234 = 4660, level 0x5A = 90,
    // remaining 0x0FA0 = 4000, voltage 0x40D8 = 16600, current 0xFFFE = -2, temperature 0x1C = 28,
    // then six zero bytes.
    QCOMPARE(t.mid(112, 16), QByteArray("\x12\x34\x5A\x0F\xA0\x40\xD8\xFF\xFE\x1C\0\0\0\0\0\0", 16));
    // The second pack holds 1 to 6 in field order, so two swapped fields or a wrong record stride
    // show at once.
    QCOMPARE(t.mid(128, 16), QByteArray("\x00\x01\x02\x00\x03\x00\x04\x00\x05\x06\0\0\0\0\0\0", 16));
}

void TestSim::configAndTimingRoundTrip()
{
    HubSim sim;
    QVERIFY2(sim.start(STATIC_SET, {QStringLiteral("--static")}), qPrintable(sim.output()));
    Client c;

    QByteArray block(96, '\0');
    // As 7 and 256 have no common factor, the 96 bytes all differ, and a shifted or swapped byte
    // cannot go unseen.
    for (int i = 0; i < 96; ++i)
        block[i] = char(i * 7 + 1);
    const QByteArray setReply = c.exchange(request(1, block), QStringLiteral("127.0.0.2"));
    // A successful write is answered with the bare header: the command echoed in byte 6 and status
    // 0 in byte 9.
    QCOMPARE(setReply, QByteArray("\x2A\x5A\x4F\x51\x0A\x00\x01\x00\x00\x00", 10));
    const QByteArray got = c.exchange(request(2), QStringLiteral("127.0.0.2"));
    QCOMPARE(got.size(), 106);
    QCOMPARE(got.mid(10), block);

    // Timing record 2 as the hub set gave it: 1,234,500 ns = 12345 units, 100 ns = 1 unit.
    QByteArray rec = c.exchange(request(11, le32(2)), QStringLiteral("127.0.0.2"));
    // A record is 100 bytes, after the 10-byte header.
    QCOMPARE(rec.size(), 110);
    // Record number, period and exposure of the first channel, 32 bits each with the low byte
    // first: 12345 is 0x3039, sent as 39 30 00 00.
    QCOMPARE(rec.mid(10, 12), QByteArray("\x02\0\0\0\x39\x30\0\0\x01\0\0\0", 12));
    // Four level bytes followed by four preset bytes, in the order the hub set lists them.
    QCOMPARE(rec.mid(62, 8), QByteArray("\xFF\x0A\x00\x80\x19\x00\x00\x01", 8));

    // Command 10 writes all five records at once. Each is filled with its own byte value, 0x40 to
    // 0x44, and carries its number in the first four bytes, so records stored in the wrong place
    // would be noticed. With the header that makes 510 bytes.
    QByteArray five;
    for (int r = 0; r < 5; ++r) {
        QByteArray one(100, char(0x40 + r));
        one.replace(0, 4, le32(quint32(r)));
        five += one;
    }
    QCOMPARE(u8(c.exchange(request(10, five), QStringLiteral("127.0.0.2")), 9), 0);
    for (int r = 0; r < 5; ++r)
        QCOMPARE(c.exchange(request(11, le32(quint32(r))), QStringLiteral("127.0.0.2")).mid(10), five.mid(100 * r, 100));
    QCOMPARE(sim.records(10).first().bytes.size(), 510);
}

void TestSim::nameChangeShowsInDiscovery()
{
    HubSim sim;
    QVERIFY2(sim.start(STATIC_SET, {QStringLiteral("--static")}), qPrintable(sim.output()));
    Client c;
    const QByteArray disc = request(255);

    // A name whose first byte is not printable goes out as it is.
    QCOMPARE(c.exchange(disc, QStringLiteral("127.0.0.3")).mid(34, 6), QByteArray("\xFFHold\0", 6));

    // 64 characters fill the field; discovery carries the first 63.
    const QByteArray name64 = QByteArray("N").repeated(63) + "Z";
    // The write takes the whole 64-byte field. The name ends in Z so that the one character
    // discovery leaves out differs from those it keeps.
    QCOMPARE(u8(c.exchange(request(22, name64), QStringLiteral("127.0.0.2")), 9), 0);
    QByteArray reply = c.exchange(disc, QStringLiteral("127.0.0.2"));
    QCOMPARE(reply.mid(34, 63), name64.left(63));
    // The last byte of the field stays zero even for a full-length name, so a reader finds an end
    // within the field.
    QCOMPARE(u8(reply, 97), 0);

    QByteArray shorter("Bay 2");
    // Pads 5 characters to the 64 bytes the command takes.
    shorter.append(QByteArray(59, '\0'));
    QCOMPARE(u8(c.exchange(request(22, shorter), QStringLiteral("127.0.0.2")), 9), 0);
    reply = c.exchange(disc, QStringLiteral("127.0.0.2"));
    QCOMPARE(reply.mid(34, 6), QByteArray("Bay 2\0", 6));
    // The rest of the field, offsets 40 to 96, must be zero: nothing of the longer name set before
    // may show behind the shorter one.
    QCOMPARE(reply.mid(40, 57), QByteArray(57, '\0'));
}

// The status tells the kinds of refusal apart: 1 for a malformed request, 2 for a command this hub
// does not know or support, 3 for a value out of range. The literals with zero bytes carry their
// size, or they would be cut short.
void TestSim::refusals_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("note");
    QTest::newRow("unknown command") << request(99) << 2 << "unknown command 99";
    QTest::newRow("short") << QByteArray("$ZOQ\x0a", 5) << 1 << "shorter than a header";
    QTest::newRow("wrong magic") << QByteArray("$ZOX\x0a\x00\x03\x00\x00\x00", 10) << 1 << "wrong magic";
    // The field claims 11 bytes while 10 are sent. The two must agree exactly.
    QTest::newRow("length field") << QByteArray("$ZOQ\x0b\x00\x03\x00\x00\x00", 10) << 1 << "length field 11";
    QTest::newRow("header not zero") << QByteArray("$ZOQ\x0a\x00\x03\x00\x01\x00", 10) << 1 << "not zero";
    QTest::newRow("status with payload") << request(3, QByteArray(4, '\0')) << 1 << "command 3 takes 10";
    QTest::newRow("short timing") << request(10, QByteArray(400, '\0')) << 1 << "command 10 takes 510";
    // The records are numbered 0 to 4, so 5 is the first number out of range.
    QTest::newRow("timing index 5") << request(11, le32(5)) << 3 << "timing record 5";
    // A kind 20 hub accepts this command. A kind 3 hub answers with the same status as for an
    // unknown one.
    QTest::newRow("firmware on a rack hub") << request(50, QByteArray("\x01\0\0\0\0\0", 6)) << 2 << "no firmware";
}

void TestSim::refusals()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, status);
    QFETCH(QString, note);
    HubSim sim;
    QVERIFY2(sim.start(STATIC_SET, {QStringLiteral("--static")}), qPrintable(sim.output()));
    Client c;
    const QByteArray reply = c.exchange(datagram, QStringLiteral("127.0.0.2"));
    // A refusal is a bare header, even when the request was only 5 bytes long.
    QCOMPARE(reply.size(), 10);
    QCOMPARE(reply.left(4), QByteArray("*ZOQ"));
    QCOMPARE(u8(reply, 9), status);
    QVERIFY(sim.waitForRecords(-1, 1));
    // Must be read before the status request below, which adds a record of its own and would then
    // be the last.
    QVERIFY2(sim.records().last().note.contains(note), qPrintable(sim.records().last().note));
    // And the hub carries on.
    QCOMPARE(c.exchange(request(3), QStringLiteral("127.0.0.2")).size(), 146);
}

void TestSim::releaseAndBaseInfo()
{
    HubSim sim;
    QVERIFY2(sim.start(STATIC_SET, {QStringLiteral("--static")}), qPrintable(sim.output()));
    Client c;
    // This command gets no answer. Expecting 0 replies makes send() listen for the full 300 ms.
    QVERIFY(c.send(request(20), QStringLiteral("127.0.0.2"), 300, 0).isEmpty());
    // Silence alone could also mean a lost datagram. The record shows that the request did arrive.
    QVERIFY(sim.waitForRecords(20, 1));
    QVERIFY(!sim.records(20).first().replied);

    const QByteArray info = c.exchange(request(25), QStringLiteral("127.0.0.2"));
    QCOMPARE(info.size(), 42);
    QCOMPARE(info.mid(9, 10), QByteArray("\x00\x01\x0A\x00\xA8\xC0\x01\x00\x00\x0A", 10));
}

void TestSim::firmwareUpload()
{
    // Declared before the emulator so that it is destroyed after it: the folder is removed only
    // when the emulator object is gone.
    QTemporaryDir dump;
    HubSim sim;
    QVERIFY2(sim.start(STATIC_SET, {QStringLiteral("--static"), QStringLiteral("--fw-dump"), dump.path()}),
             qPrintable(sim.output()));
    Client c;
    const QString tw = QStringLiteral("127.0.0.4");

    // Data before a begin is refused; a begin for image 4 too.
    QCOMPARE(u8(c.exchange(request(51, le32(0) + QByteArray(256, 'x')), tw), 9), 4);
    // A begin carries the number of blocks first and then the image number, both low byte first: 3
    // blocks for image 4. Status 3 is the one for a value out of range, while data without a begin
    // gets 4.
    QCOMPARE(u8(c.exchange(request(50, QByteArray("\x03\x00\x04\x00\x00\x00", 6)), tw), 9), 3);

    QCOMPARE(c.exchange(request(50, QByteArray("\x03\x00\x02\x00\x00\x00", 6)), tw),
             QByteArray("\x2A\x5A\x4F\x51\x0A\x00\x32\x00\x00\x00", 10));
    QByteArray image;
    // Three blocks filled with a, b and c, so a block stored twice or in the wrong order changes
    // the file compared below.
    for (int i = 0; i < 3; ++i)
        image += QByteArray(256, char('a' + i));
    QByteArray r = c.exchange(request(51, le32(0) + image.mid(0, 256)), tw);
    // A data reply is 16 bytes: the header, the block index in four bytes and two more bytes, zero
    // here.
    QCOMPARE(r, QByteArray("\x2A\x5A\x4F\x51\x10\x00\x33\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16));
    // Skipping a block is refused and changes nothing; the right block is then taken.
    r = c.exchange(request(51, le32(2) + image.mid(512, 256)), tw);
    QCOMPARE(u8(r, 9), 3);
    // A refused block is answered with the index that was sent, 2, not with the one the hub is
    // waiting for.
    QCOMPARE(u32le(r, 10), 2u);
    QCOMPARE(u8(c.exchange(request(51, le32(1) + image.mid(256, 256)), tw), 9), 0);
    r = c.exchange(request(51, le32(2) + image.mid(512, 256)), tw);
    QCOMPARE(u8(r, 9), 0);
    QCOMPARE(u32le(r, 10), 2u);

    QFile f(QDir(dump.path()).filePath(QStringLiteral("hub2-image2.bin")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), image);

    // Reboot: accepted, then the hub is silent for its reboot time.
    QCOMPARE(u8(c.exchange(request(52, QByteArray("\x00\x00\x01\x00\x00\x00", 6)), tw), 9), 0);
    QVERIFY(c.send(request(3), tw, 400, 1).isEmpty());
    // The length of the reboot is not fixed here: the status is asked for again, up to 300 ms each
    // time, until a full 154-byte reply comes or 6 seconds are over.
    QTRY_VERIFY_WITH_TIMEOUT(c.exchange(request(3), tw, 300).size() == 154, 6000);
}

void TestSim::firmwareFaults()
{
    HubSim sim;
    // Only command 51 is listed, so the begin goes through untouched. Block 0 is accepted but
    // answered with a wrong index, and block 1 is made to fail.
    QVERIFY2(sim.start(R"({"hubs":[{"address":"127.0.0.2","kind":20,
                 "faults":{"fwFailAtBlock":1,"fwWrongIndexAt":0,"commands":[51]}}]})",
                       {QStringLiteral("--static")}),
             qPrintable(sim.output()));
    Client c;
    const QString tw = QStringLiteral("127.0.0.2");
    QCOMPARE(u8(c.exchange(request(50, QByteArray("\x02\x00\x00\x00\x00\x00", 6)), tw), 9), 0);
    QByteArray r = c.exchange(request(51, le32(0) + QByteArray(256, 'a')), tw);
    QCOMPARE(u8(r, 9), 0);
    QCOMPARE(u32le(r, 10), 1u);  // echoes a wrong index
    r = c.exchange(request(51, le32(1) + QByteArray(256, 'b')), tw);
    QCOMPARE(u8(r, 9), 5);       // the block fails
    // The failing block echoes its true index, since the wrong index was set for block 0 alone.
    QCOMPARE(u32le(r, 10), 1u);
}

void TestSim::faults_data()
{
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<int>("replies");       // datagrams within 500 ms of each of two requests
    // Picks the branch of faults() that judges the row. It is not passed to the emulator.
    QTest::addColumn<QString>("check");
    // The first request does get a reply here. The 0 makes send() listen through the whole window,
    // and the branch for "drop" compares the real counts itself. The other rows with 0 work in the
    // same way.
    QTest::newRow("drop half") << QByteArray(R"({"dropShare":0.5})") << 0 << "drop";
    QTest::newRow("drop all") << QByteArray(R"({"dropShare":1})") << 0 << "dropall";
    QTest::newRow("delay") << QByteArray(R"({"delayMs":200})") << 1 << "delay";
    QTest::newRow("wrong magic") << QByteArray(R"({"wrongMagic":true})") << 1 << "magic";
    QTest::newRow("refusal") << QByteArray(R"({"refuseStatus":7})") << 1 << "refuse";
    QTest::newRow("truncated") << QByteArray(R"({"truncateTo":20})") << 1 << "truncate";
    QTest::newRow("oversized") << QByteArray(R"({"oversizeBy":8})") << 1 << "oversize";
    QTest::newRow("other address") << QByteArray(R"({"replyFrom":"127.0.0.77"})") << 1 << "from";
    // Two datagrams for each request: the reply and its copy 150 ms later.
    QTest::newRow("late duplicate") << QByteArray(R"({"duplicateAfterMs":150})") << 2 << "duplicate";
    QTest::newRow("byte 6 left zero") << QByteArray(R"({"zeroCommandByte":true})") << 1 << "zero";
    QTest::newRow("request dropped") << QByteArray(R"({"dropRequestShare":1})") << 0 << "droprequest";
    QTest::newRow("first request lost") << QByteArray(R"({"dropFirstRequests":1})") << 0 << "dropfirst";
    QTest::newRow("late reply") << QByteArray(R"({"lateShare":1})") << 0 << "late";
}

void TestSim::faults()
{
    QFETCH(QByteArray, faults);
    QFETCH(int, replies);
    QFETCH(QString, check);
    HubSim sim;
    // The row's JSON object becomes the faults of a single hub whose other values are left at
    // their defaults.
    QVERIFY2(sim.start(R"({"hubs":[{"address":"127.0.0.2","kind":0,"faults":)" + faults + "}]}",
                       {QStringLiteral("--static")}),
             qPrintable(sim.output()));
    Client c;
    QElapsedTimer t;
    t.start();
    // Each window outlasts the longest fault delay below (200 ms) by a margin for a busy
    // machine; once the expected replies are in, 150 ms more show any extra one.
    const auto first = c.send(request(3), QStringLiteral("127.0.0.2"), 500, replies, 150);
    const qint64 firstMs = first.isEmpty() ? -1 : t.elapsed();
    // Sent from the same socket, so a reply held back from the first request is received here.
    const auto second = c.send(request(3), QStringLiteral("127.0.0.2"), 500, replies, 150);

    // The branches that return early have their own counts for the two requests. The other rows
    // share the checks after them.
    if (check == QLatin1String("drop")) {
        // Exactly every second reply is missing.
        QCOMPARE(first.size(), 1);
        QCOMPARE(second.size(), 0);
        QCOMPARE(sim.records(3).at(1).faults, QStringList{QStringLiteral("drop")});
        return;
    }
    if (check == QLatin1String("dropall")) {
        QCOMPARE(first.size() + second.size(), 0);
        // Here the replies are lost and not the requests, so both requests are still on record.
        QCOMPARE(sim.records(3).size(), 2);
        return;
    }
    if (check == QLatin1String("droprequest")) {
        QCOMPARE(first.size() + second.size(), 0);
        QCOMPARE(sim.records(3).size(), 2);
        // When the request itself is dropped, the record says it was ignored, which sets it apart
        // from a reply that was made and then lost.
        QCOMPARE(sim.records(3).at(0).note, QStringLiteral("ignored: request dropped (fault)"));
        QCOMPARE(sim.records(3).at(0).faults, QStringList{QStringLiteral("dropRequest")});
        return;
    }
    if (check == QLatin1String("dropfirst")) {
        // Lost once, then answered: what a requester that asks again sees.
        QCOMPARE(first.size(), 0);
        QCOMPARE(second.size(), 1);
        QCOMPARE(sim.records(3).at(0).faults, QStringList{QStringLiteral("dropFirstRequests")});
        QVERIFY(!sim.records(3).at(0).replied);
        QVERIFY(sim.records(3).at(1).replied);
        return;
    }
    if (check == QLatin1String("late")) {
        // Each reply is held until the next request, then sent ahead of that one's answer.
        QCOMPARE(first.size(), 0);
        QCOMPARE(second.size(), 1);
        // The one datagram received is the answer to the first request. The second request's own
        // answer is held back in its turn.
        QCOMPARE(second.first().data(), sim.records(3).at(0).reply);
        QCOMPARE(sim.records(3).at(0).faults, QStringList{QStringLiteral("late")});
        // The record of the second request counts the held reply that it set free.
        QCOMPARE(sim.records(3).at(1).json.value(QStringLiteral("lateRepliesSent")).toInt(), 1);
        return;
    }
    QCOMPARE(first.size(), replies);
    QCOMPARE(second.size(), replies);
    const QByteArray d = first.first().data();
    if (check == QLatin1String("delay")) {
        // The time covers the whole of send() with its 150 ms of grace. A reply without delay
        // would give about 150, one held for 200 ms gives about 350, so 190 tells them apart.
        QVERIFY2(firstMs >= 190, qPrintable(QString::number(firstMs)));  // never early
        QCOMPARE(d.size(), 146);
    } else if (check == QLatin1String("magic")) {
        QCOMPARE(d.left(4), QByteArray("#ZOQ"));
    } else if (check == QLatin1String("refuse")) {
        QCOMPARE(u8(d, 9), 7);
        // This fault changes the status byte but keeps the reply at full length, unlike a real
        // refusal, which is a bare header.
        QCOMPARE(d.size(), 146);
    } else if (check == QLatin1String("truncate")) {
        // The limit counts the whole datagram, header included: 10 bytes of payload are left.
        QCOMPARE(d.size(), 20);
    } else if (check == QLatin1String("oversize")) {
        // 146 bytes plus the 8 added ones, which are filled with EE.
        QCOMPARE(d.size(), 154);
        QCOMPARE(d.right(8), QByteArray(8, char(0xEE)));
    } else if (check == QLatin1String("from")) {
        QCOMPARE(first.first().senderAddress().toString(), QStringLiteral("127.0.0.77"));
        QCOMPARE(d.size(), 146);
    } else if (check == QLatin1String("duplicate")) {
        // The copy must match the first reply byte for byte.
        QCOMPARE(first.at(1).data(), d);
    } else if (check == QLatin1String("zero")) {
        QCOMPARE(d.size(), 146);
        // Byte 6 holds the command in other replies. With this fault it is zero, and the size and
        // magic stay as they were.
        QCOMPARE(u8(d, 6), 0);
        QCOMPARE(d.left(4), QByteArray("*ZOQ"));
    }
    QVERIFY(!sim.records(3).first().faults.isEmpty());
}

void TestSim::faultsLimitedToCommands()
{
    HubSim sim;
    // All replies to command 3 are dropped. Commands 2 and 255 are not on the list and must be
    // answered as usual.
    QVERIFY2(sim.start(R"({"hubs":[{"address":"127.0.0.2","kind":0,"faults":{"commands":[3],"dropShare":1}}]})",
                       {QStringLiteral("--static")}),
             qPrintable(sim.output()));
    Client c;
    QVERIFY(c.exchange(request(3), QStringLiteral("127.0.0.2"), 500).isEmpty());
    QCOMPARE(c.exchange(request(2), QStringLiteral("127.0.0.2")).size(), 106);
    QCOMPARE(c.exchange(request(255), QStringLiteral("127.0.0.2")).size(), 98);
}

// Shares below 1 hit some replies and spare others, the same ones in every run.
void TestSim::faultShares()
{
    const QByteArray set = R"({"hubs":[{"address":"127.0.0.2","kind":0,"serial":99,
        "faults":{"commands":[3],"dropRequestShare":0.3,"duplicateAfterMs":0,"duplicateShare":0.5}}]})";
    QList<QStringList> runs;
    // Each round starts a new emulator process with the same set, so a pattern that depended on
    // anything but the set and the requests would differ between the two.
    for (int run = 0; run < 2; ++run) {
        HubSim sim;
        QVERIFY2(sim.start(set, {QStringLiteral("--static")}), qPrintable(sim.output()));
        Client c;
        int answered = 0, doubled = 0;
        for (int i = 0; i < 40; ++i) {
            // Listens for the full 60 ms even after a reply, because a duplicate may follow it.
            const int got = int(c.send(request(3), QStringLiteral("127.0.0.2"), 60, 0).size());
            answered += got > 0 ? 1 : 0;
            doubled += got > 1 ? 1 : 0;
        }
        // With 0.3 of the requests dropped, about 28 of 40 should be answered, and with a share of
        // 0.5 about 14 of those twice. The bounds are wide since the shares are met only roughly
        // in so few requests, but they rule out all and none.
        QVERIFY2(answered > 15 && answered < 40, qPrintable(QString::number(answered)));
        QVERIFY2(doubled > 3 && doubled < answered, qPrintable(QString::number(doubled)));
        // One entry per request, made of the faults the emulator noted for it and left empty where
        // it noted none. Comparing these instead of the received datagrams keeps a slow machine
        // from changing the result.
        QStringList pattern;
        for (const HubSim::Record &r : sim.records(3))
            pattern << r.faults.join(QLatin1Char('+'));
        runs << pattern;
        QCOMPARE(c.exchange(request(2), QStringLiteral("127.0.0.2")).size(), 106);  // other commands spared
    }
    QCOMPARE(runs[0], runs[1]);
}

// A hub outside the requester's subnet answers discovery to the limited broadcast, from its
// own address; only a socket bound to the wildcard address hears it.
void TestSim::discoveryAnsweredByBroadcast()
{
    HubSim sim;
    QVERIFY2(sim.start(R"({"hubs":[{"address":"127.0.0.2","kind":0,"faults":{"discoveryByBroadcast":true}}]})",
                       {QStringLiteral("--static")}),
             qPrintable(sim.output()));
    QUdpSocket wildcard;
    QVERIFY(wildcard.bind(QHostAddress::AnyIPv4, 9999, QUdpSocket::ShareAddress));
    QUdpSocket own;
    // Both sockets hold port 9999 at once, which needs ShareAddress on each of them.
    QVERIFY(own.bind(QHostAddress(QStringLiteral("127.0.0.1")), 9999, QUdpSocket::ShareAddress));
    const QByteArray disc("\x24\x5A\x4F\x51\x0A\x00\xFF\x00\x00\x00", 10);
    QCOMPARE(own.writeDatagram(disc, QHostAddress::Broadcast, 8887), qint64(10));
    QVERIFY(wildcard.waitForReadyRead(1500));
    const QNetworkDatagram d = wildcard.receiveDatagram();
    QCOMPARE(d.senderAddress().toString(), QStringLiteral("127.0.0.2"));
    // The sender address alone would not show how the reply travelled. The destination proves that
    // it went out as a broadcast.
    QCOMPARE(d.destinationAddress().toString(), QStringLiteral("255.255.255.255"));
    QCOMPARE(d.data().size(), 98);
    QVERIFY(!own.hasPendingDatagrams());
    // Commands are still answered to the sender.
    Client c;
    QCOMPARE(c.exchange(request(3), QStringLiteral("127.0.0.2")).size(), 146);
}

void TestSim::telnetAddressChange()
{
    HubSim sim;
    QVERIFY2(sim.start(QByteArray(), {QStringLiteral("--static")}), qPrintable(sim.output()));
    QTcpSocket t;
    t.connectToHost(QStringLiteral("127.0.0.2"), 9999);
    QVERIFY(t.waitForConnected(2000));
    QVERIFY(t.waitForReadyRead(2000));
    // The greeting is the telnet sequence IAC WILL ECHO, by which the hub says that it will do the
    // echoing.
    QVERIFY(t.readAll().startsWith("\xFF\xFB\x01"));
    // Sent in two pieces: the console waits for the whole dialogue.
    t.write("\r\n0\r\n127.0.0.9\r\nN1");
    // The first piece ends in the middle of "N16". Flushing and then waiting 100 ms makes it
    // arrive by itself, so a console that judged the text too early would see "N1".
    t.flush();
    QTest::qWait(100);
    t.write("6\r\nNN9\r\n");
    // The hub closes the connection after the dialogue. It may have done so already, and
    // waitForDisconnected() returns false on a socket that is no longer connected, so the state is
    // asked first.
    QVERIFY(t.state() == QAbstractSocket::UnconnectedState || t.waitForDisconnected(3000));

    QVERIFY(sim.waitForRecords(-1, 1));
    const HubSim::Record r = sim.records().last();
    QCOMPARE(r.via, QStringLiteral("telnet"));
    // The two pieces are recorded as one text.
    QCOMPARE(r.bytes, QByteArray("\r\n0\r\n127.0.0.9\r\nN16\r\nNN9\r\n"));
    QCOMPARE(r.json.value(QStringLiteral("accepted")).toBool(), true);
    // The number after N counts host bits, not the prefix length: 16 host bits leave 32 - 16 = 16
    // network bits, which is 255.255.0.0.
    QCOMPARE(r.json.value(QStringLiteral("newMask")).toString(), QStringLiteral("255.255.0.0"));

    Client c;
    // Moving takes a moment, so the new address is asked again for up to 3 seconds. Only after it
    // has answered is the old one checked for silence.
    QTRY_COMPARE_WITH_TIMEOUT(c.exchange(request(3), QStringLiteral("127.0.0.9"), 300).size(), 146, 3000);
    QVERIFY(c.exchange(request(3), QStringLiteral("127.0.0.2"), 400).isEmpty());
    // The console moved too.
    QTcpSocket again;
    again.connectToHost(QStringLiteral("127.0.0.9"), 9999);
    QVERIFY(again.waitForConnected(2000));
}

// Each row departs in one place from a dialogue of the accepted form: an empty line, 0, the
// address, N with the host bits, and NN9, each ended by CR LF.
void TestSim::telnetRejectsOtherText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("no leading line") << QByteArray("0\r\n127.0.0.9\r\nN8\r\nNN9\r\n");
    QTest::newRow("LF only") << QByteArray("\r\n0\r\n127.0.0.9\nN8\r\nNN9\r\n");
    QTest::newRow("bad part") << QByteArray("\r\n0\r\n127.0.0.256\r\nN8\r\nNN9\r\n");
    // An IPv4 address has 32 bits, so 33 host bits cannot exist.
    QTest::newRow("33 host bits") << QByteArray("\r\n0\r\n127.0.0.9\r\nN33\r\nNN9\r\n");
    // The text itself has the right form. Only the address is unacceptable, as it is in a hub set.
    QTest::newRow("outside loopback") << QByteArray("\r\n0\r\n192.168.0.9\r\nN8\r\nNN9\r\n");
}

void TestSim::telnetRejectsOtherText()
{
    QFETCH(QByteArray, text);
    HubSim sim;
    QVERIFY2(sim.start(QByteArray(), {QStringLiteral("--static")}), qPrintable(sim.output()));
    QTcpSocket t;
    t.connectToHost(QStringLiteral("127.0.0.2"), 9999);
    QVERIFY(t.waitForConnected(2000));
    t.write(text);
    QVERIFY(t.state() == QAbstractSocket::UnconnectedState || t.waitForDisconnected(3000));
    QVERIFY(sim.waitForRecords(-1, 1));
    const HubSim::Record r = sim.records().last();
    QCOMPARE(r.via, QStringLiteral("telnet"));
    // Either wording will do, as long as the record says that the address did not change.
    QVERIFY2(r.note.contains(QLatin1String("rejected")) || r.note.contains(QLatin1String("kept the old address")),
             qPrintable(r.note));
    Client c;
    // The refused dialogue must leave the hub answering at its old address.
    QCOMPARE(c.exchange(request(3), QStringLiteral("127.0.0.2")).size(), 146);
}

void TestSim::takenPortIsReported()
{
    {
        HubSim first;
        QVERIFY2(first.start(), qPrintable(first.output()));
        HubSim second;
        QVERIFY(!second.start());
        QCOMPARE(second.exitCode(), 3);
        QVERIFY2(second.output().contains(QLatin1String("127.0.0.2")) && second.output().contains(QLatin1String("taken")),
                 qPrintable(second.output()));
    }
    QTcpServer telnet;
    // Takes the console port of just one hub. That is enough to stop the whole start, and the
    // message has to name the very port and address.
    QVERIFY(telnet.listen(QHostAddress(QStringLiteral("127.0.0.3")), 9999));
    HubSim sim;
    QVERIFY(!sim.start());
    QCOMPARE(sim.exitCode(), 3);
    QVERIFY2(sim.output().contains(QLatin1String("TCP port 9999 of 127.0.0.3 is taken")), qPrintable(sim.output()));
}

// The one status test without --static: the values move by themselves, with a tick of 50 instead
// of the default so that the change shows within seconds.
void TestSim::livingStatus()
{
    HubSim sim;
    QVERIFY2(sim.start(R"({"hubs":[{"address":"127.0.0.2","kind":0,"base":{"temperature":255},
                 "modules":[null,null,{"type":6,"level":99,"current":500},{"type":6,"level":50,"current":-700}]}]})",
                       {QStringLiteral("--tick"), QStringLiteral("50")}),
             qPrintable(sim.output()));
    Client c;
    const QByteArray before = c.exchange(request(3), QStringLiteral("127.0.0.2")).mid(10);
    // The level starts at 99 and charges, so a tick before the first request may already have made
    // it 100.
    QVERIFY(u8(before, 88 + 10) >= 99 && u8(before, 88 + 10) <= 100);
    // Slot C charges to full and turns to discharging; slot D discharges, its voltage with it.
    QByteArray after;
    // Asks for a new status each time it is called and keeps it in after, so all the conditions
    // are judged on one snapshot and the checks below use that same one. The size is tested first
    // because a lost reply leaves after empty, and the offsets would then lie outside it.
    const auto moved = [&] {
        after = c.exchange(request(3), QStringLiteral("127.0.0.2")).mid(10);
        return after.size() == 136 && i16le(after, 88 + 6) < 0 && u8(after, 112 + 10) < 50 &&
               u16le(after, 112 + 8) < u16le(before, 112 + 8);
    };
    // The macro calls moved() again and again for up to 10 seconds. No tick count is assumed, just
    // the direction in which the values go.
    QTRY_VERIFY_WITH_TIMEOUT(moved(), 10000);
    QVERIFY(u8(after, 88 + 10) <= 100);
    QVERIFY(i16le(after, 112 + 6) < 0);
    QCOMPARE(u8(after, 13), 255);  // "not available" stays
}

void TestSim::randomDatagramsNeverStopIt()
{
    HubSim sim;
    QVERIFY2(sim.start(R"({"hubs":[{"address":"127.0.0.2","kind":20}]})", {QStringLiteral("--static")}),
             qPrintable(sim.output()));
    QUdpSocket s;
    QVERIFY(s.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    // The fixed seed gives the same 400 datagrams in each run, so a failure can be repeated.
    QRandomGenerator rng(20261215);
    for (int i = 0; i < 400; ++i) {
        // Mostly well-framed headers with random commands, sizes and payloads.
        QByteArray d(int(rng.bounded(600)), '\0');
        for (char &b : d)
            b = char(rng.bounded(256));
        // Every fourth datagram, and any shorter than a header, stays pure noise. The others get
        // correct magic, length and zero bytes, which takes them past the header checks to the
        // handling of commands. Byte 6, the command, stays random.
        if (d.size() >= 10 && i % 4 != 0) {
            d.replace(0, 4, "$ZOQ");
            d[4] = char(d.size() & 0xFF);
            d[5] = char(d.size() >> 8);
            d[7] = d[8] = d[9] = 0;
        }
        s.writeDatagram(d, QHostAddress(QStringLiteral("127.0.0.2")), 8887);
        // A pause after each batch gives the emulator time to read, so that fewer datagrams are
        // lost to a full socket buffer.
        if (i % 50 == 0)
            QTest::qWait(20);
    }
    Client c;
    // The new client has its own port, so replies to the random datagrams cannot be mistaken for
    // its answer. Asking again for up to 5 seconds leaves time to work through what is still
    // queued.
    QTRY_COMPARE_WITH_TIMEOUT(c.exchange(request(3), QStringLiteral("127.0.0.2"), 300).size(), 154, 5000);
    QVERIFY(sim.isRunning());
}

void TestSim::cleanStopOnSigint()
{
    HubSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.output()));
    Client c;
    QCOMPARE(c.exchange(request(3), QStringLiteral("127.0.0.3")).size(), 146);
    QVERIFY(sim.waitForRecords(3, 1));
    // The signal is sent directly, not through stop(), so that the program's own handling of an
    // interrupt is what gets tested.
    QCOMPARE(::kill(pid_t(sim.processId()), SIGINT), 0);
    QVERIFY(sim.waitForExit(5000));
    // A process killed by the signal would not end with a normal exit code of 0, so this shows
    // that the program caught it and shut down by itself.
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(sim.output().contains(QLatin1String("stopping (signal 2)")));
    // The record made before the stop can still be read after the process has ended.
    QCOMPARE(sim.records(3).size(), 1);

    // SIGTERM, as stop() sends it, ends it in order as well.
    QVERIFY2(sim.start(), qPrintable(sim.output()));
    // The same object is started a second time, which also shows that the first run had given its
    // ports back.
    QCOMPARE(sim.stop(), 0);
}

// Builds a main() around QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
