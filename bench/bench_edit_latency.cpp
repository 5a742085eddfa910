// Edit-to-wire latency: how long after QueueTiming in the editing thread the hub receives the
// CMD_SET_TIMING that carries the edit, through the queue thread of a view (20-ms passes).
// Printed beside the plain loopback round trip of a bare socket in the same run.
//
// Run inside the loopback-only namespace:
//   tests/netns-run.sh build/bench/bench_edit_latency [edits] [spacing-ms]
#include "hub/model/HubDevice.h"
#include "hub/session/QueueThread.h"
#include "support/UdpResponder.h"

#include <QCoreApplication>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr quint32 kHubAddress = 0x7F000002; // 127.0.0.2

// Emulated hub: accepts everything, notes when each timing write arrived, keyed by the first
// channel period of record 0 as it travels on the wire.
class Hub
{
public:
    bool start()
    {
        listener = std::make_unique<TestNet::UdpListener>(
            kHubAddress, HUB_PORT, [this](int fd, const QByteArray &in, quint32 from, quint16 fromPort) {
                onDatagram(fd, in, from, fromPort);
            });
        return listener->ok();
    }
    void stop() { listener.reset(); }
    bool arrival(quint32 wirePeriod, Clock::time_point *at)
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = arrivals.find(wirePeriod);
        if (it == arrivals.end())
            return false;
        *at = it->second;
        return true;
    }

private:
    void onDatagram(int fd, const QByteArray &datagram, quint32 from, quint16 fromPort)
    {
        const Clock::time_point now = Clock::now();
        if (datagram.size() < HEADER_SIZE)
            return;
        const auto *in = reinterpret_cast<const quint8 *>(datagram.constData());
        if (in[HDR_COMMAND] == CMD_SET_TIMING && datagram.size() == REQ_SET_TIMING) {
            const quint32 period = HubBytes::u32(in, HDR_PAYLOAD + TimingWire::channelOffset(0, TimingWire::CH_PERIOD));
            std::lock_guard<std::mutex> guard(lock);
            arrivals.emplace(period, now);
        }
        QByteArray reply(HEADER_SIZE, '\0');
        auto *out = reinterpret_cast<quint8 *>(reply.data());
        std::memcpy(out, REQUEST_MAGIC, MAGIC_SIZE);
        HubBytes::setU16(out, HDR_LENGTH, HEADER_SIZE);
        out[HDR_COMMAND] = in[HDR_COMMAND];
        TestNet::sendTo(fd, reply, from, fromPort);
    }

    std::mutex lock;
    std::map<quint32, Clock::time_point> arrivals;
    std::unique_ptr<TestNet::UdpListener> listener; // last: its thread uses the members above
};

double us(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

void report(const char *what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * (v.size() - 1) + 0.5))]; };
    std::printf("%-34s %6zu %12.1f %12.1f %12.1f %12.1f\n", what, v.size(), v.front(), at(0.5), at(0.99), v.back());
}

// Round trips of a bare socket to the emulated hub: the floor under any exchange.
std::vector<double> plainRoundTrips(int count)
{
    std::vector<double> out;
    const int fd = TestNet::openUdp(0x7F000001, 0);
    QByteArray request(HEADER_SIZE, '\0');
    auto *bytes = reinterpret_cast<quint8 *>(request.data());
    std::memcpy(bytes, REQUEST_MAGIC, MAGIC_SIZE);
    HubBytes::setU16(bytes, HDR_LENGTH, HEADER_SIZE);
    bytes[HDR_COMMAND] = CMD_GET_STATUS;
    for (int i = 0; i < count; ++i) {
        const Clock::time_point t0 = Clock::now();
        TestNet::sendTo(fd, request, kHubAddress, HUB_PORT);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        quint8 reply[MAX_DATAGRAM];
        if (::recv(fd, reply, sizeof reply, 0) > 0)
            out.push_back(us(Clock::now() - t0));
    }
    ::close(fd);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int edits = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int spacingMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 250;

    Hub hub;
    if (!hub.start()) {
        std::fprintf(stderr, "cannot bind 127.0.0.2:%d (run inside tests/netns-run.sh)\n", HUB_PORT);
        return 1;
    }

    HubInfo info;
    std::memset(&info, 0, sizeof info);
    info.recordSize = sizeof info;
    info.kind = 1;
    info.hubAddress = kHubAddress;
    info.adapterAddress = 0x7F000001;
    auto device = std::make_unique<HubDevice>();
    device->Open(info);
    QueueThread writer;
    writer.Setup(device.get(), 20);
    writer.start();

    std::vector<double> latencies;
    int lost = 0;
    TimingRecord record;
    record.clear();
    for (int i = 0; i < edits; ++i) {
        // every edit gets a period of its own, so its arrival can be told apart
        const quint32 wirePeriod = 10000 + quint32(i);
        record.setPeriod(0, wirePeriod * 100);
        device->SetTimingRecord(0, &record);
        const Clock::time_point t0 = Clock::now();
        device->QueueTiming();
        Clock::time_point arrived;
        bool seen = false;
        while (Clock::now() - t0 < std::chrono::seconds(5) && !(seen = hub.arrival(wirePeriod, &arrived)))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (seen)
            latencies.push_back(us(arrived - t0));
        else
            ++lost;
        // let the writer finish the exchange and its pause, as an operator's next press would
        std::this_thread::sleep_for(std::chrono::milliseconds(spacingMs));
    }
    writer.Stop();
    const std::vector<double> baseline = plainRoundTrips(std::max(200, edits));
    hub.stop();

    std::printf("edit-to-wire latency, queue thread pass 20 ms, %d ms between edits\n", spacingMs);
    std::printf("%-34s %6s %12s %12s %12s %12s\n", "", "n", "min us", "median us", "p99 us", "max us");
    if (!latencies.empty())
        report("QueueTiming -> hub has SET_TIMING", latencies);
    if (!baseline.empty())
        report("plain loopback round trip", baseline);
    if (lost)
        std::printf("edits that never reached the hub: %d\n", lost);
    return lost ? 1 : 0;
}
