// zoq-hub watch against the hub emulator: a line when the hub is first read, when what it
// reports changes, and when it stops and starts answering.
#include "hub/wire/TimingPolicy.h"
#include "support/HubSim.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

const QByteArray ONE_HUB = R"({ "hubs": [
  { "address": "127.0.0.2", "kind": 2, "serial": 11110001, "name": "Rig Left",
    "modules": [ { "type": 1 }, null, null, { "type": 6, "level": 50, "current": -900, "voltage": 12500 } ] }
] })";

// The next line the watcher prints, as JSON; empty after timeoutMs without one.
QJsonObject nextLine(QProcess &p, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!p.canReadLine() && t.elapsed() < timeoutMs)
        p.waitForReadyRead(100);
    if (!p.canReadLine())
        return {};
    return QJsonDocument::fromJson(p.readLine()).object();
}

int batteryCharge(const QJsonObject &line)
{
    return line.value(QStringLiteral("batteries"))[0][QStringLiteral("charge")].toInt(-1);
}

}  // namespace

class TestWatch : public QObject
{
    Q_OBJECT
    // Long enough for several refreshes of zoq-hub watch, which runs with the suite's scale.
    static int quietMs() { return 3 * TimingPolicy::RefreshPeriodMs(); }

private slots:
    void initTestCase() { TimingPolicy::ScaleFromEnvironment(); }

    void printsChangesAndSilence()
    {
        HubSim sim;
        // the living emulator moves the battery's charge one percent every other 100 ms tick
        QVERIFY2(sim.start(ONE_HUB, {QStringLiteral("--tick"), QStringLiteral("100")}), qPrintable(sim.output()));
        QProcess watch;
        watch.start(TestEnv::builtProgram(QStringLiteral("cli/zoq-hub")),
                    {QStringLiteral("watch"), QStringLiteral("127.0.0.2"), QStringLiteral("--json")});
        QVERIFY(watch.waitForStarted(5000));

        const QJsonObject first = nextLine(watch, 15000);
        QVERIFY2(!first.isEmpty(), watch.readAllStandardError().constData());
        QCOMPARE(first.value(QStringLiteral("serial")).toString(), QStringLiteral("H1-1111-0001"));
        QVERIFY(first.value(QStringLiteral("answering")).toBool());
        QCOMPARE(first.value(QStringLiteral("modules"))[0][QStringLiteral("slot")].toString(), QStringLiteral("A"));
        const int charge = batteryCharge(first);
        QVERIFY(charge >= 0);

        // the charge has moved by the next read, and that is a line
        const QJsonObject changed = nextLine(watch, 15000);
        QVERIFY(!changed.isEmpty());
        QVERIFY(changed.value(QStringLiteral("answering")).toBool());
        QVERIFY(batteryCharge(changed) != charge);

        // the hub goes away: one line saying so, then nothing until it is back
        sim.stop();
        QJsonObject gone;
        for (int i = 0; i < 5 && (gone.isEmpty() || gone.value(QStringLiteral("answering")).toBool()); ++i)
            gone = nextLine(watch, 20000);
        QVERIFY(!gone.isEmpty());
        QVERIFY(!gone.value(QStringLiteral("answering")).toBool());
        QVERIFY(nextLine(watch, quietMs()).isEmpty());

        QVERIFY2(sim.start(ONE_HUB, {QStringLiteral("--static")}), qPrintable(sim.output()));
        const QJsonObject back = nextLine(watch, 20000);
        QVERIFY(back.value(QStringLiteral("answering")).toBool());
        // a hub that reports the same thing again prints nothing new
        QVERIFY(nextLine(watch, quietMs()).isEmpty());

        // reads only
        for (const HubSim::Record &r : sim.records())
            QVERIFY(r.command == 3 || r.command == 255);
        watch.kill();
        watch.waitForFinished(5000);
    }

    void textLine()
    {
        HubSim sim;
        QVERIFY2(sim.start(ONE_HUB, {QStringLiteral("--static")}), qPrintable(sim.output()));
        QProcess watch;
        watch.start(TestEnv::builtProgram(QStringLiteral("cli/zoq-hub")), {QStringLiteral("watch"), QStringLiteral("127.0.0.2")});
        QElapsedTimer t;
        t.start();
        while (!watch.canReadLine() && t.elapsed() < 15000)
            watch.waitForReadyRead(100);
        const QString line = QString::fromUtf8(watch.readLine());
        watch.kill();
        watch.waitForFinished(5000);
        QVERIFY2(line.contains(QStringLiteral("Rig Left (H1-1111-0001, 127.0.0.2)  answering  Battery D 50% 12.500 V -0.900 A")),
                 qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("  A ready")), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestWatch)
#include "tst_watch.moc"
