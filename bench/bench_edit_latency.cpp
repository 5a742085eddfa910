// Edit latency: how long after an edit is handled (a view changes the device and tells its
// session) the hub receives the write that carries it, and how long until the edit writer
// reports it verified, through a real HubSession on this thread's event loop with the
// emulator as the hub. The writer reads the block(s) it overwrites before it writes (the
// configuration, or all five timing records), sends the write, pauses, and reads it back.
//
// Times on the wire come from a packet socket on loopback (kernel time stamps of every datagram
// to and from the hub), so the hub's part of each exchange and the program's can be told
// apart. Printed beside the plain loopback round trip of a bare socket to the same emulated hub
// in the same run. The session's refresh runs as in an open view (a status read every 3.2 s).
// The exit code says whether every edit reached the hub and was verified; no time is asserted.
//
// Run inside the loopback-only namespace (the packet socket needs its CAP_NET_RAW):
//   tests/netns-run.sh build/bench/bench_edit_latency [edits-per-kind] [ms-between-edits]
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubCommands.h"
#include "hub/session/HubSession.h"
#include "hub/wire/TimingPolicy.h"
#include "support/HubSim.h"
#include "support/TestEnv.h"
#include "support/UdpResponder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const char *const kHub = "127.0.0.2";

qint64 wallNs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Every datagram to and from the hub's port 8887 on loopback, with the kernel's time stamp
// (CLOCK_REALTIME, as wallNs). The tap runs on a thread of the benchmark's own.
class WireTap
{
public:
    struct Seen
    {
        qint64 ns = 0;
        bool toHub = false;
        quint8 command = 0;
        QByteArray bytes;  // the UDP payload
    };

    explicit WireTap(quint32 hubAddress) : hub(hubAddress) {}
    ~WireTap()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            ::close(fd);
    }

    bool Start(QString *error)
    {
        fd = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
        if (fd < 0) {
            *error = QStringLiteral("cannot open a packet socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        sockaddr_ll at{};
        at.sll_family = AF_PACKET;
        at.sll_protocol = htons(ETH_P_IP);
        at.sll_ifindex = int(if_nametoindex("lo"));
        int on = 1;
        if (at.sll_ifindex == 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
            ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
            *error = QStringLiteral("cannot listen on lo: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        thread = std::thread([this] { Loop(); });
        return true;
    }

    std::vector<Seen> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Seen> out;
        out.swap(seen);
        return out;
    }

private:
    void Loop()
    {
        std::vector<quint8> buffer(65536);
        char control[256];
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            sockaddr_ll from{};
            iovec io{buffer.data(), buffer.size()};
            msghdr m{};
            m.msg_name = &from;
            m.msg_namelen = sizeof from;
            m.msg_iov = &io;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(fd, &m, 0);
            // Loopback shows a datagram once as it leaves and once as it arrives: the arrival counts.
            if (n < 28 || from.sll_pkttype == PACKET_OUTGOING)
                continue;
            qint64 ns = wallNs();
            for (cmsghdr *c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec t{};
                    std::memcpy(&t, CMSG_DATA(c), sizeof t);
                    ns = qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
                }
            }
            const quint8 *ip = buffer.data();
            const int header = (ip[0] & 0x0F) * 4;
            if ((ip[0] >> 4) != 4 || ip[9] != IPPROTO_UDP || n < header + 8)
                continue;
            const quint32 src = (quint32(HubBytes::u16be(ip, 12)) << 16) | HubBytes::u16be(ip, 14);
            const quint32 dst = (quint32(HubBytes::u16be(ip, 16)) << 16) | HubBytes::u16be(ip, 18);
            const quint16 sport = HubBytes::u16be(ip, header), dport = HubBytes::u16be(ip, header + 2);
            Seen s;
            s.toHub = dst == hub && dport == HUB_PORT;
            if (!s.toHub && !(src == hub && sport == HUB_PORT))
                continue;
            s.ns = ns;
            s.bytes = QByteArray(reinterpret_cast<const char *>(ip + header + 8), int(n) - header - 8);
            s.command = s.bytes.size() > HDR_COMMAND ? quint8(s.bytes[HDR_COMMAND]) : 0;
            std::lock_guard<std::mutex> guard(lock);
            seen.push_back(std::move(s));
        }
    }

    quint32 hub;
    int fd = -1;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<Seen> seen;
    std::thread thread;
};

struct Series
{
    std::vector<double> toFirstRead;    // edit handled -> first read request on the wire
    std::vector<double> readBefore;     // per read: its request -> the next request (the write's, or the next read's)
    std::vector<double> readBeforeHub;  // per read: its request -> the hub's reply
    std::vector<double> toWire;         // edit handled -> the write on the wire
    std::vector<double> write;          // the write -> the hub's reply
    std::vector<double> pause;          // the hub's reply to the write -> the first read back
    std::vector<double> readBack;       // per read back: its request -> the next request, or the writer's report
    std::vector<double> readBackHub;
    std::vector<double> toVerified;     // edit handled -> the writer reports it verified
    int reads = 0, readBacks = 0;
    int edits = 0, arrived = 0, verified = 0, statusReads = 0;
};

void printRow(const char *what, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("  %-46s %6d\n", what, 0);
        return;
    }
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
    std::printf("  %-46s %6zu %11.1f %11.1f %11.1f %11.1f\n", what, v.size(), v.front(), at(0.5), at(0.99), v.back());
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One edit's packets, between the moment it was handled and the writer's report: the reads
// before the write, the write that carries the edit, and the reads back.
void takeEdit(const std::vector<WireTap::Seen> &wire, qint64 handled, qint64 reported, bool timing, quint32 value,
              bool verified, Series &s)
{
    const quint8 readCommand = timing ? CMD_GET_TIMING : CMD_GET_CONFIG;
    const quint8 writeCommand = timing ? CMD_SET_TIMING : CMD_SET_CONFIG;
    const auto us = [](qint64 ns) { return double(ns) / 1000.0; };
    ++s.edits;
    std::vector<const WireTap::Seen *> before, back;
    const WireTap::Seen *sent = nullptr, *taken = nullptr;
    for (const WireTap::Seen &p : wire) {
        if (p.ns < handled || p.ns > reported)
            continue;
        if (p.command == CMD_GET_STATUS) {
            s.statusReads += p.toHub ? 1 : 0;
            continue;
        }
        if (!p.toHub) {
            if (p.command == writeCommand && sent && !taken)
                taken = &p;
            continue;
        }
        if (p.command == writeCommand && !sent) {
            const auto *b = reinterpret_cast<const quint8 *>(p.bytes.constData());
            const bool carries =
                timing ? p.bytes.size() == REQ_SET_TIMING &&
                             HubBytes::u32(b, HDR_PAYLOAD + TimingWire::channelOffset(0, TimingWire::CH_PERIOD)) == value
                       : p.bytes.size() == REQ_SET_CONFIG &&
                             HubBytes::u16be(b, HDR_PAYLOAD + ConfigBlock::GATE_TIME_BE) == value;
            if (carries)
                sent = &p;
        } else if (p.command == readCommand) {
            (sent ? back : before).push_back(&p);
        }
    }
    if (!sent)
        return;
    ++s.arrived;
    s.toWire.push_back(us(sent->ns - handled));
    // The reply that answered a request: the first one of its command after it.
    const auto replyTo = [&wire](const WireTap::Seen *request) -> const WireTap::Seen * {
        for (const WireTap::Seen &p : wire)
            if (!p.toHub && p.ns >= request->ns && p.command == request->command)
                return &p;
        return nullptr;
    };
    if (!before.empty())
        s.toFirstRead.push_back(us(before.front()->ns - handled));
    for (size_t i = 0; i < before.size(); ++i) {
        const qint64 next = i + 1 < before.size() ? before[i + 1]->ns : sent->ns;
        s.readBefore.push_back(us(next - before[i]->ns));
        if (const WireTap::Seen *r = replyTo(before[i]))
            s.readBeforeHub.push_back(us(r->ns - before[i]->ns));
        ++s.reads;
    }
    if (taken)
        s.write.push_back(us(taken->ns - sent->ns));
    if (!verified)
        return;
    ++s.verified;
    s.toVerified.push_back(us(reported - handled));
    if (taken && !back.empty())
        s.pause.push_back(us(back.front()->ns - taken->ns));
    for (size_t i = 0; i < back.size(); ++i) {
        const qint64 next = i + 1 < back.size() ? back[i + 1]->ns : reported;
        s.readBack.push_back(us(next - back[i]->ns));
        if (const WireTap::Seen *r = replyTo(back[i]))
            s.readBackHub.push_back(us(r->ns - back[i]->ns));
        ++s.readBacks;
    }
}

// Round trips of a bare socket to the emulated hub with the same request: the floor under
// any exchange. warmUp: round trips made first and not counted.
std::vector<double> plainRoundTrips(const QByteArray &request, int count, int warmUp)
{
    std::vector<double> out;
    const int fd = TestNet::openUdp(TestNet::ip("127.0.0.1"), 0);
    if (fd < 0)
        return out;
    quint8 reply[MAX_DATAGRAM];
    for (int i = 0; i < count + warmUp; ++i) {
        const qint64 t0 = wallNs();
        TestNet::sendTo(fd, request, TestNet::ip(kHub), HUB_PORT);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0 || ::recv(fd, reply, sizeof reply, 0) <= 0)
            continue;
        if (i >= warmUp)
            out.push_back(double(wallNs() - t0) / 1000.0);
    }
    ::close(fd);
    return out;
}

// The loop runUntil runs; what it waits for quits it (no polling timer wakes the thread).
QEventLoop *waiting = nullptr;

void wake()
{
    if (waiting)
        waiting->quit();
}

// Runs this thread's event loop until done() holds when wake() is called, or ms passed; false
// on time-out.
bool runUntil(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(ms);
    waiting = &loop;
    while (!done() && limit.isActive())
        loop.exec();
    waiting = nullptr;
    return done();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int edits = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int spacingMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 50;

    const QJsonObject hubJson{{"address", kHub}, {"kind", 20}, {"serial", 20240001}, {"living", false}};
    HubSim sim;
    if (!sim.start(QJsonDocument(QJsonObject{{"hubs", QJsonArray{hubJson}}}).toJson(), {QStringLiteral("--static")})) {
        std::fprintf(stderr, "%s\n(run inside tests/netns-run.sh)\n", qPrintable(sim.output()));
        return 1;
    }
    WireTap tap(TestNet::ip(kHub));
    QString error;
    if (!tap.Start(&error)) {
        std::fprintf(stderr, "%s (run inside tests/netns-run.sh)\n", qPrintable(error));
        return 1;
    }

    // A session as an open view has it: refreshes running, its blocks loaded.
    HubSession session;
    session.Open(TestEnv::emulatedHub(20, kHub, 20240001, "Edit bench"), TimingPolicy::RefreshPeriodMs());
    QObject::connect(&session, &HubSession::loaded, wake);
    session.SetActive(true);
    if (!runUntil([&] { return session.IsLoaded(); }, 10000)) {
        std::fprintf(stderr, "the session did not load the hub's blocks\n");
        return 1;
    }

    bool reported = false;
    EditWriter::Outcome outcome = EditWriter::Outcome::NotTaken;
    qint64 reportedNs = 0;
    QObject::connect(&session, &HubSession::written, [&](EditWriter::Outcome o, const EditWriter::Write &) {
        reportedNs = wallNs();
        outcome = o;
        reported = true;
        wake();
    });

    struct Made
    {
        bool timing;
        quint32 value;
        qint64 handled, reported;
        bool verified;
    };
    std::vector<Made> made;
    std::vector<double> idleConfig, idleTiming;  // plain round trips after the same idle gap as an edit
    // Half the spacing before the plain round trip, half before the edit.
    const auto gap = [spacingMs] {
        QEventLoop loop;
        QTimer::singleShot(spacingMs / 2, &loop, &QEventLoop::quit);
        loop.exec();
    };
    for (int i = 0; i < 2 * edits; ++i) {
        // Configuration edits first, then timing edits; each carries a value of its own so that
        // its write can be told apart on the wire.
        const bool timing = i >= edits;
        const int k = timing ? i - edits : i;
        const quint32 value = timing ? quint32(10000 + k) : quint32(100 + k);
        // A plain round trip with the same request after the same idle gap: the hub and the
        // machine are as awake for it as for the edit's first read.
        gap();
        const std::vector<double> one =
            plainRoundTrips(timing ? HubCommands::BuildGetTiming(0) : HubCommands::BuildGetConfig(), 1, 0);
        std::vector<double> &idle = timing ? idleTiming : idleConfig;
        idle.insert(idle.end(), one.begin(), one.end());
        gap();
        reported = false;
        HubDevice &device = session.Device();
        const qint64 handled = wallNs();
        if (timing) {
            TimingRecord record;
            device.GetTimingRecord(0, &record);
            record.setPeriod(0, value * 100);  // ns; the hub keeps 100-ns units
            device.SetTimingRecord(0, &record);
            session.QueueTiming();
        } else {
            device.SetGateTime(int(value));
            session.QueueConfig();
        }
        runUntil([&] { return reported; }, 10000);
        made.push_back({timing, value, handled, reported ? reportedNs : wallNs(),
                        reported && outcome == EditWriter::Outcome::Verified});
    }
    // The last replies reach the tap a moment after the writer's report.
    QEventLoop settle;
    QTimer::singleShot(50, &settle, &QEventLoop::quit);
    settle.exec();
    const std::vector<WireTap::Seen> wire = tap.Take();

    session.SetActive(false);
    const std::vector<double> plainConfig = plainRoundTrips(HubCommands::BuildGetConfig(), 200, 20);
    const std::vector<double> plainTiming = plainRoundTrips(HubCommands::BuildGetTiming(0), 200, 20);

    Series config, timing;
    for (const Made &m : made)
        takeEdit(wire, m.handled, m.reported, m.timing, m.value, m.verified, m.timing ? timing : config);

    std::printf("Edit latency through a HubSession on this thread's event loop, emulated twelve-port hub %s\n", kHub);
    std::printf("%d configuration and %d timing edits, %d ms between an edit's report and the next edit\n"
                "(a plain round trip in the middle of each gap);\n"
                "wire times from kernel time stamps on lo; the pause after a write is %d ms\n\n",
                edits, edits, spacingMs, TimingPolicy::AfterWriteMs());
    const char *header = "  %-46s %6s %11s %11s %11s %11s\n";
    for (const Series *s : {&config, &timing}) {
        const bool t = s == &timing;
        std::printf(header, t ? "timing edit (reads 5 records before, 5 back)" : "configuration edit (1 read before, 1 back)",
                    "n", "min us", "median us", "p99 us", "max us");
        printRow("click -> first read before on the wire", s->toFirstRead);
        printRow("read before, each exchange", s->readBefore);
        printRow("  of it the hub's (request -> reply)", s->readBeforeHub);
        printRow("click-to-wire (the hub receives the write)", s->toWire);
        printRow("write (request -> reply)", s->write);
        printRow("pause after the write", s->pause);
        printRow("read back, each exchange", s->readBack);
        printRow("  of it the hub's (request -> reply)", s->readBackHub);
        printRow("click-to-verified (writer reports verified)", s->toVerified);
        std::printf("  edits %d, reached the hub %d, verified %d; reads before %d, reads back %d; "
                    "status reads meanwhile %d\n\n",
                    s->edits, s->arrived, s->verified, s->reads, s->readBacks, s->statusReads);
    }
    std::printf(header, "plain loopback round trip, bare socket", "n", "min us", "median us", "p99 us", "max us");
    printRow("GET_CONFIG, after the idle gap an edit has", idleConfig);
    printRow("GET_TIMING, after the idle gap an edit has", idleTiming);
    printRow("GET_CONFIG, back to back", plainConfig);
    printRow("GET_TIMING, back to back", plainTiming);

    // The goal is read against the round trip made under the edits' own conditions.
    const double rttConfig = median(idleConfig), rttTiming = median(idleTiming);
    const double goalConfig = rttConfig + 1000.0, goalTiming = rttTiming + 1000.0;
    const double wireConfig = median(config.toWire), wireTiming = median(timing.toWire);
    std::printf("\ngoal: an edit reaches the hub within one round trip plus 1 ms of the click being handled\n"
                "      (the read before the write is one round trip)\n");
    std::printf("  configuration edit: click-to-wire median %.1f us, goal %.1f us (%.1f + 1000): %s\n", wireConfig,
                goalConfig, rttConfig, wireConfig <= goalConfig ? "met" : "NOT MET");
    std::printf("  timing edit:        click-to-wire median %.1f us, goal %.1f us (%.1f + 1000): %s"
                " (its read before is %d exchanges)\n",
                wireTiming, goalTiming, rttTiming, wireTiming <= goalTiming ? "met" : "NOT MET", TIMING_RECORD_COUNT);
    std::printf("  in round trips: configuration %.1f, timing %.1f (plain round trip = 1)\n", wireConfig / rttConfig,
                wireTiming / rttTiming);

    const int lost = (config.edits - config.arrived) + (timing.edits - timing.arrived);
    const int unverified = (config.edits - config.verified) + (timing.edits - timing.verified);
    if (lost)
        std::printf("edits that never reached the hub: %d\n", lost);
    if (unverified)
        std::printf("edits the writer did not report verified: %d\n", unverified);
    return lost == 0 && unverified == 0 ? 0 : 1;
}
