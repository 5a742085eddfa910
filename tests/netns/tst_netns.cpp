// The launcher puts every suite in a network namespace of its own: only loopback exists.
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QtTest>

class TestNetns : public QObject
{
    Q_OBJECT
private slots:
    void onlyLoopbackExists()
    {
        const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
        QCOMPARE(all.size(), 1);
        QVERIFY(all.first().flags() & QNetworkInterface::IsLoopBack);
        QVERIFY(all.first().flags() & QNetworkInterface::IsUp);
        for (const QHostAddress &a : QNetworkInterface::allAddresses())
            QVERIFY2(a.isLoopback(), qPrintable(a.toString()));
    }

    void hubPortsAreFree()
    {
        // Another suite running at the same time holds these ports in its own namespace.
        QUdpSocket hub, program;
        QVERIFY(hub.bind(QHostAddress(QStringLiteral("127.0.0.2")), 8887));
        QVERIFY(program.bind(QHostAddress(QHostAddress::LocalHost), 9999));
    }

    void nothingLeavesTheMachine()
    {
        QUdpSocket s;
        QVERIFY(s.bind(QHostAddress(QHostAddress::LocalHost), 0));
        // No route exists to any outside address.
        QCOMPARE(s.writeDatagram("x", 1, QHostAddress(QStringLiteral("192.0.2.1")), 8887), qint64(-1));
    }
};

QTEST_GUILESS_MAIN(TestNetns)
#include "tst_netns.moc"
