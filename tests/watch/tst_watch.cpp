// zoq-hub watch against the hub emulator: a line when the hub is first read, when what it
// reports changes, and when it stops and starts answering.
#include "hub/wire/TimingPolicy.h"
#include "support/HubSim.h"
#include "support/TestEnv.h"

#include <QDateTime>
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

// The rack battery in slot D, as status --json names it.
int batteryCharge(const QJsonObject &line)
{
    return line.value(QStringLiteral("slots"))[3][QStringLiteral("battery")][QStringLiteral("level")].toInt(-1);
}

// status --json of the same hub, for its keys.
QJsonObject statusJson()
{
    QProcess status;
    status.start(TestEnv::builtProgram(QStringLiteral("cli/zoq-hub")), {QStringLiteral("status"), QStringLiteral("127.0.0.2"), QStringLiteral("--json")});
    status.waitForFinished(30000);
    return QJsonDocument::fromJson(status.readAllStandardOutput()).object();
}

QStringList keys(const QJsonValue &v)
{
    return v.toObject().keys();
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
        // the document of status --json, with its time and whether the hub answers
        QCOMPARE(first.value(QStringLiteral("formatVersion")).toInt(), 1);
        QCOMPARE(first.value(QStringLiteral("hub"))[QStringLiteral("serial")].toString(), QStringLiteral("H1-1111-0001"));
        QCOMPARE(first.value(QStringLiteral("hub"))[QStringLiteral("kind")].toInt(), 2);
        QVERIFY(first.value(QStringLiteral("answering")).toBool());
        QVERIFY(QDateTime::fromString(first.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs).isValid());
        QCOMPARE(first.value(QStringLiteral("slots"))[0][QStringLiteral("slot")].toString(), QStringLiteral("A"));
        QCOMPARE(first.value(QStringLiteral("slots"))[0][QStringLiteral("module")].toString(), QStringLiteral("Lumo Camera Hub"));
        const QJsonObject status = statusJson();
        QStringList expected = status.keys();
        expected << QStringLiteral("answering") << QStringLiteral("time") << QStringLiteral("readingTime");
        expected.sort();
        QCOMPARE(first.keys(), expected);
        QCOMPARE(keys(first.value(QStringLiteral("base"))), keys(status.value(QStringLiteral("base"))));
        QCOMPARE(keys(first.value(QStringLiteral("slots"))[3]), keys(status.value(QStringLiteral("slots"))[3]));
        QCOMPARE(keys(first.value(QStringLiteral("slots"))[3][QStringLiteral("battery")]),
                 keys(status.value(QStringLiteral("slots"))[3][QStringLiteral("battery")]));
        QCOMPARE(keys(first.value(QStringLiteral("hub"))), keys(status.value(QStringLiteral("hub"))));
        const int charge = batteryCharge(first);
        QVERIFY(charge >= 0);
        QCOMPARE(first.value(QStringLiteral("slots"))[3][QStringLiteral("battery")][QStringLiteral("currentMa")].toInt(), -900);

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
        // the same keys, null where the hub said nothing
        QVERIFY(gone.value(QStringLiteral("slots")).isNull());
        QCOMPARE(gone.keys(), first.keys());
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
