// The Wireshark dissector (tools/wireshark/zoq.lua): a short session between zoq-hub and the
// hub emulator is captured on the loopback of the test's own network namespace, then decoded
// by tshark with the dissector, and the decoded fields are checked against the bytes the
// session carried. Cut, oversized and foreign datagrams are written into a capture of their own
// and must come out marked, never as a broken dissection. tshark and dumpcap must be installed
// (tools/deps.sh does): a skipped check would prove nothing.
#include "support/HubSim.h"
#include "support/TestEnv.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>

namespace {

// One decoded ZOQ datagram: field name -> value ("1,2,3" for repeated fields).
using Row = QMap<QString, QString>;

// rows() asks tshark for these fields in this order and pairs the printed columns with the names
// by position, so one list serves both ends. A field missing here reads as an empty string in a
// Row, and select() can't match a real value on it.
const QStringList FIELDS{
    QStringLiteral("frame.number"),     QStringLiteral("zoq.type"),           QStringLiteral("zoq.command"),
    QStringLiteral("zoq.status"),       QStringLiteral("zoq.length"),         QStringLiteral("zoq.request_in"),
    QStringLiteral("zoq.disc.name"),    QStringLiteral("zoq.disc.serial_text"), QStringLiteral("zoq.disc.kind"),
    QStringLiteral("zoq.disc.firmware"), QStringLiteral("zoq.st.revision"),   QStringLiteral("zoq.st.connector_mv"),
    QStringLiteral("zoq.st.slot_type"), QStringLiteral("zoq.timing.index"),   QStringLiteral("zoq.timing.period"),
    QStringLiteral("zoq.timing.exposure"), QStringLiteral("zoq.fw.blocks"),   QStringLiteral("zoq.fw.image"),
    QStringLiteral("zoq.fw.block"),     QStringLiteral("ip.src"),           QStringLiteral("zoq.response_in"),
    QStringLiteral("zoq.time"),         QStringLiteral("zoq.timing.phase"),   QStringLiteral("zoq.timing.level"),
    QStringLiteral("zoq.timing.preset"), QStringLiteral("zoq.st.bat.full_mah"), QStringLiteral("zoq.st.slot_level"),
    QStringLiteral("zoq.st.bat.remaining_mah"), QStringLiteral("zoq.st.bat.voltage_mv"),
    QStringLiteral("zoq.st.bat.current_ma"), QStringLiteral("zoq.st.bat.temp"), QStringLiteral("zoq.cfg.timing_mode"),
    QStringLiteral("zoq.cfg.sync_input"), QStringLiteral("zoq.cfg.motion_trigger"), QStringLiteral("zoq.cfg.light_mode"),
    QStringLiteral("zoq.cfg.led_gate_mode"), QStringLiteral("zoq.cfg.led_gate_time"), QStringLiteral("zoq.cfg.backup_mode"),
    QStringLiteral("zoq.cfg.gate_time"), QStringLiteral("zoq.name"),   QStringLiteral("_ws.expert.message"),
};

// One datagram of a crafted capture, IPv4 over UDP.
struct Datagram
{
    QByteArray src, dst;  // dotted addresses
    // Port 0 stands unless the row sets one. The rows of craftedDatagrams_data() fill this struct
    // by position, so the order of the members is part of their format.
    quint16 srcPort = 0, dstPort = 0;
    QByteArray payload;
};

// Network byte order, high byte first: 28 + 10 = 38 goes in as 0x00 0x26. It overwrites in place,
// so the array must already reach off + 1.
void put16be(QByteArray &b, int off, quint16 v)
{
    b[off] = char(v >> 8);
    b[off + 1] = char(v);
}

// A classic pcap file of raw IPv4 packets (link type 101), one second apart.
bool writeCapture(const QString &path, const QList<Datagram> &datagrams)
{
    // The whole file is put together in memory and written in one go, which lets the return value
    // be a single comparison of sizes.
    QByteArray out;
    auto le32 = [&out](quint32 v) { for (int i = 0; i < 4; ++i) out.append(char(v >> (8 * i))); };
    auto le16 = [&out](quint16 v) { out.append(char(v)); out.append(char(v >> 8)); };
    // The magic number goes out low byte first, which tells the reader that the other header
    // fields are little-endian too and that the fractions of a second are microseconds. Then come
    // version 2.4, two unused zeros, the largest packet length and the link type.
    le32(0xa1b2c3d4u);
    le16(2);
    le16(4);
    le32(0);
    le32(0);
    le32(65535);
    le32(101);
    // The timestamps start at 1000 s and grow by one per datagram, so a reply written after its
    // request is also later in time.
    quint32 second = 1000;
    for (const Datagram &d : datagrams) {
        // 20 bytes of IPv4 header without options and 8 of UDP header. All stay zero unless set
        // below, including the fragment fields, so each packet is a datagram of its own.
        QByteArray ip(28, '\0');
        // Version 4 and a header of five 32-bit words, which is the 20 bytes summed below.
        ip[0] = char(0x45);
        put16be(ip, 2, quint16(28 + d.payload.size()));
        ip[8] = 64;
        // Protocol 17 is UDP; with another number the ports and the payload wouldn't be read as
        // UDP.
        ip[9] = 17;
        const QList<QByteArray> src = d.src.split('.'), dst = d.dst.split('.');
        for (int i = 0; i < 4; ++i) {
            // value(i) gives an empty array for a missing part and toInt() makes 0 of it, so a
            // short address doesn't read out of range.
            ip[12 + i] = char(src.value(i).toInt());
            ip[16 + i] = char(dst.value(i).toInt());
        }
        quint32 sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum += (quint8(ip[i]) << 8) | quint8(ip[i + 1]);
        // A loop, since adding the carry can produce another one: 0x1FFFE folds to 0x10000 and
        // only then to 1.
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        put16be(ip, 10, quint16(~sum));
        put16be(ip, 20, d.srcPort);
        put16be(ip, 22, d.dstPort);
        put16be(ip, 24, quint16(8 + d.payload.size()));  // UDP checksum 0: not computed
        const QByteArray packet = ip + d.payload;
        le32(second++);
        le32(0);
        // Captured length and original length are equal, so tshark doesn't see a packet cut by the
        // capture. Where a row tests a short datagram, the shortness lies in the payload alone.
        le32(quint32(packet.size()));
        le32(quint32(packet.size()));
        out += packet;
    }
    QFile f(path);
    // False if the file can't be opened or takes fewer bytes than were built. The QFile is closed
    // as it goes out of scope, so the data is on disk before the caller starts tshark.
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

// A hub datagram: magic, the length field (the size unless told), command, zeros, status.
QByteArray datagram(const char *magic, quint8 command, const QByteArray &payload, quint8 status = 0, int length = -1)
{
    // Ten header bytes; 7 and 8 are not set below and remain zero.
    QByteArray b(10, '\0');
    std::memcpy(b.data(), magic, 4);
    // A length of 0 or more replaces the true size in the header but not the size of the datagram.
    // With 12 and no payload the field says 12 while 10 bytes are sent, which is how a lying
    // length field is made.
    const int n = length >= 0 ? length : 10 + payload.size();
    // Low byte first, unlike the IP and UDP headers around it: a 600-byte payload makes 610,
    // 0x0262, stored as 0x62 0x02.
    b[4] = char(n);
    b[5] = char(n >> 8);
    b[6] = char(command);
    b[9] = char(status);
    return b + payload;
}

// Runs a program to its end and returns its exit code, or -1 if it didn't start, took too long or
// crashed. The caller's arrays are left untouched when it didn't start or finish in time; either
// pointer may be null to discard that stream.
int runTool(const QString &program, const QStringList &args, QByteArray *out, QByteArray *err = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
        // The process is killed and waited for before p goes out of scope, so a hung tool doesn't
        // outlive the call.
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

// The data table carries its datagrams in a column of this type, which Qt can store only once it
// is declared as a metatype. The macro has to stand at global scope, although Datagram itself is
// in the unnamed namespace.
Q_DECLARE_METATYPE(QList<Datagram>)

class TestDissector : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the others and skips them if it fails, so the tests below may
    // take a recorded session for granted.
    void initTestCase();
    void discoveryIdentityAndName();
    void statusBaseAndSlotTypes();
    void timingRecordIndexAndFirstOutput();
    void firmwareBlocksAndImage();
    void refusalsAndRequestsOfReplies();
    void requestsAndRepliesLinkedBothWays();
    void twelvePortBatteryRecords();
    void configurationFields();
    void timingChannelsAndLevels();
    void nothingMalformed();
    // Paired with craftedDatagrams() by its name: Qt Test calls it first and then runs the test
    // once for each row it added.
    void craftedDatagrams_data();
    void craftedDatagrams();

private:
    // Decodes a capture (the session's unless named) with the dissector in two passes, so that
    // requests show their replies; filter is a display filter.
    QList<Row> rows(const QString &filter, const QString &file = QString()) const;
    // The rows of the whole session whose fields have the given values.
    QList<Row> select(const Row &match) const;

    // Decoded once by initTestCase() and only read afterwards, in the order of the capture.
    // Several tests rely on that order to tell a request from the reply that follows it.
    QList<Row> session;
    // Holds both the session's capture and the crafted one, and is removed with the test object,
    // so it must live as long as rows() may be called.
    QTemporaryDir dir;
    QString capture;
    QString script;
};

// Records the session that the other tests examine. The emulator and the capture exist only within
// this function; what remains is the capture file and the rows decoded from it. The values in the
// hub set below are the ones the tests compare with, so a change here needs the same change there.
void TestDissector::initTestCase()
{
    for (const char *tool : {"tshark", "dumpcap"})
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: install tshark (tools/deps.sh does)").arg(QLatin1String(tool))));
    script = QStringLiteral(ZOQ_SOURCE_DIR "/tools/wireshark/zoq.lua");
    QVERIFY(QFile::exists(script));
    capture = dir.filePath(QStringLiteral("session.pcapng"));

    HubSim sim;
    // The third hub refuses command 3 with status 3, which gives the session its one refusal.
    // Bytes 3 and 4 of the second hub's configuration, 3 and 232, are the big-endian gate time 3 *
    // 256 + 232 = 1000.
    const QByteArray set = R"({ "hubs": [
      { "address": "127.0.0.2", "kind": 0, "serial": 12345678, "firmware": "3.2.14", "name": "Rack Hub A",
        "modules": [ { "type": 1 }, { "type": 2 }, { "type": 3 }, { "type": 6 } ],
        "base": { "revision": "2.1", "voltage": 24100 },
        "config": { "patch": { "1": 32, "5": 2, "16": 3, "32": 0, "48": 136, "49": 67, "50": 232, "64": 3 } },
        "timing": [ null, null, null,
          { "channels": [ { "periodNs": 1000000, "exposureNs": 200000, "phaseNs": 100 },
                          { "periodNs": 2000000, "exposureNs": 300000, "phaseNs": 200 },
                          { "periodNs": 3000000, "exposureNs": 400000, "phaseNs": 300 },
                          { "periodNs": 4000000, "exposureNs": 500000, "phaseNs": 400 } ],
            "levels": [ 10, 255, 51, 0 ], "presets": [ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 25 ] } ] },
      { "address": "127.0.0.4", "kind": 20, "serial": 30310042, "firmware": "1.4.2", "name": "Crash Hub C",
        "modules": [ 30, 30, 30, { "type": 31, "packs": [
          { "full": 4660, "level": 80, "remaining": 3000, "voltage": 12345, "current": -200, "temperature": 25 },
          { "full": 4096, "level": 60, "remaining": 100, "voltage": 12544, "current": 5, "temperature": 30 } ] } ],
        "config": { "patch": { "2": 1, "3": 3, "4": 232 } } },
      { "address": "127.0.0.6", "kind": 0, "name": "Refuser", "faults": { "refuseStatus": 3, "commands": [3] } } ] })";
    QVERIFY2(sim.start(set, {QStringLiteral("--static")}), qPrintable(sim.output()));

    // The capture runs in this test's namespace, where loopback is the only interface.
    QProcess dumpcap;
    // The capture starts before the first command is sent; datagrams that pass before dumpcap
    // listens would be missing from the session, and the exact counts in the tests would fail.
    dumpcap.start(QStringLiteral("dumpcap"), {QStringLiteral("-i"), QStringLiteral("lo"), QStringLiteral("-f"),
                                              QStringLiteral("udp"), QStringLiteral("-w"), capture});
    QVERIFY2(dumpcap.waitForStarted(10000), qPrintable(dumpcap.errorString()));
    QByteArray said;
    const QDeadlineTimer started(15000);
    // Being started as a process doesn't mean that dumpcap is capturing yet, so its own
    // announcement is awaited. The loop also ends after 15 s or when dumpcap quits, and what it
    // said until then becomes the failure message.
    while (!said.contains("Capturing on") && !started.hasExpired() && dumpcap.state() == QProcess::Running) {
        dumpcap.waitForReadyRead(100);
        // The text is gathered rather than checked piece by piece, because the announcement may
        // arrive split over two reads.
        said += dumpcap.readAllStandardError();
    }
    QVERIFY2(said.contains("Capturing on"), said.constData());

    QTemporaryDir files;
    // The 600 bytes of this image are what firmwareBlocksAndImage() expects to see sent as three
    // blocks.
    const QString image = files.filePath(QStringLiteral("image.rpd"));
    QFile f(image);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(600, 'z')) == 600);
    // Closed before zoq-hub reads it, as written data may still sit in the QFile's buffer.
    f.close();
    const QString zoqHub = TestEnv::builtProgram(QStringLiteral("cli/zoq-hub"));
    // The order and the number of commands matter. Each hub's status is read before its
    // configuration, because the dissector names the configuration's sections by the modules of
    // the last status. Timing records 1 and 3 are each read once, and so are the firmware upload
    // and the refused status; the tests count those datagrams exactly.
    const QList<QStringList> commands{
        {QStringLiteral("discover")},
        {QStringLiteral("status"), QStringLiteral("127.0.0.2")},
        {QStringLiteral("timing"), QStringLiteral("127.0.0.2"), QStringLiteral("1")},
        {QStringLiteral("config"), QStringLiteral("127.0.0.2")},
        {QStringLiteral("timing"), QStringLiteral("127.0.0.2"), QStringLiteral("3")},
        {QStringLiteral("status"), QStringLiteral("127.0.0.4")},
        {QStringLiteral("config"), QStringLiteral("127.0.0.4")},
        {QStringLiteral("firmware"), QStringLiteral("127.0.0.4"), image, QStringLiteral("--image"), QStringLiteral("2")},
        {QStringLiteral("status"), QStringLiteral("127.0.0.6")},
    };
    for (const QStringList &args : commands) {
        // The refused status makes zoq-hub end with 4, and that is the expected outcome here. The
        // commands to the other hubs must end with 0.
        const int expected = args.contains(QStringLiteral("127.0.0.6")) ? 4 : 0;
        QCOMPARE(runTool(zoqHub, args, nullptr), expected);
    }

    // The capture hands packets over in blocks that close after a timeout; packets of a block
    // still open when dumpcap is interrupted are lost. Give the last block time to close.
    QTest::qWait(1500);
    ::kill(pid_t(dumpcap.processId()), SIGINT);
    // The file is still being written until dumpcap has gone, so it is not read before that.
    QVERIFY(dumpcap.waitForFinished(15000));
    QVERIFY2(QFileInfo(capture).size() > 0, qPrintable(QString::fromLocal8Bit(dumpcap.readAllStandardError())));
    session = rows(QStringLiteral("zoq"));
}

// Keeps the rows in which each given field has exactly the given text, in the order of the
// capture. Repeated fields are compared as the whole joined text, so "1" doesn't match "1,2", and
// an absent field counts as empty. An empty match returns the entire session.
QList<Row> TestDissector::select(const Row &match) const
{
    QList<Row> out;
    for (const Row &r : session) {
        bool all = true;
        for (auto it = match.begin(); it != match.end() && all; ++it)
            all = r.value(it.key()) == it.value();
        if (all)
            out << r;
    }
    return out;
}

// Runs tshark over the file and turns each printed line into a Row. A failing tshark is only
// warned about here; whatever it did print is still parsed, and the caller notices by the rows
// that are missing.
QList<Row> TestDissector::rows(const QString &filter, const QString &file) const
{
    // All occurrences of a field are printed, joined by commas, with a bar between fields. The bar
    // keeps commas inside a value from being taken for column borders.
    QStringList args{QStringLiteral("-2"), QStringLiteral("-r"), file.isEmpty() ? capture : file,
                     QStringLiteral("-X"), QStringLiteral("lua_script:") + script,
                     QStringLiteral("-Y"), filter, QStringLiteral("-T"), QStringLiteral("fields"),
                     QStringLiteral("-E"), QStringLiteral("separator=|"), QStringLiteral("-E"),
                     QStringLiteral("occurrence=a"), QStringLiteral("-E"), QStringLiteral("aggregator=,")};
    for (const QString &field : FIELDS)
        args << QStringLiteral("-e") << field;
    QByteArray out, err;
    const int code = runTool(QStringLiteral("tshark"), args, &out, &err);
    if (code != 0)
        qWarning("tshark ended with %d: %s", code, err.constData());
    QList<Row> result;
    for (const QByteArray &line : out.split('\n')) {
        // The output ends in a line break, so the last piece of the split is empty and is no
        // datagram.
        if (line.isEmpty())
            continue;
        // Empty parts are kept by the split. Dropping them would move the later values under the
        // wrong names, since most datagrams lack many of the fields.
        const QStringList values = QString::fromUtf8(line).split(QLatin1Char('|'));
        Row row;
        // Bounded by both sizes, so a line with fewer columns leaves the remaining fields out
        // instead of reading past the end.
        for (int i = 0; i < FIELDS.size() && i < values.size(); ++i)
            row.insert(FIELDS[i], values[i]);
        result << row;
    }
    return result;
}

void TestDissector::discoveryIdentityAndName()
{
    const QString request = QStringLiteral("request"), reply = QStringLiteral("reply");
    const QList<Row> requests = select({{QStringLiteral("zoq.type"), request}, {QStringLiteral("zoq.command"), QStringLiteral("255")}});
    QVERIFY(!requests.isEmpty());
    // A discovery request is the bare 10-byte header without payload.
    QCOMPARE(requests.first().value(QStringLiteral("zoq.length")), QStringLiteral("10"));

    const QList<Row> rack = select({{QStringLiteral("zoq.type"), reply}, {QStringLiteral("zoq.command"), QStringLiteral("255")},
                                    {QStringLiteral("ip.src"), QStringLiteral("127.0.0.2")}});
    QVERIFY(!rack.isEmpty());
    QCOMPARE(rack.first().value(QStringLiteral("zoq.disc.name")), QStringLiteral("Rack Hub A"));
    // The serial 12345678 is split into two groups of four digits behind the prefix.
    QCOMPARE(rack.first().value(QStringLiteral("zoq.disc.serial_text")), QStringLiteral("H1-1234-5678"));
    QCOMPARE(rack.first().value(QStringLiteral("zoq.disc.firmware")), QStringLiteral("3.2.14"));
    QCOMPARE(rack.first().value(QStringLiteral("zoq.disc.kind")), QStringLiteral("0"));
    const QList<Row> crash = select({{QStringLiteral("zoq.disc.name"), QStringLiteral("Crash Hub C")}});
    QVERIFY(!crash.isEmpty());
    QCOMPARE(crash.first().value(QStringLiteral("zoq.disc.kind")), QStringLiteral("20"));
    QCOMPARE(crash.first().value(QStringLiteral("zoq.disc.serial_text")), QStringLiteral("H1-3031-0042"));
}

void TestDissector::statusBaseAndSlotTypes()
{
    // status and timing both read the status
    const QList<Row> replies = select({{QStringLiteral("zoq.type"), QStringLiteral("reply")},
                                       {QStringLiteral("zoq.command"), QStringLiteral("3")},
                                       {QStringLiteral("ip.src"), QStringLiteral("127.0.0.2")}});
    QVERIFY(!replies.isEmpty());
    const Row &r = replies.first();
    QCOMPARE(r.value(QStringLiteral("zoq.status")), QStringLiteral("0"));
    QCOMPARE(r.value(QStringLiteral("zoq.st.revision")), QStringLiteral("2.1"));
    QCOMPARE(r.value(QStringLiteral("zoq.st.connector_mv")), QStringLiteral("24100"));
    QCOMPARE(r.value(QStringLiteral("zoq.st.slot_type")), QStringLiteral("1,2,3,6"));
}

void TestDissector::timingRecordIndexAndFirstOutput()
{
    // The type is left out of the match on purpose: the one read of record 1 must give two rows,
    // the request and then its reply.
    const QList<Row> timing = select({{QStringLiteral("zoq.command"), QStringLiteral("11")},
                                      {QStringLiteral("zoq.timing.index"), QStringLiteral("1")}});
    QCOMPARE(timing.size(), 2);
    QCOMPARE(timing[0].value(QStringLiteral("zoq.type")), QStringLiteral("request"));
    QCOMPARE(timing[1].value(QStringLiteral("zoq.type")), QStringLiteral("reply"));
    // the emulator's slot records: 1000 Hz with a 500 us exposure, in units of 100 ns
    QCOMPARE(timing[1].value(QStringLiteral("zoq.timing.period")).section(QLatin1Char(','), 0, 0), QStringLiteral("10000"));
    QCOMPARE(timing[1].value(QStringLiteral("zoq.timing.exposure")).section(QLatin1Char(','), 0, 0), QStringLiteral("5000"));
}

void TestDissector::timingChannelsAndLevels()
{
    // the light controller's record: four channels, wire levels 10, 255, 51, 0 read as the
    // program rounds them to its 0-25 scale, presets as they are
    const QList<Row> reply = select({{QStringLiteral("zoq.type"), QStringLiteral("reply")},
                                     {QStringLiteral("zoq.command"), QStringLiteral("11")},
                                     {QStringLiteral("zoq.timing.index"), QStringLiteral("3")}});
    // Only one command in the session reads record 3, so a second reply would mean a repeated
    // request or a wrong index.
    QCOMPARE(reply.size(), 1);
    const Row &r = reply.first();
    // The emulator was given nanoseconds and the wire counts in 100 ns: 1000000 becomes 10000, and
    // the first phase of 100 ns becomes 1.
    QCOMPARE(r.value(QStringLiteral("zoq.timing.period")), QStringLiteral("10000,20000,30000,40000"));
    QCOMPARE(r.value(QStringLiteral("zoq.timing.exposure")), QStringLiteral("2000,3000,4000,5000"));
    QCOMPARE(r.value(QStringLiteral("zoq.timing.phase")), QStringLiteral("1,2,3,4"));
    // Level 10 shows that the scale is rounded and not cut off: 10 * 25 / 255 is 0.98 and reads as
    // 1. 51 gives exactly 5.
    QCOMPARE(r.value(QStringLiteral("zoq.timing.level")), QStringLiteral("1,25,5,0"));
    QCOMPARE(r.value(QStringLiteral("zoq.timing.preset")), QStringLiteral("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,25"));
}

void TestDissector::twelvePortBatteryRecords()
{
    // the two big-endian records become slot D, a battery of two packs
    const QList<Row> replies = select({{QStringLiteral("zoq.type"), QStringLiteral("reply")},
                                       {QStringLiteral("zoq.command"), QStringLiteral("3")},
                                       {QStringLiteral("ip.src"), QStringLiteral("127.0.0.4")}});
    QVERIFY(!replies.isEmpty());
    const Row &r = replies.first();
    QCOMPARE(r.value(QStringLiteral("zoq.st.slot_type")), QStringLiteral("30,30,30,31"));
    // 4660 is 0x1234; with its bytes swapped it would read as 13330, so this comparison settles
    // the byte order.
    QCOMPARE(r.value(QStringLiteral("zoq.st.bat.full_mah")), QStringLiteral("4660,4096"));
    QCOMPARE(r.value(QStringLiteral("zoq.st.slot_level")), QStringLiteral("80,60"));
    QCOMPARE(r.value(QStringLiteral("zoq.st.bat.remaining_mah")), QStringLiteral("3000,100"));
    QCOMPARE(r.value(QStringLiteral("zoq.st.bat.voltage_mv")), QStringLiteral("12345,12544"));
    // The negative current checks the sign: -200 is 0xFF38 on the wire and would read as 65336 if
    // taken as unsigned.
    QCOMPARE(r.value(QStringLiteral("zoq.st.bat.current_ma")), QStringLiteral("-200,5"));
    QCOMPARE(r.value(QStringLiteral("zoq.st.bat.temp")), QStringLiteral("25,30"));
}

void TestDissector::configurationFields()
{
    const QList<Row> rack = select({{QStringLiteral("zoq.type"), QStringLiteral("reply")},
                                    {QStringLiteral("zoq.command"), QStringLiteral("2")},
                                    {QStringLiteral("ip.src"), QStringLiteral("127.0.0.2")}});
    QVERIFY(!rack.isEmpty());
    const Row &r = rack.first();
    QCOMPARE(r.value(QStringLiteral("zoq.cfg.timing_mode")), QStringLiteral("2"));
    QCOMPARE(r.value(QStringLiteral("zoq.cfg.sync_input")), QStringLiteral("2"));
    // sections by the modules of the hub's last status: camera hubs in A and B, a light
    // controller in C (mode 8 is Sync, gate on level change after 1000 s), a battery in D
    QCOMPARE(r.value(QStringLiteral("zoq.cfg.motion_trigger")), QStringLiteral("1,0"));
    QCOMPARE(r.value(QStringLiteral("zoq.cfg.light_mode")), QStringLiteral("2"));
    QCOMPARE(r.value(QStringLiteral("zoq.cfg.led_gate_mode")), QStringLiteral("1"));
    QCOMPARE(r.value(QStringLiteral("zoq.cfg.led_gate_time")), QStringLiteral("1000"));
    QCOMPARE(r.value(QStringLiteral("zoq.cfg.backup_mode")), QStringLiteral("2"));
    QVERIFY(r.value(QStringLiteral("zoq.cfg.gate_time")).isEmpty());  // a rack hub has no gate

    const QList<Row> twelve = select({{QStringLiteral("zoq.type"), QStringLiteral("reply")},
                                      {QStringLiteral("zoq.command"), QStringLiteral("2")},
                                      {QStringLiteral("ip.src"), QStringLiteral("127.0.0.4")}});
    QVERIFY(!twelve.isEmpty());
    // With the two bytes read the other way round this would be 232 * 256 + 3 = 59395.
    QCOMPARE(twelve.first().value(QStringLiteral("zoq.cfg.gate_time")), QStringLiteral("1000"));  // big-endian
}

void TestDissector::requestsAndRepliesLinkedBothWays()
{
    // every reply names its request, and that request names the reply back
    QMap<QString, Row> byFrame;
    // Frame numbers are unique within a capture, so no row replaces another here.
    for (const Row &r : session)
        byFrame.insert(r.value(QStringLiteral("frame.number")), r);
    int replies = 0;
    for (const Row &r : session) {
        if (r.value(QStringLiteral("zoq.type")) != QLatin1String("reply"))
            continue;
        ++replies;
        const QString frame = r.value(QStringLiteral("frame.number"));
        // A reply without a request, or one pointing at a frame that isn't in the session, yields
        // an empty Row and fails on the type below.
        const Row request = byFrame.value(r.value(QStringLiteral("zoq.request_in")));
        QCOMPARE(request.value(QStringLiteral("zoq.type")), QStringLiteral("request"));
        // A broadcast request lists several replies, so the list is split and searched for the
        // whole number. A plain text search would find frame 1 in "12".
        QVERIFY2(request.value(QStringLiteral("zoq.response_in")).split(QLatin1Char(',')).contains(frame), qPrintable(frame));
        bool ok = false;
        const double seconds = r.value(QStringLiteral("zoq.time")).toDouble(&ok);
        // An empty time fails through ok, and a negative one would put the reply before its
        // request.
        QVERIFY2(ok && seconds >= 0 && seconds < 5, qPrintable(frame));
    }
    // Without this count the loop would pass on a session that holds no replies.
    QVERIFY(replies > 10);
    // the broadcast discovery lists every hub's reply
    const QList<Row> discovery = select({{QStringLiteral("zoq.type"), QStringLiteral("request")},
                                         {QStringLiteral("zoq.command"), QStringLiteral("255")}});
    QVERIFY(!discovery.isEmpty());
    // One reply from each of the three hubs in the set.
    QCOMPARE(discovery.first().value(QStringLiteral("zoq.response_in")).split(QLatin1Char(',')).size(), 3);
}

void TestDissector::firmwareBlocksAndImage()
{
    const QList<Row> begin = select({{QStringLiteral("zoq.type"), QStringLiteral("request")}, {QStringLiteral("zoq.command"), QStringLiteral("50")}});
    QCOMPARE(begin.size(), 1);
    QCOMPARE(begin.first().value(QStringLiteral("zoq.fw.blocks")), QStringLiteral("3"));
    QCOMPARE(begin.first().value(QStringLiteral("zoq.fw.image")), QStringLiteral("2"));
    const QList<Row> blocks = select({{QStringLiteral("zoq.command"), QStringLiteral("51")}});
    // Three blocks, each with its request and its acknowledgement.
    QCOMPARE(blocks.size(), 6);
    for (int i = 0; i < 6; ++i) {
        // Even rows are requests and odd ones replies, and i / 2 is the block number: rows 2 and 3
        // both carry block 1. This also checks that a block is acknowledged before the next one is
        // sent.
        QCOMPARE(blocks[i].value(QStringLiteral("zoq.type")), i % 2 ? QStringLiteral("reply") : QStringLiteral("request"));
        QCOMPARE(blocks[i].value(QStringLiteral("zoq.fw.block")), QString::number(i / 2));
    }
}

void TestDissector::refusalsAndRequestsOfReplies()
{
    const QList<Row> refused = select({{QStringLiteral("zoq.status"), QStringLiteral("3")}});
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().value(QStringLiteral("zoq.command")), QStringLiteral("3"));
    QCOMPARE(refused.first().value(QStringLiteral("ip.src")), QStringLiteral("127.0.0.6"));
    // every reply points at the request it answers
    const QList<Row> replies = select({{QStringLiteral("zoq.type"), QStringLiteral("reply")}});
    QVERIFY(replies.size() > 10);
    for (const Row &r : replies)
        QVERIFY2(!r.value(QStringLiteral("zoq.request_in")).isEmpty(), qPrintable(r.value(QStringLiteral("frame.number"))));
}

void TestDissector::nothingMalformed()
{
    // An empty session would also contain nothing malformed, so it has to hold a fair number of
    // datagrams first.
    QVERIFY(session.size() > 20);
    // a Lua error inside the dissector shows as an expert item of severity error
    QCOMPARE(rows(QStringLiteral("_ws.malformed || _ws.expert.severity >= 8388608 || (udp && !zoq)")).size(), 0);
}

void TestDissector::craftedDatagrams_data()
{
    QTest::addColumn<QList<Datagram>>("datagrams");
    QTest::addColumn<QString>("type");     // of the last datagram; empty: not ours
    QTest::addColumn<QString>("expert");   // a text its expert information holds; empty: none
    QTest::addColumn<QString>("field");    // a field of the last datagram and its value
    QTest::addColumn<QString>("value");

    const QByteArray program = "127.0.0.1", hub = "127.0.0.4";
    // The program sends from port 9999 to the hubs' port 8887, and reply() goes the opposite way.
    // Rows that need other ports or addresses build their Datagram by hand.
    auto request = [&](quint8 command, const QByteArray &payload = QByteArray(), int length = -1) {
        return Datagram{program, hub, 9999, 8887, datagram("$ZOQ", command, payload, 0, length)};
    };
    auto reply = [&](quint8 command, const QByteArray &payload, const char *magic = "*ZOQ") {
        return Datagram{hub, program, 8887, 9999, datagram(magic, command, payload)};
    };
    // 144 bytes and the header make 154, the size of a twelve-port status. The slot types lie 24
    // bytes apart from offset 40, and the battery records begin at 112, where a fourth slot's type
    // would be.
    QByteArray twelve(144, '\0');
    twelve[40] = twelve[64] = twelve[88] = char(30);
    // The first pack of the session's battery in wire form: 0x1234 is 4660 mAh, 0x50 is 80, 0x0BB8
    // is 3000, 0x3039 is 12345 mV, 0xFF38 is -200 mA and 0x19 is 25.
    const QByteArray record0("\x12\x34\x50\x0b\xb8\x30\x39\xff\x38\x19", 10);
    twelve.replace(112, record0.size(), record0);

    QTest::newRow("twelve-port status without the hub's discovery")
        << QList<Datagram>{request(3), reply(3, twelve)} << "reply" << QString() << "zoq.st.bat.full_mah" << "4660,0";
    // The same bytes cut to 136 make the rack's 146-byte status. Offset 112 is then the fourth
    // slot's type, and the record's first byte, 0x12, shows up as 18.
    QTest::newRow("rack status is not read as twelve-port")
        << QList<Datagram>{request(3), reply(3, twelve.left(136))} << "reply" << QString() << "zoq.st.slot_type"
        << "30,30,30,18";
    // There is no terminating zero anywhere, so the name must end where its field does.
    QTest::newRow("unterminated 64-byte name")
        << QList<Datagram>{request(22, QByteArray(64, 'N'))} << "request" << QString() << "zoq.name" << QString(64, QLatin1Char('N'));
    // The field is 64 bytes wide but at most 63 characters of it are shown, so the last X is left
    // out.
    QTest::newRow("unterminated 63-byte discovery name")
        << QList<Datagram>{Datagram{program, "255.255.255.255", 9999, 8887, datagram("$ZOQ", 255, {})},
                           reply(255, QByteArray(24, '\0') + QByteArray(64, 'X'))}
        << "reply" << QString() << "zoq.disc.name" << QString(63, QLatin1Char('X'));
    // a discovery sent to one host is answered by that host alone; one sent to every host, by any
    const QByteArray identity = QByteArray(24, '\0') + QByteArray("Hub").leftJustified(64, '\0');
    // The request is the first packet of the file, hence frame 1.
    QTest::newRow("discovery reply from the host asked")
        << QList<Datagram>{Datagram{program, hub, 9999, 8887, datagram("$ZOQ", 255, {})}, reply(255, identity)}
        << "reply" << QString() << "zoq.request_in" << "1";
    QTest::newRow("discovery reply from another host than asked")
        << QList<Datagram>{Datagram{program, "127.0.0.5", 9999, 8887, datagram("$ZOQ", 255, {})}, reply(255, identity)}
        << "reply" << "no request" << "zoq.request_in" << QString();
    QTest::newRow("discovery reply to a subnet's broadcast")
        << QList<Datagram>{Datagram{program, "127.255.255.255", 9999, 8887, datagram("$ZOQ", 255, {})}, reply(255, identity)}
        << "reply" << QString() << "zoq.request_in" << "1";
    // This row and the next two hold datagrams with a foreign magic or a wrong port. They must be
    // left alone entirely, with neither a type nor a message.
    QTest::newRow("AZOQ from another port")
        << QList<Datagram>{Datagram{hub, program, 40003, 9999, datagram("AZOQ", 255, QByteArray(88, '\0'))}}
        << QString() << QString() << QString() << QString();
    QTest::newRow("AZOQ from the hub port")
        << QList<Datagram>{request(3), reply(3, QByteArray(136, '\0'), "AZOQ")} << QString() << QString() << QString() << QString();
    QTest::newRow("request to the hub from another port")
        << QList<Datagram>{Datagram{program, hub, 40003, 8887, datagram("$ZOQ", 3, {})}} << QString() << QString() << QString() << QString();
    // Too short for a type to be given, yet still marked as a datagram that was cut.
    QTest::newRow("shorter than the header")
        << QList<Datagram>{Datagram{hub, program, 8887, 9999, QByteArray("*ZOQ\x05", 5)}} << QString()
        << "cut short: 5 bytes" << QString() << QString();
    QTest::newRow("status cut short")
        << QList<Datagram>{request(3), reply(3, QByteArray(50, '\0'))} << "reply" << "GET_STATUS reply cut short" << QString() << QString();
    // 140 + 10 = 150 lies between the two valid sizes, so neither layout may be assumed.
    QTest::newRow("status of neither size")
        << QList<Datagram>{request(3), reply(3, QByteArray(140, '\0'))} << "reply" << "neither 146 nor 154" << QString() << QString();
    QTest::newRow("configuration too long")
        << QList<Datagram>{request(2), reply(2, QByteArray(120, '\0'))} << "reply" << "GET_CONFIG reply too long" << QString() << QString();
    QTest::newRow("configuration cut short")
        << QList<Datagram>{request(2), reply(2, QByteArray(40, '\0'))} << "reply" << "GET_CONFIG reply cut short" << QString() << QString();
    // The reply holds the index, 12 bytes that begin with the period 0x64, and a single byte more.
    // The period read so far, 100, is still shown, but the lone byte must not become a second one.
    QTest::newRow("timing cut inside a channel")
        << QList<Datagram>{request(11, QByteArray("\x01\0\0\0", 4)), reply(11, QByteArray("\x01\0\0\0\x64\0\0\0\0\0\0\0\0\0\0\0\x02", 17))}
        << "reply" << "GET_TIMING reply cut short" << "zoq.timing.period" << "100";
    // The name ends with the datagram itself. No request precedes the reply either; that may add a
    // message of its own, since the test only looks for the expected text among them.
    QTest::newRow("discovery reply cut inside the name")
        << QList<Datagram>{reply(255, QByteArray(24, '\0') + "Short")} << "reply" << "DISCOVER reply cut short" << "zoq.disc.name" << "Short";
    QTest::newRow("firmware acknowledgement cut")
        << QList<Datagram>{request(51, QByteArray(260, '\0')), reply(51, QByteArray(2, '\0'))} << "reply" << "FW_DATA reply cut short"
        << QString() << QString();
    QTest::newRow("name request cut")
        << QList<Datagram>{request(22, "Hub")} << "request" << "SET_NAME request cut short" << "zoq.name" << "Hub";
    QTest::newRow("timing write oversized")
        << QList<Datagram>{request(10, QByteArray(600, '\0'))} << "request" << "SET_TIMING request too long" << QString() << QString();
    // The field says 12 while the datagram has 10 bytes.
    QTest::newRow("length field not the size")
        << QList<Datagram>{request(3, {}, 12)} << "request" << "Length field differs" << QString() << QString();
    QTest::newRow("reply to no request")
        << QList<Datagram>{reply(2, QByteArray(96, '\0'))} << "reply" << "no request" << QString() << QString();
    // The reply's own command byte is 0, so the 3 expected here can only come from the request it
    // is linked to.
    QTest::newRow("refusal")
        << QList<Datagram>{request(3), Datagram{hub, program, 8887, 9999, datagram("*ZOQ", 0, {}, 3)}} << "reply" << "refused"
        << "zoq.command" << "3";
}

void TestDissector::craftedDatagrams()
{
    QFETCH(QList<Datagram>, datagrams);
    QFETCH(QString, type);
    QFETCH(QString, expert);
    QFETCH(QString, field);
    QFETCH(QString, value);
    const QString file = dir.filePath(QStringLiteral("crafted.pcap"));
    // Each row writes the same file again; opening it for writing empties it, so nothing of the
    // previous row remains.
    QVERIFY(writeCapture(file, datagrams));

    // The filter "frame" matches all packets, including those the dissector rejects. They still
    // give a row, with an empty type, and the count below shows that tshark read the whole file.
    const QList<Row> all = rows(QStringLiteral("frame"), file);
    QCOMPARE(all.size(), datagrams.size());
    // A Lua error, or a payload the dissector gave up on, is an expert item of its frame.
    for (const Row &row : all) {
        const QString said = row.value(QStringLiteral("_ws.expert.message"));
        QVERIFY2(!said.contains(QLatin1String("Lua Error")) && !said.contains(QLatin1String("could not be decoded")),
                 qPrintable(said));
    }
    const Row &last = all.last();
    QCOMPARE(last.value(QStringLiteral("zoq.type")), type);
    // A row without an expected text demands that there is no message at all, so a needless
    // warning on a valid datagram fails too.
    if (expert.isEmpty())
        QVERIFY2(last.value(QStringLiteral("_ws.expert.message")).isEmpty(), qPrintable(last.value(QStringLiteral("_ws.expert.message"))));
    else
        QVERIFY2(last.value(QStringLiteral("_ws.expert.message")).contains(expert), qPrintable(last.value(QStringLiteral("_ws.expert.message"))));
    // An empty field name skips the check, while an empty value with a name given requires that
    // the field is absent.
    if (!field.isEmpty())
        QCOMPARE(last.value(field), value);
}

// No window system is needed, but the generated main still creates the application object that
// QProcess and the waits above work with.
QTEST_GUILESS_MAIN(TestDissector)
#include "tst_dissector.moc"
