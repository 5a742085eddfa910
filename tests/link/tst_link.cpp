// The hub link against emulated hubs: the order of requests to one hub, answers delivered to
// the asking context's thread and never to a context that is gone, cancelled requests that are
// never sent, and a silent hub that holds up nobody else.
#include "support/HubSim.h"

#include "hub/protocol/ExchangeResult.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubCommands.h"
#include "hub/wire/HubLink.h"
#include "hub/wire/BlockingExchange.h"
#include "hub/wire/HubDiscovery.h"
#include "hub/wire/PacketTrace.h"
#include "hub/wire/TimingPolicy.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <thread>

namespace {

// 127.0.0.3 answers status reads 300 ms late, the rest at once; 127.0.0.4 and .5 never answer.
const char *const kHubSet = R"({"hubs": [
    {"address": "127.0.0.3", "kind": 1, "living": false, "modules": [1, 2, 3, 6],
     "faults": {"commands": [3], "delayMs": 300}},
    {"address": "127.0.0.4", "kind": 1, "living": false, "faults": {"dropShare": 1}},
    {"address": "127.0.0.5", "kind": 1, "living": false, "faults": {"dropShare": 1}}
]})";

constexpr quint32 kHub3 = 0x7F000003;
constexpr quint32 kHub4 = 0x7F000004;
constexpr quint32 kHub5 = 0x7F000005;

HubLink::Request request(quint32 hub, const QByteArray &bytes, HubLink::Priority priority)
{
    HubLink::Request r;
    r.bytes = bytes;
    r.localAddress = 0x7F000001;
    r.localPort = LOCAL_PORT;
    r.remoteAddress = hub;
    r.remotePort = HUB_PORT;
    r.timeoutMs = TimingPolicy::TimeoutMs(quint8(bytes.at(HDR_COMMAND)));
    r.priority = priority;
    return r;
}

struct Answer
{
    int code = -1;
    QByteArray reply;
};

// Submits requests and collects their answers by ticket, in the test's thread.
class Answers : public QObject
{
public:
    quint64 Submit(const HubLink::Request &r)
    {
        auto ticket = std::make_shared<quint64>(0);
        *ticket = HubLink::instance()->Submit(r, this, [this, ticket](int code, const QByteArray &reply) {
            QVERIFY(QThread::currentThread() == thread());
            got[*ticket] = {code, reply};
            order.push_back(*ticket);
        });
        return *ticket;
    }
    bool waitFor(int count, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return int(got.size()) >= count; }, timeoutMs);
    }
    std::map<quint64, Answer> got;
    std::vector<quint64> order;
};

}  // namespace

class TestLink : public QObject
{
    Q_OBJECT

    HubSim sim;

private slots:
    void initTestCase()
    {
        QVERIFY2(sim.start(kHubSet), qPrintable(sim.output()));
    }

    void init() { sim.clearRecords(); }
    void cleanup() { TimingPolicy::Reset(); }

    // A base information read asked while periodic reads wait behind a slow one goes to the
    // hub before them; every answer carries the very datagram the hub sent.
    void operatorRequestGoesBeforePeriodicReads()
    {
        Answers answers;
        using P = HubLink::Priority;
        const quint64 first = answers.Submit(request(kHub3, HubCommands::BuildGetStatus(), P::Periodic));
        const quint64 second = answers.Submit(request(kHub3, HubCommands::BuildGetStatus(), P::Periodic));
        const quint64 config = answers.Submit(request(kHub3, HubCommands::BuildGetConfig(), P::Periodic));
        const quint64 info = answers.Submit(request(kHub3, HubCommands::BuildGetBaseInfo(), P::Operator));
        QVERIFY(answers.waitFor(4));
        QCOMPARE(answers.order, (std::vector<quint64>{first, info, second, config}));

        const QList<HubSim::Record> got = sim.records();
        QCOMPARE(got.size(), 4);
        const std::vector<int> commands{CMD_GET_STATUS, CMD_GET_BASE_INFO, CMD_GET_STATUS, CMD_GET_CONFIG};
        const std::vector<quint64> tickets{first, info, second, config};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(got[i].command, commands[size_t(i)]);
            QVERIFY(got[i].replied);
            const Answer &a = answers.got[tickets[size_t(i)]];
            QCOMPARE(a.code, SENDRECV_OK);
            QCOMPARE(a.reply, got[i].reply);
        }
    }

    // A hub that never answers keeps its own request until the deadline, while another hub on
    // the same socket is answered at once; the late one then ends as a time-out.
    void silentHubHoldsUpOnlyItself()
    {
        TimingPolicy::SetScale(0.2);
        Answers answers;
        QElapsedTimer clock;
        clock.start();
        const quint64 silent = answers.Submit(request(kHub4, HubCommands::BuildGetConfig(), HubLink::Priority::Periodic));
        const quint64 other = answers.Submit(request(kHub3, HubCommands::BuildGetConfig(), HubLink::Priority::Periodic));
        QVERIFY(answers.waitFor(1));
        QCOMPARE(answers.order.front(), other);
        QCOMPARE(answers.got[other].code, SENDRECV_OK);
        QVERIFY(answers.waitFor(2));
        QCOMPARE(answers.got[silent].code, SENDRECV_TIMEOUT);
        QVERIFY(answers.got[silent].reply.isEmpty());
        QVERIFY(clock.elapsed() >= TimingPolicy::TimeoutMs(CMD_GET_CONFIG));
    }

    // One timer serves the deadlines of every hub: a short wait asked after a long one ends
    // on its own time, not on the long one's, and the long one still runs its full length.
    void deadlinesOfSeveralHubsEndEachOnItsOwnTime()
    {
        TimingPolicy::SetScale(0.2);
        Answers answers;
        HubLink::Request slow = request(kHub4, HubCommands::BuildGetStatus(), HubLink::Priority::Periodic);
        HubLink::Request quick = request(kHub5, HubCommands::BuildGetStatus(), HubLink::Priority::Periodic);
        quick.timeoutMs = slow.timeoutMs / 4;
        QElapsedTimer clock;
        clock.start();
        const quint64 first = answers.Submit(slow);
        const quint64 second = answers.Submit(quick);
        QVERIFY(answers.waitFor(1));
        QCOMPARE(answers.order.front(), second);
        QVERIFY(clock.elapsed() >= quick.timeoutMs);
        QVERIFY(answers.waitFor(2));
        QVERIFY(clock.elapsed() >= slow.timeoutMs);
        QCOMPARE(answers.got[first].code, SENDRECV_TIMEOUT);
        QCOMPARE(answers.got[second].code, SENDRECV_TIMEOUT);
    }

    // A discovery that nobody waits for ends in the asking context's thread with what it
    // collected: the hub that answers, not the silent one.
    void discoveryWithoutWaiting()
    {
        QObject receiver;
        int count = -2;
        bool ended = false;
        QVector<HubLink::Collected> collected;
        const quint64 ticket = HubDiscovery::Start(&receiver, [&](int n, const QVector<HubLink::Collected> &replies) {
            ended = true;
            count = n;
            collected = replies;
        });
        QVERIFY(ticket != 0);
        QVERIFY(QTest::qWaitFor([&] { return ended; }, 10000));
        QCOMPARE(count, 1);
        HubInfo found[8];
        QCOMPARE(HubDiscovery::Records(collected, found, 8), 1);
        QCOMPARE(found[0].hubAddress, kHub3);
        QCOMPARE(found[0].listIndex, 1u);
        const QList<HubSim::Record> got = sim.records(CMD_DISCOVER);
        QVERIFY(!got.isEmpty());
        QCOMPARE(got.first().bytes, HubCommands::BuildDiscover());
    }

    // A context that goes away takes its requests with it: the one in flight runs out without
    // its callback, the ones waiting behind it are never sent; a cancelled ticket likewise.
    void goneContextAndCancelledTicketsHearNothing()
    {
        TimingPolicy::SetScale(0.2);
        HubLink *link = HubLink::instance();
        int heard = 0;
        {
            QObject context;
            for (int i = 0; i < 3; ++i)
                link->Submit(request(kHub3, HubCommands::BuildGetStatus(), HubLink::Priority::Periodic), &context,
                             [&heard](int, const QByteArray &) { ++heard; });
        }
        Answers answers;
        const quint64 kept = answers.Submit(request(kHub3, HubCommands::BuildGetConfig(), HubLink::Priority::Periodic));
        const quint64 dropped = answers.Submit(request(kHub3, HubCommands::BuildGetBaseInfo(), HubLink::Priority::Periodic));
        link->Cancel(&answers, dropped);
        const quint64 last = answers.Submit(request(kHub3, HubCommands::BuildGetStatus(), HubLink::Priority::Periodic));
        QVERIFY(answers.waitFor(2));
        QCOMPARE(answers.order, (std::vector<quint64>{kept, last}));
        QTest::qWait(TimingPolicy::TimeoutMs(CMD_GET_STATUS));
        QCOMPARE(heard, 0);
        // At most the one in flight when the context went reached the hub, and the cancelled
        // request never did.
        QVERIFY(sim.records(CMD_GET_STATUS).size() <= 2);
        QVERIFY(sim.records(CMD_GET_BASE_INFO).isEmpty());
    }

    // Blocking exchanges from several threads with the same hub run one at a time, each with
    // its own reply; a request to nobody that waits for nothing returns at once.
    void blockingExchangesFromThreads()
    {
        std::vector<int> results(4, -1);
        std::vector<QByteArray> replies(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                const QByteArray asked = t % 2 ? HubCommands::BuildGetConfig() : HubCommands::BuildGetBaseInfo();
                results[size_t(t)] = BlockingExchange::Exchange(request(kHub3, asked, HubLink::Priority::Operator),
                                                                &replies[size_t(t)]);
            });
        }
        for (std::thread &t : threads)
            t.join();
        for (int t = 0; t < 4; ++t) {
            QCOMPARE(results[size_t(t)], SENDRECV_OK);
            QCOMPARE(int(quint8(replies[size_t(t)].at(HDR_COMMAND))),
                     int(t % 2 ? CMD_GET_CONFIG : CMD_GET_BASE_INFO));
        }
        HubLink::Request release = request(kHub4, HubCommands::BuildRelease(), HubLink::Priority::Operator);
        release.noReply = true;
        QCOMPARE(BlockingExchange::Exchange(release, nullptr), SENDRECV_OK);
    }
};

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
