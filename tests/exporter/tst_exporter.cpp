// zoq-hub exporter against the hub emulator, scraped by hand and by a real Prometheus server,
// all on the loopback of the suite's own network namespace. The shipped alert rules go through
// promtool (check and unit tests), the dashboard's queries through Prometheus. The fleet's
// bookkeeping (FleetState) is also driven directly, with time passed in, for what takes a day.
//
// tls/server.crt and tls/server.key are a self-signed certificate and key made for this suite
// alone; nothing else uses them.
#include "hub/history/FleetState.h"
#include "hub/protocol/HubCommands.h"
#include "support/HubSim.h"
#include "support/TestEnv.h"
#include "ZoqVersion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QUrl>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// Rig Left: a module in error, one not ready, a low battery; its name needs escaping in a
// label. Mini: renamed during the suite. Quiet: answers discovery, never its status. Lossy:
// every fourth status reply lost. Falls Silent: goes quiet (a reboot that lasts) during the
// suite. Discharging: a living mini hub whose batteries run down, for the time to empty.
const QByteArray FLEET = R"({ "hubs": [
  { "address": "127.0.0.2", "kind": 2, "serial": 11110001, "name": "%NAME%", "firmware": "3.1.7", "living": false,
    "modules": [ { "type": 1, "error": 10 }, { "type": 3, "ready": 0 }, null,
                 { "type": 6, "level": 15, "current": -1234, "voltage": 13000 } ] },
  { "address": "127.0.0.3", "kind": 10, "serial": 11110002, "name": "Mini", "living": false },
  { "address": "127.0.0.4", "kind": 2, "serial": 11110003, "name": "Quiet", "living": false,
    "faults": { "dropRequestShare": 1, "commands": [3] } },
  { "address": "127.0.0.5", "kind": 2, "serial": 11110004, "name": "Lossy", "living": false,
    "modules": [ { "type": 1 }, null, null, { "type": 6, "level": 80 } ],
    "faults": { "dropShare": 0.25, "commands": [3] } },
  { "address": "127.0.0.6", "kind": 2, "serial": 11110005, "name": "Falls Silent", "living": false,
    "firmwareUpload": true, "rebootMs": 600000 },
  { "address": "127.0.0.7", "kind": 10, "serial": 11110006, "name": "Discharging",
    "modules": [ { "type": 20 }, { "type": 21 }, { "type": 22, "level": 90, "current": -900 },
                 { "type": 23, "level": 70, "current": -700 } ] }
] })";
// JSON for: Rig "Left" \ A
const char *const ESCAPED_NAME = "Rig \\\"Left\\\" \\\\ A";
const int FLEET_SIZE = 6;
// bcrypt (cost 5) of "scrape-secret", as an administrator writes it into the web configuration
const char *const SCRAPE_HASH = "$2b$05$vP6pGGaaNVnjqr1lRmDLNOfb1fQDOBaso68N2g6Nr3gOZ6iP7HEEy";

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

struct Http
{
    int status = -1;
    QByteArray head;
    QByteArray body;
};

// One HTTP request on loopback, over TLS when asked (the suite's own certificate not checked).
Http httpGet(quint16 port, const QByteArray &path, const QByteArray &method = "GET", const QByteArray &headers = QByteArray(),
             bool tls = false)
{
    Http r;
    std::unique_ptr<QTcpSocket> socket;
    if (tls) {
        auto *ssl = new QSslSocket;
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        socket.reset(ssl);
        if (!ssl->waitForEncrypted(5000))
            return r;
    } else {
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        if (!socket->waitForConnected(3000))
            return r;
    }
    socket->write(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n");
    QByteArray all;
    QElapsedTimer t;
    t.start();
    while (socket->state() == QAbstractSocket::ConnectedState && t.elapsed() < 15000) {
        socket->waitForReadyRead(200);
        all += socket->readAll();
    }
    all += socket->readAll();
    const int split = all.indexOf("\r\n\r\n");
    if (split < 0 || !all.startsWith("HTTP/1.1 "))
        return r;
    r.head = all.left(split);
    r.body = all.mid(split + 4);
    r.status = all.mid(9, 3).toInt();
    // Prometheus sends a long answer in chunks
    if (r.head.toLower().contains("transfer-encoding: chunked")) {
        QByteArray body;
        int at = 0;
        while (at < r.body.size()) {
            const int eol = r.body.indexOf("\r\n", at);
            const int size = eol < 0 ? 0 : r.body.mid(at, eol - at).toInt(nullptr, 16);
            if (size <= 0)
                break;
            body += r.body.mid(eol + 2, size);
            at = eol + 2 + size + 2;
        }
        r.body = body;
    }
    return r;
}

QByteArray basic(const QByteArray &user, const QByteArray &password)
{
    return "Authorization: Basic " + (user + ':' + password).toBase64() + "\r\n";
}

// The value of the one series of metric whose labels include every one of labels.
bool valueOf(const QByteArray &text, const QByteArray &metric, const QList<QByteArray> &labels, double *value)
{
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith(metric + "{") && !(labels.isEmpty() && line.startsWith(metric + " ")))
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

double value(const QByteArray &text, const QByteArray &metric, const QList<QByteArray> &labels = {})
{
    double v = -1;
    return valueOf(text, metric, labels, &v) ? v : -1;
}

QByteArray serial(int n)
{
    return "serial=\"H1-1111-000" + QByteArray::number(n) + "\"";
}

QString tool(const char *name)
{
    const QString found = QStandardPaths::findExecutable(QLatin1String(name));
    return found.isEmpty() ? QStandardPaths::findExecutable(QLatin1String(name), {QStringLiteral("/usr/bin")}) : found;
}

// Sends one request to a hub's port from a socket of the suite's own (not the exporter's
// port 9999), as another station would, and waits for the answer.
bool tellHub(const char *address, const QByteArray &request)
{
    QUdpSocket s;
    if (!s.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        return false;
    s.writeDatagram(request, QHostAddress(QLatin1String(address)), HUB_PORT);
    return s.waitForReadyRead(3000);
}

void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(text), qint64(text.size()));
}

// zoq-hub exporter as a process of the suite.
class ExporterProcess
{
public:
    quint16 port = 0;
    QProcess process;

    bool start(const QStringList &extra)
    {
        port = freePort();
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(TestEnv::builtProgram(QStringLiteral("cli/zoq-hub")),
                      QStringList{QStringLiteral("exporter"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)} + extra);
        if (!process.waitForStarted(5000))
            return false;
        // listening once a request is answered at all
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000 && process.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(200))
                return true;
            QTest::qWait(50);
        }
        return false;
    }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
    ~ExporterProcess() { stop(); }

    // Scrapes /metrics until done(text) holds or time runs out; the last text.
    QByteArray scrapeUntil(const std::function<bool(const QByteArray &)> &done, int timeoutMs = 30000,
                           const QByteArray &headers = QByteArray(), bool tls = false) const
    {
        QByteArray text;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            const Http r = httpGet(port, "/metrics", "GET", headers, tls);
            if (r.status == 200) {
                text = r.body;
                if (done(text))
                    return text;
            }
            QTest::qWait(150);
        }
        return text;
    }
};

// A Prometheus server of the suite's own, on loopback, with its query API.
class PrometheusServer
{
public:
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;

    bool start(const QString &scrapeConfigs)
    {
        port = freePort();
        QFile config(dir.filePath(QStringLiteral("prometheus.yml")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n  evaluation_interval: 1s\n"
                                    "rule_files:\n  - %1\n"
                                    "scrape_configs:\n%2")
                         .arg(QStringLiteral(ZOQ_SOURCE_DIR "/deploy/zoq-hub-alerts.yml"), scrapeConfigs)
                         .toUtf8());
        config.close();
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(tool("prometheus"), {QStringLiteral("--config.file=") + config.fileName(),
                                           QStringLiteral("--storage.tsdb.path=") + dir.filePath(QStringLiteral("data")),
                                           QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port)});
        return process.waitForStarted(10000);
    }
    ~PrometheusServer()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(2000);
    }
    QByteArray log() { return process.readAll().right(3000); }

    // An instant query: its result, or an error text.
    QJsonArray query(const QString &q, QString *error = nullptr) const
    {
        const Http r = httpGet(port, "/api/v1/query?query=" + QUrl::toPercentEncoding(q));
        const QJsonObject answer = QJsonDocument::fromJson(r.body).object();
        if (answer.value(QStringLiteral("status")).toString() != QLatin1String("success")) {
            if (error)
                *error = QStringLiteral("%1: %2 %3").arg(q).arg(r.status).arg(QString::fromUtf8(r.body.left(300)));
            return {};
        }
        return answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray();
    }
    // label value -> sample value of each series of q
    QMap<QString, double> by(const char *label, const QString &q) const
    {
        QMap<QString, double> m;
        for (const QJsonValue &v : query(q))
            m[v[QStringLiteral("metric")][QLatin1String(label)].toString()] = v[QStringLiteral("value")].toArray().at(1).toString().toDouble();
        return m;
    }
    bool waitFor(const std::function<bool()> &done, int timeoutMs) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (done())
                return true;
            QTest::qWait(500);
        }
        return done();
    }
};

// Every query of the shipped dashboard, with Grafana's variables as a scrape of the suite
// would set them.
QStringList dashboardQueries(QString *error)
{
    QFile f(QStringLiteral(ZOQ_SOURCE_DIR "/deploy/zoq-hub-dashboard.json"));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return {};
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (doc.isNull()) {
        *error = parse.errorString();
        return {};
    }
    QStringList queries;
    std::function<void(const QJsonArray &)> collect = [&](const QJsonArray &panels) {
        for (const QJsonValue &p : panels) {
            collect(p[QStringLiteral("panels")].toArray());
            for (const QJsonValue &t : p[QStringLiteral("targets")].toArray()) {
                QString expr = t[QStringLiteral("expr")].toString();
                expr.replace(QStringLiteral("$__rate_interval"), QStringLiteral("1m"));
                expr.replace(QStringLiteral("$job"), QStringLiteral(".+"));
                queries << expr;
            }
        }
    };
    collect(doc.object().value(QStringLiteral("panels")).toArray());
    return queries;
}

}  // namespace

class TestExporter : public QObject
{
    Q_OBJECT
    HubSim sim;
    ExporterProcess main;

    bool fleetRead(const QByteArray &text) const
    {
        return value(text, "zoq_hub_exporter_discovered_hubs") == FLEET_SIZE && value(text, "zoq_hub_up", {serial(1)}) == 1 && value(text, "zoq_hub_up", {serial(3)}) == 0 &&
               value(text, "zoq_hub_up", {serial(4)}) == 1 && value(text, "zoq_hub_up", {serial(5)}) == 1 &&
               value(text, "zoq_hub_up", {serial(6)}) == 1 &&
               text.contains("zoq_hub_battery_charge_ratio{serial=\"H1-1111-0002\"");
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(sim.start(QByteArray(FLEET).replace("%NAME%", ESCAPED_NAME)), qPrintable(sim.output()));
        QVERIFY(main.start({}));
    }

    void servesEveryHubKeyedBySerial()
    {
        const QByteArray text = main.scrapeUntil([this](const QByteArray &t) { return fleetRead(t); });
        QVERIFY2(fleetRead(text), text.constData());
        // the series carry the serial alone; name, address, kind and firmware are zoq_hub_info's
        QVERIFY2(text.contains("\nzoq_hub_up{serial=\"H1-1111-0001\"} 1\n"), text.constData());
        QVERIFY2(text.contains("\nzoq_hub_info{serial=\"H1-1111-0001\",name=\"Rig \\\"Left\\\" \\\\ A\",address=\"127.0.0.2\","
                               "kind=\"rack\",firmware=\"3.1.7\"} 1\n"),
                 text.constData());
        for (const QByteArray &line : text.split('\n')) {
            if (!line.startsWith("zoq_hub_info"))
                QVERIFY2(!line.contains("name=") && !line.contains("address=\"127"), line.constData());
        }
        QCOMPARE(value(text, "zoq_hub_battery_charge_ratio", {serial(1), "battery=\"D\""}), 0.15);
        QCOMPARE(value(text, "zoq_hub_battery_current_amperes", {serial(1), "battery=\"D\""}), -1.234);
        QCOMPARE(value(text, "zoq_hub_battery_voltage_volts", {serial(1)}), 13.0);
        QCOMPARE(value(text, "zoq_hub_module_error_code", {serial(1), "slot=\"A\""}), 10.0);
        QCOMPARE(value(text, "zoq_hub_module_ready", {serial(1), "slot=\"B\""}), 0.0);
        QVERIFY(value(text, "zoq_hub_battery_charge_ratio", {serial(2), "battery=\"top\""}) >= 0);
        QVERIFY(value(text, "zoq_hub_battery_charge_ratio", {serial(2), "battery=\"bottom\""}) >= 0);
        // a hub that answers discovery but not its status: up 0, seen, no readings
        QVERIFY(!text.contains("zoq_hub_battery_charge_ratio{serial=\"H1-1111-0003\""));
        QCOMPARE(value(text, "zoq_hub_last_answer_timestamp_seconds", {serial(3)}), -1.0);
        QVERIFY(qAbs(value(text, "zoq_hub_last_seen_timestamp_seconds", {serial(3)}) - QDateTime::currentMSecsSinceEpoch() / 1000.0) < 60);
        QVERIFY(qAbs(value(text, "zoq_hub_last_answer_timestamp_seconds", {serial(1)}) - QDateTime::currentMSecsSinceEpoch() / 1000.0) < 60);
        QVERIFY(value(text, "zoq_hub_reading_age_seconds", {serial(1)}) >= 0);
        // the exporter's own figures
        QVERIFY2(text.contains("zoq_hub_exporter_build_info{version=\"" ZOQ_VERSION "\",qt_version=\""), text.constData());
        QCOMPARE(value(text, "zoq_hub_exporter_discovered_hubs"), double(FLEET_SIZE));
        QCOMPARE(value(text, "zoq_hub_exporter_hubs"), double(FLEET_SIZE));
        QVERIFY(value(text, "zoq_hub_reads_total", {serial(1)}) >= 1);
        QVERIFY(value(text, "zoq_hub_exporter_read_duration_seconds_count") >= 1);
        QVERIFY(text.contains("zoq_hub_exporter_read_duration_seconds_bucket{le=\"+Inf\"}"));
        QVERIFY(text.contains("# TYPE zoq_hub_up gauge\n"));
        QVERIFY(text.contains("# TYPE zoq_hub_reads_total counter\n"));

        // the lossy hub loses a reply in four and is asked again: never a missed read, never down
        const QByteArray later = main.scrapeUntil([](const QByteArray &t) {
            return value(t, "zoq_hub_read_timeouts_total", {serial(4)}) >= 2 && value(t, "zoq_hub_missed_reads_total", {serial(3)}) >= 1;
        });
        QVERIFY2(value(later, "zoq_hub_read_timeouts_total", {serial(4)}) >= 2, later.constData());
        // the silent one: every read asked three times (once and the two retries of the default)
        QVERIFY(value(later, "zoq_hub_read_timeouts_total", {serial(3)}) >= 3 * value(later, "zoq_hub_missed_reads_total", {serial(3)}));
        QCOMPARE(value(later, "zoq_hub_missed_reads_total", {serial(4)}), 0.0);
        QCOMPARE(value(later, "zoq_hub_up", {serial(4)}), 1.0);

        // reads only: the hubs received nothing but discovery and status requests
        for (const HubSim::Record &r : sim.records())
            QVERIFY2(r.command == CMD_DISCOVER || r.command == CMD_GET_STATUS, qPrintable(QString::number(r.command)));
    }

    void answersOnlyItsPaths()
    {
        QCOMPARE(httpGet(main.port, "/").status, 404);
        QCOMPARE(httpGet(main.port, "/metrics/../x").status, 404);
        QCOMPARE(httpGet(main.port, "/metrics", "POST").status, 405);
        const Http head = httpGet(main.port, "/metrics?x=1", "HEAD");
        QCOMPARE(head.status, 200);
        QVERIFY(head.body.isEmpty());
        QVERIFY(head.head.contains("Content-Type: text/plain; version=0.0.4"));
        QCOMPARE(httpGet(main.port, "/probe").status, 400);
        QCOMPARE(httpGet(main.port, "/probe?target=127.0.0.300").status, 400);
        QCOMPARE(httpGet(main.port, "/probe?target=255.255.255.255").status, 400);
    }

    void promtoolChecksMetricsRulesAndAlerts()
    {
        const QString promtool = tool("promtool");
        if (promtool.isEmpty())
            QSKIP("promtool is not installed (Debian package prometheus)");
        QProcess check;
        check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
        QVERIFY(check.waitForStarted());
        check.write(main.scrapeUntil([this](const QByteArray &t) { return fleetRead(t); }));
        check.closeWriteChannel();
        QVERIFY(check.waitForFinished(30000));
        const QByteArray said = check.readAll() + check.readAllStandardError();
        QVERIFY2(check.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());

        QProcess rules;
        rules.start(promtool, {QStringLiteral("check"), QStringLiteral("rules"), QStringLiteral(ZOQ_SOURCE_DIR "/deploy/zoq-hub-alerts.yml")});
        QVERIFY(rules.waitForFinished(30000));
        QVERIFY2(rules.exitCode() == 0, (rules.readAll() + rules.readAllStandardError()).constData());

        // every alert fires on the series that should raise it, and on no other
        QProcess cases;
        cases.setWorkingDirectory(QStringLiteral(ZOQ_SOURCE_DIR "/tests/exporter"));
        cases.start(promtool, {QStringLiteral("test"), QStringLiteral("rules"), QStringLiteral("zoq-hub-alerts.test.yml")});
        QVERIFY(cases.waitForFinished(60000));
        QVERIFY2(cases.exitCode() == 0, (cases.readAll() + cases.readAllStandardError()).constData());
    }

    // A real Prometheus scrapes the exporter every second and evaluates the shipped rules: the
    // dashboard's queries return series for the emulated fleet, the alerts have the hubs' names,
    // the lossy hub has no gap, a hub that falls silent stays with up 0, and a renamed hub keeps
    // its series.
    void prometheusScrapesTheFleet()
    {
        if (tool("prometheus").isEmpty())
            QSKIP("prometheus is not installed (Debian package prometheus)");
        PrometheusServer prometheus;
        QVERIFY(prometheus.start(QStringLiteral("  - job_name: zoq-hub\n    static_configs:\n      - targets: ['127.0.0.1:%1']\n")
                                     .arg(main.port)));

        QString error;
        const QStringList queries = dashboardQueries(&error);
        QVERIFY2(queries.size() >= 15, qPrintable(error));
        QStringList empty;
        // the time to empty needs a minute's worth of a discharging battery to draw its line
        const bool ready = prometheus.waitFor(
            [&] {
                empty.clear();
                for (const QString &q : queries) {
                    QString why;
                    if (prometheus.query(q, &why).isEmpty())
                        empty << (why.isEmpty() ? q : why);
                }
                return empty.isEmpty() && prometheus.by("serial", QStringLiteral("zoq_hub_up")).size() == FLEET_SIZE;
            },
            90000);
        QVERIFY2(ready, qPrintable(empty.join(QLatin1Char('\n')) + QLatin1Char('\n') + QString::fromUtf8(prometheus.log())));
        const QMap<QString, double> up = prometheus.by("serial", QStringLiteral("zoq_hub_up"));
        QCOMPARE(up.value(QStringLiteral("H1-1111-0001")), 1.0);
        QCOMPARE(up.value(QStringLiteral("H1-1111-0003")), 0.0);

        // the rules join the hub's name in; pending or firing, they are evaluated on real series
        auto alerts = [&](const char *name) {
            return prometheus.by("name", QStringLiteral("ALERTS{alertname=\"%1\"}").arg(QLatin1String(name)));
        };
        QVERIFY(prometheus.waitFor([&] { return alerts("ZoqHubDown").contains(QStringLiteral("Quiet")); }, 20000));
        QVERIFY(alerts("ZoqHubModuleError").contains(QStringLiteral("Rig \"Left\" \\ A")));
        QVERIFY(alerts("ZoqHubModuleNotReady").contains(QStringLiteral("Rig \"Left\" \\ A")));
        QVERIFY(alerts("ZoqHubBatteryLow").contains(QStringLiteral("Rig \"Left\" \\ A")));
        QVERIFY(!alerts("ZoqHubDown").contains(QStringLiteral("Lossy")));

        // the lossy hub's readings are in every scrape of the last 20 s
        const QString lossy = QStringLiteral("{serial=\"H1-1111-0004\"}[20s]");
        double scrapes = 0;
        QVERIFY(prometheus.waitFor(
            [&] {
                scrapes = prometheus.by("serial", QStringLiteral("count_over_time(zoq_hub_up%1)").arg(lossy)).value(QStringLiteral("H1-1111-0004"));
                return scrapes >= 15;
            },
            30000));
        QCOMPARE(prometheus.by("serial", QStringLiteral("count_over_time(zoq_hub_battery_charge_ratio%1)").arg(lossy))
                     .value(QStringLiteral("H1-1111-0004")),
                 scrapes);
        QCOMPARE(prometheus.by("serial", QStringLiteral("min_over_time(zoq_hub_up%1)").arg(lossy)).value(QStringLiteral("H1-1111-0004")), 1.0);
        QVERIFY(prometheus.by("serial", QStringLiteral("zoq_hub_read_timeouts_total{serial=\"H1-1111-0004\"}")).value(QStringLiteral("H1-1111-0004")) >= 1);

        // one hub goes quiet (a reboot that lasts ten minutes), another is renamed by another
        // station; the exporter learns the name at its next discovery, which the quiet hub misses
        QVERIFY(tellHub("127.0.0.6", HubCommands::BuildReboot(0)));
        QVERIFY(tellHub("127.0.0.3", HubCommands::BuildSetName(QStringLiteral("Mini Renamed"))));
        const bool rediscovered = prometheus.waitFor(
            [&] {
                return prometheus.by("name", QStringLiteral("zoq_hub_info{serial=\"H1-1111-0002\"}")).contains(QStringLiteral("Mini Renamed")) &&
                       prometheus.by("job", QStringLiteral("zoq_hub_exporter_discovered_hubs")).value(QStringLiteral("zoq-hub")) == FLEET_SIZE - 1;
            },
            60000);
        QVERIFY2(rediscovered, prometheus.log().constData());
        QVERIFY(prometheus.waitFor([&] { return alerts("ZoqHubDown").contains(QStringLiteral("Falls Silent")); }, 20000));
        // still exported, with up 0, after the discovery that missed it
        QCOMPARE(prometheus.by("serial", QStringLiteral("zoq_hub_up{serial=\"H1-1111-0005\"}")).value(QStringLiteral("H1-1111-0005"), -1), 0.0);
        QCOMPARE(prometheus.by("job", QStringLiteral("zoq_hub_exporter_hubs")).value(QStringLiteral("zoq-hub")), double(FLEET_SIZE));
        // the renamed hub's readings stayed one series each; only its info changed
        QCOMPARE(prometheus.query(QStringLiteral("count_over_time(zoq_hub_battery_charge_ratio{serial=\"H1-1111-0002\"}[2m])")).size(), 2);
        QCOMPARE(prometheus.query(QStringLiteral("count_over_time(zoq_hub_up{serial=\"H1-1111-0002\"}[2m])")).size(), 1);
        QCOMPARE(prometheus.query(QStringLiteral("count_over_time(zoq_hub_info{serial=\"H1-1111-0002\"}[2m])")).size(), 2);
    }

    // Routed hubs: a file of addresses, read again when it changes, and /probe for any address.
    void listedHubsAndProbes()
    {
        // the suite's one exporter of the fleet gives way: both would answer on port 9999
        main.stop();
        sim.clearRecords();
        QTemporaryDir dir;
        const QString list = dir.filePath(QStringLiteral("hubs.txt"));
        writeFile(list, "# the lab's hubs\n127.0.0.3\n\n127.0.0.99   # not there yet\n");
        ExporterProcess listed;
        QVERIFY(listed.start({QStringLiteral("--no-discovery"), QStringLiteral("--hubs-file"), list}));
        QByteArray text = listed.scrapeUntil([](const QByteArray &t) {
            return value(t, "zoq_hub_up", {serial(2)}) == 1 && value(t, "zoq_hub_exporter_target_identified", {"127.0.0.99"}) == 0;
        });
        QCOMPARE(value(text, "zoq_hub_up", {serial(2)}), 1.0);
        QCOMPARE(value(text, "zoq_hub_exporter_target_identified", {"address=\"127.0.0.3\""}), 1.0);
        QCOMPARE(value(text, "zoq_hub_exporter_target_identified", {"address=\"127.0.0.99\""}), 0.0);
        QCOMPARE(value(text, "zoq_hub_exporter_hubs"), 1.0);
        QVERIFY(!text.contains(serial(1)));

        // the file changes: one address more, one less
        writeFile(list, "127.0.0.3\n127.0.0.2\n");
        text = listed.scrapeUntil([](const QByteArray &t) { return value(t, "zoq_hub_up", {serial(1)}) == 1; });
        QCOMPARE(value(text, "zoq_hub_up", {serial(1)}), 1.0);
        QVERIFY(!text.contains("127.0.0.99"));
        // a version that does not read leaves the list as it was
        writeFile(list, "127.0.0.3\nrack-7\n");
        QTest::qWait(3000);
        text = listed.scrapeUntil([](const QByteArray &t) { return t.contains(serial(1)); });
        QCOMPARE(value(text, "zoq_hub_up", {serial(1)}), 1.0);
        // taken off the list: gone from /metrics
        writeFile(list, "127.0.0.2\n");
        text = listed.scrapeUntil([](const QByteArray &t) { return !t.contains(serial(2)); });
        QVERIFY2(!text.contains(serial(2)), text.constData());

        // a probe of a listed hub answers at once from its reads
        Http probe = httpGet(listed.port, "/probe?target=127.0.0.2");
        QCOMPARE(probe.status, 200);
        QCOMPARE(value(probe.body, "zoq_hub_up", {serial(1)}), 1.0);
        QCOMPARE(value(probe.body, "zoq_hub_probe_success"), 1.0);
        QCOMPARE(value(probe.body, "zoq_hub_battery_charge_ratio", {serial(1)}), 0.15);
        // a probe of a hub not known yet waits for its first read; it is not added to /metrics
        probe = httpGet(listed.port, "/probe?target=127.0.0.7", "GET", "X-Prometheus-Scrape-Timeout-Seconds: 10\r\n");
        QCOMPARE(probe.status, 200);
        QCOMPARE(value(probe.body, "zoq_hub_up", {serial(6)}), 1.0);
        QVERIFY(value(probe.body, "zoq_hub_battery_charge_ratio", {serial(6), "battery=\"top\""}) >= 0);
        QVERIFY(!probe.body.contains(serial(1)));
        QVERIFY(!httpGet(listed.port, "/metrics").body.contains(serial(6)));
        // nobody at the address
        probe = httpGet(listed.port, "/probe?target=127.0.0.99");
        QCOMPARE(probe.status, 200);
        QCOMPARE(value(probe.body, "zoq_hub_probe_success"), 0.0);
        QVERIFY(!probe.body.contains("zoq_hub_up"));

        // no broadcast: every hub was asked at its own address
        for (const HubSim::Record &r : sim.records())
            QVERIFY2(r.via == QLatin1String("unicast"), qPrintable(r.via));
    }

    // Reads are retried as --retries says: a hub that never answers its status costs 1 + retries
    // time-outs a read, and a hub that loses one reply is answered on the next try.
    void retriesAsTold_data()
    {
        QTest::addColumn<QByteArray>("faults");
        QTest::addColumn<int>("retries");
        QTest::newRow("silent, --retries 3") << QByteArray(R"({"dropRequestShare":1,"commands":[3]})") << 3;
        QTest::newRow("silent, --retries 0") << QByteArray(R"({"dropRequestShare":1,"commands":[3]})") << 0;
        QTest::newRow("first reply lost, --retries 1") << QByteArray(R"({"dropFirstRequests":1,"commands":[3]})") << 1;
        QTest::newRow("first reply lost, --retries 0") << QByteArray(R"({"dropFirstRequests":1,"commands":[3]})") << 0;
    }

    void retriesAsTold()
    {
        QFETCH(QByteArray, faults);
        QFETCH(int, retries);
        main.stop();
        sim.stop();
        HubSim own;
        QVERIFY2(own.start(R"({"hubs":[{"address":"127.0.0.2","kind":2,"serial":11110001,"faults":)" + faults + "}]}",
                           {QStringLiteral("--static")}),
                 qPrintable(own.output()));
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("hubs.txt")), "127.0.0.2\n");
        ExporterProcess exporter;
        QVERIFY(exporter.start({QStringLiteral("--no-discovery"), QStringLiteral("--hubs-file"), dir.filePath(QStringLiteral("hubs.txt")),
                                QStringLiteral("--retries"), QString::number(retries), QStringLiteral("--timeout"), QStringLiteral("200")}));
        const bool silent = faults.contains("dropRequestShare");
        const QByteArray text = exporter.scrapeUntil([silent](const QByteArray &t) {
            return silent ? value(t, "zoq_hub_missed_reads_total", {serial(1)}) >= 2 : value(t, "zoq_hub_up", {serial(1)}) == 1;
        });
        const double missed = value(text, "zoq_hub_missed_reads_total", {serial(1)});
        const double timeouts = value(text, "zoq_hub_read_timeouts_total", {serial(1)});
        const double requests = value(text, "zoq_hub_reads_total", {serial(1)});
        if (silent) {
            QCOMPARE(value(text, "zoq_hub_up", {serial(1)}), 0.0);
            QVERIFY2(missed >= 2, text.constData());
            // every missed read took all its tries; the read under way may have used some
            QVERIFY2(timeouts >= missed * (1 + retries) && timeouts < (missed + 1) * (1 + retries), text.constData());
        } else {
            // one read with two tries, or a missed read and a second one
            QCOMPARE(timeouts, 1.0);
            QCOMPARE(requests, 2.0);
            QCOMPARE(missed, retries > 0 ? 0.0 : 1.0);
        }
    }

    // With a web configuration the exporter speaks TLS and wants a user and password; the real
    // Prometheus scrapes it with the settings of its own scrape configuration.
    void tlsAndBasicAuth()
    {
        main.stop();
        QTemporaryDir dir;
        const QString web = dir.filePath(QStringLiteral("web.yml"));
        writeFile(web, QByteArray("# TLS and a user\ntls_server_config:\n  cert_file: \"" ZOQ_SOURCE_DIR "/tests/exporter/tls/server.crt\"\n"
                                  "  key_file: '" ZOQ_SOURCE_DIR "/tests/exporter/tls/server.key'\n"
                                  "basic_auth_users:\n  prometheus: ") +
                           SCRAPE_HASH + "\n");
        ExporterProcess secured;
        QVERIFY(secured.start({QStringLiteral("--no-discovery"), QStringLiteral("--web.config.file"), web}));

        const Http anonymous = httpGet(secured.port, "/metrics", "GET", QByteArray(), true);
        QCOMPARE(anonymous.status, 401);
        QVERIFY(anonymous.head.contains("WWW-Authenticate: Basic realm="));
        QVERIFY(!anonymous.body.contains("zoq_hub"));
        QCOMPARE(httpGet(secured.port, "/metrics", "GET", basic("prometheus", "guess"), true).status, 401);
        QCOMPARE(httpGet(secured.port, "/metrics", "GET", basic("nobody", "scrape-secret"), true).status, 401);
        QCOMPARE(httpGet(secured.port, "/probe?target=127.0.0.2", "GET", QByteArray(), true).status, 401);
        QCOMPARE(httpGet(secured.port, "/nothing", "GET", QByteArray(), true).status, 401);
        const Http allowed = httpGet(secured.port, "/metrics", "GET", basic("prometheus", "scrape-secret"), true);
        QCOMPARE(allowed.status, 200);
        QVERIFY(allowed.body.contains("zoq_hub_exporter_build_info"));
        // the second time from what passed before, the same answer
        QCOMPARE(httpGet(secured.port, "/metrics", "GET", basic("prometheus", "scrape-secret"), true).status, 200);
        // plain HTTP gets no answer from a TLS port
        QCOMPARE(httpGet(secured.port, "/metrics", "GET", basic("prometheus", "scrape-secret"), false).status, -1);

        if (tool("prometheus").isEmpty())
            QSKIP("prometheus is not installed (Debian package prometheus)");
        PrometheusServer prometheus;
        const QString target = QStringLiteral("127.0.0.1:%1").arg(secured.port);
        QVERIFY(prometheus.start(QStringLiteral("  - job_name: zoq-hub\n    scheme: https\n"
                                                "    tls_config:\n      ca_file: " ZOQ_SOURCE_DIR "/tests/exporter/tls/server.crt\n"
                                                "    basic_auth:\n      username: prometheus\n      password: scrape-secret\n"
                                                "    static_configs:\n      - targets: ['%1']\n"
                                                "  - job_name: zoq-hub-anonymous\n    scheme: https\n"
                                                "    tls_config:\n      ca_file: " ZOQ_SOURCE_DIR "/tests/exporter/tls/server.crt\n"
                                                "    static_configs:\n      - targets: ['%1']\n")
                                     .arg(target)));
        const bool scraped = prometheus.waitFor(
            [&] {
                const QMap<QString, double> up = prometheus.by("job", QStringLiteral("up"));
                return up.value(QStringLiteral("zoq-hub")) == 1 && up.contains(QStringLiteral("zoq-hub-anonymous"));
            },
            30000);
        QVERIFY2(scraped, prometheus.log().constData());
        QCOMPARE(prometheus.by("job", QStringLiteral("up")).value(QStringLiteral("zoq-hub-anonymous")), 0.0);
        QCOMPARE(prometheus.query(QStringLiteral("zoq_hub_exporter_build_info")).size(), 1);
    }

    // Beyond the cap, connections wait until one ends: idle ones cannot take the memory.
    void connectionsAreCapped()
    {
        main.stop();
        ExporterProcess capped;
        QVERIFY(capped.start({QStringLiteral("--no-discovery"), QStringLiteral("--max-connections"), QStringLiteral("2")}));
        // the connection that saw the exporter listen has ended there too
        QTest::qWait(300);
        QTcpSocket idle1, idle2;
        idle1.connectToHost(QHostAddress::LocalHost, capped.port);
        idle2.connectToHost(QHostAddress::LocalHost, capped.port);
        QVERIFY(idle1.waitForConnected(3000) && idle2.waitForConnected(3000));
        idle1.write("GET /metr");  // a request that never ends
        QTest::qWait(300);
        QCOMPARE(idle2.state(), QAbstractSocket::ConnectedState);
        QTcpSocket waiting;
        waiting.connectToHost(QHostAddress::LocalHost, capped.port);
        waiting.waitForConnected(3000);
        waiting.write("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
        // not served while the two take the places
        QVERIFY(!waiting.waitForReadyRead(1000));
        QCOMPARE(idle1.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(idle2.state(), QAbstractSocket::ConnectedState);
        idle2.abort();
        QByteArray answer;
        QElapsedTimer t;
        t.start();
        while (!answer.contains("zoq_hub_exporter_http_connections") && t.elapsed() < 10000) {
            waiting.waitForReadyRead(200);
            answer += waiting.readAll();
        }
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QVERIFY(answer.contains("\nzoq_hub_exporter_http_connections 2\n"));
    }

    void webConfigRefusesWhatItCannotHonour_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("message");
        const QByteArray user = QByteArray("basic_auth_users:\n  prometheus: ") + SCRAPE_HASH + "\n";
        QTest::newRow("unknown section") << QByteArray("tls_config:\n  cert_file: a\n") << "line 1: \"tls_config\" is not a setting";
        QTest::newRow("response headers") << QByteArray("http_server_config:\n  headers:\n    X-Frame-Options: deny\n")
                                          << "\"headers\" is not supported";
        QTest::newRow("password in the clear") << QByteArray("basic_auth_users:\n  prometheus: scrape-secret\n")
                                               << "must be a bcrypt hash";
        QTest::newRow("certificate without key") << QByteArray("tls_server_config:\n  cert_file: " ZOQ_SOURCE_DIR "/tests/exporter/tls/server.crt\n") + user
                                                 << "needs both cert_file and key_file";
        QTest::newRow("missing certificate") << QByteArray("tls_server_config:\n  cert_file: nowhere.crt\n  key_file: nowhere.key\n")
                                             << "no certificate in";
        QTest::newRow("cipher suites") << QByteArray("tls_server_config:\n  cipher_suites:\n    - TLS_AES_128_GCM_SHA256\n")
                                       << "\"cipher_suites\"";
        QTest::newRow("old TLS") << QByteArray("tls_server_config:\n  cert_file: " ZOQ_SOURCE_DIR "/tests/exporter/tls/server.crt\n"
                                               "  key_file: " ZOQ_SOURCE_DIR "/tests/exporter/tls/server.key\n  min_version: TLS10\n")
                                 << "min_version is TLS12 or TLS13";
        QTest::newRow("tab") << QByteArray("basic_auth_users:\n\tprometheus: x\n") << "line 2: indented with a tab";
        QTest::newRow("two users of one name") << user + "  prometheus: " + SCRAPE_HASH + "\n" << "given twice";
    }

    void webConfigRefusesWhatItCannotHonour()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString web = dir.filePath(QStringLiteral("web.yml"));
        writeFile(web, config);
        QProcess p;
        p.start(TestEnv::builtProgram(QStringLiteral("cli/zoq-hub")),
                {QStringLiteral("exporter"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(freePort()),
                 QStringLiteral("--no-discovery"), QStringLiteral("--web.config.file"), web});
        QVERIFY(p.waitForFinished(10000));
        const QString said = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(said.contains(message), qPrintable(said));
    }

    void cleanupTestCase() { main.stop(); }

    // ---- the fleet's bookkeeping, with time passed in ----

    void knownHubsStayUntilLongSilent()
    {
        const qint64 hour = 3600 * 1000;
        FleetState state(1000, 2, 60000);
        qint64 now = 1000000;
        const HubInfo a = TestEnv::emulatedHub(2, "127.0.0.2", 11110001, "A");
        const HubInfo b = TestEnv::emulatedHub(2, "127.0.0.3", 11110002, "B");
        const quint32 idA = state.Learn(a, FleetState::Discovered, now);
        const quint32 idB = state.Learn(b, FleetState::Discovered, now);
        QCOMPARE(state.Learn(a, FleetState::Discovered, now + 10), idA);  // the same hub again
        QCOMPARE(state.Hubs().size(), size_t(2));
        // A answers one read; B never does
        QCOMPARE(state.DueReads(now, 100).size(), 2);
        StatusBlock status;
        status.clear();
        QVERIFY(!state.ReadTried(idA, &status, false, 0.001, now));
        QVERIFY(state.Find(idA)->IsUp());
        for (int i = 0; i < 3; ++i)
            QVERIFY(state.ReadTried(idB, nullptr, true, 0, now) == (i < 2));
        QVERIFY(!state.Find(idB)->IsUp());
        QCOMPARE(state.Find(idB)->missedReads, quint64(1));
        QCOMPARE(state.Find(idB)->timeouts, quint64(3));

        // discoveries without B for almost a day: still known, down
        now += 23 * hour;
        state.Learn(a, FleetState::Discovered, now);
        state.Sweep(now);
        QVERIFY(state.Find(idB));
        // a day and a bit of silence: forgotten; A, seen an hour ago, stays
        now += 2 * hour;
        state.Sweep(now);
        QVERIFY(!state.Find(idB));
        QVERIFY(state.Find(idA));
        // a listed hub stays as long as it is listed, however long it is silent
        FleetState::Target t;
        t.address = b.hubAddress;
        QVERIFY(state.SetTargets(FleetState::Listed, {t}, now));
        QCOMPARE(state.DueAsks(now, 10).size(), 1);
        QVERIFY(!state.AskTried(b.hubAddress, &b, now));
        const quint32 listed = state.AtAddress(b.hubAddress)->id;
        state.Sweep(now + 48 * hour);
        QVERIFY(state.Find(listed));
        // off the list: let go
        QVERIFY(state.SetTargets(FleetState::Listed, {}, now + 48 * hour));
        QVERIFY(!state.Find(listed));
    }

    void lastReadingsServedUntilTwoMisses()
    {
        FleetState state(1000, 0, 60000);
        const HubInfo a = TestEnv::emulatedHub(2, "127.0.0.2", 11110001, "A");
        const quint32 id = state.Learn(a, FleetState::Discovered, 0);
        StatusBlock status;
        status.clear();
        status.bytes[StatusBlock::BOARD_TEMP] = 40;
        QCOMPARE(state.DueReads(0, 10).size(), 1);
        state.ReadTried(id, &status, false, 0.001, 0);
        // not due before the period
        QVERIFY(state.DueReads(999, 10).isEmpty());
        // one read lost: still up, the last readings with their time
        QCOMPARE(state.DueReads(1000, 10).size(), 1);
        QVERIFY(!state.ReadTried(id, nullptr, true, 0, 1500));
        QVERIFY(state.Find(id)->HasReadings());
        QCOMPARE(state.Find(id)->lastAnswerMs, qint64(0));
        QCOMPARE(int(state.Find(id)->status.bytes[StatusBlock::BOARD_TEMP]), 40);
        // the second in a row: down, nothing served
        QCOMPARE(state.DueReads(2500, 10).size(), 1);
        state.ReadTried(id, nullptr, true, 0, 3000);
        QVERIFY(!state.Find(id)->IsUp());
        QVERIFY(!state.Find(id)->HasReadings());
        // a refusal is an answer of sorts: seen, but no reading, and not asked again
        QCOMPARE(state.DueReads(4000, 10).size(), 1);
        QVERIFY(!state.ReadTried(id, nullptr, false, 0, 4000));
        QCOMPARE(state.Find(id)->lastSeenMs, qint64(4000));
        QCOMPARE(state.Find(id)->badReplies, quint64(1));
    }

    void hubsKeepTheirIdentity()
    {
        FleetState state(1000, 2, 60000);
        HubInfo a = TestEnv::emulatedHub(2, "127.0.0.2", 11110001, "Rig");
        const quint32 id = state.Learn(a, FleetState::Discovered, 0);
        // renamed and renumbered: the same hub
        std::strcpy(a.name, "Rig Renamed");
        a.hubAddress = 0x7F000009;
        QCOMPARE(state.Learn(a, FleetState::Discovered, 10), id);
        QCOMPARE(state.Find(id)->info.nameText(), QStringLiteral("Rig Renamed"));
        QCOMPARE(state.AtAddress(0x7F000009)->id, id);
        QVERIFY(!state.AtAddress(0x7F000002));
        // another hub now answers at its address: the old one is not read there any more
        const HubInfo b = TestEnv::emulatedHub(2, "127.0.0.9", 11110002, "Other");
        const quint32 other = state.Learn(b, FleetState::Discovered, 20);
        QVERIFY(other != id);
        QVERIFY(state.Find(id)->moved);
        QVERIFY(!state.Find(id)->IsUp());
        QCOMPARE(state.AtAddress(0x7F000009)->id, other);
        const QVector<quint32> due = state.DueReads(20, 10);
        QCOMPARE(due, QVector<quint32>{other});
        // found again elsewhere: read again
        a.hubAddress = 0x7F00000A;
        QCOMPARE(state.Learn(a, FleetState::Discovered, 30), id);
        QVERIFY(!state.Find(id)->moved);
        QCOMPARE(state.DueReads(30, 10), QVector<quint32>{id});
    }

    void probedHubsAreLetGoWhenNobodyAsks()
    {
        FleetState state(1000, 0, 60000);
        FleetState::Target t;
        t.address = 0x7F000002;
        QVERIFY(state.Probe(t, 0));
        QCOMPARE(state.DueAsks(0, 10).size(), 1);
        const HubInfo a = TestEnv::emulatedHub(2, "127.0.0.2", 11110001, "A");
        state.AskTried(t.address, &a, 0);
        const FleetState::Hub *h = state.AtAddress(t.address);
        QVERIFY(h);
        QCOMPARE(h->origins, quint8(FleetState::Probed));
        const quint32 id = h->id;
        state.Probe(t, FleetState::kProbeIdleMs - 1000);
        state.Sweep(FleetState::kProbeIdleMs + 500);
        QVERIFY(state.Find(id));
        state.Sweep(2 * FleetState::kProbeIdleMs + 1);
        QVERIFY(!state.Find(id));
        QVERIFY(!state.TargetAt(t.address));
    }
};

QTEST_GUILESS_MAIN(TestExporter)
#include "tst_exporter.moc"
