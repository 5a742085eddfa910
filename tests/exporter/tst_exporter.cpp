// zoq-hub exporter against the hub emulator, scraped by hand and by a real Prometheus server,
// all on the loopback of the suite's own network namespace. The shipped alert rules and the
// served text go through promtool.
#include "support/HubSim.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// A rack hub with a battery and a module in error, a mini hub with both bays, and a rack hub
// that answers discovery but ignores every status request. The first one's name needs
// escaping in a label.
const QByteArray FLEET = R"({ "hubs": [
  { "address": "127.0.0.2", "kind": 2, "serial": 11110001, "name": "%NAME%", "firmware": "3.1.7",
    "modules": [ { "type": 1, "error": 10 }, null, null, { "type": 6, "level": 15, "current": -1234, "voltage": 13000 } ] },
  { "address": "127.0.0.3", "kind": 10, "serial": 11110002, "name": "Mini" },
  { "address": "127.0.0.4", "kind": 2, "serial": 11110003, "name": "Quiet",
    "faults": { "dropRequestShare": 1, "commands": [3] } }
] })";
// JSON for: Rig "Left" \ A
const char *const ESCAPED_NAME = "Rig \\\"Left\\\" \\\\ A";

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// One HTTP GET on loopback; the status line's code and the body.
int httpGet(quint16 port, const QByteArray &path, QByteArray *body, const QByteArray &method = "GET")
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return -1;
    socket.write(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray all;
    QElapsedTimer t;
    t.start();
    while (socket.state() == QAbstractSocket::ConnectedState && t.elapsed() < 5000) {
        socket.waitForReadyRead(200);
        all += socket.readAll();
    }
    all += socket.readAll();
    const int split = all.indexOf("\r\n\r\n");
    if (split < 0)
        return -2;
    if (body)
        *body = all.mid(split + 4);
    return all.mid(9, 3).toInt();
}

// The value of the one series of metric whose labels include every one of labels.
bool valueOf(const QByteArray &text, const QByteArray &metric, const QList<QByteArray> &labels, double *value)
{
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith(metric + "{"))
            continue;
        bool all = true;
        for (const QByteArray &l : labels)
            all = all && line.contains(l);
        if (all) {
            *value = line.mid(line.lastIndexOf(' ') + 1).toDouble();
            return true;
        }
    }
    return false;
}

QString tool(const char *name)
{
    const QString found = QStandardPaths::findExecutable(QLatin1String(name));
    return found.isEmpty() ? QStandardPaths::findExecutable(QLatin1String(name), {QStringLiteral("/usr/bin")}) : found;
}

}  // namespace

class TestExporter : public QObject
{
    Q_OBJECT
    HubSim sim;
    QProcess exporter;
    quint16 port = 0;

    // Scrapes until every hub has been read (or time runs out) and returns the last text.
    QByteArray scrapeWhenRead()
    {
        QByteArray text;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            double quiet = -1, left = -1;
            if (httpGet(port, "/metrics", &text) == 200 &&
                valueOf(text, "zoq_hub_up", {"serial=\"H1-1111-0001\""}, &left) && left == 1 &&
                valueOf(text, "zoq_hub_up", {"serial=\"H1-1111-0003\""}, &quiet) &&
                text.contains("zoq_hub_battery_charge_ratio{serial=\"H1-1111-0002\""))
                return text;
            QTest::qWait(200);
        }
        return text;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(sim.start(QByteArray(FLEET).replace("%NAME%", ESCAPED_NAME), {QStringLiteral("--static")}), qPrintable(sim.output()));
        port = freePort();
        exporter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        exporter.start(TestEnv::builtProgram(QStringLiteral("cli/zoq-hub")),
                       {QStringLiteral("exporter"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)});
        QVERIFY(exporter.waitForStarted(5000));
    }

    void cleanupTestCase()
    {
        exporter.terminate();
        if (!exporter.waitForFinished(5000))
            exporter.kill();
        exporter.waitForFinished(2000);
    }

    void servesEveryHub()
    {
        const QByteArray text = scrapeWhenRead();
        double v = -1;
        QVERIFY2(valueOf(text, "zoq_hub_up", {"serial=\"H1-1111-0001\"", "address=\"127.0.0.2\"", "kind=\"rack\""}, &v), text);
        QCOMPARE(v, 1.0);
        QVERIFY(valueOf(text, "zoq_hub_up", {"serial=\"H1-1111-0003\"", "name=\"Quiet\""}, &v));
        QCOMPARE(v, 0.0);
        // the name with a quote and a backslash, escaped
        QVERIFY2(text.contains("name=\"Rig \\\"Left\\\" \\\\ A\""), text);
        QVERIFY(valueOf(text, "zoq_hub_info", {"serial=\"H1-1111-0001\"", "firmware=\"3.1.7\""}, &v));
        QVERIFY(valueOf(text, "zoq_hub_battery_charge_ratio", {"serial=\"H1-1111-0001\"", "battery=\"D\""}, &v));
        QCOMPARE(v, 0.15);
        QVERIFY(valueOf(text, "zoq_hub_battery_current_amperes", {"serial=\"H1-1111-0001\"", "battery=\"D\""}, &v));
        QCOMPARE(v, -1.234);
        QVERIFY(valueOf(text, "zoq_hub_battery_voltage_volts", {"serial=\"H1-1111-0001\""}, &v));
        QCOMPARE(v, 13.0);
        QVERIFY(valueOf(text, "zoq_hub_module_error_code", {"serial=\"H1-1111-0001\"", "slot=\"A\""}, &v));
        QCOMPARE(v, 10.0);
        QVERIFY(valueOf(text, "zoq_hub_battery_charge_ratio", {"serial=\"H1-1111-0002\"", "battery=\"top\""}, &v));
        QVERIFY(valueOf(text, "zoq_hub_battery_charge_ratio", {"serial=\"H1-1111-0002\"", "battery=\"bottom\""}, &v));
        // a silent hub has no readings, only its up and info lines
        QVERIFY(!text.contains("zoq_hub_battery_charge_ratio{serial=\"H1-1111-0003\""));
        QVERIFY(!valueOf(text, "zoq_hub_last_answer_timestamp_seconds", {"serial=\"H1-1111-0003\""}, &v));
        QVERIFY(valueOf(text, "zoq_hub_last_answer_timestamp_seconds", {"serial=\"H1-1111-0001\""}, &v));
        QVERIFY(qAbs(v - QDateTime::currentMSecsSinceEpoch() / 1000.0) < 60);
        QVERIFY(text.contains("\nzoq_hub_exporter_discovered_hubs 3\n"));
        QVERIFY(text.contains("# TYPE zoq_hub_up gauge\n"));

        // reads only: the hubs received nothing but discovery and status requests
        for (const HubSim::Record &r : sim.records())
            QVERIFY2(r.command == 255 || r.command == 3, qPrintable(QString::number(r.command)));
    }

    void answersOnlyMetrics()
    {
        QByteArray body;
        QCOMPARE(httpGet(port, "/", &body), 404);
        QCOMPARE(httpGet(port, "/metrics/../x", &body), 404);
        QCOMPARE(httpGet(port, "/metrics", &body, "POST"), 405);
        QCOMPARE(httpGet(port, "/metrics?x=1", &body, "HEAD"), 200);
        QVERIFY(body.isEmpty());
    }

    void promtoolAcceptsMetricsAndRules()
    {
        const QString promtool = tool("promtool");
        if (promtool.isEmpty())
            QSKIP("promtool is not installed (Debian package prometheus)");
        QProcess check;
        check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
        QVERIFY(check.waitForStarted());
        check.write(scrapeWhenRead());
        check.closeWriteChannel();
        QVERIFY(check.waitForFinished(30000));
        const QByteArray said = check.readAll() + check.readAllStandardError();
        QVERIFY2(check.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());

        QProcess rules;
        rules.start(promtool, {QStringLiteral("check"), QStringLiteral("rules"),
                               QStringLiteral(ZOQ_SOURCE_DIR "/deploy/zoq-hub-alerts.yml")});
        QVERIFY(rules.waitForFinished(30000));
        QVERIFY2(rules.exitCode() == 0, (rules.readAll() + rules.readAllStandardError()).constData());
    }

    // A real Prometheus server scrapes the exporter every second; its query API then holds a
    // zoq_hub_up series per hub and a charge series per battery.
    void prometheusScrapes()
    {
        const QString prometheus = tool("prometheus");
        if (prometheus.isEmpty())
            QSKIP("prometheus is not installed (Debian package prometheus)");
        QTemporaryDir dir;
        const quint16 web = freePort();
        QFile config(dir.filePath(QStringLiteral("prometheus.yml")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                    "rule_files:\n  - %1\n"
                                    "scrape_configs:\n  - job_name: zoq\n    static_configs:\n"
                                    "      - targets: ['127.0.0.1:%2']\n")
                         .arg(QStringLiteral(ZOQ_SOURCE_DIR "/deploy/zoq-hub-alerts.yml"))
                         .arg(port)
                         .toUtf8());
        config.close();
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(prometheus, {QStringLiteral("--config.file=") + config.fileName(),
                                  QStringLiteral("--storage.tsdb.path=") + dir.filePath(QStringLiteral("data")),
                                  QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(web)});
        QVERIFY(server.waitForStarted(10000));
        auto query = [&](const QString &q) {
            QByteArray body;
            const QByteArray path = "/api/v1/query?query=" + QUrl::toPercentEncoding(q);
            if (httpGet(web, path, &body) != 200)
                return QJsonArray();
            return QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toObject()
                .value(QStringLiteral("result")).toArray();
        };
        auto bySerial = [](const QJsonArray &result) {
            QMap<QString, double> m;
            for (const QJsonValue &v : result)
                m[v[QStringLiteral("metric")][QStringLiteral("serial")].toString()] =
                    v[QStringLiteral("value")].toArray().at(1).toString().toDouble();
            return m;
        };
        QMap<QString, double> up, batteries;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            up = bySerial(query(QStringLiteral("zoq_hub_up")));
            batteries = bySerial(query(QStringLiteral("count by (serial) (zoq_hub_battery_charge_ratio)")));
            if (up.size() == 3 && up.value(QStringLiteral("H1-1111-0001")) == 1 && batteries.size() == 2)
                break;
            QTest::qWait(500);
        }
        server.terminate();
        server.waitForFinished(10000);
        const QByteArray log = server.readAll();
        QVERIFY2(up.size() == 3, log.right(2000).constData());
        QCOMPARE(up.value(QStringLiteral("H1-1111-0001")), 1.0);
        QCOMPARE(up.value(QStringLiteral("H1-1111-0002")), 1.0);
        QCOMPARE(up.value(QStringLiteral("H1-1111-0003")), 0.0);
        QCOMPARE(batteries.value(QStringLiteral("H1-1111-0001")), 1.0);
        QCOMPARE(batteries.value(QStringLiteral("H1-1111-0002")), 2.0);
    }
};

QTEST_GUILESS_MAIN(TestExporter)
#include "tst_exporter.moc"
