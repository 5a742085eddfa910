// zoq-hub exporter serving a large fleet of emulated hubs: how long a scrape of /metrics takes,
// how often each hub is read, whether a hub ever goes missing from a scrape, and what the
// exporter costs in memory and CPU.
//
// The emulator runs 1,000 hubs (rack, mini and twelve-port hubs in turn) on 127.0.1.1 to
// 127.0.4.250: 1 % of them answer discovery but ignore every status request, 5 % lose 20 % of
// the requests they get (discovery included). The exporter is started as the installed program
// would be and finds them by its discovery broadcast (--file: from a file of their addresses
// instead). After a first minute, /metrics is scraped once a second over the measuring window;
// beside it the exporter's own 404 answer (same server, no metrics rendered) gives the loopback
// HTTP round trip for scale. Each hub's read interval comes from the emulator's record.
//
// Run inside the loopback-only namespace:
//   tests/netns-run.sh build/bench/bench_exporter [seconds] [--hubs N] [--file]   (default 120, 1000)
#include "hub/protocol/HubBlocks.h"
#include "support/HubSim.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWarmUpS = 60;

bool silent(int i) { return i % 100 == 99; }
bool lossy(int i) { return i % 20 == 7; }

QString address(int i)
{
    return QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(1 + i % 250);
}

QByteArray hubSet(int count)
{
    QJsonArray hubs;
    for (int i = 0; i < count; ++i) {
        const int kind = i % 3 == 0 ? 1 : i % 3 == 1 ? 10 : 20;
        QJsonObject hub{{"address", address(i)}, {"kind", kind}, {"serial", 20000000 + i}, {"name", QStringLiteral("Bench %1").arg(i)}};
        if (kind == 1)
            hub.insert("modules", QJsonArray{QJsonObject{{"type", 1}}, QJsonObject{{"type", 3}}, QJsonValue(),
                                             QJsonObject{{"type", 6}, {"level", 70}, {"current", -500}}});
        if (silent(i))
            hub.insert("faults", QJsonObject{{"dropRequestShare", 1}, {"commands", QJsonArray{CMD_GET_STATUS}}});
        else if (lossy(i))
            hub.insert("faults", QJsonObject{{"dropRequestShare", 0.2}});
        hubs.append(hub);
    }
    return QJsonDocument(QJsonObject{{"hubs", hubs}}).toJson(QJsonDocument::Compact);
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
    return v[size_t(p * double(v.size() - 1) + 0.5)];
}

// CPU seconds (user and system) the process has used so far.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// A value of /proc/PID/status in MB ("VmRSS", "VmHWM").
double memoryMb(qint64 pid, const char *key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The serials with a zoq_hub_up line, and those among them that are up but have no readings.
void scan(const QByteArray &text, QSet<QByteArray> *present, QSet<QByteArray> *up, QSet<QByteArray> *withReadings)
{
    for (const QByteArray &line : text.split('\n')) {
        const int open = line.indexOf("{serial=\"");
        if (open < 0)
            continue;
        const QByteArray serial = line.mid(open + 9, 12);
        if (line.startsWith("zoq_hub_up{")) {
            present->insert(serial);
            if (line.endsWith(" 1"))
                up->insert(serial);
        } else if (line.startsWith("zoq_hub_reading_age_seconds{")) {
            withReadings->insert(serial);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 120, count = 1000;
    bool fromFile = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--hubs") && i + 1 < args.size())
            count = qBound(2, args[++i].toInt(), 4000);
        else if (args[i] == QLatin1String("--file"))
            fromFile = true;
        else
            seconds = qMax(10, args[i].toInt());
    }
    int answering = 0, lossyCount = 0;
    for (int i = 0; i < count; ++i) {
        answering += silent(i) ? 0 : 1;
        lossyCount += lossy(i) && !silent(i) ? 1 : 0;
    }

    HubSim sim;
    if (!sim.start(hubSet(count), {QStringLiteral("--static"), QStringLiteral("-q")}, 120000)) {
        std::fprintf(stderr, "the emulator did not start: %s\n", qPrintable(sim.output()));
        return 1;
    }
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("hubs.txt"));
    if (fromFile) {
        QFile f(list);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < count; ++i)
            f.write(address(i).toLatin1() + '\n');
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess exporter;
    exporter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList exporterArgs{QStringLiteral("exporter"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)};
    if (fromFile)
        exporterArgs << QStringLiteral("--hubs-file") << list << QStringLiteral("--no-discovery");
    QElapsedTimer clock;
    clock.start();
    exporter.start(QStringLiteral(ZOQ_BINARY_DIR "/cli/zoq-hub"), exporterArgs);
    if (!exporter.waitForStarted(5000))
        return 1;
    const qint64 pid = exporter.processId();

    // the first minute: the fleet is found and read a first time
    QByteArray body;
    double allKnownS = -1;
    while (clock.elapsed() < kWarmUpS * 1000) {
        QSet<QByteArray> present, up, readings;
        if (get(port, "/metrics", &body) >= 0) {
            scan(body, &present, &up, &readings);
            if (allKnownS < 0 && present.size() == count)
                allKnownS = clock.elapsed() / 1000.0;
        }
        QThread::msleep(500);
    }
    sim.clearRecords();
    const qint64 windowStart = QDateTime::currentMSecsSinceEpoch();
    const double cpuStart = cpuSeconds(pid);

    std::vector<double> scrapes, baseline;
    int worstMissing = 0, worstDown = 0, gaps = 0, scrapesChecked = 0;
    int bytes = 0;
    QElapsedTimer window;
    window.start();
    while (window.elapsed() < seconds * 1000) {
        const double ms = get(port, "/metrics", &body);
        if (ms >= 0) {
            scrapes.push_back(ms);
            bytes = body.size();
            QSet<QByteArray> present, up, readings;
            scan(body, &present, &up, &readings);
            ++scrapesChecked;
            worstMissing = qMax(worstMissing, count - present.size());
            worstDown = qMax(worstDown, answering - up.size());
            // an answering hub without readings is a gap in its series
            gaps += (up - readings).size();
        }
        const double plain = get(port, "/", nullptr);
        if (plain >= 0)
            baseline.push_back(plain);
        QThread::msleep(1000);
    }
    const double cpu = cpuSeconds(pid) - cpuStart;
    const double wall = window.elapsed() / 1000.0;
    const double rss = memoryMb(pid, "VmRSS"), peak = memoryMb(pid, "VmHWM");

    // per hub: the longest time between two status requests it received, and between two it
    // answered, from the emulator's record
    QMap<QString, std::vector<qint64>> asked, answered;
    for (const HubSim::Record &r : sim.records(CMD_GET_STATUS)) {
        const qint64 t = QDateTime::fromString(r.json.value("time").toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
        asked[r.address].push_back(t);
        if (r.replied)
            answered[r.address].push_back(t);
    }
    auto worstGap = [windowStart](const QMap<QString, std::vector<qint64>> &times, int *hubs) {
        qint64 worst = 0;
        *hubs = 0;
        for (auto it = times.begin(); it != times.end(); ++it) {
            ++*hubs;
            qint64 last = windowStart;
            for (const qint64 t : *it) {
                worst = qMax(worst, t - last);
                last = t;
            }
        }
        return worst;
    };
    int askedHubs = 0, answeredHubs = 0;
    const qint64 askGap = worstGap(asked, &askedHubs);
    const qint64 answerGap = worstGap(answered, &answeredHubs);
    exporter.terminate();
    exporter.waitForFinished(5000);

    std::printf("%d hubs (%d answering status reads, %d of them losing 20 %% of their requests), %s\n", count, answering,
                lossyCount, fromFile ? "listed in a file" : "found by discovery");
    std::printf("every hub exported after %.1f s; measured over %.0f s after the first minute, %d scrapes\n", allKnownS, wall,
                scrapesChecked);
    std::printf("%-34s %8s %8s %8s %8s\n", "", "median", "p99", "max", "n");
    std::printf("%-34s %8.2f %8.2f %8.2f %8d\n", "scrape /metrics (ms)", percentile(scrapes, 0.5), percentile(scrapes, 0.99),
                percentile(scrapes, 1.0), int(scrapes.size()));
    std::printf("%-34s %8.2f %8.2f %8.2f %8d\n", "404, no metrics (ms)", percentile(baseline, 0.5), percentile(baseline, 0.99),
                percentile(baseline, 1.0), int(baseline.size()));
    std::printf("metrics: %d bytes a scrape\n", bytes);
    std::printf("hubs missing from a scrape: at most %d (goal 0); answering hubs not up: at most %d; "
                "answering hubs without readings: %d in %d scrapes\n",
                worstMissing, worstDown, gaps, scrapesChecked);
    std::printf("longest gap between two status requests a hub received: %.2f s, %d hubs (goal 10 s)\n", askGap / 1000.0,
                askedHubs);
    std::printf("longest gap between two status reads a hub answered: %.2f s, %d hubs\n", answerGap / 1000.0, answeredHubs);
    std::printf("exporter: RSS %.1f MB, peak %.1f MB (goal 60 MB); CPU %.2f %% of a core (goal 5 %%)\n", rss, peak,
                100.0 * cpu / wall);
    return 0;
}
