// The Wireshark dissector (tools/wireshark/zoq.lua): a short session between zoq-hub and the
// hub emulator is captured on the loopback of the test's own network namespace, then decoded
// by tshark with the dissector, and the decoded fields are checked against the bytes the
// session carried. tshark and dumpcap must be installed (tools/deps.sh does): a skipped check
// would prove nothing.
#include "support/HubSim.h"
#include "support/TestEnv.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// One decoded ZOQ datagram: field name -> value ("1,2,3" for repeated fields).
using Row = QMap<QString, QString>;

const QStringList FIELDS{
    QStringLiteral("frame.number"),     QStringLiteral("zoq.type"),           QStringLiteral("zoq.command"),
    QStringLiteral("zoq.status"),       QStringLiteral("zoq.length"),         QStringLiteral("zoq.request_in"),
    QStringLiteral("zoq.disc.name"),    QStringLiteral("zoq.disc.serial_text"), QStringLiteral("zoq.disc.kind"),
    QStringLiteral("zoq.disc.firmware"), QStringLiteral("zoq.st.revision"),   QStringLiteral("zoq.st.connector_mv"),
    QStringLiteral("zoq.st.slot_type"), QStringLiteral("zoq.timing.index"),   QStringLiteral("zoq.timing.period"),
    QStringLiteral("zoq.timing.exposure"), QStringLiteral("zoq.fw.blocks"),   QStringLiteral("zoq.fw.image"),
    QStringLiteral("zoq.fw.block"),     QStringLiteral("ip.src"),
};

int runTool(const QString &program, const QStringList &args, QByteArray *out, QByteArray *err = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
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

class TestDissector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void discoveryIdentityAndName();
    void statusBaseAndSlotTypes();
    void timingRecordIndexAndFirstOutput();
    void firmwareBlocksAndImage();
    void refusalsAndRequestsOfReplies();
    void nothingMalformed();

private:
    // Decodes the capture with the dissector; filter is a display filter.
    QList<Row> rows(const QString &filter) const;
    // The rows of the whole session whose fields have the given values.
    QList<Row> select(const Row &match) const;

    QList<Row> session;
    QTemporaryDir dir;
    QString capture;
    QString script;
};

void TestDissector::initTestCase()
{
    for (const char *tool : {"tshark", "dumpcap"})
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: install tshark (tools/deps.sh does)").arg(QLatin1String(tool))));
    script = QStringLiteral(ZOQ_SOURCE_DIR "/tools/wireshark/zoq.lua");
    QVERIFY(QFile::exists(script));
    capture = dir.filePath(QStringLiteral("session.pcapng"));

    HubSim sim;
    const QByteArray set = R"({ "hubs": [
      { "address": "127.0.0.2", "kind": 0, "serial": 12345678, "firmware": "3.2.14", "name": "Rack Hub A",
        "modules": [ { "type": 1 }, { "type": 2 }, { "type": 3 }, { "type": 6 } ],
        "base": { "revision": "2.1", "voltage": 24100 } },
      { "address": "127.0.0.4", "kind": 20, "serial": 30310042, "firmware": "1.4.2", "name": "Crash Hub C" },
      { "address": "127.0.0.6", "kind": 0, "name": "Refuser", "faults": { "refuseStatus": 3, "commands": [3] } } ] })";
    QVERIFY2(sim.start(set, {QStringLiteral("--static")}), qPrintable(sim.output()));

    // The capture runs in this test's namespace, where loopback is the only interface.
    QProcess dumpcap;
    dumpcap.start(QStringLiteral("dumpcap"), {QStringLiteral("-i"), QStringLiteral("lo"), QStringLiteral("-f"),
                                              QStringLiteral("udp"), QStringLiteral("-w"), capture});
    QVERIFY2(dumpcap.waitForStarted(10000), qPrintable(dumpcap.errorString()));
    QByteArray said;
    const QDeadlineTimer started(15000);
    while (!said.contains("Capturing on") && !started.hasExpired() && dumpcap.state() == QProcess::Running) {
        dumpcap.waitForReadyRead(100);
        said += dumpcap.readAllStandardError();
    }
    QVERIFY2(said.contains("Capturing on"), said.constData());

    QTemporaryDir files;
    const QString image = files.filePath(QStringLiteral("image.rpd"));
    QFile f(image);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(600, 'z')) == 600);
    f.close();
    const QString zoqHub = TestEnv::builtProgram(QStringLiteral("cli/zoq-hub"));
    const QList<QStringList> commands{
        {QStringLiteral("discover")},
        {QStringLiteral("status"), QStringLiteral("127.0.0.2")},
        {QStringLiteral("timing"), QStringLiteral("127.0.0.2"), QStringLiteral("1")},
        {QStringLiteral("firmware"), QStringLiteral("127.0.0.4"), image, QStringLiteral("--image"), QStringLiteral("2")},
        {QStringLiteral("status"), QStringLiteral("127.0.0.6")},
    };
    for (const QStringList &args : commands) {
        const int expected = args.contains(QStringLiteral("127.0.0.6")) ? 4 : 0;
        QCOMPARE(runTool(zoqHub, args, nullptr), expected);
    }

    // The capture hands packets over in blocks that close after a timeout; packets of a block
    // still open when dumpcap is interrupted are lost. Give the last block time to close.
    QTest::qWait(1500);
    ::kill(pid_t(dumpcap.processId()), SIGINT);
    QVERIFY(dumpcap.waitForFinished(15000));
    QVERIFY2(QFileInfo(capture).size() > 0, qPrintable(QString::fromLocal8Bit(dumpcap.readAllStandardError())));
    session = rows(QStringLiteral("zoq"));
}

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

QList<Row> TestDissector::rows(const QString &filter) const
{
    QStringList args{QStringLiteral("-r"), capture, QStringLiteral("-X"), QStringLiteral("lua_script:") + script,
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
        if (line.isEmpty())
            continue;
        const QStringList values = QString::fromUtf8(line).split(QLatin1Char('|'));
        Row row;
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
    QCOMPARE(requests.first().value(QStringLiteral("zoq.length")), QStringLiteral("10"));

    const QList<Row> rack = select({{QStringLiteral("zoq.type"), reply}, {QStringLiteral("zoq.command"), QStringLiteral("255")},
                                    {QStringLiteral("ip.src"), QStringLiteral("127.0.0.2")}});
    QVERIFY(!rack.isEmpty());
    QCOMPARE(rack.first().value(QStringLiteral("zoq.disc.name")), QStringLiteral("Rack Hub A"));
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
    const QList<Row> timing = select({{QStringLiteral("zoq.command"), QStringLiteral("11")}});
    QCOMPARE(timing.size(), 2);
    QCOMPARE(timing[0].value(QStringLiteral("zoq.type")), QStringLiteral("request"));
    QCOMPARE(timing[0].value(QStringLiteral("zoq.timing.index")), QStringLiteral("1"));
    QCOMPARE(timing[1].value(QStringLiteral("zoq.type")), QStringLiteral("reply"));
    QCOMPARE(timing[1].value(QStringLiteral("zoq.timing.index")), QStringLiteral("1"));
    // the emulator's slot records: 1000 Hz with a 500 us exposure, in units of 100 ns
    QCOMPARE(timing[1].value(QStringLiteral("zoq.timing.period")), QStringLiteral("10000"));
    QCOMPARE(timing[1].value(QStringLiteral("zoq.timing.exposure")), QStringLiteral("5000"));
}

void TestDissector::firmwareBlocksAndImage()
{
    const QList<Row> begin = select({{QStringLiteral("zoq.type"), QStringLiteral("request")}, {QStringLiteral("zoq.command"), QStringLiteral("50")}});
    QCOMPARE(begin.size(), 1);
    QCOMPARE(begin.first().value(QStringLiteral("zoq.fw.blocks")), QStringLiteral("3"));
    QCOMPARE(begin.first().value(QStringLiteral("zoq.fw.image")), QStringLiteral("2"));
    const QList<Row> blocks = select({{QStringLiteral("zoq.command"), QStringLiteral("51")}});
    QCOMPARE(blocks.size(), 6);
    for (int i = 0; i < 6; ++i) {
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
    QVERIFY(session.size() > 20);
    // a Lua error inside the dissector shows as an expert item of severity error
    QCOMPARE(rows(QStringLiteral("_ws.malformed || _ws.expert.severity >= 8388608 || (udp && !zoq)")).size(), 0);
}

QTEST_GUILESS_MAIN(TestDissector)
#include "tst_dissector.moc"
