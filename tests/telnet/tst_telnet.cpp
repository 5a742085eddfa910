// The telnet client and the telnet address change.
#include "app/MainWindow.h"
#include "devicelist/QTelnet.h"
#include "devicelist/SendTelnetWidget.h"
#include "devicelist/VXLabel.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstring>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

namespace {
// These tests climb from the reply parser and the mask arithmetic, through a single telnet session
// against a local listener, to a tile and the whole main window against the emulator. The session
// tests play the hub's console themselves on port 9999 of a loopback address and follow the
// session through its statusChanged signal. Message boxes are answered by a ModalResponder, which
// has to be given each answer before the step that opens the box. Addresses are quint32 values
// with the first octet in the highest byte.
constexpr quint32 ip(int a, int b, int c, int d)
{
    // Each octet is widened before the shift, since 255 << 24 does not fit an int. ip(127, 0, 0,
    // 2) gives 0x7F000002.
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d);
}
// The bytes of a literal, embedded 0 bytes included.
template <int N>
QByteArray bytes(const char (&text)[N])
{
    // N counts the literal's closing 0, so N - 1 drops it. Passing the length matters: without it
    // QByteArray would stop at the first 0 and "Menu\0\xFF\xFB" would shrink to "Menu".
    return QByteArray(text, N - 1);
}

// The picture a message box shows, as the main window chooses it.
bool boxShows(QDialog *dialog, const char *icon)
{
    auto *box = qobject_cast<QMessageBox *>(dialog);
    // A dialog of another class casts to null and counts as a mismatch. The pictures are compared
    // as images because QPixmap has no comparison by content.
    return box && box->iconPixmap().toImage() == QPixmap(QLatin1String(icon)).toImage();
}

HubInfo rackHub(quint32 address, quint32 mask)
{
    HubInfo r;
    // Clears the fields not set below and also provides the 0 that ends the name, as strncpy may
    // fill all but the last byte.
    std::memset(&r, 0, sizeof r);
    r.recordSize = 120;
    r.kind = 3;
    r.hubAddress = address;
    r.hubMask = mask;
    std::strncpy(r.name, "Rack", sizeof r.name - 1);
    return r;
}

// Types a new address and mask into a tile and leaves edit mode.
void editAddress(VXLabel &tile, const QString &address, const QString &mask)
{
    // EditInfo both enters and leaves edit mode, so the fields are filled between the two calls.
    // The second call checks the input and opens the message boxes before it returns, so callers
    // must register their expected dialogs first.
    tile.EditInfo();
    tile.findChild<QLineEdit *>(QStringLiteral("addressEdit"))->setText(address);
    tile.findChild<QLineEdit *>(QStringLiteral("maskEdit"))->setText(mask);
    tile.EditInfo();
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

        // The 0 byte ends the first text, and the three bytes from 0xFF on are a telnet command
        // that must leave no trace in the second.
        QTest::newRow("two texts around a command")
            << bytes("Welcome\0\xFF\xFB\x01Ready") << QStringList{"Welcome", "Ready"};
        QTest::newRow("only a command") << QByteArray("\xFF\xFD\x03") << QStringList{};
        // Only two bytes of a three-byte command arrived; the text before it must still come out.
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
        // The cast is needed because a data row's value must have exactly the column's type, and a
        // plain 0 is an int.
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
        // Must listen before the session connects, or the connection would be refused.
        QVERIFY(console.listen(QHostAddress(QStringLiteral("127.0.0.2")), 9999));
        SendTelnetWidget session;
        QSignalSpy status(&session, &SendTelnetWidget::statusChanged);

        // The arguments are the hub's present address and port, then the new address and mask. The
        // 0 returned here does not tell the outcome; that comes later through statusChanged.
        QCOMPARE(session.TelnetSetAddress(ip(127, 0, 0, 2), 9999, ip(10, 1, 2, 3), ip(255, 255, 0, 0)), 0);
        QVERIFY(console.waitForNewConnection(5000));
        QTcpSocket *peer = console.nextPendingConnection();
        peer->write(bytes("\xFF\xFB\x01Serial Number 1234\0Press Enter for Setup Mode\r\n"));
        QByteArray got;
        // The answers may arrive in pieces. The macro evaluates its expression repeatedly, and
        // each pass appends only what has come in since, until the last answer is there.
        QTRY_VERIFY_WITH_TIMEOUT((got += peer->readAll()).endsWith("NN9\r\n"), 5000);
        QCOMPARE(got, QByteArray("\r\n0\r\n10.1.2.3\r\nN16\r\nNN9\r\n"));
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.at(0).at(0).toInt(), 1);

        peer->disconnectFromHost();
        // Closing the console's side must bring exactly one more signal, this time with 0.
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 5000);
        QCOMPARE(status.at(1).at(0).toInt(), 0);
    }

    // A refused connection says so and ends the session; nothing is sent later.
    void telnetRefused()
    {
        ModalResponder modal;
        bool errorIcon = false;
        modal.expectDialog([&errorIcon](QDialog *d) {
            errorIcon = boxShows(d, ":/res/ico-err.png");
            return int(QMessageBox::Ok);
        });
        SendTelnetWidget session;
        QSignalSpy status(&session, &SendTelnetWidget::statusChanged);
        session.TelnetSetAddress(ip(127, 0, 0, 3), 9999, ip(10, 1, 2, 3), ip(255, 255, 0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(modal.seen().size(), 1, 5000);
        QCOMPARE(modal.seen().at(0).text, QStringLiteral("Unable to change the device IP address."));
        QVERIFY(errorIcon);
        QCOMPARE(modal.pending(), 0);
        QCOMPARE(modal.unexpected(), 0);
        // Keeps the event loop running a little longer, so that a late signal or a second box
        // would be caught below.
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
        // ip() gives host order while the socket address wants network order.
        addr.sin_addr.s_addr = htonl(ip(127, 0, 0, 4));
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0);
        QVERIFY(::listen(fd, 0) == 0);
        QTcpSocket filler;
        filler.connectToHost(QStringLiteral("127.0.0.4"), 9999);
        // This connection has to succeed, since it is the one that occupies the accept queue;
        // nobody ever accepts it.
        QVERIFY(filler.waitForConnected(2000));
        QTcpSocket filler2;
        filler2.connectToHost(QStringLiteral("127.0.0.4"), 9999);
        // The result is not checked: this socket either takes a further place in the queue or
        // hangs, and in both cases the queue is full afterwards.
        filler2.waitForConnected(300);

        ModalResponder modal;
        modal.expectDialog(QMessageBox::Ok);
        SendTelnetWidget session;
        // Well below the 5000 ms allowed for the box, so the session's own limit is what ends the
        // wait.
        session.setConnectTimeoutMs(500);
        QSignalSpy status(&session, &SendTelnetWidget::statusChanged);
        session.TelnetSetAddress(ip(127, 0, 0, 4), 9999, ip(10, 1, 2, 3), ip(255, 255, 0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(modal.seen().size(), 1, 5000);
        QCOMPARE(modal.seen().at(0).text, QStringLiteral("Unable to change the device IP address."));
        QCOMPARE(status.size(), 0);
        ::close(fd);
    }

    // The whole road: the tile sends the answers to the hub's console, the console closes,
    // and the main window lists the hubs again and finds the hub at its new address.
    void tileChangesAddressAndListIsRefreshed()
    {
        TestEnv::clearSettings();
        hubApp->LoadSettings();
        HubSim sim;
        QVERIFY2(sim.start(), qPrintable(sim.output()));
        MainWindow w;
        w.show();
        w.EnumerateDevices();
        QVERIFY(QTest::qWaitFor([&w] { return !w.IsEnumerating(); }, 10000));
        int i = 0;
        // The order of the tiles is not relied on; i reaches Count() when the hub was not found.
        while (i < w.Count() && w.Tile(i)->Address() != ip(127, 0, 0, 2))
            ++i;
        QVERIFY(i < w.Count());
        // The discovery after the change replaces the tiles, so this pointer must not be used once
        // that has begun.
        VXLabel *tile = w.Tile(i);
        QSignalSpy finished(tile, &VXLabel::addressChangeFinished);
        QSignalSpy enumerated(&w, &MainWindow::enumerated);
        // Drops the requests of the first discovery, so that the first record below belongs to the
        // address change.
        sim.clearRecords();

        ModalResponder modal;
        bool infoIcon = false;
        modal.expectDialog([&infoIcon](QDialog *d) {
            infoIcon = boxShows(d, ":/res/ico-inf.png");
            return int(QMessageBox::Ok);
        });
        editAddress(*tile, QStringLiteral("127.0.0.9"), QStringLiteral("255.255.255.0"));
        QCOMPARE(modal.seen().size(), 1);
        QCOMPARE(modal.seen().at(0).text,
                 QStringLiteral("The IP address is going to be changed and the devices list will be updated."));
        QVERIFY(infoIcon);
        QVERIFY(tile->AddressChanged());

        QVERIFY(sim.waitForRecords(-1, 1, 15000));
        const HubSim::Record got = sim.records().first();
        QCOMPARE(got.via, QStringLiteral("telnet"));
        QCOMPARE(got.bytes, QByteArray("\r\n0\r\n127.0.0.9\r\nN8\r\nNN9\r\n"));
        QVERIFY(got.json.value(QStringLiteral("accepted")).toBool());

        // The console's close ends the change; the main window answers with a new discovery
        // a little later, which replaces the tiles.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(finished.first().at(0).toBool(), true);
        // wait() sees only a signal emitted from here on, so this relies on the new discovery
        // ending after the change was reported.
        QVERIFY(enumerated.wait(15000));
        bool moved = false;
        for (int k = 0; k < w.Count(); ++k)
            moved = moved || w.Tile(k)->Address() == ip(127, 0, 0, 9);
        QVERIFY(moved);
        QCOMPARE(modal.unexpected(), 0);
    }

    // Addresses the hub cannot use are refused before anything is sent; risky ones are
    // sent only when the operator confirms.
    void tileChecksAddressBeforeSending_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("icon");    // picture of the first message box
        QTest::addColumn<int>("answer");      // answer to it
        QTest::addColumn<bool>("sent");

        QTest::newRow("mask with a gap") << "127.0.0.9" << "255.0.255.0" << ":/res/ico-err.png" << int(QMessageBox::Ok) << false;
        // With this mask the host part is the last octet: 0 names the network itself, and 255 in
        // the next row is the broadcast address.
        QTest::newRow("network address") << "127.0.0.0" << "255.255.255.0" << ":/res/ico-err.png" << int(QMessageBox::Ok) << false;
        QTest::newRow("broadcast address") << "127.0.0.255" << "255.255.255.0" << ":/res/ico-err.png" << int(QMessageBox::Ok) << false;
        QTest::newRow("clash, cancelled") << "127.0.0.5" << "255.0.0.0" << ":/res/ico-wrn.png" << int(QMessageBox::No) << false;
        QTest::newRow("clash, confirmed") << "127.0.0.5" << "255.0.0.0" << ":/res/ico-wrn.png" << int(QMessageBox::Yes) << true;
        QTest::newRow("no adapter, cancelled") << "10.0.0.5" << "255.0.0.0" << ":/res/ico-wrn.png" << int(QMessageBox::No) << false;
    }

    void tileChecksAddressBeforeSending()
    {
        QFETCH(QString, address);
        QFETCH(QString, mask);
        QFETCH(QString, icon);
        QFETCH(int, answer);
        QFETCH(bool, sent);

        TestEnv::clearSettings();
        hubApp->LoadSettings();
        QTcpServer console;
        QVERIFY(console.listen(QHostAddress(QStringLiteral("127.0.0.2")), 9999));
        // Declared before the tiles so that it is destroyed after them; a parent destroyed first
        // would try to delete children that live on the stack.
        QWidget list;
        VXLabel tile(rackHub(ip(127, 0, 0, 2), ip(255, 0, 0, 0)), &list);
        VXLabel other(rackHub(ip(127, 0, 0, 5), ip(255, 0, 0, 0)), &list);

        ModalResponder modal;
        bool iconShown = false;
        modal.expectDialog([&](QDialog *d) {
            iconShown = boxShows(d, qPrintable(icon));
            return answer;
        });
        // The announcement follows only a confirmed warning. Registering it in the other rows
        // would leave it pending and fail the check below.
        if (sent)
            modal.expectDialog(QMessageBox::Ok); // "going to be changed"
        editAddress(tile, address, mask);
        QVERIFY(iconShown);
        QCOMPARE(modal.pending(), 0);
        QCOMPARE(tile.AddressChanged(), sent);
        // An expected connection gets 5 s; for a refused address 300 ms without one is taken as
        // proof that nothing was sent.
        QCOMPARE(console.waitForNewConnection(sent ? 5000 : 300), sent);
        // The tile still shows the address it was discovered with.
        QVERIFY(tile.findChild<QLabel *>(QStringLiteral("caption"))->text().contains(QStringLiteral("IP: 127.0.0.2 - 255.0.0.0")));
    }
};

ZOQ_TEST_MAIN(TestTelnet)
#include "tst_telnet.moc"
