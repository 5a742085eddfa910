// The telnet client and the telnet address change.
#include "devicelist/QTelnet.h"
#include "devicelist/SendTelnetWidget.h"
#include "support/ModalResponder.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"

#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

namespace {
constexpr quint32 ip(int a, int b, int c, int d)
{
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d);
}
// The bytes of a literal, embedded 0 bytes included.
template <int N>
QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}
} // namespace

class TestTelnet : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QStringList>("texts");

        QTest::newRow("two texts around a command")
            << bytes("Welcome\0\xFF\xFB\x01Ready") << QStringList{"Welcome", "Ready"};
        QTest::newRow("only a command") << QByteArray("\xFF\xFD\x03") << QStringList{};
        QTest::newRow("command cut off at the end") << bytes("Menu\0\xFF\xFB") << QStringList{"Menu"};
        QTest::newRow("0xF2 skipped") << QByteArray("\xF2\xF2Mode") << QStringList{"Mode"};
        QTest::newRow("empty texts dropped") << bytes("A\0\0B\0") << QStringList{"A", "B"};
        QTest::newRow("command inside a text is text") << QByteArray("Your choice ?\r\n")
                                                       << QStringList{"Your choice ?\r\n"};
    }

    void parse()
    {
        QFETCH(QByteArray, received);
        QFETCH(QStringList, texts);
        QCOMPARE(QTelnet::ParseReceived(received), texts);
    }

    void hostBits_data()
    {
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<int>("bits");
        QTest::newRow("/16") << ip(255, 255, 0, 0) << 16;
        QTest::newRow("/24") << ip(255, 255, 255, 0) << 8;
        QTest::newRow("/30") << ip(255, 255, 255, 252) << 2;
        QTest::newRow("/32") << ip(255, 255, 255, 255) << 0;
        QTest::newRow("0") << quint32(0) << 32;
    }

    void hostBits()
    {
        QFETCH(quint32, mask);
        QFETCH(int, bits);
        QCOMPARE(SendTelnetWidget::HostBits(mask), bits);
    }

    // A console on 127.0.0.2:9999 greets, reads the answers and closes the connection.
    void telnetChange()
    {
        QTcpServer console;
        QVERIFY(console.listen(QHostAddress(QStringLiteral("127.0.0.2")), 9999));
        SendTelnetWidget session;
        QSignalSpy status(&session, &SendTelnetWidget::statusChanged);

        QCOMPARE(session.TelnetSetAddress(ip(127, 0, 0, 2), 9999, ip(10, 1, 2, 3), ip(255, 255, 0, 0)), 0);
        QVERIFY(console.waitForNewConnection(5000));
        QTcpSocket *peer = console.nextPendingConnection();
        peer->write(bytes("\xFF\xFB\x01Serial Number 1234\0Press Enter for Setup Mode\r\n"));
        QByteArray got;
        QTRY_VERIFY_WITH_TIMEOUT((got += peer->readAll()).endsWith("NN9\r\n"), 5000);
        QCOMPARE(got, QByteArray("\r\n0\r\n10.1.2.3\r\nN16\r\nNN9\r\n"));
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.at(0).at(0).toInt(), 1);

        peer->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 5000);
        QCOMPARE(status.at(1).at(0).toInt(), 0);
    }

    // A refused connection says so and ends the session; nothing is sent later.
    void telnetRefused()
    {
        ModalResponder modal;
        modal.expectDialog([](QDialog *d) {
            auto *box = qobject_cast<QMessageBox *>(d);
            return box && box->icon() == QMessageBox::Critical ? 1 : -1;
        });
        SendTelnetWidget session;
        QSignalSpy status(&session, &SendTelnetWidget::statusChanged);
        session.TelnetSetAddress(ip(127, 0, 0, 3), 9999, ip(10, 1, 2, 3), ip(255, 255, 0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(modal.seen().size(), 1, 5000);
        QCOMPARE(modal.seen().at(0).text, QStringLiteral("Unable to change the device IP address."));
        QCOMPARE(modal.pending(), 0);
        QCOMPARE(modal.unexpected(), 0);
        QTest::qWait(100);
        QCOMPARE(status.size(), 0);
        QCOMPARE(modal.seen().size(), 1);
    }

    // A console whose connection never comes up: the change gives up after the timeout.
    void telnetConnectTimeout()
    {
        // A listening socket whose accept queue is full drops further connection requests
        // unanswered, so the next connect hangs.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(9999);
        addr.sin_addr.s_addr = htonl(ip(127, 0, 0, 4));
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0);
        QVERIFY(::listen(fd, 0) == 0);
        QTcpSocket filler;
        filler.connectToHost(QStringLiteral("127.0.0.4"), 9999);
        QVERIFY(filler.waitForConnected(2000));
        QTcpSocket filler2;
        filler2.connectToHost(QStringLiteral("127.0.0.4"), 9999);
        filler2.waitForConnected(300);

        ModalResponder modal;
        modal.expectDialog(QMessageBox::Ok);
        SendTelnetWidget session;
        session.setConnectTimeoutMs(500);
        QSignalSpy status(&session, &SendTelnetWidget::statusChanged);
        session.TelnetSetAddress(ip(127, 0, 0, 4), 9999, ip(10, 1, 2, 3), ip(255, 255, 0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(modal.seen().size(), 1, 5000);
        QCOMPARE(modal.seen().at(0).text, QStringLiteral("Unable to change the device IP address."));
        QCOMPARE(status.size(), 0);
        ::close(fd);
    }
};

ZOQ_TEST_MAIN(TestTelnet)
#include "tst_telnet.moc"
