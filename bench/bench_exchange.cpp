// Round trip of CMD_GET_STATUS through SendRecv to a hub stand-in on loopback, beside the
// round trip of a plain socket to the same stand-in, measured in the same run, in alternating
// rounds so that both see the same load. Goal: SendRecv's median at most 1.5 times the plain
// socket's; its 99th percentile is printed beside it.
// Run inside the loopback-only namespace: tests/netns-run.sh build/bench/bench_exchange
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubCommands.h"
#include "hub/wire/BlockingExchange.h"
#include "hub/wire/HubDiscovery.h"
#include "hub/wire/PacketTrace.h"
#include "support/UdpResponder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = 20, perRound = 100;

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

    for (int i = 0; i < 100; ++i) {  // warm up both paths
        viaSendRecv();
        viaPlainSocket();
    }
    std::vector<double> exchange, plain;
    int failures = 0;
    QElapsedTimer t;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < perRound; ++i) {
            t.start();
            failures += viaSendRecv() ? 0 : 1;
            exchange.push_back(double(t.nsecsElapsed()) / 1000.0);
        }
        for (int i = 0; i < perRound; ++i) {
            t.start();
            failures += viaPlainSocket() ? 0 : 1;
            plain.push_back(double(t.nsecsElapsed()) / 1000.0);
        }
    }
    ::close(plainFd);

    const double em = percentile(exchange, 0.5), ep = percentile(exchange, 0.99);
    const double pm = percentile(plain, 0.5), pp = percentile(plain, 0.99);
    std::printf("CMD_GET_STATUS round trip on loopback, %d exchanges each, %d failures\n",
                rounds * perRound, failures);
    std::printf("%-22s %12s %12s\n", "", "median us", "p99 us");
    std::printf("%-22s %12.1f %12.1f\n", "SendRecv", em, ep);
    std::printf("%-22s %12.1f %12.1f\n", "plain socket", pm, pp);
    std::printf("%-22s %12.2f %12.2f   (goal: median at most 1.50)\n", "ratio", em / pm, ep / pp);
    return failures == 0 ? 0 : 1;
}
