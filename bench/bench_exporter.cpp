// zoq-hub exporter serving 64 emulated hubs: how long a scrape of /metrics takes, and how
// often each hub is read.
//
// The emulator runs 64 hubs on 127.0.0.2 to 127.0.0.65 (rack, mini and twelve-port hubs in
// turn, the last one ignoring status requests); the exporter is started as the installed
// program would be, and /metrics is scraped every 250 ms over the measuring window. Beside it,
// the exporter's own 404 answer (same server, no metrics rendered) gives the loopback HTTP
// round trip for scale. Each hub's read interval comes from the emulator's record: the
// longest gap between two status requests a hub received.
//
// Run inside the loopback-only namespace:
//   tests/netns-run.sh build/bench/bench_exporter [seconds]     (default 30)
#include "hub/protocol/HubBlocks.h"
#include "support/HubSim.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kHubs = 64;

QByteArray hubSet()
{
    QJsonArray hubs;
    for (int i = 0; i < kHubs; ++i) {
        const int kind = i % 3 == 0 ? 1 : i % 3 == 1 ? 10 : 20;
        QJsonObject hub{{"address", QStringLiteral("127.0.0.%1").arg(i + 2)},
                        {"kind", kind},
                        {"serial", 20000000 + i},
                        {"name", QStringLiteral("Bench %1").arg(i)}};
        if (kind == 1)
            hub.insert("modules", QJsonArray{QJsonObject{{"type", 1}}, QJsonObject{{"type", 3}}, QJsonValue(),
                                             QJsonObject{{"type", 6}, {"level", 70}, {"current", -500}}});
        if (i == kHubs - 1)
            hub.insert("faults", QJsonObject{{"dropRequestShare", 1}, {"commands", QJsonArray{CMD_GET_STATUS}}});
        hubs.append(hub);
    }
    return QJsonDocument(QJsonObject{{"hubs", hubs}}).toJson();
}

// One GET; its time in ms, -1 on failure.
double get(quint16 port, const QByteArray &path, QByteArray *body)
{
    QElapsedTimer t;
    t.start();
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(2000))
        return -1;
    s.write("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray all;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(2000))
        all += s.readAll();
    all += s.readAll();
    const double ms = t.nsecsElapsed() / 1e6;
    if (body)
        *body = all.mid(all.indexOf("\r\n\r\n") + 4);
    return all.startsWith("HTTP/1.1 ") ? ms : -1;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(5, atoi(argv[1])) : 30;

    HubSim sim;
    if (!sim.start(hubSet(), {QStringLiteral("--static")}, 30000)) {
        std::fprintf(stderr, "the emulator did not start: %s\n", qPrintable(sim.output()));
        return 1;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess exporter;
    exporter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    exporter.start(QStringLiteral(ZOQ_BINARY_DIR "/cli/zoq-hub"),
                   {QStringLiteral("exporter"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)});
    if (!exporter.waitForStarted(5000))
        return 1;

    // until the discovery has found every hub
    QByteArray body;
    QElapsedTimer ready;
    ready.start();
    while (ready.elapsed() < 20000 && !body.contains(QByteArray("zoq_hub_exporter_discovered_hubs ") + QByteArray::number(kHubs)))
        if (get(port, "/metrics", &body) < 0)
            QThread::msleep(100);
    std::printf("exporter ready after %.1f s, %d bytes of metrics\n", ready.elapsed() / 1000.0, int(body.size()));
    sim.clearRecords();

    std::vector<double> scrapes, baseline;
    QElapsedTimer window;
    window.start();
    while (window.elapsed() < seconds * 1000) {
        const double ms = get(port, "/metrics", &body);
        if (ms >= 0)
            scrapes.push_back(ms);
        const double plain = get(port, "/", nullptr);
        if (plain >= 0)
            baseline.push_back(plain);
        QThread::msleep(250);
    }
    int up = 0;
    for (const QByteArray &line : body.split('\n'))
        up += line.startsWith("zoq_hub_up{") && line.endsWith(" 1") ? 1 : 0;

    // the longest gap between two status requests of each hub, from the emulator's record
    QMap<QString, std::vector<qint64>> times;
    for (const HubSim::Record &r : sim.records(CMD_GET_STATUS))
        times[r.address].push_back(QDateTime::fromString(r.json.value("time").toString(), Qt::ISODateWithMs).toMSecsSinceEpoch());
    qint64 worstGap = 0;
    int readHubs = 0;
    for (auto it = times.begin(); it != times.end(); ++it) {
        ++readHubs;
        for (size_t i = 1; i < it->size(); ++i)
            worstGap = qMax(worstGap, (*it)[i] - (*it)[i - 1]);
    }
    exporter.terminate();
    exporter.waitForFinished(5000);

    std::printf("%d hubs, %d answering, %d read during a %d s window\n", kHubs, up, readHubs, seconds);
    std::printf("%-28s %8s %8s %8s %8s\n", "", "median", "p99", "max", "n");
    std::printf("%-28s %8.2f %8.2f %8.2f %8d\n", "scrape /metrics (ms)", percentile(scrapes, 0.5),
                percentile(scrapes, 0.99), percentile(scrapes, 1.0), int(scrapes.size()));
    std::printf("%-28s %8.2f %8.2f %8.2f %8d\n", "404, no metrics (ms)", percentile(baseline, 0.5),
                percentile(baseline, 0.99), percentile(baseline, 1.0), int(baseline.size()));
    std::printf("longest gap between two status reads of one hub: %.2f s (goal 10 s)\n", worstGap / 1000.0);
    std::printf("slowest scrape %.2f ms (goal 100 ms)\n", percentile(scrapes, 1.0));
    return 0;
}
