// zoq-hub, the command-line tool, run as a program against the hub emulator. Expected bytes are
// written out by hand so that the tool, the program's library and the emulator cannot share
// one mistake.
#include "support/HubSim.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What one run of the tool left behind. The output stays as bytes, so texts can be compared
// exactly and JSON parsed without a conversion; the messages are decoded as UTF-8.
struct Run
{
    // Stays -1 when the tool did not start, did not end in time or crashed, a value none of the
    // tests expects as an exit code.
    int code = -1;
    QByteArray out;
    QString err;
    // Output that is not JSON yields an empty object, so a lookup in it gives an undefined value
    // and the comparison fails instead of the test crashing.
    QJsonValue json() const
    {
        const QJsonDocument d = QJsonDocument::fromJson(out);
        return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
    }
};

// Runs the built tool to its end and collects everything it said, so that each call is one
// complete command. An empty env lets the tool inherit this process's environment.
Run zoqHub(const QStringList &args, int timeoutMs = 60000, const QProcessEnvironment &env = QProcessEnvironment())
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(TestEnv::builtProgram(QStringLiteral("cli/zoq-hub")), args);
    Run r;
    // On a failure to start or a timeout the child is killed and waited for, so no tool keeps
    // talking to the emulator of a later test. The reason goes into err, which the tests print.
    if (!p.waitForStarted(5000) || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        r.err = QStringLiteral("zoq-hub did not end: ") + p.errorString();
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    // After a crash exitCode() has no meaning, so it is replaced by -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Writes the bytes out by shifting, lowest first, whatever the byte order of the machine: 20000 is
// 0x4E20 and becomes 20 4E 00 00.
QByteArray le32(quint32 v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

// The payload of the last accepted reply a hub sent to a request of command (and, for timing
// records, of that index).
QByteArray lastPayload(const HubSim &sim, const QString &address, int command, int index = -1)
{
    // Remains empty if no record matches, which makes a comparison with real bytes fail.
    QByteArray payload;
    for (const HubSim::Record &r : sim.records(command)) {
        // A reply starts with a ten-byte header whose last byte is the status, 0 for accepted. The
        // length is tested first, so reply[9] is read only where it exists, and replies without a
        // payload are passed over.
        if (r.address != address || !r.replied || r.reply.size() <= 10 || r.reply[9] != 0)
            continue;
        // A timing read names its record in the first four bytes after the header. Matching the
        // request and not the reply also finds a record that carries another index inside.
        if (index >= 0 && r.bytes.mid(10, 4) != le32(quint32(index)))
            continue;
        // Each later match replaces the earlier one, so after a write this is what the tool read
        // back. For a timing record the payload includes the four index bytes, 100 bytes in all.
        payload = r.reply.mid(10);
    }
    return payload;
}

// Two rack hubs of one kind with the same modules, and a mini hub. Hub A's timing record 2
// (its light controller) holds light level bytes the program's own 0..25 scale would not give
// back (128 and 10), and bytes in the part of a record nobody interprets.
const QByteArray RIG_SET = R"({ "hubs": [
  { "address": "127.0.0.2", "kind": 2, "serial": 11110001, "name": "Rig Left",
    "modules": [ { "type": 1, "revision": "2.0" }, { "type": 3, "ledFlags": 0 }, null,
                 { "type": 6, "level": 94, "current": -1234, "voltage": 13000 } ],
    "config": { "patch": { "0": 16, "1": 4, "5": 6, "6": 10, "7": 20, "8": 63, "16": 3, "32": 140, "33": 67, "34": 232 } },
    "timing": [ { "channels": [ { "periodNs": 2000000, "exposureNs": 1000000, "phaseNs": 0 } ] },
                { "channels": [ { "periodNs": 400000, "exposureNs": 200000, "phaseNs": 12300 } ] },
                "02000000e02e0000e80300000000000000000000000000000000000000000000000000000000000000000000000000000000000080ff0a00190c0500010203040000000009090909a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babb" ] },
  { "address": "127.0.0.3", "kind": 2, "serial": 11110002, "name": "Rig Right",
    "modules": [ { "type": 1, "revision": "2.0" }, { "type": 3 }, null, { "type": 6 } ] },
  { "address": "127.0.0.4", "kind": 10, "serial": 20240017, "name": "Mini" }
] })";

} // namespace

// Each test starts its own emulator and judges the tool by exit code, output and the datagrams
// recorded at the hubs. A request is "$ZOQ", its whole length in two bytes, the command number,
// and zeros up to byte 10. The numbers used: 1 and 2 write and read the configuration, 3 reads the
// status, 10 and 11 write and read timing, 22 sets the name, 50 and 51 carry firmware, 52 reboots,
// 255 is discovery.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void discoverListsTheHubs();
    void discoverAsksAgainForLostReplies_data();
    void discoverAsksAgainForLostReplies();
    void statusNamesModulesAndLamps();
    void configAndTimingAreDecoded();
    void setTimingSendsTheRecords();
    void setTimingRefusesBadValues_data();
    void setTimingRefusesBadValues();
    void setTimingKeepsChangesMadeElsewhere_data();
    void setTimingKeepsChangesMadeElsewhere();
    void setTimingNotTakenIsSentOnceMore_data();
    void setTimingNotTakenIsSentOnceMore();
    void setTimingOnAMiniHubClonesItsCameraRecordsOnly();
    void logShowsWhatTheToolWrote();
    void longTimesShowAndGoBackAsTheHubHoldsThem();
    void renameSendsTheNameAndConfirmsIt();
    void firmwareIsAssembledIdentically();
    void firmwareChecksTheFileBeforeSending_data();
    void firmwareChecksTheFileBeforeSending();
    void firmwareStopsAtTheFirstRefusedBlock();
    void rebootSendsTheImage();
    void backupRestoredToAnotherHubLeavesItIdentical();
    void restoreRefusesAnotherLayoutOrAnEditedFile();
    void backupOfARecordCarryingAnotherIndexRestores();
    void restoreTellsWhatItChanged();
    void exitCodes_data();
    void exitCodes();
    void silentHubsAreAskedAgain_data();
    void silentHubsAreAskedAgain();
    void hubAnsweringByBroadcastIsFoundByAddress();
    void verboseShowsDatagramsAndDecisions();
    void jsonKeepsItsKeysForEveryHub();
    void helpForEachCommand();
    void bashCompletion_data();
    void bashCompletion();
    void messagesFollowTheTranslation();
};

void TestCli::discoverListsTheHubs()
{
    HubSim sim;
    QVERIFY2(sim.start(QByteArray(), {QStringLiteral("--static")}), qPrintable(sim.output()));

    const Run all = zoqHub({QStringLiteral("discover"), QStringLiteral("--json")});
    QCOMPARE(all.code, 0);
    QCOMPARE(all.json().toObject().value(QStringLiteral("formatVersion")).toInt(), 1);
    const QJsonArray hubs = all.json().toObject().value(QStringLiteral("hubs")).toArray();
    QCOMPARE(hubs.size(), 3);
    const struct {
        const char *name, *serial, *address, *firmware;
        int kind;
    } expected[] = {{"Rack Hub A", "H1-1234-5678", "127.0.0.2", "3.2.14", 0},
                    {"Mini Hub B", "H1-2024-0017", "127.0.0.3", "2.1.5", 10},
                    {"Crash Hub C", "H1-3031-0042", "127.0.0.4", "1.4.2", 20}};
    // Hubs are looked up by address, so the order in which their answers arrived does not matter
    // here.
    for (const auto &e : expected) {
        bool found = false;
        for (const QJsonValue &v : hubs) {
            const QJsonObject h = v.toObject();
            if (h.value(QStringLiteral("address")).toString() != QLatin1String(e.address))
                continue;
            found = true;
            QCOMPARE(h.value(QStringLiteral("name")).toString(), QString::fromLatin1(e.name));
            QCOMPARE(h.value(QStringLiteral("serial")).toString(), QString::fromLatin1(e.serial));
            QCOMPARE(h.value(QStringLiteral("firmware")).toString(), QString::fromLatin1(e.firmware));
            QCOMPARE(h.value(QStringLiteral("kind")).toInt(), e.kind);
            QCOMPARE(h.value(QStringLiteral("adapter")).toString(), QStringLiteral("127.0.0.1"));
        }
        // Names the address that was not listed, which the flag alone would not tell.
        QVERIFY2(found, e.address);
    }
    // 1 + 2 broadcasts (the default retries), to port 8887; each hub listed once
    const auto broadcasts = sim.records(255);
    // Every hub records every broadcast it receives: 3 broadcasts at 3 hubs make 9 records.
    QCOMPARE(broadcasts.size(), 3 * 3);
    QCOMPARE(broadcasts.first().via, QStringLiteral("broadcast"));
    // Length 0x000A is 10, the bare header, and 0xFF is command 255. The explicit size is needed
    // because the literal contains zero bytes, where a plain conversion would stop.
    QCOMPARE(broadcasts.first().bytes, QByteArray("$ZOQ\x0a\x00\xff\x00\x00\x00", 10));

    // --to asks one hub alone
    sim.clearRecords();
    // Asked by address, the hub answers the first request, so a single datagram is sent although
    // two retries would be allowed.
    const Run one = zoqHub({QStringLiteral("discover"), QStringLiteral("--to"), QStringLiteral("127.0.0.3"), QStringLiteral("--json")});
    QCOMPARE(one.code, 0);
    const QJsonArray oneHub = one.json().toObject().value(QStringLiteral("hubs")).toArray();
    QCOMPARE(oneHub.size(), 1);
    QCOMPARE(oneHub.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Mini Hub B"));
    const auto asked = sim.records(255);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().via, QStringLiteral("unicast"));
    QCOMPARE(asked.first().address, QStringLiteral("127.0.0.3"));
}

void TestCli::discoverAsksAgainForLostReplies_data()
{
    // --retries counts the extra rounds: n retries make n + 1 broadcasts, and all of them are sent
    // even when hubs have answered.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("broadcasts");
    QTest::addColumn<int>("found");
    // the second hub ignores the first discovery request it gets
    QTest::newRow("default retries") << QStringList() << 3 << 2;
    // Without a second round the lossy hub has no request left to answer, so only one hub is
    // found.
    QTest::newRow("--retries 0") << QStringList{QStringLiteral("--retries"), QStringLiteral("0")} << 1 << 1;
    QTest::newRow("--retries 4") << QStringList{QStringLiteral("--retries"), QStringLiteral("4")} << 5 << 2;
}

void TestCli::discoverAsksAgainForLostReplies()
{
    QFETCH(QStringList, args);
    QFETCH(int, broadcasts);
    QFETCH(int, found);
    HubSim sim;
    QVERIFY2(sim.start(R"({"hubs":[{"address":"127.0.0.2","kind":0,"name":"Steady"},
                                   {"address":"127.0.0.3","kind":0,"name":"Lossy","faults":{"dropFirstRequests":1,"commands":[255]}}]})",
                       {QStringLiteral("--static")}),
             qPrintable(sim.output()));
    const Run r = zoqHub(QStringList{QStringLiteral("discover"), QStringLiteral("--json")} + args);
    QCOMPARE(r.code, 0);
    const QJsonArray hubs = r.json().toObject().value(QStringLiteral("hubs")).toArray();
    QCOMPARE(hubs.size(), found);
    QCOMPARE(hubs.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Steady"));
    // listIndex counts from 1, not from 0 like the JSON array.
    QCOMPARE(hubs.at(0).toObject().value(QStringLiteral("listIndex")).toInt(), 1);
    if (found > 1)
        QCOMPARE(hubs.at(1).toObject().value(QStringLiteral("listIndex")).toInt(), 2);
    // Only the records of the steady hub are counted, since each broadcast reaches both hubs and
    // would otherwise count twice.
    int sent = 0;
    for (const HubSim::Record &rec : sim.records(255))
        sent += rec.address == QLatin1String("127.0.0.2") ? 1 : 0;
    QCOMPARE(sent, broadcasts);
}

// Checks the same status twice, as text for people and as JSON, where lamps are colour words and
// measurements are numbers.
void TestCli::statusNamesModulesAndLamps()
{
    HubSim sim;
    // Slot A reports error 10, which must appear as 0x0a. Slot B is not ready and has one port in
    // each of the states 0 to 3. The battery's negative current shows whether the sign survives
    // the datagram.
    const QByteArray set = R"({ "hubs": [
      { "address": "127.0.0.2", "kind": 0, "name": "Rack",
        "modules": [ { "type": 1, "error": 10 }, { "type": 2, "ports": [2, 1, 0, 3], "ready": 0 },
                     { "type": 3, "ledFlags": 0 }, { "type": 6, "level": 94, "current": -1234, "voltage": 13000 } ] } ] })";
    QVERIFY2(sim.start(set, {QStringLiteral("--static")}), qPrintable(sim.output()));

    const Run text = zoqHub({QStringLiteral("status"), QStringLiteral("127.0.0.2")});
    QCOMPARE(text.code, 0);
    for (const char *module : {"Lumo Camera Hub", "Vira Camera Hub", "Light Controller", "Battery", "Error 0x0a"})
        QVERIFY2(text.out.contains(module), text.out.constData());

    const Run json = zoqHub({QStringLiteral("status"), QStringLiteral("127.0.0.2"), QStringLiteral("--json")});
    QCOMPARE(json.code, 0);
    const QJsonObject o = json.json().toObject();
    const QJsonArray moduleSlots = o.value(QStringLiteral("slots")).toArray();
    QCOMPARE(moduleSlots.size(), 4);
    // Shortens the path to one slot's lamps. It refers to moduleSlots, so it may be used only
    // while that array is alive.
    auto lamps = [&moduleSlots](int s) { return moduleSlots[s].toObject().value(QStringLiteral("lamps")).toObject(); };
    // a module in error shows a gray lamp and its code; the base turns red
    QCOMPARE(moduleSlots[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Error 0x0a"));
    QCOMPARE(lamps(0).value(QStringLiteral("status")).toString(), QStringLiteral("gray"));
    // not ready: red; ports ready 2 green, 1 red, 0 and 3 gray
    QCOMPARE(lamps(1).value(QStringLiteral("status")).toString(), QStringLiteral("red"));
    QCOMPARE(lamps(1).value(QStringLiteral("ports")).toArray(),
             QJsonArray({QStringLiteral("green"), QStringLiteral("red"), QStringLiteral("gray"), QStringLiteral("gray")}));
    QCOMPARE(lamps(2).value(QStringLiteral("second")).toString(), QStringLiteral("blue"));
    // 94 % lights four of the five gauge lamps
    QCOMPARE(lamps(3).value(QStringLiteral("gauge")).toArray(),
             QJsonArray({QStringLiteral("green"), QStringLiteral("green"), QStringLiteral("green"), QStringLiteral("green"),
                         QStringLiteral("gray")}));
    const QJsonObject battery = moduleSlots[3].toObject().value(QStringLiteral("battery")).toObject();
    // Discharging gives a negative number, so the value has to be read as signed.
    QCOMPARE(battery.value(QStringLiteral("currentMa")).toInt(), -1234);
    QCOMPARE(battery.value(QStringLiteral("voltageMv")).toInt(), 13000);
    QCOMPARE(o.value(QStringLiteral("base")).toObject().value(QStringLiteral("lamps")).toObject().value(QStringLiteral("status")).toString(),
             QStringLiteral("red"));
    QCOMPARE(o.value(QStringLiteral("hub")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Rack"));
}

void TestCli::configAndTimingAreDecoded()
{
    HubSim sim;
    QVERIFY2(sim.start(RIG_SET, {QStringLiteral("--static")}), qPrintable(sim.output()));

    // The hub is named by its name here and by its address for the timing below; both must lead to
    // the same hub.
    const Run config = zoqHub({QStringLiteral("config"), QStringLiteral("Rig Left"), QStringLiteral("--json")});
    QCOMPARE(config.code, 0);
    const QJsonObject base = config.json().toObject().value(QStringLiteral("base")).toObject();
    auto field = [](const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toObject(); };
    // byte 5 = 6 is the external sync interpreted as Edge Low
    QCOMPARE(field(base, "timingMode").value(QStringLiteral("value")).toInt(), 6);
    QCOMPARE(field(base, "timingMode").value(QStringLiteral("text")).toString(), QStringLiteral("External sync, Edge Low"));
    // Configuration bytes 6 and 7 were patched to 10 and 20 and come out unchanged as threshold
    // and duration.
    QCOMPARE(field(base, "shockThreshold").value(QStringLiteral("value")).toInt(), 10);
    QCOMPARE(field(base, "shockDuration").value(QStringLiteral("value")).toInt(), 20);
    QCOMPARE(field(base, "cloneMode").value(QStringLiteral("value")).toInt(), 1);
    QCOMPARE(field(base, "bootOption").value(QStringLiteral("text")).toString(), QStringLiteral("Read from Flash"));
    const QJsonArray moduleSlots = config.json().toObject().value(QStringLiteral("slots")).toArray();
    const QJsonObject camera = moduleSlots[0].toObject().value(QStringLiteral("fields")).toObject();
    QCOMPARE(field(camera, "motionTrigger").value(QStringLiteral("value")).toInt(), 1);
    // light controller section: mode 12 (Sync Max), gate bit, gate mode 01, gate time 0x3e8
    const QJsonObject light = moduleSlots[1].toObject().value(QStringLiteral("fields")).toObject();
    // Byte 32 of the configuration, the first patched byte of slot B, is 140 = 128 + 12: the low
    // bits give mode 12 and the top bit is the gate.
    QCOMPARE(field(light, "lightMode").value(QStringLiteral("text")).toString(), QStringLiteral("Sync Max"));
    QCOMPARE(field(light, "gate").value(QStringLiteral("value")).toInt(), 1);
    QCOMPARE(field(light, "gateMode").value(QStringLiteral("text")).toString(), QStringLiteral("On From Level change"));
    // Bytes 33 and 34 are 67 (0x43) and 232 (0xE8). The top two bits of 0x43 are the gate mode, 1,
    // and its low bits, 3, are the high part of the time: 3 * 256 + 232 = 1000.
    QCOMPARE(field(light, "gateTime").value(QStringLiteral("value")).toInt(), 1000);

    // Record 2 is the one RIG_SET gives as raw hex: e02e0000 is 12000 units of period, e8030000 is
    // 1000 of exposure. Its level bytes 80 ff 0a 00 go from 0..255 to 0..25, so 128 * 25 / 255 =
    // 12.5 shows as 13 and 10 as 1.
    const Run timing = zoqHub({QStringLiteral("timing"), QStringLiteral("127.0.0.2"), QStringLiteral("2"), QStringLiteral("--json")});
    QCOMPARE(timing.code, 0);
    const QJsonArray records = timing.json().toObject().value(QStringLiteral("records")).toArray();
    // Naming an index prints this record alone, not all five.
    QCOMPARE(records.size(), 1);
    const QJsonObject ch0 = records[0].toObject().value(QStringLiteral("channels")).toArray().at(0).toObject();
    // 12000 units of 100 ns
    QCOMPARE(ch0.value(QStringLiteral("periodNs")).toDouble(), 1200000.0);
    // 1000000000 / 1200000 is 833.3, printed as the whole number 833. QJsonValue::toInt() returns
    // 0 for a fraction, so a value left unrounded would fail.
    QCOMPARE(ch0.value(QStringLiteral("frequencyHz")).toInt(), 833);
    QCOMPARE(ch0.value(QStringLiteral("exposureNs")).toDouble(), 100000.0);
    // level bytes 128, 255, 10, 0 on the program's scale, each to the nearest level
    QCOMPARE(records[0].toObject().value(QStringLiteral("levels")).toArray(), QJsonArray({13, 25, 1, 0}));
}

// Follows one edit through to the bytes on the wire. All five records travel in one write, so the
// test also checks what must happen to the four records the command did not name.
void TestCli::setTimingSendsTheRecords()
{
    HubSim sim;
    QVERIFY2(sim.start(QByteArray(), {QStringLiteral("--static")}), qPrintable(sim.output()));

    // Three spellings of a time in one call: 2ms, 700us, and a bare number, which counts as
    // nanoseconds, so that 300000 is 300 us.
    const Run r = zoqHub({QStringLiteral("set-timing"), QStringLiteral("127.0.0.2"), QStringLiteral("1"),
                          QStringLiteral("--channel"), QStringLiteral("2"), QStringLiteral("--period"), QStringLiteral("2ms"),
                          QStringLiteral("--exposure"), QStringLiteral("700us"), QStringLiteral("--phase"), QStringLiteral("300000"),
                          QStringLiteral("--json")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // the result: the record as written, and every record written and read back
    const QJsonObject result = r.json().toObject();
    QCOMPARE(result.value(QStringLiteral("formatVersion")).toInt(), 1);
    const QJsonObject written = result.value(QStringLiteral("record")).toObject();
    QCOMPARE(written.value(QStringLiteral("index")).toInt(), 1);
    const QJsonObject channel2 = written.value(QStringLiteral("channels")).toArray().at(2).toObject();
    QCOMPARE(channel2.value(QStringLiteral("periodNs")).toDouble(), 2000000.0);
    QCOMPARE(channel2.value(QStringLiteral("exposureNs")).toDouble(), 700000.0);
    // Record 2 is listed although only record 1 was asked for, because slot B follows slot A's
    // timing here.
    QCOMPARE(result.value(QStringLiteral("recordsWritten")).toArray(), QJsonArray({1, 2}));
    QCOMPARE(result.value(QStringLiteral("hub")).toObject().value(QStringLiteral("address")).toString(), QStringLiteral("127.0.0.2"));
    const auto sets = sim.records(10);
    QCOMPARE(sets.size(), 1);
    const QByteArray req = sets.first().bytes;
    // Ten header bytes and five records of 100 bytes each.
    QCOMPARE(req.size(), 510);
    // fe 01 is 0x01FE, the length 510 with its low byte first, followed by command 10.
    QCOMPARE(req.left(10), QByteArray("$ZOQ\xfe\x01\x0a\x00\x00\x00", 10));
    // record 1 (slot A), channel 2: 20000, 7000 and 3000 units of 100 ns
    const QByteArray rec1 = req.mid(110, 100);
    QCOMPARE(rec1.mid(0, 4), le32(1));
    // After the index come the channels, 12 bytes each: period, exposure and phase as 32-bit
    // units. Channel 2 therefore starts at 4 + 2 * 12 = 28.
    QCOMPARE(rec1.mid(4 + 24, 12), le32(20000) + le32(7000) + le32(3000));
    // the other channels as the hub held them: 1000 Hz, 500 us, staggered by 100 us
    QCOMPARE(rec1.mid(4, 12), le32(10000) + le32(5000) + le32(0));
    // Channel 3 at offset 40 keeps its phase of 3000 units, three steps of 100 us.
    QCOMPARE(rec1.mid(4 + 36, 12), le32(10000) + le32(5000) + le32(3000));
    // slot B holds a camera hub of revision 1.x, which shares slot A's timing in the program
    QCOMPARE(req.mid(210, 100), QByteArray(rec1).replace(0, 4, le32(2)));
    // the base, the light controller and the battery records go back exactly as read,
    // light level bytes of 128 included
    for (int i : {0, 3, 4})
        QCOMPARE(req.mid(10 + 100 * i, 100), lastPayload(sim, QStringLiteral("127.0.0.2"), 11, i));
    // The levels follow the four channels, at 4 + 4 * 12 = 52. A trip through the 0..25 scale
    // would turn 128 into another byte, so finding 128 proves that the record was copied and not
    // rebuilt.
    QCOMPARE(quint8(req.at(10 + 300 + 52)), quint8(128));
}

// Each row breaks one rule and names the part of the message that tells the user how to put it
// right.
void TestCli::setTimingRefusesBadValues_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString hub = QStringLiteral("127.0.0.2");
    // The hub counts in steps of 100 ns. The tool does not round 1234567 on its own but names the
    // neighbours on both sides.
    QTest::newRow("between two steps of 100 ns")
        << QStringList{hub, QStringLiteral("1"), QStringLiteral("--period"), QStringLiteral("1234567")} << QStringLiteral("1234500 or 1234600");
    // The limit comes from the hub: its period is 1000000 ns, and the longest exposure accepted is
    // 1000 ns less.
    QTest::newRow("exposure longer than the period allows")
        << QStringList{hub, QStringLiteral("1"), QStringLiteral("--exposure"), QStringLiteral("1ms")} << QStringLiteral("at most 999000 ns");
    // 1 s, or 1 Hz, is too slow as an input, although longTimesShowAndGoBackAsTheHubHoldsThem()
    // has a hub that already holds 5 s. The limit concerns what is typed, not what is read.
    QTest::newRow("period above 2 Hz")
        << QStringList{hub, QStringLiteral("1"), QStringLiteral("--period"), QStringLiteral("1s")} << QStringLiteral("--period must be");
    // Records run from 0 to 4, the base and four slots.
    QTest::newRow("record 5") << QStringList{hub, QStringLiteral("5"), QStringLiteral("--phase"), QStringLiteral("0")} << QStringLiteral("INDEX");
    // The base record offers channel 0 alone, while slot records have channels 0 to 3.
    QTest::newRow("base channel 2")
        << QStringList{hub, QStringLiteral("0"), QStringLiteral("--channel"), QStringLiteral("2"), QStringLiteral("--phase"), QStringLiteral("0")}
        << QStringLiteral("channel 0");
    QTest::newRow("nothing to change") << QStringList{hub, QStringLiteral("1")} << QStringLiteral("at least one");
    QTest::newRow("a time without a unit we know")
        << QStringList{hub, QStringLiteral("1"), QStringLiteral("--phase"), QStringLiteral("3 minutes")} << QStringLiteral("is not a time");
}

void TestCli::setTimingRefusesBadValues()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    HubSim sim;
    QVERIFY2(sim.start(QByteArray(), {QStringLiteral("--static")}), qPrintable(sim.output()));
    const Run r = zoqHub(QStringList{QStringLiteral("set-timing")} + args);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Reading the hub first is allowed, and needed to know the period it holds; only the timing
    // write, command 10, must not appear.
    QVERIFY(sim.records(10).isEmpty());
}

namespace {

// A rack hub with a camera hub of its own timing in slot A and a light controller in slot C,
// and what another station changes on it at a given moment (see the emulator's "elsewhere").
QByteArray elsewhereRig(const QByteArray &elsewhere)
{
    // The argument is inserted into the JSON as it is, so it must be a complete array; "[]" means
    // nobody else touches the hub. In an entry, "after" is the command number that sets off the
    // change, and a null in "timing" leaves that record alone.
    return R"({ "hubs": [ { "address": "127.0.0.2", "kind": 0, "name": "Shared",
        "modules": [ { "type": 1, "revision": "2.0" }, null, { "type": 3 }, null ],
        "elsewhere": )" + elsewhere + "} ] }";
}

// The four bytes of a little-endian u32 as an emulator patch of a timing record at offset.
QString patchU32(int offset, quint32 v)
{
    // Gives only the pairs; the caller adds the braces. patchU32(40, 12345) is "40": 57, "41": 48,
    // "42": 0, "43": 0, since 12345 is 0x3039.
    QStringList pairs;
    for (int i = 0; i < 4; ++i)
        pairs << QStringLiteral("\"%1\": %2").arg(offset + i).arg((v >> (8 * i)) & 0xFF);
    return pairs.join(QStringLiteral(", "));
}

// One edit shared by several tests: record 1, channel 2, period 20000 and exposure 7000 units. No
// phase is given, so that field has to stay as the hub holds it.
const QStringList kEditSlotA{QStringLiteral("set-timing"), QStringLiteral("127.0.0.2"), QStringLiteral("1"),
                             QStringLiteral("--channel"), QStringLiteral("2"), QStringLiteral("--period"),
                             QStringLiteral("2ms"), QStringLiteral("--exposure"), QStringLiteral("700us")};

} // namespace

// Another station changes the rig while set-timing runs: before the records are read, or
// between the write and the read back. Its change stays on the hub, the command's fields are
// written once and hold, and what the other station changed is the hub's word, not a failure.
void TestCli::setTimingKeepsChangesMadeElsewhere_data()
{
    QTest::addColumn<QByteArray>("elsewhere");
    QTest::addColumn<int>("record");     // the record the other station changed
    QTest::addColumn<QByteArray>("bytes");  // ... at offset 40 (channel 3 period), after the change
    QTest::addColumn<bool>("inTheWrite");  // the write carries it (it came before the read)
    // 12345 units are 1234500 ns, a value neither the hub's defaults nor the command produce, so
    // its origin is certain wherever it turns up.
    const QByteArray channel3Period = le32(12345);
    // Command 2, the configuration read, comes before the timing reads. The change is therefore
    // already in what the tool reads and must travel back in its write.
    QTest::newRow("another record, before the records are read")
        << QByteArray(R"([ { "after": 2, "timing": [ null, null, null, { )" + patchU32(40, 12345).toLatin1() + " } ] } ]")
        << 3 << channel3Period << true;
    // Applied right after the write, so the tool could not know of it; the record differs from
    // what was sent, and that must not count as a failed write.
    QTest::newRow("another record, between the write and the read back")
        << QByteArray(R"([ { "after": 10, "timing": [ null, null, null, { )" + patchU32(40, 12345).toLatin1() + " } ] } ]")
        << 3 << channel3Period << false;
    // The hardest case: the record the tool wrote itself changes in another channel. The check
    // after the write must compare the edited fields and not the whole record.
    QTest::newRow("another channel of the record written, between the write and the read back")
        << QByteArray(R"([ { "after": 10, "timing": [ null, { )" + patchU32(40, 12345).toLatin1() + " } ] } ]")
        << 1 << channel3Period << false;
}

void TestCli::setTimingKeepsChangesMadeElsewhere()
{
    QFETCH(QByteArray, elsewhere);
    QFETCH(int, record);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, inTheWrite);
    HubSim sim;
    QVERIFY2(sim.start(elsewhereRig(elsewhere), {QStringLiteral("--static")}), qPrintable(sim.output()));

    const Run r = zoqHub(kEditSlotA + QStringList{QStringLiteral("--json")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const auto sets = sim.records(10);
    // One write is enough in every row; a second one would lay the old value over the other
    // station's change.
    QCOMPARE(sets.size(), 1);
    // Compared with a flag, so the rows with false also prove that the write did not carry the new
    // value.
    QCOMPARE(sets.first().bytes.mid(10 + 100 * record + 40, 4) == bytes, inTheWrite);
    // what the command changed holds, and the other station's change too
    const QByteArray rec1 = lastPayload(sim, QStringLiteral("127.0.0.2"), 11, 1);
    // rec1 is from the last read, made after the write, and holds the 20000 and 7000 units the
    // command asked for.
    QCOMPARE(rec1.mid(4 + 24, 8), le32(20000) + le32(7000));
    QCOMPARE(lastPayload(sim, QStringLiteral("127.0.0.2"), 11, record).mid(40, 4), bytes);
    // the record printed is the one the hub holds now
    const QJsonArray channels = r.json().toObject().value(QStringLiteral("record")).toObject().value(QStringLiteral("channels")).toArray();
    QCOMPARE(channels.at(2).toObject().value(QStringLiteral("periodNs")).toDouble(), 2000000.0);
    // Only in the last row did the printed record itself change elsewhere; it must then show
    // 1234500 ns, the state after the read back and not the bytes sent.
    if (record == 1)
        QCOMPARE(channels.at(3).toObject().value(QStringLiteral("periodNs")).toDouble(), 1234500.0);
}

// A write acknowledged whose fields the hub does not hold when read back is sent once more;
// when the hub still does not hold them, the command fails and names them.
void TestCli::setTimingNotTakenIsSentOnceMore_data()
{
    QTest::addColumn<int>("nth");  // the write after which the period goes back: 1 once, 0 every time
    QTest::addColumn<int>("code");
    // The first write is undone, the second one holds, and the command ends as a success.
    QTest::newRow("lost once") << 1 << 0;
    // With 0 the emulator undoes every write. Exit code 6 stands for this case: acknowledged, yet
    // not held by the hub.
    QTest::newRow("never taken") << 0 << 6;
}

void TestCli::setTimingNotTakenIsSentOnceMore()
{
    QFETCH(int, nth);
    QFETCH(int, code);
    // channel 2's period back at 1000 Hz (10000 units) right after the write
    const QByteArray elsewhere = QByteArray(R"([ { "after": 10, "nth": )") + QByteArray::number(nth) +
                                 R"(, "timing": [ null, { )" + patchU32(4 + 24, 10000).toLatin1() + " } ] } ]";
    HubSim sim;
    QVERIFY2(sim.start(elsewhereRig(elsewhere), {QStringLiteral("--static")}), qPrintable(sim.output()));

    const Run r = zoqHub(kEditSlotA);
    QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + QLatin1Char(' ') + r.err));
    const auto sets = sim.records(10);
    // Two writes in both rows: the command gives up after one repetition even if the hub never
    // takes the value.
    QCOMPARE(sets.size(), 2);
    QCOMPARE(sets.at(1).bytes, sets.at(0).bytes);  // the same write, not one laid over the hub's undoing
    if (code != 0) {
        QVERIFY2(r.err.contains(QStringLiteral("did not take")), qPrintable(r.err));
        // The message names record, channel and field, and gives both values in nanoseconds: 20000
        // units asked for, 10000 held.
        QVERIFY2(r.err.contains(QStringLiteral("Record 1 channel 2 period written as 2000000 ns, but the hub holds 1000000 ns")),
                 qPrintable(r.err));
    } else {
        // The second write held, so the last read shows the new period.
        QCOMPARE(lastPayload(sim, QStringLiteral("127.0.0.2"), 11, 1).mid(4 + 24, 4), le32(20000));
    }
}

// Every write the tool makes goes into the hub's change journal; log prints it, in words or
// as JSON, from a time on.
void TestCli::logShowsWhatTheToolWrote()
{
    HubSim sim;
    // No change from elsewhere, so the write is confirmed at the first read back and logged as
    // verified.
    QVERIFY2(sim.start(elsewhereRig(QByteArray("[]")), {QStringLiteral("--static")}), qPrintable(sim.output()));
    const Run w = zoqHub(kEditSlotA);
    QVERIFY2(w.code == 0, qPrintable(w.err));

    const Run r = zoqHub({QStringLiteral("log"), QStringLiteral("127.0.0.2"), QStringLiteral("--since"),
                          QStringLiteral("10m"), QStringLiteral("--json")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QJsonArray entries = r.json().toObject().value(QStringLiteral("entries")).toArray();
    QVERIFY(!entries.isEmpty());
    // Only the newest entry is judged, so entries of earlier runs in the journal do no harm.
    const QJsonObject last = entries.last().toObject();
    QCOMPARE(last.value(QStringLiteral("program")).toString(), QStringLiteral("zoq-hub"));
    QCOMPARE(last.value(QStringLiteral("kind")).toString(), QStringLiteral("write"));
    QCOMPARE(last.value(QStringLiteral("outcome")).toString(), QStringLiteral("verified"));
    // The edit set more than one field, so all keys are collected and the period is looked for
    // among them. The key is a path of record, channel and field.
    QStringList keys;
    for (const QJsonValue &c : last.value(QStringLiteral("changes")).toArray())
        keys << c.toObject().value(QStringLiteral("key")).toString();
    QVERIFY2(keys.contains(QStringLiteral("record1.channel2.periodNs")), qPrintable(keys.join(QLatin1Char(' '))));

    const Run text = zoqHub({QStringLiteral("log"), QStringLiteral("127.0.0.2")});
    QVERIFY2(text.code == 0 && text.out.contains("verified"), qPrintable(QString::fromUtf8(text.out) + text.err));
    // --since takes a point in time as well as an age. One that lies tomorrow leaves no entries,
    // which shows that the option really filters.
    const Run later = zoqHub({QStringLiteral("log"), QStringLiteral("127.0.0.2"), QStringLiteral("--since"),
                              QDateTime::currentDateTime().addDays(1).toString(Qt::ISODate), QStringLiteral("--json")});
    QCOMPARE(later.json().toObject().value(QStringLiteral("entries")).toArray().size(), 0);
    // A word that is neither an age nor a date must end in an error and not be taken as
    // "everything".
    QVERIFY(zoqHub({QStringLiteral("log"), QStringLiteral("127.0.0.2"), QStringLiteral("--since"), QStringLiteral("soon")}).code != 0);
}

// A mini hub's clone mode copies an edit of its camera's record to records 1 and 2, in the
// tool as in the window; records 3 and 4 go back as the hub holds them.
void TestCli::setTimingOnAMiniHubClonesItsCameraRecordsOnly()
{
    HubSim sim;
    // Byte 8 set to 63 turns clone mode on. Records 2, 3 and 4 start with different periods, 2, 3
    // and 4 ms, so each one overwritten or spared can be told apart.
    const QByteArray set = R"({ "hubs": [ { "address": "127.0.0.2", "kind": 10, "name": "Mini",
        "config": { "patch": { "8": 63 } },
        "timing": [ null, null, { "channels": [ { "periodNs": 2000000 } ] }, { "channels": [ { "periodNs": 3000000 } ] },
                    { "channels": [ { "periodNs": 4000000 } ] } ] } ] })";
    QVERIFY2(sim.start(set, {QStringLiteral("--static")}), qPrintable(sim.output()));
    const Run r = zoqHub({QStringLiteral("set-timing"), QStringLiteral("127.0.0.2"), QStringLiteral("1"),
                          QStringLiteral("--period"), QStringLiteral("10ms"), QStringLiteral("--json")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The result lists the copy too: the user edited record 1, but record 2 was changed with it.
    QCOMPARE(r.json().toObject().value(QStringLiteral("recordsWritten")).toArray(), QJsonArray({1, 2}));
    const auto sets = sim.records(10);
    QCOMPARE(sets.size(), 1);
    const QByteArray req = sets.first().bytes;
    for (int i : {0, 3, 4})
        QCOMPARE(req.mid(10 + 100 * i, 100).toHex(), lastPayload(sim, QStringLiteral("127.0.0.2"), 11, i).toHex());
    // 3 ms and 4 ms are 30000 and 40000 units. The literal values are checked besides the
    // comparison above, so the two records are known to hold the rig's own periods.
    QCOMPARE(req.mid(10 + 300 + 4, 4), le32(30000));
    QCOMPARE(req.mid(10 + 400 + 4, 4), le32(40000));
    // Both records carry the new 10 ms, 100000 units; record 2 has lost its 2 ms.
    for (int i : {1, 2})
        QCOMPARE(req.mid(10 + 100 * i + 4, 4), le32(100000));
}

// Times a hub holds beyond what 32 bits of nanoseconds reach (4.29 s) show as they are, and
// an edit of another field sends them back as held.
void TestCli::longTimesShowAndGoBackAsTheHubHoldsThem()
{
    HubSim sim;
    // slot A, channel 0: a 5 s period with a 3 s exposure; channel 1: the longest a hub keeps
    const QByteArray set = R"({ "hubs": [ { "address": "127.0.0.2", "kind": 0,
        "modules": [ { "type": 1, "revision": "2.0" }, null, null, null ],
        "timing": [ null, { "channels": [ { "periodNs": 5000000000, "exposureNs": 3000000000 },
                                          { "periodNs": 429496729500, "phaseNs": 214700000000 } ] } ] } ] })";
    QVERIFY2(sim.start(set, {QStringLiteral("--static")}), qPrintable(sim.output()));

    const Run json = zoqHub({QStringLiteral("timing"), QStringLiteral("127.0.0.2"), QStringLiteral("1"), QStringLiteral("--json")});
    QVERIFY2(json.code == 0, qPrintable(json.err));
    const QJsonArray channels =
        json.json().toObject().value(QStringLiteral("records")).toArray().at(0).toObject().value(QStringLiteral("channels")).toArray();
    // Times are read as doubles below: 5000000000 does not fit an int, for which toInt() would
    // return 0, while a double holds it exactly.
    const QJsonObject ch0 = channels.at(0).toObject(), ch1 = channels.at(1).toObject();
    QCOMPARE(ch0.value(QStringLiteral("periodNs")).toDouble(), 5e9);
    QCOMPARE(ch0.value(QStringLiteral("exposureNs")).toDouble(), 3e9);
    // Below 1 Hz the frequency keeps its fraction instead of being rounded to 0.
    QCOMPARE(ch0.value(QStringLiteral("frequencyHz")).toDouble(), 0.2);
    // 3 s of a 5 s period are 3 / 5 * 360 = 216 degrees.
    QCOMPARE(ch0.value(QStringLiteral("exposureDegrees")).toInt(), 216);
    // The largest 32-bit count, 4294967295 units of 100 ns, is 429496729500 ns; the multiplication
    // needs more than 32 bits.
    QCOMPARE(ch1.value(QStringLiteral("periodNs")).toDouble(), 429496729500.0);
    QCOMPARE(ch1.value(QStringLiteral("phaseNs")).toDouble(), 214700000000.0);
    // 214700000000 / 429496729500 * 360 is 179.96, and the degrees are cut to 179, not rounded to
    // 180.
    QCOMPARE(ch1.value(QStringLiteral("phaseDegrees")).toInt(), 179);
    const Run text = zoqHub({QStringLiteral("timing"), QStringLiteral("127.0.0.2"), QStringLiteral("1")});
    QVERIFY2(text.out.contains("channel 0: period 5000000000 ns (0.2 Hz), exposure 3000000000 ns (216°)"), text.out.constData());
    // 1 / 429.4967 s is 0.002328 Hz, printed with three significant digits.
    QVERIFY2(text.out.contains("channel 1: period 429496729500 ns (0.00233 Hz), exposure 0 ns (0°), phase 214700000000 ns (179°)"),
             text.out.constData());

    // a 4 s exposure fits the 5 s period; every other byte goes back as held
    sim.clearRecords();
    const Run edit = zoqHub({QStringLiteral("set-timing"), QStringLiteral("127.0.0.2"), QStringLiteral("1"),
                             QStringLiteral("--exposure"), QStringLiteral("4s")});
    QVERIFY2(edit.code == 0, qPrintable(edit.err));
    const auto sets = sim.records(10);
    QCOMPARE(sets.size(), 1);
    QByteArray expected;
    // The first read of record 1 after clearRecords() is the state before the write. lastPayload()
    // would not do here, since it returns the read back, which already contains the edit.
    for (const HubSim::Record &read : sim.records(11)) {
        if (read.bytes.mid(10, 4) == le32(1)) {
            expected = read.reply.mid(10);
            break;
        }
    }
    QCOMPARE(expected.size(), 100);
    // Exposure of channel 0 lies at offset 8, behind the index and the period. Channel 0 is the
    // default without --channel, and 4 s are 40000000 units.
    expected.replace(8, 4, le32(40000000));
    QCOMPARE(sets.first().bytes.mid(110, 100).toHex(), expected.toHex());
    // 4 / 5 * 360 = 288 degrees.
    QVERIFY2(edit.out.contains("exposure 4000000000 ns (288°)"), edit.out.constData());
}

void TestCli::renameSendsTheNameAndConfirmsIt()
{
    HubSim sim;
    QVERIFY2(sim.start(QByteArray(), {QStringLiteral("--static")}), qPrintable(sim.output()));
    // The hub is chosen by its serial number, the third way besides name and address.
    const Run r = zoqHub({QStringLiteral("rename"), QStringLiteral("H1-1234-5678"), QStringLiteral("Rig Left"), QStringLiteral("--json")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.json().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Rig Left"));
    // the hub as it reports itself afterwards
    QCOMPARE(r.json().toObject().value(QStringLiteral("hub")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Rig Left"));
    const auto names = sim.records(22);
    QCOMPARE(names.size(), 1);
    // The name field is always 64 bytes, filled up with zeros: 8 letters and 56 zeros. With the
    // header that makes 74, the 0x4a in the length.
    QCOMPARE(names.first().bytes, QByteArray("$ZOQ\x4a\x00\x16\x00\x00\x00", 10) + QByteArray("Rig Left") + QByteArray(56, '\0'));
    // From now on the new name works as the HUB argument.
    QCOMPARE(zoqHub({QStringLiteral("status"), QStringLiteral("Rig Left")}).code, 0);

    // a name the hub could not report whole is refused before anything is sent
    sim.clearRecords();
    // 64 letters would fill the field to its last byte and leave no zero behind the name.
    const Run tooLong = zoqHub({QStringLiteral("rename"), QStringLiteral("127.0.0.2"), QString(64, QLatin1Char('x'))});
    QCOMPARE(tooLong.code, 1);
    // Without an argument records() holds every command, so not even a discovery request may have
    // gone out.
    QVERIFY(sim.records().isEmpty());
}

// Sends a small image and compares the file the emulator puts together from the blocks with the
// original, which covers order, block size and padding at once.
void TestCli::firmwareIsAssembledIdentically()
{
    QTemporaryDir dir;
    HubSim sim;
    QVERIFY2(sim.start(QByteArray(), {QStringLiteral("--static"), QStringLiteral("--fw-dump"), dir.path()}), qPrintable(sim.output()));
    QByteArray image;
    // The byte value changes at every position, so a byte lost or doubled would shift the rest
    // visibly. 1000 bytes make three full blocks of 256 and one of 232.
    for (int i = 0; i < 1000; ++i)
        image.append(char((i * 7 + 3) & 0xFF));
    const QString path = dir.filePath(QStringLiteral("fpga.rpd"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(image) == image.size());
    // Closed before the tool starts, so that the other process finds the whole content in the
    // file.
    f.close();

    const Run r = zoqHub({QStringLiteral("firmware"), QStringLiteral("127.0.0.4"), path, QStringLiteral("--image"), QStringLiteral("UFM0")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.out.contains("The firmware has been successfully uploaded."));
    // CMD_FW_BEGIN: 4 blocks for image 2
    const auto begin = sim.records(50);
    QCOMPARE(begin.size(), 1);
    // The payload is two 16-bit numbers, 4 blocks and image 2, then two zero bytes; UFM0 on the
    // command line must have become the 2.
    QCOMPARE(begin.first().bytes, QByteArray("$ZOQ\x10\x00\x32\x00\x00\x00\x04\x00\x02\x00\x00\x00", 16));
    const auto blocks = sim.records(51);
    QCOMPARE(blocks.size(), 4);
    // Blocks are numbered from 0 and arrive in order, each with its index in the first four
    // payload bytes.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(blocks[i].bytes.mid(10, 4), le32(quint32(i)));
    // the last block carries 232 bytes and 24 zeros
    QFile dump(dir.filePath(QStringLiteral("hub2-image2.bin")));
    QVERIFY(dump.open(QIODevice::ReadOnly));
    QCOMPARE(dump.readAll(), image + QByteArray(24, '\0'));
}

void TestCli::firmwareChecksTheFileBeforeSending_data()
{
    QTest::addColumn<qint64>("size");  // -1: no such file
    QTest::addColumn<int>("code");
    // 5 is the exit code for a file that cannot be read. A file that can be read but not used,
    // like the empty one, gives 1.
    QTest::newRow("missing") << qint64(-1) << 5;
    QTest::newRow("empty") << qint64(0) << 1;
    // one byte more than 65535 blocks: the block count would not fit CMD_FW_BEGIN
    QTest::newRow("65536 blocks") << qint64(65535) * 256 + 1 << 1;
}

void TestCli::firmwareChecksTheFileBeforeSending()
{
    QFETCH(qint64, size);
    QFETCH(int, code);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.rpd"));
    // With -1 no file is created and the path leads nowhere.
    if (size >= 0) {
        QFile f(path);
        // resize() sets the length without writing content, so the file of 16776961 bytes is made
        // at once.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(size));
    }
    HubSim sim;
    QVERIFY2(sim.start(QByteArray(), {QStringLiteral("--static")}), qPrintable(sim.output()));
    const Run r = zoqHub({QStringLiteral("firmware"), QStringLiteral("127.0.0.4"), path, QStringLiteral("-i"), QStringLiteral("0")});
    QCOMPARE(r.code, code);
    // The message has to name the file, whatever is wrong with it.
    QVERIFY2(r.err.contains(path), qPrintable(r.err));
    // Everything about the file is settled before the first datagram, so a hub is not left in the
    // middle of an upload.
    QVERIFY(sim.records().isEmpty());
}

void TestCli::firmwareStopsAtTheFirstRefusedBlock()
{
    HubSim sim;
    // The first hub refuses the block with index 2. The second one acknowledges index 1 with
    // another number, which the tool must not take for its answer.
    const QByteArray set = R"({ "hubs": [ { "address": "127.0.0.4", "kind": 20, "faults": { "fwFailAtBlock": 2 } },
                                          { "address": "127.0.0.5", "kind": 20, "faults": { "fwWrongIndexAt": 1 } } ] })";
    QVERIFY2(sim.start(set, {QStringLiteral("--static")}), qPrintable(sim.output()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.rpd"));
    QFile f(path);
    // 1200 bytes are four full blocks and one of 176, the "of 5" in the messages.
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(1200, 'x')) == 1200);
    f.close();

    const Run refused = zoqHub({QStringLiteral("firmware"), QStringLiteral("127.0.0.4"), path, QStringLiteral("-i"), QStringLiteral("1")});
    // 4 means that the hub answered and said no.
    QCOMPARE(refused.code, 4);
    // the same number for the same block in both messages
    QVERIFY2(refused.err.contains(QStringLiteral("Error sending packet #3.")), qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QStringLiteral("refused firmware block 3 of 5")), qPrintable(refused.err));
    // no retry, nothing after the refused block
    auto indices = [&sim](const char *address) {
        // Collects the block numbers that one hub received, repeats included. The low byte at
        // offset 10 is enough for five blocks.
        QList<quint32> got;
        for (const HubSim::Record &r : sim.records(51))
            if (r.address == QLatin1String(address))
                got << quint32(quint8(r.bytes[10]));
        return got;
    };
    // the emulator writes its record of a datagram after answering it: the last one may follow
    // the tool's exit by a moment
    QTRY_COMPARE_WITH_TIMEOUT(indices("127.0.0.4"), (QList<quint32>{0, 1, 2}), 5000);

    // a block acknowledged with another index is a failure too; the exchange does not take an
    // acknowledgement of another block (it may be a late one), so the block goes unanswered
    const Run wrongEcho = zoqHub({QStringLiteral("firmware"), QStringLiteral("127.0.0.5"), path, QStringLiteral("-i"), QStringLiteral("1")});
    // 3, the code for no answer, and not 4: the hub did reply, but not to this block.
    QCOMPARE(wrongEcho.code, 3);
    QVERIFY2(wrongEcho.err.contains(QStringLiteral("Error sending packet #2.")), qPrintable(wrongEcho.err));
    // Block index 1 is called number 2 in both messages, since people count from 1.
    QVERIFY2(wrongEcho.err.contains(QStringLiteral("firmware block 2 of 5")), qPrintable(wrongEcho.err));
    // The unanswered block is not sent a second time, unlike reads and other writes, and block 2
    // is never begun.
    QTRY_COMPARE_WITH_TIMEOUT(indices("127.0.0.5"), (QList<quint32>{0, 1}), 5000);
}

void TestCli::rebootSendsTheImage()
{
    HubSim sim;
    QVERIFY2(sim.start(QByteArray(), {QStringLiteral("--static")}), qPrintable(sim.output()));
    // A name with spaces is one argument, as it would be in quotes in a shell.
    const Run r = zoqHub({QStringLiteral("reboot"), QStringLiteral("Crash Hub C"), QStringLiteral("--image"), QStringLiteral("CFM1")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const auto reboots = sim.records(52);
    QCOMPARE(reboots.size(), 1);
    // The image number stands in the same place as in the firmware start command, offset 12, with
    // the two bytes before it zero. CFM1 is image 1.
    QCOMPARE(reboots.first().bytes, QByteArray("$ZOQ\x10\x00\x34\x00\x00\x00\x00\x00\x01\x00\x00\x00", 16));

    // only twelve-port hubs are rebooted from an image, and only from CFM0 or CFM1
    sim.clearRecords();
    const Run rack = zoqHub({QStringLiteral("reboot"), QStringLiteral("127.0.0.2"), QStringLiteral("-i"), QStringLiteral("0")});
    QCOMPARE(rack.code, 1);
    QVERIFY2(rack.err.contains(QStringLiteral("only twelve-port hubs reboot")), qPrintable(rack.err));
    // Image 2 can be uploaded, as firmwareIsAssembledIdentically() shows, but a reboot from it is
    // refused.
    QCOMPARE(zoqHub({QStringLiteral("reboot"), QStringLiteral("127.0.0.4"), QStringLiteral("-i"), QStringLiteral("2")}).code, 1);
    // Both refusals come from the tool: no reboot request reached any hub.
    QVERIFY(sim.records(52).isEmpty());
}

// Copies the setup of Rig Left to Rig Right and demands the same bytes afterwards, including light
// levels and record bytes that the program does not interpret.
void TestCli::backupRestoredToAnotherHubLeavesItIdentical()
{
    HubSim sim;
    QVERIFY2(sim.start(RIG_SET, {QStringLiteral("--static")}), qPrintable(sim.output()));
    QTemporaryDir dir;
    const QString left = dir.filePath(QStringLiteral("left.json"));
    const Run backup = zoqHub({QStringLiteral("backup"), QStringLiteral("127.0.0.2"), left});
    QVERIFY2(backup.code == 0, qPrintable(backup.err));
    // Taken from the emulator's answers to the backup and not from the file, so an error in
    // writing the file cannot hide.
    const QByteArray configA = lastPayload(sim, QStringLiteral("127.0.0.2"), 2);
    QByteArray timingA[5];
    for (int i = 0; i < 5; ++i)
        timingA[i] = lastPayload(sim, QStringLiteral("127.0.0.2"), 11, i);
    QCOMPARE(configA.size(), 96);

    // The counts below are to cover the restore alone.
    sim.clearRecords();
    const Run restore = zoqHub({QStringLiteral("restore"), QStringLiteral("127.0.0.3"), left, QStringLiteral("--json")});
    QVERIFY2(restore.code == 0, qPrintable(restore.err));
    // Lists the three parts that were sent, one write command each: 22 for the name, 1 for the
    // configuration, 10 for the timing.
    QCOMPARE(restore.json().toObject().value(QStringLiteral("written")).toArray(),
             QJsonArray({QStringLiteral("name"), QStringLiteral("configuration"), QStringLiteral("timing")}));
    QCOMPARE(restore.json().toObject().value(QStringLiteral("verified")).toBool(), true);
    // the hub as it is now: with the name it was given
    QCOMPARE(restore.json().toObject().value(QStringLiteral("hub")).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("Rig Left"));
    QCOMPARE(restore.json().toObject().value(QStringLiteral("hub")).toObject().value(QStringLiteral("address")).toString(),
             QStringLiteral("127.0.0.3"));
    // written through the program's commands...
    QCOMPARE(sim.records(1).size(), 1);
    QCOMPARE(sim.records(10).size(), 1);
    QCOMPARE(sim.records(22).size(), 1);
    // The configuration goes out as the 96 bytes that were read, with no field decoded and encoded
    // again.
    QCOMPARE(sim.records(1).first().bytes.mid(10), configA);
    // ...and the hub now answers byte for byte what hub A answered
    QCOMPARE(lastPayload(sim, QStringLiteral("127.0.0.3"), 2), configA);
    // These are answers to the restore's own reads after its write, so they show what the second
    // hub holds and not what was sent.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(lastPayload(sim, QStringLiteral("127.0.0.3"), 11, i), timingA[i]);

    // two backups differ only in where they were taken
    const QString right = dir.filePath(QStringLiteral("right.json"));
    QCOMPARE(zoqHub({QStringLiteral("backup"), QStringLiteral("Rig Left"), right}).code, 1);  // two hubs have that name now
    QCOMPARE(zoqHub({QStringLiteral("backup"), QStringLiteral("127.0.0.3"), right}).code, 0);
    // Loads a backup without its "hub" object, the only part that says which hub it came from.
    auto withoutHub = [](const QString &path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        o.remove(QStringLiteral("hub"));
        return o;
    };
    // Equal objects mean that name, configuration and timing agree in every field, decoded ones
    // included.
    QCOMPARE(withoutHub(right), withoutHub(left));
}

void TestCli::restoreRefusesAnotherLayoutOrAnEditedFile()
{
    HubSim sim;
    QVERIFY2(sim.start(RIG_SET, {QStringLiteral("--static")}), qPrintable(sim.output()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("left.json"));
    QCOMPARE(zoqHub({QStringLiteral("backup"), QStringLiteral("127.0.0.2"), path}).code, 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    f.close();
    // Writes a variant of the backup and returns its path. The QFile is destroyed on return, which
    // flushes and closes it before the tool opens it.
    auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile out(dir.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return out.fileName();
    };
    // a field edited on its own would be lost: the bytes are what is written
    QJsonObject edited = QJsonDocument::fromJson(original).object();
    // JSON objects are values, so each level is a copy. After the change they are put back from
    // the inside out: base, fields, configuration, document.
    QJsonObject config = edited.value(QStringLiteral("configuration")).toObject();
    QJsonObject fields = config.value(QStringLiteral("fields")).toObject();
    QJsonObject base = fields.value(QStringLiteral("base")).toObject();
    // The bytes in the file still say 1 for clone mode, so this field now contradicts them.
    base.insert(QStringLiteral("cloneMode"), QJsonObject{{QStringLiteral("value"), 0}});
    fields.insert(QStringLiteral("base"), base);
    config.insert(QStringLiteral("fields"), fields);
    edited.insert(QStringLiteral("configuration"), config);
    const QString editedPath = write(QStringLiteral("edited.json"), QJsonDocument(edited).toJson());

    sim.clearRecords();
    const Run otherKind = zoqHub({QStringLiteral("restore"), QStringLiteral("127.0.0.4"), path});
    QCOMPARE(otherKind.code, 1);
    QVERIFY2(otherKind.err.contains(QStringLiteral("--force")), qPrintable(otherKind.err));
    const Run editedRun = zoqHub({QStringLiteral("restore"), QStringLiteral("127.0.0.3"), editedPath});
    QCOMPARE(editedRun.code, 1);
    // The full path of the field tells the user which edit the tool would not have written.
    QVERIFY2(editedRun.err.contains(QStringLiteral("configuration.fields.base.cloneMode")), qPrintable(editedRun.err));
    // Valid JSON, but no setup: refused with 1 like the other unusable files, while a file that
    // does not exist gives 5.
    const Run notASetup = zoqHub({QStringLiteral("restore"), QStringLiteral("127.0.0.3"), write(QStringLiteral("x.json"), "{}")});
    QCOMPARE(notASetup.code, 1);
    QCOMPARE(zoqHub({QStringLiteral("restore"), QStringLiteral("127.0.0.3"), dir.filePath(QStringLiteral("none.json"))}).code, 5);
    // None of the four attempts may have sent any of the three writes, so a refused restore leaves
    // no hub half changed.
    for (int command : {1, 10, 22})
        QVERIFY(sim.records(command).isEmpty());
}

// A hub may keep another index in a record than the record's place (255 in one it was never
// given): the backup names the place, so that the file restores instead of being refused, and
// every other byte of the record goes back as the hub held it.
void TestCli::backupOfARecordCarryingAnotherIndexRestores()
{
    // A complete 100-byte record with 255 as its index and a period of 12345 units in channel 0.
    QByteArray odd(100, '\0');
    odd.replace(0, 4, le32(255));
    odd.replace(4, 4, le32(12345));
    // Gives the last 28 bytes different values, 8 to 35 after the cut to one byte, so that a byte
    // lost or moved in them would show.
    for (int i = 72; i < 100; ++i)
        odd[i] = char(0xC0 + i);
    // The record goes in as a hex string in fifth place, so the hub returns it when record 4 is
    // asked for.
    const QByteArray set = R"({ "hubs": [ { "address": "127.0.0.2", "kind": 2, "serial": 11110001, "name": "Odd",
        "modules": [ { "type": 1 }, null, null, null ], "timing": [ null, null, null, null, ")" +
                           odd.toHex() + R"(" ] } ] })";
    HubSim sim;
    QVERIFY2(sim.start(set, {QStringLiteral("--static")}), qPrintable(sim.output()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odd.json"));
    const Run backup = zoqHub({QStringLiteral("backup"), QStringLiteral("127.0.0.2"), path});
    QVERIFY2(backup.code == 0, qPrintable(backup.err));
    // Confirms the starting point: asked for index 4, the hub answered with a record that says
    // 255.
    QCOMPARE(lastPayload(sim, QStringLiteral("127.0.0.2"), 11, 4), odd);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonArray records = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("timing")).toArray();
    QCOMPARE(records.size(), 5);
    // The file holds the place, 4, and no trace of the 255 as an index.
    QCOMPARE(records[4].toObject().value(QStringLiteral("index")).toInt(), 4);

    sim.clearRecords();
    const Run restore = zoqHub({QStringLiteral("restore"), QStringLiteral("127.0.0.2"), path});
    QVERIFY2(restore.code == 0, qPrintable(restore.err));
    QCOMPARE(sim.records(10).size(), 1);
    QByteArray expected = odd;
    // The only difference allowed between the record held and the record written: four index
    // bytes, 255 replaced by 4.
    expected.replace(0, 4, le32(4));
    QCOMPARE(sim.records(10).first().bytes.mid(10 + 4 * 100, 100).toHex(), expected.toHex());
}

// A restore makes the hub hold the setup; it reads the hub first and tells each field it
// changed, before and after, in the program's words. Restored again, it changes nothing.
void TestCli::restoreTellsWhatItChanged()
{
    // The two rigs have the same modules but different settings, so the changes can be predicted
    // field by field from RIG_SET.
    HubSim sim;
    QVERIFY2(sim.start(RIG_SET, {QStringLiteral("--static")}), qPrintable(sim.output()));
    QTemporaryDir dir;
    const QString left = dir.filePath(QStringLiteral("left.json"));
    QCOMPARE(zoqHub({QStringLiteral("backup"), QStringLiteral("127.0.0.2"), left}).code, 0);

    const Run restore = zoqHub({QStringLiteral("restore"), QStringLiteral("127.0.0.3"), left, QStringLiteral("--json")});
    QVERIFY2(restore.code == 0, qPrintable(restore.err));
    // Keyed by field, since the order of the changes is not part of the check. A key that was not
    // told gives a pair of empty strings and fails the comparison.
    QMap<QString, QPair<QString, QString>> changed;
    for (const QJsonValue &v : restore.json().toObject().value(QStringLiteral("changes")).toArray()) {
        const QJsonObject c = v.toObject();
        changed.insert(c.value(QStringLiteral("key")).toString(),
                       {c.value(QStringLiteral("before")).toString(), c.value(QStringLiteral("after")).toString()});
    }
    // Each expected pair gets a name of its own, because the commas inside a braced pair would
    // split the arguments of the QCOMPARE macro.
    const QPair<QString, QString> name{QStringLiteral("Rig Right"), QStringLiteral("Rig Left")};
    QCOMPARE(changed.value(QStringLiteral("name")), name);
    const QPair<QString, QString> mode{QStringLiteral("Internal Clock"), QStringLiteral("External sync, Edge Low")};
    QCOMPARE(changed.value(QStringLiteral("timingMode")), mode);
    const QPair<QString, QString> lightMode{QStringLiteral("Dimming"), QStringLiteral("Sync Max")};
    QCOMPARE(changed.value(QStringLiteral("slotB.lightMode")), lightMode);
    // 1000000 ns is what the second hub had without a setting of its own; 400000 ns stands in
    // record 1 of Rig Left.
    const QPair<QString, QString> period{QStringLiteral("1000000 ns"), QStringLiteral("400000 ns")};
    QCOMPARE(changed.value(QStringLiteral("record1.channel0.periodNs")), period);
    // a byte no setting names is told as a byte
    const QPair<QString, QString> byte{QStringLiteral("0x08"), QStringLiteral("0x04")};  // the time source bits
    QCOMPARE(changed.value(QStringLiteral("config.byte1")), byte);
    // The index says where a record belongs and is not a setting, so it must not be told as a
    // change.
    QVERIFY(!changed.contains(QStringLiteral("record0.index")));

    // The hub already holds everything, and the tool has to find that out by comparing, not by
    // remembering the first run.
    const Run again = zoqHub({QStringLiteral("restore"), QStringLiteral("127.0.0.3"), left});
    QVERIFY2(again.code == 0, qPrintable(again.err));
    QVERIFY2(again.out.contains("nothing changed"), again.out.constData());
}

// The exit codes a script can rely on: 1 for a command that makes no sense, 2 for a hub not found,
// 3 for no answer, 4 for a refusal. The tests of files and of set-timing add 5 for a file that
// cannot be read and 6 for a value the hub did not take.
void TestCli::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // the silent rows wait 300 ms a try instead of the hubs' 2 or 3 s
    const QStringList quick{QStringLiteral("--timeout"), QStringLiteral("300")};
    // This hub answers discovery but no status request, so it is found and then stays silent: 3
    // and not 2.
    QTest::newRow("silent hub") << QStringList{QStringLiteral("status"), QStringLiteral("127.0.0.5")} + quick << 3 << QStringLiteral("no answer");
    // Nothing lives at 127.0.0.9. With --kind the tool need not identify the hub and asks for the
    // configuration straight away, so the failure is a missing answer.
    QTest::newRow("silent, kind given")
        << QStringList{QStringLiteral("config"), QStringLiteral("127.0.0.9"), QStringLiteral("--kind"), QStringLiteral("rack")} + quick << 3
        << QStringLiteral("no answer");
    // The status number the hub sent back is passed on in the message.
    QTest::newRow("refusing hub") << QStringList{QStringLiteral("timing"), QStringLiteral("127.0.0.6")} << 4 << QStringLiteral("status 3");
    // The same empty address as above, now without --kind: identifying the hub already fails,
    // which gives 2.
    QTest::newRow("nothing at the address") << QStringList{QStringLiteral("status"), QStringLiteral("127.0.0.9")} + quick << 2 << QStringLiteral("127.0.0.9");
    QTest::newRow("no such name") << QStringList{QStringLiteral("status"), QStringLiteral("Nobody")} << 2 << QStringLiteral("Nobody");
    // --retries 0 saves the further broadcasts, which could not find the serial either.
    QTest::newRow("no such serial")
        << QStringList{QStringLiteral("status"), QStringLiteral("H1-0000-0001"), QStringLiteral("--retries"), QStringLiteral("0")} << 2
        << QStringLiteral("H1-0000-0001");
    // A try that waits 0 ms could never be answered, so the value is refused as a mistake in the
    // command.
    QTest::newRow("bad --timeout") << QStringList{QStringLiteral("status"), QStringLiteral("127.0.0.2"), QStringLiteral("--timeout"), QStringLiteral("0")}
                                   << 1 << QStringLiteral("--timeout");
    QTest::newRow("bad --retries") << QStringList{QStringLiteral("status"), QStringLiteral("127.0.0.2"), QStringLiteral("--retries"), QStringLiteral("-1")}
                                   << 1 << QStringLiteral("--retries");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("stauts"), QStringLiteral("127.0.0.2")} << 1 << QStringLiteral("stauts");
    // --image exists, but for firmware and reboot. For status it is an error and is not ignored.
    QTest::newRow("option of another command")
        << QStringList{QStringLiteral("status"), QStringLiteral("127.0.0.2"), QStringLiteral("--image"), QStringLiteral("1")} << 1
        << QStringLiteral("--image");
    QTest::newRow("missing argument") << QStringList{QStringLiteral("rename"), QStringLiteral("127.0.0.2")} << 1 << QStringLiteral("usage");
}

void TestCli::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    HubSim sim;
    // the silent and the refusing hub still answer discovery, so they are found first
    const QByteArray set = R"({ "hubs": [
      { "address": "127.0.0.2", "kind": 0 },
      { "address": "127.0.0.5", "kind": 0, "faults": { "dropShare": 1, "commands": [3] } },
      { "address": "127.0.0.6", "kind": 0, "faults": { "refuseStatus": 3, "commands": [3, 11] } } ] })";
    QVERIFY2(sim.start(set, {QStringLiteral("--static")}), qPrintable(sim.output()));
    const Run r = zoqHub(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

// Every row makes one request fail in a set way, then states the exit code and how often that
// request must have reached the hub.
void TestCli::silentHubsAreAskedAgain_data()
{
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<QStringList>("args");  // "IMAGE" stands for a firmware file of 3 blocks
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("command");       // the request counted at the hub
    QTest::addColumn<int>("sent");          // how often it reached the hub
    const QString hub = QStringLiteral("127.0.0.2");
    // reads and whole-block writes are sent again, up to two more times by default
    QTest::newRow("status read") << QByteArray(R"({"dropFirstRequests":1,"commands":[3]})")
                                 << QStringList{QStringLiteral("status"), hub} << 0 << 3 << 2;
    // The first two requests are lost and the third, the last one allowed by default, is answered.
    QTest::newRow("configuration read, lost twice") << QByteArray(R"({"dropFirstRequests":2,"commands":[2]})")
                                                    << QStringList{QStringLiteral("config"), hub} << 0 << 2 << 3;
    QTest::newRow("timing read") << QByteArray(R"({"dropFirstRequests":1,"commands":[11]})")
                                 << QStringList{QStringLiteral("timing"), hub, QStringLiteral("1")} << 0 << 11 << 2;
    // Repeating this write is harmless: it carries whole records with absolute values, so a hub
    // that took it twice holds the same as after one.
    QTest::newRow("timing write") << QByteArray(R"({"dropFirstRequests":1,"commands":[10]})")
                                  << QStringList{QStringLiteral("set-timing"), hub, QStringLiteral("1"), QStringLiteral("--phase"), QStringLiteral("1us")}
                                  << 0 << 10 << 2;
    QTest::newRow("name") << QByteArray(R"({"dropFirstRequests":1,"commands":[22]})")
                          << QStringList{QStringLiteral("rename"), hub, QStringLiteral("Again")} << 0 << 22 << 2;
    // One try and two repetitions are all lost, so the command ends with 3 and no fourth request.
    QTest::newRow("lost three times") << QByteArray(R"({"dropFirstRequests":3,"commands":[3]})")
                                      << QStringList{QStringLiteral("status"), hub} << 3 << 3 << 3;
    // The first loss is now final, with a single request at the hub.
    QTest::newRow("--retries 0") << QByteArray(R"({"dropFirstRequests":1,"commands":[3]})")
                                 << QStringList{QStringLiteral("status"), hub, QStringLiteral("--retries"), QStringLiteral("0")} << 3 << 3 << 1;
    // Four requests are lost and the fifth, the last of 1 + 4, gets through.
    QTest::newRow("--retries 4") << QByteArray(R"({"dropFirstRequests":4,"commands":[3]})")
                                 << QStringList{QStringLiteral("status"), hub, QStringLiteral("--retries"), QStringLiteral("4")} << 0 << 3 << 5;
    // an answer is final, even a refusal
    QTest::newRow("refusal") << QByteArray(R"({"refuseStatus":3,"commands":[3]})")
                             << QStringList{QStringLiteral("status"), hub} << 4 << 3 << 1;
    // firmware blocks are never sent twice; a reboot goes once and silence counts as done
    QTest::newRow("firmware block") << QByteArray(R"({"dropFirstRequests":1,"commands":[51]})")
                                    << QStringList{QStringLiteral("firmware"), hub, QStringLiteral("IMAGE"), QStringLiteral("-i"), QStringLiteral("2")}
                                    << 3 << 51 << 1;
    // A hub that restarts may not get to answer, so silence is taken as success and the code is 0
    // although the request was dropped.
    QTest::newRow("reboot") << QByteArray(R"({"dropFirstRequests":1,"commands":[52]})")
                            << QStringList{QStringLiteral("reboot"), hub, QStringLiteral("-i"), QStringLiteral("0")} << 0 << 52 << 1;
}

void TestCli::silentHubsAreAskedAgain()
{
    QFETCH(QByteArray, faults);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(int, command);
    QFETCH(int, sent);
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("image.rpd"));
    QFile f(image);
    // 600 bytes are two full blocks and one of 88. The file is made for every row, also for those
    // that do not use it.
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(600, 'x')) == 600);
    f.close();
    // The file's path is known only now, so it replaces the word in this run's copy of the
    // arguments.
    args.replaceInStrings(QStringLiteral("IMAGE"), image);
    HubSim sim;
    // A kind 20 hub serves for all rows because the reboot row needs a twelve-port hub.
    QVERIFY2(sim.start(R"({"hubs":[{"address":"127.0.0.2","kind":20,"faults":)" + faults + "}]}", {QStringLiteral("--static")}),
             qPrintable(sim.output()));
    // a try waits 400 ms for the reply instead of the hubs' 1 to 3 s
    const Run r = zoqHub(args + QStringList{QStringLiteral("--timeout"), QStringLiteral("400")});
    QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + QLatin1Char(' ') + r.err));
    // the emulator records a request after answering it: the last one may still be on its way
    sim.waitForRecords(command, sent, 5000);
    // An exact count: one more would mean a repetition too many, one less a request never sent.
    QCOMPARE(sim.records(command).size(), sent);
}

void TestCli::hubAnsweringByBroadcastIsFoundByAddress()
{
    // a hub outside this PC's subnet answers discovery to 255.255.255.255
    HubSim sim;
    QVERIFY2(sim.start(R"({"hubs":[{"address":"127.0.0.2","kind":0,"name":"Far Away","faults":{"discoveryByBroadcast":true}}]})",
                       {QStringLiteral("--static")}),
             qPrintable(sim.output()));
    // The address must be enough to find the hub, although a request to it alone brings no answer
    // the tool can hear.
    const Run status = zoqHub({QStringLiteral("status"), QStringLiteral("127.0.0.2"), QStringLiteral("--json")});
    QVERIFY2(status.code == 0, qPrintable(status.err));
    QCOMPARE(status.json().toObject().value(QStringLiteral("hub")).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("Far Away"));
    // asked alone first, then heard in a broadcast of our own
    const auto asked = sim.records(255);
    // One request of each sort and no more: the tool goes over to the broadcast instead of
    // spending its retries on the direct way.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(0).via, QStringLiteral("unicast"));
    QCOMPARE(asked.at(1).via, QStringLiteral("broadcast"));
    // Once the hub is known, the status itself is read normally, in one exchange.
    QCOMPARE(sim.records(3).size(), 1);

    // a rename is confirmed the same way, and discover --to finds it too
    QCOMPARE(zoqHub({QStringLiteral("rename"), QStringLiteral("127.0.0.2"), QStringLiteral("Still Far")}).code, 0);
    // The new name in the answer shows both that the rename arrived and that --to falls back on a
    // broadcast as well.
    const Run to = zoqHub({QStringLiteral("discover"), QStringLiteral("--to"), QStringLiteral("127.0.0.2"), QStringLiteral("--json")});
    QCOMPARE(to.code, 0);
    QCOMPARE(to.json().toObject().value(QStringLiteral("hubs")).toArray().at(0).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("Still Far"));
}

// Runs the same command three times against one emulator. Only the first run meets the lost
// request, because the hub drops no more than one; the later runs go through smoothly.
void TestCli::verboseShowsDatagramsAndDecisions()
{
    // the hub's first status request is lost; another hub answers discovery twice, and the
    // second answer is dropped
    HubSim sim;
    QVERIFY2(sim.start(R"({"hubs":[{"address":"127.0.0.2","kind":0,"name":"Target","faults":{"dropFirstRequests":1,"commands":[3]}},
                                   {"address":"127.0.0.3","kind":0,"faults":{"duplicateAfterMs":0,"commands":[255]}}]})",
                       {QStringLiteral("--static")}),
             qPrintable(sim.output()));
    const QStringList args{QStringLiteral("status"), QStringLiteral("Target"), QStringLiteral("--timeout"), QStringLiteral("400")};
    // the suite's logging rules turn every debug category off: --verbose wins over them
    const Run verbose = zoqHub(args + QStringList{QStringLiteral("--verbose")});
    QVERIFY2(verbose.code == 0, qPrintable(verbose.err));
    // The lines cover sending, receiving and deciding. The data line is the status request: 24 5A
    // 4F 51 is "$ZOQ", 0A 00 the length 10, 03 the command.
    for (const char *line : {"ETH  Send 10 bytes", "ETH   Data: 24 5A 4F 51 0A 00 03 00 00 00 ", "ETH  Recv 146 bytes",
                             "no answer from 127.0.0.2 to the status request (try 1 of 3", "asking again",
                             "127.0.0.2 answered the status request on try 2", "datagrams dropped so far: 1"})
        QVERIFY2(verbose.err.contains(QLatin1String(line)), qPrintable(line + QStringLiteral("\n") + verbose.err));
    // --verbose adds to the error stream alone. The normal output stays the same byte for byte, so
    // it can be piped with the option on.
    QCOMPARE(verbose.out, zoqHub(args).out);

    const Run quiet = zoqHub(args);
    QCOMPARE(quiet.code, 0);
    // Without the option a successful run writes nothing to the error stream.
    QVERIFY2(quiet.err.isEmpty(), qPrintable(quiet.err));
}

namespace {

// QJsonObject returns its keys sorted, so two lists are equal exactly when the same keys are
// there. A value that is no object gives an empty list.
QStringList keysOf(const QJsonValue &v)
{
    return v.toObject().keys();
}

// Every string in a document that looks like a number written in hexadecimal.
QStringList hexStrings(const QJsonValue &v, const QString &at = QString())
{
    // Walks through the whole document and gathers the places of such strings, written as paths
    // like .slots[3].battery, so that a failure names the spot.
    QStringList found;
    if (v.isString() && v.toString().startsWith(QLatin1String("0x")))
        found << at;
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            found += hexStrings(it.value(), at + QLatin1Char('.') + it.key());
    }
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        for (int i = 0; i < a.size(); ++i)
            found += hexStrings(a[i], at + QStringLiteral("[%1]").arg(i));
    }
    return found;
}

} // namespace

// A script should find the same keys whichever hub it asks. The first object of each sort sets the
// list of keys, and every later one, from any hub or slot, is held against it.
void TestCli::jsonKeepsItsKeysForEveryHub()
{
    // the three kinds of hub, an unnamed one, and batteries of every kind
    HubSim sim;
    // Covers the three kinds of hub, empty slots, and a hub whose name bytes ff 00 cannot be read
    // as a name.
    const QByteArray set = R"({ "hubs": [
      { "address": "127.0.0.2", "kind": 0, "name": "Rack",
        "modules": [ { "type": 1 }, null, { "type": 3 }, { "type": 6 } ] },
      { "address": "127.0.0.3", "kind": 10, "name": "Mini" },
      { "address": "127.0.0.4", "kind": 20, "name": "Crash" },
      { "address": "127.0.0.5", "kind": 0, "nameHex": "ff00" } ] })";
    QVERIFY2(sim.start(set, {QStringLiteral("--static")}), qPrintable(sim.output()));

    // All lists start empty, which same() takes as "nothing seen yet".
    QStringList hubKeys, baseKeys, slotKeys, lampKeys, batteryKeys, recordKeys, channelKeys, configSlotKeys;
    // Stores the first list it gets and compares the later ones with it. On a difference both
    // lists are printed, since the QVERIFY around it would only say that something was false.
    auto same = [](QStringList &expected, const QStringList &keys, const char *what) {
        if (expected.isEmpty())
            expected = keys;
        if (expected != keys)
            qWarning("%s: %s against %s", what, qPrintable(keys.join(',')), qPrintable(expected.join(',')));
        return expected == keys;
    };
    for (const char *address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
        const QString hub = QLatin1String(address);
        const Run status = zoqHub({QStringLiteral("status"), hub, QStringLiteral("--json")});
        QVERIFY2(status.code == 0, qPrintable(status.err));
        const QJsonObject o = status.json().toObject();
        QCOMPARE(o.value(QStringLiteral("formatVersion")).toInt(), 1);
        // JSON has numbers of its own, so a value as "0x0a" text in any field would force scripts
        // to parse it.
        QVERIFY2(hexStrings(o).isEmpty(), qPrintable(hexStrings(o).join(' ')));
        QVERIFY(same(hubKeys, keysOf(o.value(QStringLiteral("hub"))), "hub"));
        QVERIFY(same(baseKeys, keysOf(o.value(QStringLiteral("base"))), "base"));
        for (const QJsonValue &slot : o.value(QStringLiteral("slots")).toArray()) {
            QVERIFY(same(slotKeys, keysOf(slot), "slot"));
            QVERIFY(same(lampKeys, keysOf(slot.toObject().value(QStringLiteral("lamps"))), "lamps"));
            // The key "battery" is there for every slot and is null where the slot has none, so
            // only real batteries are compared.
            if (!slot.toObject().value(QStringLiteral("battery")).isNull())
                QVERIFY(same(batteryKeys, keysOf(slot.toObject().value(QStringLiteral("battery"))), "battery"));
        }
        const Run timing = zoqHub({QStringLiteral("timing"), hub, QStringLiteral("--json")});
        QCOMPARE(timing.code, 0);
        for (const QJsonValue &record : timing.json().toObject().value(QStringLiteral("records")).toArray()) {
            QVERIFY(same(recordKeys, keysOf(record), "record"));
            for (const QJsonValue &channel : record.toObject().value(QStringLiteral("channels")).toArray())
                QVERIFY(same(channelKeys, keysOf(channel), "channel"));
        }
        const Run config = zoqHub({QStringLiteral("config"), hub, QStringLiteral("--json")});
        QCOMPARE(config.code, 0);
        for (const QJsonValue &slot : config.json().toObject().value(QStringLiteral("slots")).toArray())
            QVERIFY(same(configSlotKeys, keysOf(slot), "configuration slot"));
    }
    // Guards the check above: had every battery been null, the comparison would never have run and
    // the test would pass for nothing.
    QVERIFY(!batteryKeys.isEmpty());

    // the unnamed hub has no name, not the list's stand-in; a hub named with --kind has the
    // same keys, null where it was not asked
    const Run unnamed = zoqHub({QStringLiteral("discover"), QStringLiteral("--to"), QStringLiteral("127.0.0.5"), QStringLiteral("--json")});
    const QJsonObject nameless = unnamed.json().toObject().value(QStringLiteral("hubs")).toArray().at(0).toObject();
    QVERIFY(nameless.value(QStringLiteral("name")).isNull());
    // The default is the opposite of the value expected. Were the key not there at all,
    // toBool(true) would give true and the test would fail.
    QCOMPARE(nameless.value(QStringLiteral("nameReported")).toBool(true), false);
    // With --kind the tool does not ask the hub who it is, so what only discovery can tell has to
    // be null.
    const Run kindOnly = zoqHub({QStringLiteral("status"), QStringLiteral("127.0.0.2"), QStringLiteral("--kind"), QStringLiteral("rack"), QStringLiteral("--json")});
    QCOMPARE(kindOnly.code, 0);
    const QJsonObject unasked = kindOnly.json().toObject().value(QStringLiteral("hub")).toObject();
    QCOMPARE(unasked.keys(), hubKeys);
    // Again the default is true, so this checks that the key exists as well as its value.
    QCOMPARE(unasked.value(QStringLiteral("identified")).toBool(true), false);
    QVERIFY(unasked.value(QStringLiteral("serial")).isNull());
    // numbers stay numbers: a rack battery's status register
    const Run rack = zoqHub({QStringLiteral("status"), QStringLiteral("127.0.0.2"), QStringLiteral("--json")});
    QVERIFY(rack.json().toObject().value(QStringLiteral("slots")).toArray().at(3).toObject()
                .value(QStringLiteral("battery")).toObject().value(QStringLiteral("statusRegister")).isDouble());
}

// The help text must be the same by either way of asking, and each command's page must be limited
// to its own options.
void TestCli::helpForEachCommand()
{
    const Run all = zoqHub({QStringLiteral("help")});
    QCOMPARE(all.code, 0);
    QCOMPARE(all.out, zoqHub({QStringLiteral("--help")}).out);
    QVERIFY(all.out.contains("zoq-hub help COMMAND"));
    // For each command one option its page must show and one that belongs to other commands.
    // Firmware, for example, has --image but offers no --json.
    const struct {
        const char *command, *has, *hasNot;
    } pages[] = {{"status", "--kind", "--period"},
                 {"set-timing", "--period", "--image"},
                 {"firmware", "--image", "--json"},
                 {"discover", "--to", "--kind"}};
    for (const auto &page : pages) {
        const Run help = zoqHub({QStringLiteral("help"), QLatin1String(page.command)});
        QCOMPARE(help.code, 0);
        QVERIFY2(help.out.startsWith("Usage: zoq-hub " + QByteArray(page.command)), help.out.constData());
        QVERIFY2(help.out.contains(page.has), help.out.constData());
        QVERIFY2(!help.out.contains(page.hasNot), help.out.constData());
        // options of every command: the retries among them
        QVERIFY2(help.out.contains("--retries <n>"), help.out.constData());
        // "help status" and "status --help" must print the same page, and the second form must
        // work without a HUB argument.
        QCOMPARE(zoqHub({QLatin1String(page.command), QStringLiteral("--help")}).out, help.out);
    }
    // A page for a command that does not exist is an error that repeats the word, as with a
    // mistyped command.
    const Run unknown = zoqHub({QStringLiteral("help"), QStringLiteral("stauts")});
    QCOMPARE(unknown.code, 1);
    QVERIFY2(unknown.err.contains(QStringLiteral("stauts")), qPrintable(unknown.err));
}

// Each row is a line as typed and the complete set of words Tab must offer; an empty list means
// that nothing may be offered. The files come from the folder that bashCompletion() sets up.
void TestCli::bashCompletion_data()
{
    QTest::addColumn<QString>("line");      // what is typed before Tab
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("command") << QStringLiteral("zoq-hub re") << QStringList{QStringLiteral("rename"), QStringLiteral("reboot"), QStringLiteral("restore")};
    QTest::newRow("option of the command")
        << QStringLiteral("zoq-hub set-timing 127.0.0.2 1 --pe") << QStringList{QStringLiteral("--period")};
    // --image is a real option, but not one of status, so the completion has to look at the
    // command word.
    QTest::newRow("no option of another command") << QStringLiteral("zoq-hub status 127.0.0.2 --im") << QStringList();
    QTest::newRow("common option") << QStringLiteral("zoq-hub status 127.0.0.2 --ret") << QStringList{QStringLiteral("--retries")};
    // The space at the end makes the last word empty, so every permitted value is offered: CFM0
    // and CFM1, the two images a reboot accepts.
    QTest::newRow("images to boot from") << QStringLiteral("zoq-hub reboot 127.0.0.2 --image ")
                                         << QStringList{QStringLiteral("CFM0"), QStringLiteral("CFM1")};
    QTest::newRow("kinds") << QStringLiteral("zoq-hub config 10.0.0.1 -k t") << QStringList{QStringLiteral("twelve-port")};
    // Offers the .rpd file and the folder, through which a firmware file may be reached, but not
    // notes.txt.
    QTest::newRow("firmware files") << QStringLiteral("zoq-hub firmware 127.0.0.2 ") << QStringList{QStringLiteral("crash.rpd"), QStringLiteral("old")};
    // The first argument of backup is a hub, so file names would mislead here.
    QTest::newRow("no file for a hub") << QStringLiteral("zoq-hub backup ") << QStringList();
    QTest::newRow("help on a command") << QStringLiteral("zoq-hub help set") << QStringList{QStringLiteral("set-timing")};
    QTest::newRow("watch and exporter") << QStringLiteral("zoq-hub ex") << QStringList{QStringLiteral("exporter")};
    QTest::newRow("watch") << QStringLiteral("zoq-hub wa") << QStringList{QStringLiteral("watch")};
    QTest::newRow("watch options") << QStringLiteral("zoq-hub watch 127.0.0.2 --j") << QStringList{QStringLiteral("--json")};
    // Two dashes alone match every option, so this row holds the whole list for exporter, the
    // common options included.
    QTest::newRow("exporter options")
        << QStringLiteral("zoq-hub exporter --") << QStringList{QStringLiteral("--listen"), QStringLiteral("--adapter"), QStringLiteral("--hubs-file"),
                                                                 QStringLiteral("--web.config.file"), QStringLiteral("--max-connections"),
                                                                 QStringLiteral("--no-discovery"), QStringLiteral("--timeout"),
                                                                 QStringLiteral("--retries"), QStringLiteral("--trace"),
                                                                 QStringLiteral("--verbose"), QStringLiteral("--help")};
    // This file may have any name, so a text file is offered and not only .rpd files.
    QTest::newRow("exporter's file of hubs") << QStringLiteral("zoq-hub exporter --hubs-file no") << QStringList{QStringLiteral("notes.txt")};
    QTest::newRow("exporter's web configuration")
        << QStringLiteral("zoq-hub exporter --listen 127.0.0.1:9877 --web.config.file c") << QStringList{QStringLiteral("crash.rpd")};
    // An address is expected after --listen; nothing in the folder fits.
    QTest::newRow("no file after the listen address") << QStringLiteral("zoq-hub exporter --listen ") << QStringList();
}

void TestCli::bashCompletion()
{
    QFETCH(QString, line);
    QFETCH(QStringList, offered);
    QTemporaryDir dir;
    // A known folder with one directory and two files, so the names offered do not depend on where
    // the tests run.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("old")));
    for (const char *name : {"crash.rpd", "notes.txt"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // COMP_WORDS as bash splits the line, the last word being the one completed
    QStringList words = line.split(QLatin1Char(' '));
    // Plays the part of bash: it loads the completion script, fills in the variables bash would
    // set, calls the function and prints COMPREPLY with one word to a line.
    QString script = QStringLiteral("source '%1/cli/zoq-hub.bash'; COMP_WORDS=(").arg(QStringLiteral(ZOQ_SOURCE_DIR));
    // The quotes keep an empty last word as an element of the array; without them it would vanish
    // and another word would be completed.
    for (const QString &w : words)
        script += QStringLiteral("'%1' ").arg(w);
    // COMP_CWORD counts from 0, so for "zoq-hub re" it is 1, the index of the second of two words.
    script += QStringLiteral("); COMP_CWORD=%1; _zoq_hub; printf '%s\\n' \"${COMPREPLY[@]}\"").arg(words.size() - 1);
    QProcess bash;
    // File names are completed relative to the working directory, which has to be the folder made
    // above.
    bash.setWorkingDirectory(dir.path());
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    QVERIFY(bash.waitForFinished(10000));
    QCOMPARE(bash.exitCode(), 0);
    // With nothing to offer, printf still prints one empty line. Skipping empty parts turns that
    // into an empty list.
    QStringList got = QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Both lists are sorted because the order in which the words are offered is not being tested.
    got.sort();
    offered.sort();
    QCOMPARE(got, offered);
}

void TestCli::messagesFollowTheTranslation()
{
    // A translation where zoq-hub looks for one, as the window does: next to the program.
    const QString folder = QFileInfo(TestEnv::builtProgram(QStringLiteral("cli/zoq-hub"))).absolutePath() + QStringLiteral("/translations");
    // mkpath() also succeeds when the folder is already there, for example from a build with
    // translations.
    QVERIFY(QDir().mkpath(folder));
    const QString source = folder + QStringLiteral("/zoq-hub-control_eo.ts");
    const QString compiled = folder + QStringLiteral("/zoq-hub-control_eo.qm");
    QFile ts(source);
    QVERIFY(ts.open(QIODevice::WriteOnly));
    // A translation of just one message. Context and source text must match the tool's own letter
    // for letter, or the lookup finds nothing and the English text appears.
    ts.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE TS><TS version=\"2.1\" language=\"eo\">"
             "<context><name>CliApp</name><message><source>unknown command \"%1\" (see zoq-hub --help)</source>"
             "<translation>nekonata komando \"%1\"</translation></message></context></TS>");
    // lrelease is another program and must find the whole text in the file.
    ts.close();
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 renamed location() to path(), so each major version gets the call it has.
    const QString qtBin = QLibraryInfo::path(QLibraryInfo::BinariesPath);
#else
    const QString qtBin = QLibraryInfo::location(QLibraryInfo::BinariesPath);
#endif
    // execute() waits for lrelease and returns its exit code; any value but 0 means that no usable
    // translation was written.
    QCOMPARE(QProcess::execute(qtBin + QStringLiteral("/lrelease"), {QStringLiteral("-silent"), source, QStringLiteral("-qm"), compiled}), 0);
    QFile::remove(source);

    // Starts from the real environment so that everything but the language stays as it is. All
    // four variables are set, since each of them can decide the language and one left over could
    // win.
    QProcessEnvironment esperanto = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        esperanto.insert(QLatin1String(name), QStringLiteral("eo"));
    const Run translated = zoqHub({QStringLiteral("stauts")}, 60000, esperanto);
    // with --json everything stays English, for the scripts that read it
    const Run english = zoqHub({QStringLiteral("stauts"), QStringLiteral("--json")}, 60000, esperanto);
    // Removed before the checks, because a failing check leaves the function at once and the
    // translation would stay next to the program.
    QFile::remove(compiled);
    QCOMPARE(translated.code, 1);
    QVERIFY2(translated.err.contains(QStringLiteral("nekonata komando \"stauts\"")), qPrintable(translated.err));
    // The same mistake under the same environment, but with --json the message is the untranslated
    // one.
    QVERIFY2(english.err.contains(QStringLiteral("unknown command \"stauts\"")), qPrintable(english.err));
}

// Needs only a core application without a window system, since the tool runs as a process of its
// own.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
