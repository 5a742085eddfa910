// The refresh metronome and the queue writer of a hub view, the writer against scripted hubs
// on loopback addresses.
#include "device/FakeHub.h"

#include "hub/HubDevice.h"
#include "hub/QueueThread.h"
#include "hub/VXThread.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

HubInfo hubInfo(quint32 address)
{
    HubInfo info;
    std::memset(&info, 0, sizeof info);
    info.recordSize = sizeof info;
    info.kind = 1;
    info.hubAddress = address;
    info.hubMask = 0xFF000000;
    info.adapterAddress = 0x7F000001;
    info.adapterMask = 0xFF000000;
    return info;
}

quint16 gateTimeOf(const FakeHub::Request &request)
{
    return HubBytes::u16be(reinterpret_cast<const quint8 *>(request.payload().constData()),
                           ConfigBlock::GATE_TIME_BE);
}

// Counts the sleeps of the metronome and notes the count whenever it signals.
class CountingVXThread : public VXThread
{
public:
    CountingVXThread()
    {
        SetTickMs(1);
        connect(this, &VXThread::refreshedStatus, this, [this] {
            std::lock_guard<std::mutex> guard(lock);
            sleepsAtSignal.append(sleeps.load());
        }, Qt::DirectConnection);
    }
    QVector<int> signalSleeps()
    {
        std::lock_guard<std::mutex> guard(lock);
        return sleepsAtSignal;
    }

protected:
    bool SleepTick() override
    {
        const bool stopping = VXThread::SleepTick();
        if (!stopping)
            ++sleeps;
        return stopping;
    }

private:
    std::atomic<int> sleeps{0};
    std::mutex lock;
    QVector<int> sleepsAtSignal;
};

} // namespace

class TestThreads : public QObject
{
    Q_OBJECT

    FakeHub hub;    // answers on 127.0.0.3
    FakeHub silent; // takes requests on 127.0.0.4 and never answers

private slots:
    void initTestCase()
    {
        QVERIFY(hub.start(0x7F000003));
        QVERIFY(silent.start(0x7F000004));
        silent.setMode(FakeHub::Mode::Silent);
    }

    void init()
    {
        hub.clearRequests();
        silent.clearRequests();
    }

    // ---- VXThread ---------------------------------------------------------------------------

    void metronomeCountsSleeps_data()
    {
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<int>("sleepsPerSignal");
        QTest::newRow("3000 ms: every 16 sleeps") << 3000 << 16;
        QTest::newRow("400 ms: every 3 sleeps") << 400 << 3;
        QTest::newRow("199 ms: after every sleep") << 199 << 1;
        QTest::newRow("0 ms: after every sleep") << 0 << 1;
    }

    void metronomeCountsSleeps()
    {
        QFETCH(int, periodMs);
        QFETCH(int, sleepsPerSignal);
        CountingVXThread thread;
        thread.Start(periodMs);
        QTRY_VERIFY_WITH_TIMEOUT(thread.signalSleeps().size() >= 3, 10000);
        thread.Stop();
        const QVector<int> at = thread.signalSleeps();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(at[i], sleepsPerSignal * (i + 1));
    }

    void metronomeTicksEvery200ms()
    {
        VXThread thread;
        QElapsedTimer clock;
        QVector<qint64> arrivals;
        // queued into this thread, as a view receives it
        connect(&thread, &VXThread::refreshedStatus, this, [&] { arrivals.append(clock.elapsed()); });
        clock.start();
        thread.Start(199);
        QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() >= 5, 10000);
        thread.Stop();
        const double mean = double(arrivals[4] - arrivals[0]) / 4;
        QVERIFY2(mean > 150 && mean < 500, qPrintable(QString::number(mean)));
        QVERIFY2(arrivals[0] > 150, qPrintable(QString::number(arrivals[0])));
    }

    void metronomeStopsAtOnceAndRestarts()
    {
        VXThread thread;
        int received = 0;
        connect(&thread, &VXThread::refreshedStatus, this, [&] { ++received; });

        QElapsedTimer clock;
        clock.start();
        thread.Start(199);
        thread.Stop();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(thread.isFinished());

        thread.Start(199);
        QTRY_VERIFY_WITH_TIMEOUT(received >= 2, 5000);
        thread.Stop();
        QVERIFY(!thread.isRunning());

        // destruction stops a running thread
        auto running = std::make_unique<VXThread>();
        running->Start(3000);
        QVERIFY(running->isRunning());
        running.reset();
    }

    // ---- QueueThread --------------------------------------------------------------------

    void burstOfEditsReachesTheHubAsOne()
    {
        HubDevice device;
        device.Open(hubInfo(0x7F000003));
        QueueThread writer;
        writer.Setup(&device, 20);
        device.SetGateTime(1);
        device.QueueConfig();
        writer.start();

        // The writer is now busy with that first write and the pause after it, so ten edits
        // made right away all land before it looks at the queue again.
        QTRY_COMPARE_WITH_TIMEOUT(hub.requests(CMD_SET_CONFIG).size(), 1, 5000);
        for (int seconds = 2; seconds <= 11; ++seconds) {
            device.SetGateTime(seconds);
            device.QueueConfig();
        }
        QTRY_COMPARE_WITH_TIMEOUT(hub.requests(CMD_SET_CONFIG).size(), 2, 5000);
        QTest::qWait(300); // nothing more follows
        QList<FakeHub::Request> writes = hub.requests(CMD_SET_CONFIG);
        QCOMPARE(writes.size(), 2);
        QCOMPARE(gateTimeOf(writes[0]), quint16(1));
        QCOMPARE(gateTimeOf(writes[1]), quint16(11));
        QVERIFY(hub.requests(CMD_SET_TIMING).isEmpty());

        // stopped, the writer sends nothing; started again, it carries on with timing too
        writer.Stop();
        device.SetGateTime(12);
        device.QueueConfig();
        QTest::qWait(100);
        QCOMPARE(hub.requests(CMD_SET_CONFIG).size(), 2);
        TimingRecord record;
        record.clear();
        record.setPeriod(0, 1000000);
        device.SetTimingRecord(0, &record);
        device.QueueTiming();
        writer.start();
        QTRY_COMPARE_WITH_TIMEOUT(hub.requests(CMD_SET_TIMING).size(), 1, 5000);
        writes = hub.requests(CMD_SET_CONFIG);
        QCOMPARE(writes.size(), 3);
        QCOMPARE(gateTimeOf(writes[2]), quint16(12));
        writer.Stop();
    }

    void silentHubPassTakesTwoTimeoutsAndStopWaitsForIt()
    {
        HubDevice device;
        device.Open(hubInfo(0x7F000004));
        device.QueueConfig();
        device.QueueTiming();
        QueueThread writer;
        writer.Setup(&device, 20);

        QElapsedTimer clock;
        clock.start();
        writer.start();
        QTRY_COMPARE_WITH_TIMEOUT(silent.requests(CMD_SET_CONFIG).size(), 1, 5000);
        writer.Stop(); // asked during the first write; returns once the pass is over
        const qint64 pass = clock.elapsed();
        qInfo("one pass against a silent hub took %lld ms", pass);

        QVERIFY(writer.isFinished());
        QCOMPARE(silent.requests(CMD_SET_TIMING).size(), 1); // the pass went on to the timing write
        QCOMPARE(silent.requests(CMD_SET_CONFIG).size(), 1); // and the failed write was not repeated
        // two 2-s timeouts; generous bounds for a loaded machine
        QVERIFY2(pass >= 3800 && pass < 9000, qPrintable(QString::number(pass)));
    }
};

QTEST_GUILESS_MAIN(TestThreads)
#include "tst_threads.moc"
