// Fault soak: the exchange against emulated hubs that ignore 20 % of the requests, delay and
// duplicate some replies, send some from another address and hold some back past the
// requester's time-out, so that they land in its next exchange.
//
// Two threads exchange as fast as they can, each waiting for its answers (as zoq-hub does):
// one with hub A, one alternating between hub B and hub D, whose replies leave byte 6 zero;
// both read hub C now and then, waiting for the edit writer's exchanges with it (one exchange
// with a hub at a time). Meanwhile, on the main thread's event loop, an edit writer on a
// HubDevice takes a view's worth of edits to hub C (a configuration and a timing change every
// 10 ms): it reads before each write, writes, pauses and reads back, with the time-outs and the
// pause scaled to the exchanging threads' time-out. Every hub's blocks differ, so each reply
// shows whose answer it is. Printed: per hub, the exchanges, answers, time-outs and misattributed replies (a reply
// that answers another request, goal 0; "passed decoder" are those the command decoders
// would also have taken, the harmful kind), the datagrams the exchange dropped by reason,
// exchanges per second, the writer's outcomes, and whether hub C ends with the newest edit.
//
// Run inside the loopback-only namespace:
//   tests/netns-run.sh build/bench/bench_soak [exchanges]     (default 10000)
#include "hub/wire/HubLink.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubCommands.h"
#include "hub/model/HubDevice.h"
#include "hub/protocol/NetHelpers.h"
#include "hub/wire/BlockingExchange.h"
#include "hub/wire/HubDiscovery.h"
#include "hub/wire/PacketTrace.h"
#include "hub/session/EditWriter.h"
#include "hub/wire/TimingPolicy.h"
#include "support/HubSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kTimeoutMs = 60;  // short, so that 20 % silent requests do not make the run slow
constexpr int kEditMs = 10;

struct Hub
{
    const char *name;
    const char *address;
    int marker;  // base temperature, configuration byte 12, PTP address and timing periods
};
const Hub kHubs[] = {{"A", "127.0.0.2", 31}, {"B", "127.0.0.3", 32}, {"C", "127.0.0.4", 33},
                     {"D (byte 6 zero)", "127.0.0.5", 34}};
constexpr int kEdited = 2;  // hub C

quint32 periodOf(int marker, int record) { return quint32(marker * 10 + record + 1) * 100000u; }

QByteArray hubSet()
{
    QByteArray json = "{\"hubs\": [";
    for (int h = 0; h < 4; ++h) {
        const Hub &hub = kHubs[h];
        QByteArray timing = "[";
        for (int i = 0; i < 5; ++i)
            timing += QByteArray(i ? "," : "") + "{\"channels\": [{\"periodNs\": " +
                      QByteArray::number(periodOf(hub.marker, i)) + ", \"exposureNs\": 1000, \"phaseNs\": 0}]}";
        timing += "]";
        QByteArray config(CONFIG_BLOCK_SIZE, '\0');
        config[12] = char(hub.marker);
        json += QByteArray(h ? "," : "") + "{\"address\": \"" + hub.address + "\", \"kind\": 0, \"serial\": " +
                QByteArray::number(100 + h) + ", \"living\": false, \"modules\": [1, 2, 3, 6], " +
                "\"base\": {\"temperature\": " + QByteArray::number(hub.marker) + "}, " +
                "\"config\": \"" + config.toHex() + "\", \"timing\": " + timing + ", " +
                "\"baseInfo\": {\"ptpMode\": 1, \"ptpAddress\": \"10.0.0." + QByteArray::number(hub.marker) + "\"}, " +
                "\"faults\": {\"dropRequestShare\": 0.2, \"delayMs\": 15, \"delayShare\": 0.1, " +
                "\"duplicateAfterMs\": 5, \"duplicateShare\": 0.1, \"replyFrom\": \"127.0.0." +
                QByteArray::number(20 + h) + "\", \"replyFromShare\": 0.05, \"lateShare\": 0.05" +
                (h == 3 ? ", \"zeroCommandByte\": true" : "") + "}}";
    }
    return json + "]}";
}

struct Tally
{
    std::atomic<long> exchanges{0}, answered{0}, timeouts{0}, failed{0}, wrong{0}, wrongDecoded{0};
};

// One request of the cycle n, its exchange, and the check of what came back.
void exchangeOnce(int hub, int n, Tally &t)
{
    const Hub &h = kHubs[hub];
    const int kind = n % 8;  // status, configuration, timing records 0 to 4, base information
    QByteArray request;
    int capacity;
    if (kind == 0) {
        request = HubCommands::BuildGetStatus();
        capacity = REPLY_GET_STATUS;
    } else if (kind == 1) {
        request = HubCommands::BuildGetConfig();
        capacity = REPLY_GET_CONFIG;
    } else if (kind < 7) {
        request = HubCommands::BuildGetTiming(quint32(kind - 2));
        capacity = REPLY_GET_TIMING;
    } else {
        request = HubCommands::BuildGetBaseInfo();
        capacity = REPLY_GET_BASE_INFO;
    }
    QByteArray reply(capacity, '\0');
    int length = 0;
    const int rc = BlockingExchange::SendRecv(request.constData(), request.size(), reply.data(), capacity, HUB_PORT,
                                        kTimeoutMs, ParseIPv4(QStringLiteral("127.0.0.1")),
                                        ParseIPv4(QLatin1String(h.address)), LOCAL_PORT, false, &length);
    ++t.exchanges;
    if (rc == SENDRECV_TIMEOUT) {
        ++t.timeouts;
        return;
    }
    reply.truncate(length);
    const quint8 *p = reinterpret_cast<const quint8 *>(reply.constData());
    bool right = rc == SENDRECV_OK && reply.size() == capacity;
    bool decoded = false;
    if (kind == 0) {
        StatusBlock s;
        decoded = HubCommands::DecodeStatusReply(reply, 0, s);
        right = right && p[HDR_PAYLOAD + StatusBlock::BOARD_TEMP] == h.marker;
    } else if (kind == 1) {
        ConfigBlock c;
        decoded = HubCommands::DecodeConfigReply(reply, c);
        right = right && p[HDR_PAYLOAD + 12] == h.marker;
    } else if (kind < 7) {
        TimingRecord r;
        decoded = HubCommands::DecodeTimingReply(reply, r);
        right = right && r.index() == quint32(kind - 2);
        if (hub != kEdited)  // hub C's records change with the edits
            right = right && r.period(0) == periodOf(h.marker, kind - 2);
    } else {
        int mode = 0;
        quint32 ptp = 0, second = 0;
        decoded = HubCommands::DecodeBaseInfoReply(reply, mode, ptp, second);
        right = right && ptp == (0x0A000000u | quint32(h.marker));
    }
    if (right) {
        ++t.answered;
        return;
    }
    if (rc == SENDRECV_FAILED && reply.size() == capacity) {
        // Too long for this request: another request's reply, which the exchange refused.
        ++t.wrong;
        return;
    }
    if (rc != SENDRECV_OK) {
        ++t.failed;
        return;
    }
    ++t.wrong;
    if (decoded)
        ++t.wrongDecoded;
}

struct Edits
{
    int made = 0;
    int newestGate = -1;
    quint32 newestPeriod = 0;
    int verified = 0, refused = 0, notTaken = 0;
};

// An operator holding a plus button: a configuration and a timing edit every 10 ms, handed to
// the writer as a view hands them, on the main thread.
void edit(HubDevice &device, EditWriter &writer, Edits &e)
{
    const int k = ++e.made;
    const int gate = k % 1000;
    const quint32 period = 1000000u + quint32(k) * 100u;
    device.SetGateTime(gate);
    writer.ConfigEdited();
    TimingRecord r;
    device.GetTimingRecord(1, &r);
    r.setPeriod(0, period);
    device.SetTimingRecord(1, &r);
    writer.TimingEdited();
    e.newestGate = gate;
    e.newestPeriod = period;
}

// Runs the main thread's event loop until done() or ms passed.
void runUntil(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
}

// The blocks hub C took last, from the emulator's record (requests it ignored are skipped).
bool lastApplied(HubSim &sim, int command, QByteArray *bytes, int *received)
{
    *received = 0;
    bool found = false;
    for (const HubSim::Record &r : sim.records(command)) {
        if (r.hub != kEdited)
            continue;
        ++*received;
        if (r.faults.contains(QStringLiteral("dropRequest")))
            continue;
        *bytes = r.bytes;
        found = true;
    }
    return found;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? qMax(100, atoi(argv[1])) : 10000;

    HubSim sim;
    if (!sim.start(hubSet(), {QStringLiteral("--static")})) {
        std::fprintf(stderr, "%s\n", qPrintable(sim.output()));
        return 1;
    }

    // The writer's exchanges wait as long as the threads' do, and its pause after a write is
    // as much shorter.
    TimingPolicy::SetScale(double(kTimeoutMs) / TIMEOUT_SET_CONFIG);
    HubLink::instance();  // made here, before the threads use it

    HubInfo info;
    std::memset(&info, 0, sizeof info);
    info.recordSize = sizeof info;
    info.hubAddress = ParseIPv4(QLatin1String(kHubs[kEdited].address));
    info.adapterAddress = ParseIPv4(QStringLiteral("127.0.0.1"));
    HubDevice device;
    device.Open(info);
    // What a view reads before its first edit: hub C's blocks as the hub set describes them.
    ConfigBlock config0;
    config0.clear();
    config0.bytes[12] = quint8(kHubs[kEdited].marker);
    device.AcceptConfig(config0);
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
        TimingRecord r;
        r.clear();
        r.setIndex(quint32(i));
        r.setPeriod(0, periodOf(kHubs[kEdited].marker, i));
        r.setExposure(0, 1000);
        device.AcceptTiming(i, r);
    }
    EditWriter writer(device);
    Edits edits;
    QObject::connect(&writer, &EditWriter::written, [&edits](EditWriter::Outcome o, const EditWriter::Write &) {
        (o == EditWriter::Outcome::Verified ? edits.verified
                                            : o == EditWriter::Outcome::Refused ? edits.refused : edits.notTaken)++;
    });
    QTimer editor;
    QObject::connect(&editor, &QTimer::timeout, [&] { edit(device, writer, edits); });
    editor.start(kEditMs);

    Tally tallies[4];
    std::atomic<int> next{0};
    std::atomic<int> running{2};
    QElapsedTimer clock;
    clock.start();
    auto drive = [&](int first, int second) {
        for (int n = 0;; ++n) {
            if (next.fetch_add(1) >= total)
                break;
            int hub = (n / 8) % 2 == 0 ? first : second;
            if (n % 100 == 99)
                hub = kEdited;  // now and then beside the writer's exchanges, which it waits for
            exchangeOnce(hub, n, tallies[hub]);
        }
        --running;
    };
    std::thread one(drive, 0, 0);
    std::thread two(drive, 1, 3);
    runUntil([&] { return running == 0; }, 3600000);
    one.join();
    two.join();
    const double seconds = clock.nsecsElapsed() / 1e9;
    editor.stop();

    // The writer sends again what the hub did not answer; give it time to finish.
    runUntil([&] { return !writer.IsBusy(); }, 30000);
    const bool settled = !writer.IsBusy();
    QByteArray config, timing;
    int configWrites = 0, timingWrites = 0;
    bool newest = false;
    QElapsedTimer settle;
    settle.start();
    // The emulator writes its record as it answers: the last write may take a moment to show.
    while (settle.elapsed() < 5000) {
        const bool c = lastApplied(sim, CMD_SET_CONFIG, &config, &configWrites);
        const bool t = lastApplied(sim, CMD_SET_TIMING, &timing, &timingWrites);
        if (c && t) {
            const quint8 *cp = reinterpret_cast<const quint8 *>(config.constData());
            const quint8 *tp = reinterpret_cast<const quint8 *>(timing.constData());
            const int gate = HubBytes::u16be(cp, HDR_PAYLOAD + ConfigBlock::GATE_TIME_BE);
            const quint32 period = HubBytes::u32(tp, HDR_PAYLOAD + TIMING_RECORD_SIZE +
                                                          TimingWire::channelOffset(0, TimingWire::CH_PERIOD));
            newest = gate == edits.newestGate && period * 100u == edits.newestPeriod;
            if (newest)
                break;
        }
        runUntil([] { return false; }, 200);
    }
    writer.Stop();

    long exchanges = 0, wrong = 0, wrongDecoded = 0;
    std::printf("Fault soak: %d exchanges from two threads in %.1f s, time-out %d ms\n", total, seconds, kTimeoutMs);
    std::printf("hub faults: 20%% requests ignored, 10%% replies delayed 15 ms, 10%% duplicated, 5%% from "
                "another address, 5%% late (after the next request)\n\n");
    std::printf("%-16s %10s %10s %10s %8s %14s %14s\n", "hub", "exchanges", "answered", "time-outs", "failed",
                "misattributed", "passed decoder");
    for (int h = 0; h < 4; ++h) {
        const Tally &t = tallies[h];
        std::printf("%-16s %10ld %10ld %10ld %8ld %14ld %14ld\n", kHubs[h].name, t.exchanges.load(),
                    t.answered.load(), t.timeouts.load(), t.failed.load(), t.wrong.load(), t.wrongDecoded.load());
        exchanges += t.exchanges;
        if (h != 3) {
            wrong += t.wrong;
            wrongDecoded += t.wrongDecoded;
        }
    }
    const HubLink::Dropped d = HubLink::instance()->dropped();
    std::printf("\ndatagrams dropped by the exchange: %llu late (answered another request), %llu nobody waited "
                "for, %llu malformed, %llu queued before a request\n",
                static_cast<unsigned long long>(d.stale), static_cast<unsigned long long>(d.unsolicited),
                static_cast<unsigned long long>(d.malformed), static_cast<unsigned long long>(d.beforeRequest));
    std::printf("exchanges per second: %.0f\n", double(exchanges) / seconds);
    std::printf("misattributed replies, hubs that fill byte 6: %ld (goal 0), %ld of them passed a decoder\n", wrong,
                wrongDecoded);
    std::printf("edits: %d made, hub C received %d configuration and %d timing writes\n", edits.made, configWrites,
                timingWrites);
    std::printf("writes the edit writer ended: %d verified, %d refused, %d not taken%s\n", edits.verified,
                edits.refused, edits.notTaken, settled ? "" : "; still busy 30 s after the last edit");
    std::printf("edits lost: %d (goal 0: hub C ends with the newest edit)\n", newest ? 0 : 1);
    return wrong == 0 && newest ? 0 : 1;
}
