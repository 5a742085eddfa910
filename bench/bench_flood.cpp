// Flood: forged and random datagrams at the program's port (127.0.0.1:9999) while it works
// with emulated hubs, and what of it reaches the operator.
//
// A flood thread sends about 4000 datagrams a second, round robin over its shots:
//   other port     well-framed replies of every awaited size (status, configuration, timing,
//                  base information, 10-byte acknowledgements and refusals) from a hub's
//                  address but another port;
//   other address  the same from addresses where no hub is;
//   own port junk  from the hub's own address and port 8887: 4, 11, 60, 145, 147, 200 and 512
//                  bytes, half random bytes, half framed with a valid length field;
//   discovery      "*ZOQ" discovery replies from 127.0.0.77 (another port) and from 127.0.0.1,
//                  the PC's own address (port 8887), and "$ZOQ" junk of a discovery reply's
//                  size from a hub's address and port.
// Phases, each with its own emulator and flood:
//   1 status    three rack views (real widgets) with a refresh period figure of 200 ms (the
//               refresh timer then reads every 400 ms); every status their
//               devices hold is checked against the statuses the emulator sent;
//   2 exchange  reads and writes through HubRequests against a hub that answers after 40 ms;
//   3 edits     a rack view queues a configuration and a timing edit every 40 ms; the
//               emulator's record must end with the newest of each;
//   4 discovery BlockingExchange::DiscoverHubs; every record must be one of the emulator's hubs;
//   5 close     the main window with four views on hubs that answer discovery only, one
//               with an edit queued; the unsent-edit question is answered "Discard";
//   6 click     a rack view whose hub drops SET_CONFIG (the writer retries): a click on the
//               base until the base dialog is asked for.
// No goal is asserted: the table prints the figures beside their goals.
//
// Run inside the loopback-only namespace (the offscreen platform is the default):
//   tests/netns-run.sh build/bench/bench_flood [seconds]
// seconds: length of each flood phase, default 5 (a run takes about 45 s).
#include "app/MainWindow.h"
#include "devicelist/VXLabel.h"
#include "gui/QHubApplication.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubCommands.h"
#include "hub/wire/HubRequests.h"
#include "hub/protocol/NetHelpers.h"
#include "hub/wire/BlockingExchange.h"
#include "hub/wire/HubDiscovery.h"
#include "hub/wire/PacketTrace.h"
#include "hub/wire/TimingPolicy.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestEnv.h"
#include "support/UdpResponder.h"
#include "views/VXWindow.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

using TestNet::ip;

constexpr int kFloodGapUs = 250;
const int kJunkSizes[] = {4, 11, 60, 145, 147, 200, 512};

// ---- the flood ---------------------------------------------------------------------------

enum Category { OtherPort, OtherAddress, OwnPortJunk, DiscoveryForged, Categories };
const char *const kCategoryNames[] = {"other port", "other address", "own port junk", "discovery forged"};

// A well-framed reply: "*ZOQ", its length field equal to its size, command, status, random payload.
QByteArray framedReply(QRandomGenerator &rng, const char *magic, quint8 command, int size, quint8 status)
{
    QByteArray r(size, '\0');
    for (int i = HDR_PAYLOAD; i < size; ++i)
        r[i] = char(rng.bounded(256));
    r.replace(0, MAGIC_SIZE, magic);
    qToLittleEndian(quint16(size), r.data() + HDR_LENGTH);
    r[HDR_COMMAND] = char(command);
    r[HDR_STATUS] = char(status);
    return r;
}

// One of the replies a hub can give, forged: payload random, so it never matches the hub's.
QByteArray forgedReply(QRandomGenerator &rng)
{
    switch (rng.bounded(7)) {
    case 0: return framedReply(rng, DISCOVERY_MAGIC, CMD_GET_STATUS, REPLY_GET_STATUS, 0);
    case 1: return framedReply(rng, DISCOVERY_MAGIC, CMD_GET_CONFIG, REPLY_GET_CONFIG, 0);
    case 2: {
        QByteArray r = framedReply(rng, DISCOVERY_MAGIC, CMD_GET_TIMING, REPLY_GET_TIMING, 0);
        qToLittleEndian(quint32(rng.bounded(TIMING_RECORD_COUNT)), r.data() + HDR_PAYLOAD);
        return r;
    }
    case 3: return framedReply(rng, DISCOVERY_MAGIC, CMD_GET_BASE_INFO, REPLY_GET_BASE_INFO, 0);
    case 4: return framedReply(rng, DISCOVERY_MAGIC, CMD_SET_CONFIG, REPLY_SET_CONFIG, quint8(rng.bounded(2)));
    case 5: return framedReply(rng, DISCOVERY_MAGIC, CMD_SET_TIMING, REPLY_SET_TIMING, quint8(rng.bounded(2)));
    default: return framedReply(rng, DISCOVERY_MAGIC, CMD_GET_STATUS, REPLY_GET_STATUS, 0);
    }
}

// The status a hub never sent, and refusals of the writes it took.
QByteArray forgedStatus(QRandomGenerator &rng)
{
    return framedReply(rng, DISCOVERY_MAGIC, CMD_GET_STATUS, REPLY_GET_STATUS, 0);
}
QByteArray forgedRefusal(QRandomGenerator &rng)
{
    return framedReply(rng, DISCOVERY_MAGIC, rng.bounded(2) ? CMD_SET_CONFIG : CMD_SET_TIMING, HEADER_SIZE,
                       quint8(1 + rng.bounded(4)));
}

// Sizes no awaited reply has: random bytes, or framed with the length field right.
QByteArray junk(QRandomGenerator &rng)
{
    const int size = kJunkSizes[rng.bounded(int(std::size(kJunkSizes)))];
    if (size < HEADER_SIZE || rng.bounded(2) == 0) {
        QByteArray r(size, '\0');
        for (int i = 0; i < size; ++i)
            r[i] = char(rng.bounded(256));
        return r;
    }
    const quint8 commands[] = {CMD_GET_STATUS, CMD_GET_CONFIG, CMD_GET_TIMING, CMD_GET_BASE_INFO,
                               CMD_SET_CONFIG, CMD_SET_TIMING, CMD_DISCOVER};
    return framedReply(rng, rng.bounded(2) ? DISCOVERY_MAGIC : REQUEST_MAGIC,
                       commands[rng.bounded(int(std::size(commands)))], size, 0);
}

// A discovery reply as a hub sends it (98 bytes), with a name that tells a forgery.
QByteArray discoveryReply(QRandomGenerator &rng, const char *magic)
{
    QByteArray r(98, '\0');
    r.replace(0, MAGIC_SIZE, magic);
    qToLittleEndian(quint16(98), r.data() + HDR_LENGTH);
    r[HDR_COMMAND] = char(magic[0] == '*' ? 0 : CMD_DISCOVER);
    qToLittleEndian(quint32(900000 + rng.bounded(1000)), r.data() + 10);
    r[21] = 1;
    r.replace(34, 6, "FORGED");
    return r;
}

// Sends its shots round robin at 127.0.0.1:9999 from a thread of its own until destroyed.
// Sockets that use a hub's port 8887 share it with the emulator and are connected to a
// port nobody uses, so the requests meant for the hub still reach the emulator alone. Made
// after the emulator started (its start checks that the hubs' ports are free).
class Flood
{
public:
    using Make = std::function<QByteArray(QRandomGenerator &)>;

    ~Flood()
    {
        stop();
        for (int fd : fds)
            ::close(fd);
    }

    // A socket on address:port (0: any port); -1 when it cannot be had.
    int socket(const char *address, quint16 port)
    {
        const int fd = TestNet::openUdp(ip(address), port);
        if (fd < 0)
            return -1;
        if (port == HUB_PORT) {
            sockaddr_in nobody{};
            nobody.sin_family = AF_INET;
            nobody.sin_port = htons(1);
            nobody.sin_addr.s_addr = htonl(ip("127.0.0.1"));
            ::connect(fd, reinterpret_cast<sockaddr *>(&nobody), sizeof nobody);
        }
        fds.push_back(fd);
        return fd;
    }

    void add(Category category, int fd, Make make)
    {
        if (fd >= 0)
            shots.push_back({category, fd, std::move(make)});
    }

    // What a hub's neighbourhood sends: forged replies from its address but another port,
    // from addresses with no hub, and junk from its own port.
    void aroundHub(const char *hub, const Make &forged)
    {
        add(OtherPort, socket(hub, 0), forged);
        add(OtherAddress, socket("127.0.0.50", 0), forged);
        add(OtherAddress, socket("127.0.0.51", HUB_PORT), forged);
        add(OwnPortJunk, socket(hub, HUB_PORT), junk);
    }

    void start()
    {
        thread = std::thread([this] {
            QRandomGenerator rng(20240611);
            const quint32 to = ip("127.0.0.1");
            for (size_t n = 0; !stopping && !shots.empty(); ++n) {
                const Shot &s = shots[n % shots.size()];
                TestNet::sendTo(s.fd, s.make(rng), to, LOCAL_PORT);
                ++sent[s.category];
                std::this_thread::sleep_for(std::chrono::microseconds(kFloodGapUs));
            }
        });
    }
    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }
    long total() const
    {
        long t = 0;
        for (const auto &c : sent)
            t += c.load();
        return t;
    }
    QString breakdown() const
    {
        QStringList parts;
        for (int c = 0; c < Categories; ++c)
            if (sent[c] > 0)
                parts << QStringLiteral("%1 %2").arg(sent[c].load()).arg(QLatin1String(kCategoryNames[c]));
        return parts.join(QLatin1String(", "));
    }

private:
    struct Shot
    {
        Category category;
        int fd;
        Make make;
    };
    std::vector<int> fds;
    std::vector<Shot> shots;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<long> sent[Categories] = {};
};

// ---- hubs -------------------------------------------------------------------------------

QJsonObject rackHub(const char *address, int serial, const QString &name)
{
    return QJsonObject{{"address", address}, {"kind", 1}, {"serial", serial}, {"name", name},
                       {"modules", QJsonArray{MODULE_LUMO_CAMERA_HUB, MODULE_VIRA_CAMERA_HUB, MODULE_LIGHT_CONTROLLER,
                                              MODULE_RACK_BATTERY}}};
}

QByteArray hubSet(const QList<QJsonObject> &hubs)
{
    QJsonArray a;
    for (const QJsonObject &h : hubs)
        a.append(h);
    return QJsonDocument(QJsonObject{{"hubs", a}}).toJson(QJsonDocument::Compact);
}

bool startSim(HubSim &sim, const QList<QJsonObject> &hubs)
{
    if (sim.start(hubSet(hubs), {QStringLiteral("--static")}))
        return true;
    std::fprintf(stderr, "%s\n(run inside tests/netns-run.sh)\n", qPrintable(sim.output()));
    return false;
}

HubInfo infoOf(const char *address, int serial, const char *name)
{
    return TestEnv::emulatedHub(1, address, quint32(serial), name);
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    return QTest::qWaitFor(done, ms);
}

quint64 droppedNow()
{
    return HubLink::instance()->dropped().total();
}

// ---- figures ----------------------------------------------------------------------------

struct Row
{
    QString what;
    QString value;
    QString goal;
};
std::vector<Row> rows;

void row(const QString &what, const QString &value, const QString &goal = QString())
{
    rows.push_back({what, value, goal});
}
QString num(double v, int decimals = 0) { return QString::number(v, 'f', decimals); }

void phaseLine(const char *name, const Flood &flood, quint64 droppedBefore, double seconds)
{
    std::printf("  %-10s %.1f s, %ld datagrams flooded (%s); the link dropped %llu\n", name, seconds, flood.total(),
                qPrintable(flood.breakdown()), static_cast<unsigned long long>(droppedNow() - droppedBefore));
    std::fflush(stdout);
}

// ---- phase 1: status under the flood --------------------------------------------------

void statusPhase(int seconds)
{
    const char *addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    HubSim sim;
    QList<QJsonObject> hubs;
    for (int i = 0; i < 3; ++i)
        hubs << rackHub(addresses[i], 301 + i, QStringLiteral("Status %1").arg(i));
    if (!startSim(sim, hubs))
        std::exit(1);
    Flood flood;
    for (const char *a : addresses)
        flood.aroundHub(a, forgedStatus);

    TimingPolicy::SetRefreshPeriodMs(200);
    std::vector<std::unique_ptr<VXWindow>> views;
    std::vector<std::vector<QByteArray>> held(3);
    int failed = 0;
    for (int i = 0; i < 3; ++i) {
        views.push_back(std::make_unique<VXWindow>(infoOf(addresses[i], 301 + i, "Status")));
        VXWindow *v = views.back().get();
        QObject::connect(&v->Session(), &HubSession::statusRead, v, [v, i, &held, &failed](bool ok) {
            if (!ok) {
                ++failed;
                return;
            }
            const StatusBlock &s = v->Hub().GetStatusBlock();
            held[size_t(i)].push_back(QByteArray(reinterpret_cast<const char *>(s.bytes), STATUS_BLOCK_SIZE));
        });
        v->show();
    }
    const quint64 dropped0 = droppedNow();
    flood.start();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(seconds * 1000);
    flood.stop();
    const double took = clock.elapsed() / 1000.0;
    const int periodMs = views.front()->Session().Refresh().PeriodMs();
    views.clear();
    TimingPolicy::SetRefreshPeriodMs(0);

    // What each hub sent; every status a view held must be one of them.
    std::vector<QSet<QByteArray>> sent(3);
    for (const HubSim::Record &r : sim.records(CMD_GET_STATUS))
        if (r.hub >= 0 && r.hub < 3 && r.replied)
            sent[size_t(r.hub)].insert(r.reply.mid(HDR_PAYLOAD, STATUS_BLOCK_SIZE));
    long reads = 0, forged = 0;
    for (int i = 0; i < 3; ++i)
        for (const QByteArray &b : held[size_t(i)]) {
            ++reads;
            forged += sent[size_t(i)].contains(b) ? 0 : 1;
        }
    phaseLine("1 status", flood, dropped0, took);
    row(QStringLiteral("status reads shown by 3 rack views (%1 ms apart)").arg(periodMs), num(double(reads)));
    row(QStringLiteral("status reads without an answer"), num(double(failed)));
    row(QStringLiteral("forged statuses shown in views"), num(double(forged)), QStringLiteral("0"));
}

// ---- phase 2: exchanges under the flood -----------------------------------------------

void exchangePhase(int seconds)
{
    const char *address = "127.0.0.5";
    const int marker = 77;
    QJsonObject hub = rackHub(address, 401, QStringLiteral("Delayed"));
    QByteArray config(CONFIG_BLOCK_SIZE, '\0');
    config[12] = char(marker);
    hub.insert("config", QString::fromLatin1(config.toHex()));
    hub.insert("base", QJsonObject{{"temperature", marker}});
    hub.insert("baseInfo", QJsonObject{{"ptpMode", 1}, {"ptpAddress", "10.0.0.77"}});
    hub.insert("faults", QJsonObject{{"delayMs", 40}});
    HubSim sim;
    if (!startSim(sim, {hub}))
        std::exit(1);
    Flood flood;
    flood.aroundHub(address, forgedReply);
    flood.add(OtherPort, flood.socket(address, 0), forgedRefusal);

    const HubInfo info = infoOf(address, 401, "Delayed");
    std::atomic<long> exchanges{0}, failed{0}, wrong{0};
    std::atomic<bool> done{false};
    const quint64 dropped0 = droppedNow();
    flood.start();
    QElapsedTimer clock;
    clock.start();
    std::thread worker([&] {
        for (int n = 0; clock.elapsed() < seconds * 1000; ++n) {
            int rc = 0;
            bool right = true;
            switch (n % 6) {
            case 0: {
                StatusBlock s;
                rc = HubRequests::ReadStatus(info, s);
                right = s.bytes[StatusBlock::BOARD_TEMP] == marker;
                break;
            }
            case 1: {
                ConfigBlock c;
                rc = HubRequests::ReadConfig(info, c);
                right = c.bytes[12] == marker;
                break;
            }
            case 2: {
                TimingWire r;
                const int index = (n / 6) % TIMING_RECORD_COUNT;
                rc = HubRequests::ReadTimingWire(info, index, r);
                right = r.index() == quint32(index);
                break;
            }
            case 3: {
                int mode = 0;
                quint32 ptp = 0, second = 0;
                rc = HubRequests::ReadBaseInfo(info, mode, ptp, second);
                right = ptp == 0x0A00004Du;
                break;
            }
            case 4: {
                // The block as the hub holds it goes back, so the reads stay comparable.
                ConfigBlock c;
                rc = HubRequests::ReadConfig(info, c);
                if (rc == 0)
                    rc = HubRequests::WriteConfig(info, c, false);
                break;
            }
            default: {
                TimingWire wire[TIMING_RECORD_COUNT];
                for (int i = 0; i < TIMING_RECORD_COUNT && rc == 0; ++i)
                    rc = HubRequests::ReadTimingWire(info, i, wire[i]);
                if (rc == 0)
                    rc = HubRequests::WriteTimingWire(info, wire);
                break;
            }
            }
            ++exchanges;
            if (rc != 0)
                ++failed;
            else if (!right)
                ++wrong;
        }
        done = true;
    });
    waitFor([&] { return done.load(); }, seconds * 1000 + 60000);
    worker.join();
    flood.stop();
    phaseLine("2 exchange", flood, dropped0, clock.elapsed() / 1000.0);
    row(QStringLiteral("exchange rounds, hub answering after 40 ms"), num(double(exchanges)));
    row(QStringLiteral("reads and writes failed by junk"), num(double(failed)), QStringLiteral("0"));
    row(QStringLiteral("reads that took a forged answer"), num(double(wrong)), QStringLiteral("0"));
}

// ---- phase 3: edits under the flood ---------------------------------------------------

// The last block of command the emulator took (received and not dropped by a fault).
QByteArray lastTaken(const HubSim &sim, int command)
{
    QByteArray last;
    for (const HubSim::Record &r : sim.records(command))
        if (!r.faults.contains(QStringLiteral("dropRequest")))
            last = r.bytes;
    return last;
}

void editPhase(int seconds)
{
    const char *address = "127.0.0.6";
    HubSim sim;
    if (!startSim(sim, {rackHub(address, 501, QStringLiteral("Edited"))}))
        std::exit(1);
    Flood flood;
    flood.aroundHub(address, forgedReply);
    // Refusals of the writes, from the hub's address but another port.
    const int refuser = flood.socket(address, 0);
    flood.add(OtherPort, refuser, forgedRefusal);
    flood.add(OtherPort, refuser, forgedRefusal);

    VXWindow view(infoOf(address, 501, "Edited"));
    view.show();
    if (!waitFor([&] { return view.Session().IsLoaded(); }, 10000)) {
        std::fprintf(stderr, "the edited hub's view did not load\n");
        std::exit(1);
    }
    int refusedShown = 0;
    QObject::connect(&view.Session(), &HubSession::writeRefusedChanged, &view, [&](bool on) { refusedShown += on ? 1 : 0; });

    const quint64 dropped0 = droppedNow();
    flood.start();
    QElapsedTimer clock;
    clock.start();
    int made = 0, gate = 0;
    quint32 period = 0;
    while (clock.elapsed() < seconds * 1000) {
        ++made;
        gate = made % 1000;
        period = 1000000u + quint32(made) * 100u;
        view.Hub().SetGateTime(gate);
        view.Session().QueueConfig();
        TimingRecord r;
        view.Hub().GetTimingRecord(1, &r);
        r.setPeriod(0, period);
        view.Hub().SetTimingRecord(1, &r);
        view.Session().QueueTiming();
        QTest::qWait(40);
    }
    // The writer sends again what went unanswered; give it time, with the flood still on.
    bool newest = false;
    QElapsedTimer settle;
    settle.start();
    while (!newest && settle.elapsed() < 20000) {
        QTest::qWait(300);
        const QByteArray c = lastTaken(sim, CMD_SET_CONFIG), t = lastTaken(sim, CMD_SET_TIMING);
        if (c.size() != REQ_SET_CONFIG || t.size() != REQ_SET_TIMING)
            continue;
        const quint8 *cp = reinterpret_cast<const quint8 *>(c.constData());
        const quint8 *tp = reinterpret_cast<const quint8 *>(t.constData());
        newest = HubBytes::u16be(cp, HDR_PAYLOAD + ConfigBlock::GATE_TIME_BE) == gate &&
                 HubBytes::u32(tp, HDR_PAYLOAD + TIMING_RECORD_SIZE +
                                       TimingWire::channelOffset(0, TimingWire::CH_PERIOD)) * 100u == period;
    }
    flood.stop();
    phaseLine("3 edits", flood, dropped0, clock.elapsed() / 1000.0);
    row(QStringLiteral("edits queued (configuration + timing pairs)"), num(made));
    row(QStringLiteral("writes the hub took (configuration, timing)"),
        QStringLiteral("%1, %2").arg(sim.records(CMD_SET_CONFIG).size()).arg(sim.records(CMD_SET_TIMING).size()));
    row(QStringLiteral("edits lost (hub without the newest edit)"), num(newest ? 0 : 1), QStringLiteral("0"));
    row(QStringLiteral("\"refused\" shown on forged refusals"), num(refusedShown), QStringLiteral("0"));
}

// ---- phase 4: discovery under the flood -----------------------------------------------

void discoveryPhase(int seconds)
{
    const char *addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    HubSim sim;
    QList<QJsonObject> hubs;
    for (int i = 0; i < 3; ++i)
        hubs << rackHub(addresses[i], 601 + i, QStringLiteral("Found %1").arg(i));
    if (!startSim(sim, hubs))
        std::exit(1);
    Flood flood;
    flood.aroundHub(addresses[0], forgedReply);
    flood.add(DiscoveryForged, flood.socket("127.0.0.77", 0),
              [](QRandomGenerator &rng) { return discoveryReply(rng, DISCOVERY_MAGIC); });
    flood.add(DiscoveryForged, flood.socket("127.0.0.1", HUB_PORT),
              [](QRandomGenerator &rng) { return discoveryReply(rng, DISCOVERY_MAGIC); });
    for (const char *a : addresses)
        flood.add(DiscoveryForged, flood.socket(a, HUB_PORT),
                  [](QRandomGenerator &rng) { return discoveryReply(rng, REQUEST_MAGIC); });

    const quint64 dropped0 = droppedNow();
    flood.start();
    QElapsedTimer clock;
    clock.start();
    int rounds = 0, notHubs = 0, missed = 0;
    do {
        HubInfo found[8];
        const int n = BlockingExchange::DiscoverHubs(found, 8);
        ++rounds;
        int real = 0;
        for (int k = 0; k < n; ++k) {
            bool hub = false;
            for (int i = 0; i < 3; ++i)
                hub = hub || (found[k].hubAddress == ip(addresses[i]) && found[k].serial == quint32(601 + i));
            real += hub ? 1 : 0;
            notHubs += hub ? 0 : 1;
        }
        missed += 3 - real;
    } while (clock.elapsed() < seconds * 1000);
    flood.stop();
    phaseLine("4 discovery", flood, dropped0, clock.elapsed() / 1000.0);
    row(QStringLiteral("discoveries (3 hubs each)"), num(rounds));
    row(QStringLiteral("discovery tiles that are not hubs"), num(notHubs), QStringLiteral("0"));
    row(QStringLiteral("real hubs missing from a discovery"), num(missed), QStringLiteral("0"));
}

// ---- phase 5: closing with four silent views ------------------------------------------

void closePhase()
{
    const char *addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    const QJsonObject silent{{"dropRequestShare", 1},
                             {"commands", QJsonArray{CMD_GET_STATUS, CMD_GET_CONFIG, CMD_GET_TIMING, CMD_SET_CONFIG,
                                                     CMD_SET_TIMING, CMD_GET_BASE_INFO}}};
    QList<QJsonObject> hubs;
    for (int i = 0; i < 4; ++i) {
        QJsonObject h = rackHub(addresses[i], 701 + i, QStringLiteral("Silent %1").arg(i));
        h.insert("faults", silent);
        hubs << h;
    }
    HubSim sim;
    if (!startSim(sim, hubs))
        std::exit(1);
    Flood flood;
    for (const char *a : addresses)
        flood.aroundHub(a, forgedReply);

    ModalResponder modal;
    MainWindow w;
    w.show();
    w.EnumerateDevices();
    waitFor([&] { return !w.IsEnumerating(); }, 10000);
    if (w.Count() != 4) {
        std::fprintf(stderr, "the main window lists %d hubs, not 4\n", w.Count());
        std::exit(1);
    }
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(w.Tile(i)->findChild<QWidget *>(QStringLiteral("icon")), Qt::LeftButton);
    w.View(0)->Session().QueueConfig();
    sim.waitForRecords(CMD_SET_CONFIG, 1, 8000);
    const quint64 dropped0 = droppedNow();
    flood.start();
    QTest::qWait(1000);

    bool asked = false;
    modal.expectDialog([&](QDialog *) {
        asked = true;
        return int(QMessageBox::Discard);
    });
    const QDateTime closedAt = QDateTime::currentDateTimeUtc();
    QElapsedTimer clock;
    clock.start();
    const bool closed = w.close();
    const double closeMs = clock.nsecsElapsed() / 1e6;
    QTest::qWait(1500);
    flood.stop();

    qint64 lastRelease = -1;
    int releases = 0, others = 0;
    for (const HubSim::Record &r : sim.records()) {
        const QDateTime at = QDateTime::fromString(r.json.value("time").toString(), Qt::ISODateWithMs);
        if (at < closedAt)
            continue;
        if (r.command == CMD_RELEASE) {
            ++releases;
            lastRelease = std::max(lastRelease, closedAt.msecsTo(at));
        } else {
            ++others;
        }
    }
    phaseLine("5 close", flood, dropped0, 2.5);
    row(QStringLiteral("close with 4 silent views: close() returned, ms"),
        closed && asked ? num(closeMs, 1) : QStringLiteral("not closed"), QStringLiteral("<= 500"));
    row(QStringLiteral("  last release recorded by the emulator, ms"),
        lastRelease < 0 ? QStringLiteral("none") : num(double(lastRelease)), QStringLiteral("<= 500"));
    row(QStringLiteral("  releases / other requests after the close"), QStringLiteral("%1 / %2").arg(releases).arg(others),
        QStringLiteral("4 / 0"));
}

// ---- phase 6: a click on the base with a write retry pending --------------------------

void clickPhase(int clicks)
{
    const char *address = "127.0.0.8";
    QJsonObject hub = rackHub(address, 801, QStringLiteral("Retrying"));
    hub.insert("faults", QJsonObject{{"dropRequestShare", 1}, {"commands", QJsonArray{CMD_SET_CONFIG}}});
    HubSim sim;
    if (!startSim(sim, {hub}))
        std::exit(1);
    Flood flood;
    flood.aroundHub(address, forgedReply);

    VXWindow view(infoOf(address, 801, "Retrying"));
    view.show();
    if (!waitFor([&] { return view.Session().IsLoaded(); }, 10000)) {
        std::fprintf(stderr, "the retrying hub's view did not load\n");
        std::exit(1);
    }
    view.Hub().SetGateTime(123);
    view.Session().QueueConfig();
    sim.waitForRecords(CMD_SET_CONFIG, 1, 8000);
    const quint64 dropped0 = droppedNow();
    flood.start();
    QElapsedTimer phase;
    phase.start();

    ModalResponder modal;
    QPushButton *base = view.findChild<QPushButton *>(QStringLiteral("ModuleBtn0"));
    std::vector<double> ms;
    int unanswered = 0;
    for (int k = 0; k < clicks && base; ++k) {
        QElapsedTimer clock;
        double shownAt = -1.0;
        modal.expectDialog([&](QDialog *) {
            shownAt = clock.nsecsElapsed() / 1e6;
            return 0;
        });
        clock.start();
        QTest::mouseClick(base, Qt::LeftButton);
        if (waitFor([&] { return shownAt >= 0.0; }, 10000))
            ms.push_back(shownAt);
        else
            ++unanswered;
        QTest::qWait(200 + 150 * k);  // clicks at different points of the retry cycle
    }
    const int retries = sim.records(CMD_SET_CONFIG).size();
    flood.stop();
    phaseLine("6 click", flood, dropped0, phase.elapsed() / 1000.0);
    std::sort(ms.begin(), ms.end());
    row(QStringLiteral("click on base to base dialog, write retry pending"),
        ms.empty() ? QStringLiteral("never") :
                     QStringLiteral("median %1, max %2 ms").arg(num(ms[ms.size() / 2], 1), num(ms.back(), 1)),
        QStringLiteral("(none set)"));
    row(QStringLiteral("  clicks, without a dialog; SET_CONFIG sent"),
        QStringLiteral("%1, %2; %3").arg(clicks).arg(unanswered).arg(retries));
}

}  // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The main window saves its settings on close: into a home of the benchmark's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());

    QHubApplication::PreparePlatform();
    int appArgc = 1;
    QHubApplication app(appArgc, argv);
    app.Init();
    app.setOrganizationName(QStringLiteral("ZOQ"));
    app.setApplicationName(QStringLiteral("ZOQ Hub Control bench"));

    std::printf("bench_flood: %d s per flood phase, a datagram every %d us at 127.0.0.1:%d, platform \"%s\"\n", seconds,
                kFloodGapUs, LOCAL_PORT, qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);
    statusPhase(seconds);
    exchangePhase(seconds);
    editPhase(seconds);
    discoveryPhase(seconds);
    closePhase();
    clickPhase(std::max(5, seconds));

    std::printf("\n  %-52s %22s   %s\n", "", "figure", "goal");
    for (const Row &r : rows)
        std::printf("  %-52s %22s   %s\n", qPrintable(r.what), qPrintable(r.value), qPrintable(r.goal));
    std::fflush(stdout);
    return 0;
}
