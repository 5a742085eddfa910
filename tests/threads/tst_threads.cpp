// The refresh timer and the edit writer of a hub session, the writer against emulated hubs.
#include "support/HubSim.h"
#include "support/TestEnv.h"

#include "hub/model/HubDevice.h"
#include "hub/session/EditWriter.h"
#include "hub/wire/HubRequests.h"
#include "hub/wire/TimingPolicy.h"
#include "hub/session/RefreshTimer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

HubInfo hubInfo(quint32 address) { return TestEnv::emulatedHub(1, address, 0, ""); }

quint16 gateTimeOf(const HubSim::Record &record)
{
    return HubBytes::u16be(reinterpret_cast<const quint8 *>(record.bytes.constData()),
                           HDR_PAYLOAD + ConfigBlock::GATE_TIME_BE);
}

// 127.0.0.3 answers, a little late for configuration writes; 127.0.0.4 never answers;
// 127.0.0.5 loses every second reply to a configuration write; 127.0.0.6 refuses them.
const char *const kHubSet = R"({"hubs": [
    {"address": "127.0.0.3", "kind": 1, "living": false, "modules": [1, 2, 3, 6],
     "faults": {"commands": [1], "delayMs": 300}},
    {"address": "127.0.0.4", "kind": 1, "living": false, "faults": {"dropShare": 1}},
    {"address": "127.0.0.5", "kind": 1, "living": false, "faults": {"commands": [1], "dropShare": 0.5}},
    {"address": "127.0.0.6", "kind": 1, "living": false, "faults": {"commands": [1], "refuseStatus": 3}}
]})";

// Arrival times (ms from start) of the refreshes a refresh timer makes.
class RefreshLog
{
public:
    RefreshLog() { clock.start(); }
    void attach(RefreshTimer &thread)
    {
        QObject::connect(&thread, &RefreshTimer::refreshedStatus, [this] {
            std::lock_guard<std::mutex> guard(lock);
            times.push_back(clock.elapsed());
        });
    }
    std::vector<qint64> arrivals()
    {
        std::lock_guard<std::mutex> guard(lock);
        return times;
    }
    int count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return int(times.size());
    }

private:
    QElapsedTimer clock;
    std::mutex lock;
    std::vector<qint64> times;
};

} // namespace

class TestThreads : public QObject
{
    Q_OBJECT

    HubSim sim;

    QList<HubSim::Record> received(int hub, int command)
    {
        QList<HubSim::Record> out;
        for (const HubSim::Record &r : sim.records(command))
            if (r.hub == hub)
                out.append(r);
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(sim.start(kHubSet, {QStringLiteral("--static")}), qPrintable(sim.output()));
    }

    void init()
    {
        sim.clearRecords();
    }
    void cleanup() { TimingPolicy::Reset(); }

    // ---- RefreshTimer ---------------------------------------------------------------------------

    void refreshPeriod_data()
    {
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<int>("expected");
        QTest::newRow("3000 ms: 16 ticks") << 3000 << 3200;
        QTest::newRow("400 ms: 3 ticks") << 400 << 600;
        QTest::newRow("199 ms: every tick") << 199 << 200;
        QTest::newRow("0 ms: every tick") << 0 << 200;
    }

    void refreshPeriod()
    {
        QFETCH(int, periodMs);
        RefreshTimer thread;
        thread.Start(periodMs);
        QTEST(thread.PeriodMs(), "expected");
    }

    // The first refresh comes at once, the next ones a period apart; nothing happens while
    // inactive, and a refresh that fell due meanwhile comes as soon as it is active again.
    void refreshesOnlyWhileActive()
    {
        RefreshLog log;
        RefreshTimer thread;
        thread.SetTickMs(10); // a period of 160 ms
        log.attach(thread);
        thread.Start(3000);
        QTest::qWait(300);
        QCOMPARE(log.count(), 0);

        thread.SetActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(log.count() >= 4, 5000);
        thread.SetActive(false);
        const std::vector<qint64> at = log.arrivals();
        QVERIFY2(at[0] < 300 + 150, qPrintable(QString::number(at[0])));
        for (int i = 1; i < 4; ++i)
            QVERIFY2(at[i] - at[i - 1] >= 150, qPrintable(QString::number(at[i] - at[i - 1])));

        QTest::qWait(400);
        const int before = log.count();
        QTest::qWait(400);
        QCOMPARE(log.count(), before);
        // Due while inactive: it comes on the next turn of the event loop, not a period later.
        thread.SetActive(true);
        QCoreApplication::processEvents();
        QCOMPARE(log.count(), before + 1);
        thread.Stop();
    }

    // A refresh asked for now does not wait for the period.
    void refreshSoonDoesNotWaitForThePeriod()
    {
        RefreshLog log;
        RefreshTimer thread;
        log.attach(thread);
        thread.Start(3000);
        QTest::qWait(100);
        QCOMPARE(log.count(), 0);

        thread.SetActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(log.count(), 1, 5000);
        thread.RefreshSoon();
        QTRY_COMPARE_WITH_TIMEOUT(log.count(), 2, 1000);
        thread.Stop();
    }

    // While held, refreshes wait; the one that fell due comes on release.
    void heldRefreshesWait()
    {
        RefreshLog log;
        RefreshTimer thread;
        thread.SetTickMs(10); // a period of 160 ms
        log.attach(thread);
        thread.SetActive(true);
        thread.HoldRefreshes(true);
        thread.Start(3000);
        QTest::qWait(400);
        QCOMPARE(log.count(), 0);
        thread.HoldRefreshes(false);
        QTRY_COMPARE_WITH_TIMEOUT(log.count(), 1, 1000);
        thread.Stop();
    }

    void stopsAtOnceAndRestarts()
    {
        RefreshLog log;
        RefreshTimer thread;
        log.attach(thread);
        thread.SetActive(true);
        thread.Start(3000);
        // the first refresh is due at once: the next turn of the event loop brings it
        QCoreApplication::processEvents();
        QCOMPARE(log.count(), 1);
        thread.Stop();
        QVERIFY(!thread.isRunning());

        thread.Start(3000);
        QTRY_COMPARE_WITH_TIMEOUT(log.count(), 2, 5000);
        thread.Stop();
        QVERIFY(!thread.isRunning());

        // destruction stops a running thread
        auto running = std::make_unique<RefreshTimer>();
        running->Start(3000);
        QVERIFY(running->isRunning());
        running.reset();
    }

    // Start on a running thread: the new period holds from the next refresh on, and PeriodMs
    // tells the period the thread really keeps.
    void startOnARunningThreadChangesItsPeriod()
    {
        RefreshLog log;
        RefreshTimer thread;
        thread.SetTickMs(10);
        log.attach(thread);
        thread.SetActive(true);
        thread.Start(3000); // 160 ms
        QTRY_VERIFY_WITH_TIMEOUT(log.count() >= 2, 5000);
        thread.Start(0);    // every tick, 10 ms
        QCOMPARE(thread.PeriodMs(), 10);
        const int before = log.count();
        QTest::qWait(400);
        QVERIFY2(log.count() - before >= 8, qPrintable(QString::number(log.count() - before)));
        thread.Stop();
    }

    // In a ThreadSanitizer build: a race on our data that Qt copies into a queued signal's
    // argument is still reported with the suppressions the suites run under.
    void raceThroughAQueuedSignalIsReported()
    {
#if !defined(__SANITIZE_THREAD__)
        QSKIP("needs a ThreadSanitizer build (-DZOQ_TSAN=ON)");
#else
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TSAN_OPTIONS"),
                   QStringLiteral("suppressions=" ZOQ_SOURCE_DIR "/tests/tsan.supp exitcode=66"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(ZOQ_BINARY_DIR "/tests/tsan_race_probe"), QStringList());
        QVERIFY2(probe.waitForFinished(120000), qPrintable(probe.errorString()));
        const QString report = QString::fromLocal8Bit(probe.readAllStandardError());
        QVERIFY2(report.contains(QLatin1String("WARNING: ThreadSanitizer: data race")), qPrintable(report.left(3000)));
        QVERIFY2(report.contains(QLatin1String("writeStatusBlock")), qPrintable(report.left(3000)));
        QCOMPARE(probe.exitCode(), 66);
#endif
    }

    // ---- EditWriter ---------------------------------------------------------------------

    // A write the hub never answered goes out again until it is answered, so the hub ends with
    // the operator's last edit; a refused one is not repeated and the edit falls back to what
    // the hub holds.
    void unansweredWriteIsSentAgain_data()
    {
        QTest::addColumn<int>("hub");
        QTest::addColumn<bool>("refused");
        QTest::newRow("reply lost: the last edit again") << 2 << false;
        QTest::newRow("refused: not again") << 3 << true;
    }
    void unansweredWriteIsSentAgain()
    {
        QFETCH(int, hub);
        QFETCH(bool, refused);
        TimingPolicy::SetScale(TestEnv::kTimingScale);
        HubDevice device;
        device.Open(hubInfo(0x7F000003u + quint32(hub)));
        EditWriter writer(device);
        QList<EditWriter::Outcome> outcomes;
        connect(&writer, &EditWriter::written, this,
                [&outcomes](EditWriter::Outcome o, const EditWriter::Write &) { outcomes.append(o); });
        device.SetGateTime(1);
        writer.ConfigEdited();
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 1, 15000);
        device.SetGateTime(2);
        writer.ConfigEdited();
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 2, 15000);
        QVERIFY(!writer.IsBusy());
        const QList<HubSim::Record> sent = received(hub, CMD_SET_CONFIG);
        QCOMPARE(gateTimeOf(sent.last()), quint16(2));
        if (refused) {
            QCOMPARE(sent.size(), 2);
            QCOMPARE(outcomes, (QList<EditWriter::Outcome>{EditWriter::Outcome::Refused, EditWriter::Outcome::Refused}));
            // what the hub holds, read after the refusal
            const HubSim::Record last = received(hub, CMD_GET_CONFIG).last();
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(device.GetConfigBlock().bytes), CONFIG_BLOCK_SIZE),
                     last.reply.mid(HDR_PAYLOAD, CONFIG_BLOCK_SIZE));
        } else {
            QVERIFY(sent.size() >= 2);
            QCOMPARE(outcomes.last(), EditWriter::Outcome::Verified);
            QCOMPARE(device.GetGateTime(), 2);
            // read back: the hub holds the last edit
            const HubSim::Record back = received(hub, CMD_GET_CONFIG).last();
            QCOMPARE(HubBytes::u16be(reinterpret_cast<const quint8 *>(back.reply.constData()),
                                     HDR_PAYLOAD + ConfigBlock::GATE_TIME_BE), quint16(2));
        }
    }

    // Every write starts from a fresh read and is read back; edits made while one is under way
    // go out together in the next one.
    void burstOfEditsReachesTheHubAsOne()
    {
        HubDevice device;
        device.Open(hubInfo(0x7F000003));
        EditWriter writer(device);
        int verified = 0;
        connect(&writer, &EditWriter::written, this, [&verified](EditWriter::Outcome o, const EditWriter::Write &) {
            verified += o == EditWriter::Outcome::Verified;
        });
        device.SetGateTime(1);
        writer.ConfigEdited();
        // The writer now waits for the late reply to that first write, so ten edits made
        // right away all land before it looks again.
        QVERIFY(sim.waitForRecords(CMD_SET_CONFIG, 1));
        for (int seconds = 2; seconds <= 11; ++seconds) {
            device.SetGateTime(seconds);
            writer.ConfigEdited();
        }
        QTRY_COMPARE_WITH_TIMEOUT(verified, 2, 10000);
        const QList<HubSim::Record> writes = received(0, CMD_SET_CONFIG);
        QCOMPARE(writes.size(), 2);
        QCOMPARE(gateTimeOf(writes[0]), quint16(1));
        QCOMPARE(gateTimeOf(writes[1]), quint16(11));
        // read before and read back around each write, nothing else
        QList<int> order;
        for (const HubSim::Record &r : sim.records())
            if (r.hub == 0)
                order.append(r.command);
        QCOMPARE(order, (QList<int>{CMD_GET_CONFIG, CMD_SET_CONFIG, CMD_GET_CONFIG, CMD_GET_CONFIG, CMD_SET_CONFIG,
                                    CMD_GET_CONFIG}));
        QVERIFY(sim.records(CMD_SET_TIMING).isEmpty());

        // A timing write reads the five records it overwrites, and reads them back.
        sim.clearRecords();
        TimingRecord record;
        device.GetTimingRecord(0, &record);
        record.setPeriod(0, 1000000);
        device.SetTimingRecord(0, &record);
        writer.TimingEdited();
        QTRY_COMPARE_WITH_TIMEOUT(verified, 3, 10000);
        order.clear();
        for (const HubSim::Record &r : sim.records())
            if (r.hub == 0)
                order.append(r.command);
        QCOMPARE(order, (QList<int>{CMD_GET_TIMING, CMD_GET_TIMING, CMD_GET_TIMING, CMD_GET_TIMING, CMD_GET_TIMING,
                                    CMD_SET_TIMING, CMD_GET_TIMING, CMD_GET_TIMING, CMD_GET_TIMING, CMD_GET_TIMING,
                                    CMD_GET_TIMING}));
        const HubSim::Record timing = received(0, CMD_SET_TIMING).value(0);
        QCOMPARE(HubBytes::u32(reinterpret_cast<const quint8 *>(timing.bytes.constData()),
                               HDR_PAYLOAD + TimingRecord::channelOffset(0, TimingRecord::CH_PERIOD)),
                 quint32(10000));
    }

    // A silent hub: the writer keeps asking for the block it must write over and never writes
    // one it did not read; stopped, it sends nothing more.
    void silentHubGetsNoBlindWriteAndStopEndsAtOnce()
    {
        TimingPolicy::SetScale(TestEnv::kTimingScale);
        HubDevice device;
        device.Open(hubInfo(0x7F000004));
        EditWriter writer(device);
        device.SetGateTime(5);
        writer.ConfigEdited();
        QVERIFY(sim.waitForRecords(CMD_GET_CONFIG, 2, 10000));
        QVERIFY(received(1, CMD_SET_CONFIG).isEmpty());
        QVERIFY(writer.IsBusy());
        writer.Stop();
        QVERIFY(!writer.IsBusy());
        const int asked = sim.records().size();
        QTest::qWait(3 * TimingPolicy::TimeoutMs(CMD_GET_CONFIG));
        QCOMPARE(sim.records().size(), asked);
    }
};

QTEST_GUILESS_MAIN(TestThreads)
#include "tst_threads.moc"
