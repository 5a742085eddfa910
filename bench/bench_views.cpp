// How long the GUI thread stalls with eight rack hub views open while one hub is silent, what
// the whole process costs meanwhile (CPU time, resident memory), and which threads it runs.
//
// Eight rack hubs run in the emulator on 127.0.0.2 to 127.0.0.9; the benchmark opens a view on
// each, lets them settle and makes one edit in the first view, measures a window with every
// hub answering (phase 0, CPU and memory), then restarts the emulator with the same hubs, the
// last one dropping every reply. A 5 ms precise timer in the GUI thread
// notes how late each of its firings comes over the measuring window (phase 1). Because the
// probe itself wakes the loop 200 times a second, a window without it (phase 1b) gives the
// idle CPU. The plain loopback round trip of one status request to a healthy hub is printed
// for scale, beside the same request through the link.
//
// Threads are listed by name from /proc/self/task after the views settled, after the edit and
// at the end: the program's own are the GUI thread and the hub link; Qt's global pool lends
// workers to image conversions (they end after 30 s without work) and a platform plugin may
// run threads of its own (xcb's event reader), which are counted apart.
//
// CPU time and memory are those of the whole benchmark process; the emulator is a process of
// its own. Goals: the program's own threads 2, idle CPU at most 0.15 % of a core, peak RSS at
// most 48 MB offscreen; printed, never asserted.
//
// Run inside the loopback-only namespace, on the offscreen platform or under Xvfb:
//   QT_QPA_PLATFORM=offscreen tests/netns-run.sh build/bench/bench_views [seconds]
//   tests/netns-run.sh xvfb-run -a build/bench/bench_views [seconds]
// seconds: length of each measuring window, default 30 (a run takes three windows plus about
// 20 s). xvfb-run starts Xvfb inside the namespace, so the X connection is local too; under
// Xvfb the RSS and the "GL drivers mapped" line show whether Qt loaded an OpenGL driver.
#include "gui/QHubApplication.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/wire/HubRequests.h"
#include "hub/session/HubSession.h"
#include "hub/protocol/HubCommands.h"
#include "hub/protocol/NetHelpers.h"
#include "support/HubSim.h"
#include "support/UdpResponder.h"
#include "views/VXWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kHubs = 8;
constexpr int kSilent = kHubs - 1;     // index of the hub that stops answering: 127.0.0.9
constexpr int kProbeMs = 5;
constexpr double kStallMs = 50.0;      // a stall longer than this is one an operator feels
constexpr double kWorstStallGoalMs = 16.0;  // one frame at 60 Hz: the longest a silent hub may hold the window
constexpr double kIdleCpuGoal = 0.15;  // % of one core with the views idle
constexpr double kRssGoalMb = 48.0;    // peak, offscreen
constexpr int kOwnThreadsGoal = 2;     // the GUI thread and the hub link

quint32 hubAddress(int i)
{
    return 0x7F000002u + quint32(i);
}

HubInfo rackInfo(int i)
{
    HubInfo info;
    std::memset(&info, 0, sizeof info);
    info.recordSize = sizeof info;
    info.listIndex = quint32(i + 1);
    info.serial = 20240001u + quint32(i);
    info.kind = 1;
    info.hubAddress = hubAddress(i);
    info.hubMask = 0xFF000000;
    info.adapterAddress = 0x7F000001;
    info.adapterMask = 0xFF000000;
    std::snprintf(info.name, sizeof info.name, "Rack %d", i + 1);
    return info;
}

// Eight rack hubs with two camera hubs, a light controller and a battery each, living status
// on (the emulator's default), so lamps and charge texts change as they would on a rig.
QByteArray hubSet(bool silentLast)
{
    QJsonArray hubs;
    for (int i = 0; i < kHubs; ++i) {
        QJsonObject hub{{"address", FormatIPv4(hubAddress(i))},
                        {"kind", 1},
                        {"serial", qint64(rackInfo(i).serial)},
                        {"name", QString::fromLatin1(rackInfo(i).name)},
                        {"modules", QJsonArray{MODULE_LUMO_CAMERA_HUB, MODULE_VIRA_CAMERA_HUB,
                                               MODULE_LIGHT_CONTROLLER, MODULE_RACK_BATTERY}}};
        if (silentLast && i == kSilent)
            hub.insert("faults", QJsonObject{{"dropShare", 1}});
        hubs.append(hub);
    }
    return QJsonDocument(QJsonObject{{"hubs", hubs}}).toJson(QJsonDocument::Compact);
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU ticks used so far by each thread of the process, by thread id, with the thread's name.
struct ThreadTicks
{
    QString name;
    long long ticks = 0;
};
std::map<QString, ThreadTicks> threadTicks()
{
    std::map<QString, ThreadTicks> out;
    const QStringList tids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tids) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
            continue;
        // The name in parentheses may hold spaces; utime and stime are the 12th and 13th
        // fields after it.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            continue;
        out[tid] = {QString::fromLocal8Bit(comm.readAll().trimmed()), fields[11].toLongLong() + fields[12].toLongLong()};
    }
    return out;
}

// CPU per thread name between two snapshots, as % of one core over seconds.
QString threadShares(const std::map<QString, ThreadTicks> &before, const std::map<QString, ThreadTicks> &after,
                     double seconds)
{
    std::map<QString, std::pair<int, long long>> byName;  // threads, ticks
    for (const auto &t : after) {
        const auto b = before.find(t.first);
        auto &entry = byName[t.second.name];
        ++entry.first;
        entry.second += t.second.ticks - (b == before.end() ? 0 : b->second.ticks);
    }
    const double perTick = 100.0 / double(sysconf(_SC_CLK_TCK)) / seconds;
    QStringList parts;
    for (const auto &n : byName)
        parts << QStringLiteral("%1%2 %3 %").arg(n.first, n.second.first > 1 ? QStringLiteral(" x%1").arg(n.second.first) : QString())
                     .arg(double(n.second.second) * perTick, 0, 'f', 2);
    return parts.join(QLatin1String(", "));
}

// Threads that Qt or its platform plugin runs for itself: the global pool's workers (image
// conversions borrow them; they end after 30 s without work), xcb's event reader, D-Bus and
// GLib helpers. Everything else is the program's.
bool isQtThread(const QString &name)
{
    static const QStringList names{QStringLiteral("Thread (pooled)"), QStringLiteral("QXcbEventQueue"),
                                   QStringLiteral("QDBusConnection"), QStringLiteral("gmain"), QStringLiteral("gdbus"),
                                   QStringLiteral("dconf worker")};
    return names.contains(name);
}

struct Census
{
    int own = 0, qt = 0;
    QString names;  // "name xN" by name, the program's own first
};

Census threadCensus()
{
    std::map<QString, int> own, qt;
    for (const auto &t : threadTicks())
        ++(isQtThread(t.second.name) ? qt : own)[t.second.name];
    Census c;
    QStringList parts;
    for (const auto *group : {&own, &qt}) {
        for (const auto &n : *group) {
            parts << (n.second > 1 ? QStringLiteral("%1 x%2").arg(n.first).arg(n.second) : n.first);
            (group == &own ? c.own : c.qt) += n.second;
        }
    }
    c.names = parts.join(QLatin1String(", "));
    return c;
}

void printCensus(const char *when, const Census &c)
{
    std::printf("Threads %s: %d of the program's own (goal %d), %d of Qt's: %s\n", when, c.own, kOwnThreadsGoal, c.qt,
                qPrintable(c.names));
}

// A "VmRSS:" style line of /proc/self/status, in MB (1024 kB).
double statusMb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0.0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
}

// Files mapped into the process whose names start with or contain one of the words. Qt's
// own libraries link the GL dispatch libraries; a GL driver (Mesa, DRI, LLVM) costs tens of MB.
QString mappedFiles(const QStringList &prefixes, const QStringList &parts)
{
    QFile f(QStringLiteral("/proc/self/maps"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(cannot read /proc/self/maps)");
    QSet<QString> found;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int slash = line.lastIndexOf('/');
        if (slash < 0)
            continue;
        const QString file = QString::fromLocal8Bit(line.mid(slash + 1));
        for (const QString &p : prefixes)
            if (file.startsWith(p))
                found.insert(file);
        for (const QString &p : parts)
            if (file.contains(p))
                found.insert(file);
    }
    QStringList list = found.values();
    list.sort();
    return list.isEmpty() ? QStringLiteral("none") : list.join(QLatin1String(", "));
}

// Keeps the event loop running for ms, as the program's own loop would.
void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figures
{
    double wallS = 0.0;
    std::vector<double> lateMs;  // per probe firing: time since the previous one minus 5 ms
    double cpuPercent = 0.0;     // of one core over the window
    double rssMb = 0.0, hwmMb = 0.0;
    QString threads;  // CPU by thread name

    int stalls() const
    {
        return int(std::count_if(lateMs.begin(), lateMs.end(), [](double v) { return v > kStallMs; }));
    }
    double stalledPercent() const
    {
        double sum = 0.0;
        for (double v : lateMs)
            sum += v > kStallMs ? v : 0.0;
        return wallS > 0.0 ? 100.0 * sum / 1000.0 / wallS : 0.0;
    }
    double worst() const { return lateMs.empty() ? 0.0 : *std::max_element(lateMs.begin(), lateMs.end()); }
};

// Runs the GUI thread's event loop for ms, with the 5 ms probe when asked.
Figures measure(int ms, bool withProbe)
{
    Figures f;
    if (withProbe)
        f.lateMs.reserve(size_t(ms / kProbeMs) + 64);
    QElapsedTimer clock;
    qint64 last = 0;

    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        f.lateMs.push_back(double(now - last) / 1e6 - kProbeMs);
        last = now;
    });

    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);

    const double cpu0 = cpuSeconds();
    const auto ticks0 = threadTicks();
    clock.start();
    if (withProbe)
        probe.start();
    end.start(ms);
    loop.exec();
    probe.stop();
    f.wallS = double(clock.nsecsElapsed()) / 1e9;
    f.cpuPercent = 100.0 * (cpuSeconds() - cpu0) / f.wallS;
    f.threads = threadShares(ticks0, threadTicks(), f.wallS);
    f.rssMb = statusMb("VmRSS");
    f.hwmMb = statusMb("VmHWM");
    return f;
}

// Round trips of one status request to a healthy hub: through a bare socket, and through
// the link as the tool waits for it.
void printRoundTrips(int count)
{
    const HubInfo healthy = rackInfo(0);
    const QByteArray request = HubCommands::BuildGetStatus();
    std::vector<double> plain, exchange;
    int failures = 0;
    const int fd = TestNet::openUdp(0x7F000001, 0);
    char in[MAX_DATAGRAM];
    QElapsedTimer t;
    for (int i = 0; i < count + 50; ++i) {  // the first 50 of each warm up
        t.start();
        TestNet::sendTo(fd, request, healthy.hubAddress, HUB_PORT);
        pollfd p{fd, POLLIN, 0};
        const bool answered = ::poll(&p, 1, TIMEOUT_GET_STATUS) > 0 && ::recv(fd, in, sizeof in, 0) > 0;
        const double plainUs = double(t.nsecsElapsed()) / 1000.0;

        StatusBlock block;
        t.start();
        const bool read = HubRequests::ReadStatus(healthy, block) == 0;
        const double exchangeUs = double(t.nsecsElapsed()) / 1000.0;
        if (i < 50)
            continue;
        failures += (answered ? 0 : 1) + (read ? 0 : 1);
        if (answered)
            plain.push_back(plainUs);
        if (read)
            exchange.push_back(exchangeUs);
    }
    ::close(fd);

    std::printf("Status request round trip to a healthy emulated hub (%s), %d each, %d failures:\n",
                qPrintable(FormatIPv4(healthy.hubAddress)), count, failures);
    std::printf("  %-28s %10s %10s %10s\n", "", "min us", "median us", "p99 us");
    std::printf("  %-28s %10.1f %10.1f %10.1f\n", "plain socket", percentile(plain, 0.0), percentile(plain, 0.5),
                percentile(plain, 0.99));
    std::printf("  %-28s %10.1f %10.1f %10.1f\n", "HubRequests::ReadStatus", percentile(exchange, 0.0),
                percentile(exchange, 0.5), percentile(exchange, 0.99));
}

void printRow(const char *what, const std::vector<const Figures *> &phases, const std::function<double(const Figures &)> &value,
              const char *format, const char *goal)
{
    std::printf("  %-34s", what);
    for (const Figures *f : phases) {
        const double v = value(*f);
        if (std::isnan(v))
            std::printf(" %14s", "-");
        else
            std::printf(format, v);
    }
    std::printf("   %s\n", goal);
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = 30;
    for (int i = 1; i < argc; ++i) {
        if (std::atoi(argv[i]) > 0) {
            seconds = std::atoi(argv[i]);
        } else {
            std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
            return 2;
        }
    }

    // The program's own start: no OpenGL integration, high-DPI attributes, application object
    // and its Init (style sheet, font sizes). Init reads its own options, so it gets none.
    QHubApplication::PreparePlatform();
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    int appArgc = 1;
    QHubApplication app(appArgc, argv);
    app.Init();
    app.setApplicationName(QStringLiteral("ZOQ Hub Control bench"));

    HubSim sim;
    if (!sim.start(hubSet(false))) {
        std::fprintf(stderr, "%s\n(run inside tests/netns-run.sh)\n", qPrintable(sim.output()));
        return 1;
    }

    std::printf("bench_views: %d rack hub views, %d s measuring window per phase, Qt platform \"%s\"\n", kHubs,
                seconds, qPrintable(QGuiApplication::platformName()));
    std::printf("Hubs: emulated on %s to %s, kind 1, each with a Lumo and a Vira camera hub, a light controller\n"
                "  and a battery; living status on (the emulator's default: charge and temperatures change).\n",
                qPrintable(FormatIPv4(hubAddress(0))), qPrintable(FormatIPv4(hubAddress(kHubs - 1))));
    printRoundTrips(400);

    // What the probe itself costs, before any view exists.
    const double rssBefore = statusMb("VmRSS");
    const Figures alone = measure(std::min(seconds, 5) * 1000, true);
    std::printf("Probe alone (5 ms precise timer, no view, %.1f s): CPU %.2f %% of a core, RSS %.1f MB\n", alone.wallS,
                alone.cpuPercent, alone.rssMb);

    std::vector<std::unique_ptr<VXWindow>> views;
    for (int i = 0; i < kHubs; ++i) {
        views.push_back(std::make_unique<VXWindow>(rackInfo(i)));
        views.back()->show();
    }
    runEvents(4000);
    std::printf("Views open and settled: RSS %.1f MB (%.1f MB before the views)\n", statusMb("VmRSS"), rssBefore);
    printCensus("with the views open", threadCensus());

    // One edit, as a dialog's OK makes it: the writer reads, writes, pauses and reads back on
    // the GUI thread, with no thread of its own.
    HubSession &edited = views.front()->Session();
    bool written = false;
    const QMetaObject::Connection once =
        QObject::connect(&edited, &HubSession::written, [&written](EditWriter::Outcome, const EditWriter::Write &) {
            written = true;
        });
    edited.Device().SetShockTrigger(3, 4);
    edited.QueueConfig();
    for (int waited = 0; !written && waited < 5000; waited += 50)
        runEvents(50);
    QObject::disconnect(once);
    std::printf("One configuration edit in the first view: %s\n", written ? "written" : "NOT WRITTEN within 5 s");
    printCensus("after the edit", threadCensus());

    const int ms = seconds * 1000;
    // Idle with every hub answering, for comparison with the silent hub's phases below.
    std::printf("Phase 0: %d s with the views alone, every hub answering (CPU and memory only)...\n", seconds);
    std::fflush(stdout);
    const Figures allAnswer = measure(ms, false);

    // The same hubs again, the last one now taking every request and answering none. A view
    // opened on a silent hub never refreshes, so the hub falls silent under an open view.
    if (!sim.start(hubSet(true))) {
        std::fprintf(stderr, "%s\n", qPrintable(sim.output()));
        return 1;
    }
    std::printf("Silent hub: %s. Way: the emulator restarted with the same hubs and \"faults\": {\"dropShare\": 1}\n"
                "  on that one: its requests arrive and none is answered; the other %d answer as before.\n",
                qPrintable(FormatIPv4(hubAddress(kSilent))), kHubs - 1);
    runEvents(4000);

    const HubInfo silent = rackInfo(kSilent);
    std::printf("Phase 1: %d s with the views and the probe...\n", seconds);
    std::fflush(stdout);
    const Figures viewsProbed = measure(ms, true);
    // The probe wakes the loop 200 times a second, which is not idle; this window has none.
    std::printf("Phase 1b: %d s with the views alone (CPU and memory only)...\n", seconds);
    std::fflush(stdout);
    const Figures viewsIdle = measure(ms, false);
    const Census atEnd = threadCensus();
    std::vector<const Figures *> phases{&allAnswer, &viewsProbed, &viewsIdle};

    const double none = std::nan("");
    std::printf("\n%d views open; in phases 1 and 1b %s silent. Stall = lateness of each firing of a 5 ms timer in the GUI thread\n"
                "(time since the previous firing minus 5 ms). A window ends when the GUI thread is free again\n"
                "after its length, so a stall can stretch it.\n",
                kHubs, qPrintable(FormatIPv4(silent.hubAddress)));
    std::printf("  %-36s %14s %14s %14s   goal\n", "", "0: all answer", "1: views", "1b: no probe");
    const char *num = " %14.1f";
    const char *two = " %14.2f";
    const char *count = " %14.0f";
    printRow("window, s", phases, [](const Figures &f) { return f.wallS; }, num, "");
    printRow("probe firings", phases, [none](const Figures &f) { return f.lateMs.empty() ? none : double(f.lateMs.size()); },
             count, "");
    printRow("stall p50, ms", phases,
             [none](const Figures &f) { return f.lateMs.empty() ? none : percentile(f.lateMs, 0.5); }, two, "");
    printRow("stall p99, ms", phases,
             [none](const Figures &f) { return f.lateMs.empty() ? none : percentile(f.lateMs, 0.99); }, num, "");
    printRow("stall max, ms", phases, [none](const Figures &f) { return f.lateMs.empty() ? none : f.worst(); }, num,
             "<= 16 with a silent hub");
    printRow("stalls > 50 ms", phases,
             [none](const Figures &f) { return f.lateMs.empty() ? none : double(f.stalls()); }, count, "0");
    printRow("time in stalls > 50 ms, % of window", phases,
             [none](const Figures &f) { return f.lateMs.empty() ? none : f.stalledPercent(); }, num, "");
    std::printf("Whole benchmark process (views, probe and the hub link; the emulator is a separate process\n"
                "and not counted):\n");
    printRow("CPU user+system, % of one core", phases, [](const Figures &f) { return f.cpuPercent; }, two,
             "<= 0.15 idle (0, 1b)");
    printRow("RSS now (VmRSS), MB", phases, [](const Figures &f) { return f.rssMb; }, num, "");
    printRow("RSS peak (VmHWM), MB", phases, [](const Figures &f) { return f.hwmMb; }, num, "<= 48 with 8 views");
    std::printf("For scale: the probe alone cost %.2f %% of a core before the views were opened.\n",
                alone.cpuPercent);
    std::printf("CPU by thread (clock ticks of %ld ms), phase 0: %s\n", 1000 / sysconf(_SC_CLK_TCK),
                qPrintable(allAnswer.threads));
    std::printf("CPU by thread, phase 1b: %s\n", qPrintable(viewsIdle.threads));
    printCensus("at the end", atEnd);
    std::printf("GL dispatch libraries mapped: %s\n",
                qPrintable(mappedFiles({QStringLiteral("libGL"), QStringLiteral("libEGL"), QStringLiteral("libOpenGL")}, {})));
    std::printf("GL drivers mapped: %s\n",
                qPrintable(mappedFiles({QStringLiteral("libLLVM"), QStringLiteral("libgallium"), QStringLiteral("libgbm"),
                                        QStringLiteral("libqxcb-glx"), QStringLiteral("libqxcb-egl")},
                                       {QStringLiteral("_dri"), QStringLiteral("_mesa"), QStringLiteral("swrast")})));

    const double worst = viewsProbed.worst();
    const double peak = std::max({allAnswer.hwmMb, viewsProbed.hwmMb, viewsIdle.hwmMb});
    std::printf("\nWorst stall with a silent hub (phase 1): %.1f ms; goal <= %.0f ms: %s\n", worst, kWorstStallGoalMs,
                worst <= kWorstStallGoalMs ? "met" : "missed");
    std::printf("Idle CPU with %d views, every hub answering (phase 0): %.2f %% of a core; goal <= %.2f %%: %s\n",
                kHubs, allAnswer.cpuPercent, kIdleCpuGoal, allAnswer.cpuPercent <= kIdleCpuGoal ? "met" : "missed");
    std::printf("Idle CPU with %d views, one hub silent (phase 1b): %.2f %% of a core; goal <= %.2f %%: %s\n", kHubs,
                viewsIdle.cpuPercent, kIdleCpuGoal, viewsIdle.cpuPercent <= kIdleCpuGoal ? "met" : "missed");
    std::printf("RSS peak with %d views (phases 0, 1, 1b): %.1f MB; goal <= %.0f MB: %s\n", kHubs, peak, kRssGoalMb,
                peak <= kRssGoalMb ? "met" : "missed");
    std::printf("Threads of the program's own at the end: %d; goal %d: %s\n", atEnd.own, kOwnThreadsGoal,
                atEnd.own == kOwnThreadsGoal ? "met" : "missed");
    std::fflush(stdout);

    views.clear();
    sim.stop();
    return 0;
}
