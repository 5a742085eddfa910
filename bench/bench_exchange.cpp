// Round trip of CMD_GET_STATUS to a hub stand-in on loopback through the hub link, beside the
// round trip of a plain socket to the same stand-in, measured in the same run in alternating
// rounds so that all paths see the same load. Two ways through the link: a request submitted
// with a callback on this thread's event loop (HubRequests::Submit, what a session does; the
// next request is submitted from the callback), and BlockingExchange::SendRecv (what zoq-hub
// does). Measured twice: on the machine as it is, and with both cores kept busy by a spinning
// thread per core. Goal: the link's median at most 1.2 times the plain socket's on a quiet
// machine, 1.5 times with both cores busy. Beside the times, the sleeps of the process's
// threads per exchange: each is a hand-over the exchange waits for, a count that the load
// moves far less than the time. Printed, never asserted: the exit code says whether every
// exchange was answered.
// Run inside the loopback-only namespace: tests/netns-run.sh build/bench/bench_exchange [rounds]
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubCommands.h"
#include "hub/protocol/NetHelpers.h"
#include "hub/wire/BlockingExchange.h"
#include "hub/wire/HubLink.h"
#include "hub/wire/HubRequests.h"
#include "support/UdpResponder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

struct Samples
{
    std::vector<double> submitted, blocking, plain;  // us per exchange
    // Times a thread of this process went to sleep, summed per path: each is a hand-over the
    // exchange waits on, a count the machine's load moves far less than the time.
    long sleepsSubmitted = 0, sleepsBlocking = 0, sleepsPlain = 0;
    int failures = 0;
};

long voluntarySwitches()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

// Keeps every core busy while it lives, as a build beside the program would.
class Spinners
{
public:
    explicit Spinners(int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this] {
                volatile unsigned long n = 0;
                while (!stop.load(std::memory_order_relaxed))
                    n = n + 1;
            });
    }
    ~Spinners()
    {
        stop = true;
        for (std::thread &t : threads)
            t.join();
    }

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int perRound = 100;

    // The hub: answers every request with a 146-byte accepted status reply, framed as hubs
    // frame it (length field filled, command named), or the link would not take it.
    QByteArray statusReply = TestNet::replyWith(0, QByteArray(REPLY_GET_STATUS - HEADER_SIZE, '\0'));
    statusReply[HDR_COMMAND] = char(CMD_GET_STATUS);
    TestNet::UdpResponder hub("127.0.0.2", [statusReply](const QByteArray &, QByteArray *reply) {
        *reply = statusReply;
        return true;
    });
    if (!hub.ok()) {
        std::fprintf(stderr, "cannot bind 127.0.0.2:%d (run inside tests/netns-run.sh)\n", HUB_PORT);
        return 1;
    }

    const QByteArray request = HubCommands::BuildGetStatus();
    const quint32 local = ParseIPv4(QStringLiteral("127.0.0.1"));
    const quint32 remote = ParseIPv4(QStringLiteral("127.0.0.2"));
    QByteArray buffer(REPLY_GET_STATUS, '\0');

    const int plainFd = TestNet::openUdp(TestNet::ip("127.0.0.1"), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(HUB_PORT);
    inet_pton(AF_INET, "127.0.0.2", &to.sin_addr);

    // The hub as a session knows it: its requests leave from the adapter's port 9999.
    HubInfo hubRecord;
    std::memset(&hubRecord, 0, sizeof hubRecord);
    hubRecord.recordSize = sizeof hubRecord;
    hubRecord.hubAddress = remote;
    hubRecord.adapterAddress = local;
    QObject context;  // the window's part: answers come back to it on this thread

    QElapsedTimer t;
    // count exchanges submitted one after another, each from the callback of the one before.
    auto viaSubmit = [&](int count, std::vector<double> *out, int *failures) {
        QEventLoop loop;
        int left = count;
        std::function<void()> next = [&] {
            t.start();
            HubRequests::Submit(hubRecord, request, HubLink::Priority::Periodic, &context,
                                [&](int code, const QByteArray &reply) {
                const double us = double(t.nsecsElapsed()) / 1000.0;
                if (code != SENDRECV_OK || reply.size() != REPLY_GET_STATUS)
                    ++*failures;
                if (out)
                    out->push_back(us);
                if (--left > 0)
                    next();
                else
                    loop.quit();
            });
        };
        next();
        loop.exec();
    };
    auto viaSendRecv = [&] {
        return BlockingExchange::SendRecv(request.constData(), request.size(), buffer.data(), buffer.size(), HUB_PORT,
                                          TIMEOUT_GET_STATUS, local, remote, LOCAL_PORT, false) == SENDRECV_OK;
    };
    auto viaPlainSocket = [&] {
        char in[2048];
        ::sendto(plainFd, request.constData(), size_t(request.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        pollfd p{plainFd, POLLIN, 0};
        if (::poll(&p, 1, TIMEOUT_GET_STATUS) <= 0)
            return false;
        return ::recv(plainFd, in, sizeof in, 0) == REPLY_GET_STATUS;
    };

    auto measure = [&](Samples &s) {
        for (int r = 0; r < rounds; ++r) {
            long before = voluntarySwitches();
            viaSubmit(perRound, &s.submitted, &s.failures);
            s.sleepsSubmitted += voluntarySwitches() - before;
            before = voluntarySwitches();
            for (int i = 0; i < perRound; ++i) {
                t.start();
                s.failures += viaSendRecv() ? 0 : 1;
                s.blocking.push_back(double(t.nsecsElapsed()) / 1000.0);
            }
            s.sleepsBlocking += voluntarySwitches() - before;
            before = voluntarySwitches();
            for (int i = 0; i < perRound; ++i) {
                t.start();
                s.failures += viaPlainSocket() ? 0 : 1;
                s.plain.push_back(double(t.nsecsElapsed()) / 1000.0);
            }
            s.sleepsPlain += voluntarySwitches() - before;
        }
    };

    int warmFailures = 0;
    viaSubmit(100, nullptr, &warmFailures);  // warm up every path
    for (int i = 0; i < 100; ++i) {
        viaSendRecv();
        viaPlainSocket();
    }
    QByteArray load;
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        load = loadavg.readAll().trimmed();

    Samples quiet, busy;
    measure(quiet);
    {
        const Spinners spinners(int(std::max(2u, std::thread::hardware_concurrency())));
        measure(busy);
    }
    ::close(plainFd);

    std::printf("CMD_GET_STATUS round trip on loopback, %d exchanges per path and phase, %d rounds of %d in turn\n",
                rounds * perRound, rounds, perRound);
    std::printf("load average before the run: %s (the machine is shared: \"as it is\" may not be quiet)\n",
                load.constData());
    std::printf("%-36s %11s %11s %11s %11s %8s   %s\n", "", "median us", "p99 us", "median x", "p99 x", "sleeps",
                "goal (median)");
    auto row = [](const char *what, const std::vector<double> &v, const std::vector<double> &plain, long sleeps,
                  const char *goal) {
        const double m = percentile(v, 0.5), p = percentile(v, 0.99);
        const double pm = percentile(plain, 0.5), pp = percentile(plain, 0.99);
        std::printf("%-36s %11.1f %11.1f %11.2f %11.2f %8.2f   %s\n", what, m, p, pm > 0 ? m / pm : 0.0,
                    pp > 0 ? p / pp : 0.0, v.empty() ? 0.0 : double(sleeps) / double(v.size()), goal);
    };
    for (const Samples *s : {&quiet, &busy}) {
        const bool b = s == &busy;
        std::printf("%s\n", b ? "both cores busy (a spinning thread per core)" : "the machine as it is");
        row("  Submit, callback on this thread", s->submitted, s->plain, s->sleepsSubmitted,
            b ? "<= 1.5 x plain" : "<= 1.2 x plain");
        row("  BlockingExchange::SendRecv", s->blocking, s->plain, s->sleepsBlocking, b ? "<= 1.5 x plain" : "<= 1.2 x plain");
        row("  plain socket", s->plain, s->plain, s->sleepsPlain, "");
    }
    const double ratios[] = {percentile(quiet.submitted, 0.5) / percentile(quiet.plain, 0.5),
                             percentile(quiet.blocking, 0.5) / percentile(quiet.plain, 0.5),
                             percentile(busy.submitted, 0.5) / percentile(busy.plain, 0.5),
                             percentile(busy.blocking, 0.5) / percentile(busy.plain, 0.5)};
    std::printf("sleeps: times a thread of this process went to sleep per exchange (voluntary context switches),\n"
                "the stand-in hub's thread included (about one per exchange on every path)\n");
    std::printf("goal: median at most 1.2 x plain as it is: Submit %s, SendRecv %s; at most 1.5 x with both cores "
                "busy: Submit %s, SendRecv %s\n",
                ratios[0] <= 1.2 ? "met" : "NOT MET", ratios[1] <= 1.2 ? "met" : "NOT MET",
                ratios[2] <= 1.5 ? "met" : "NOT MET", ratios[3] <= 1.5 ? "met" : "NOT MET");
    const int failures = quiet.failures + busy.failures + warmFailures;
    if (failures)
        std::printf("exchanges without their answer: %d\n", failures);
    return failures == 0 ? 0 : 1;
}
