// The mini hub address change: the ipconfig rewrite, and the whole change over FTP against a
// real FTP server on loopback that stands in for the hub.
#include "devicelist/FtpClnt.h"
#include "devicelist/FtpLoginDialog.h"
#include "devicelist/SendTelnetWidget.h"
#include "devicelist/StartupIni.h"
#include "devicelist/VXLabel.h"
#include "hub/protocol/Logging.h"
#include "support/ModalResponder.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <cstring>

namespace {
// Packs the parts with the first in the top byte, so ip(127, 0, 0, 2) is 0x7F000002. The casts
// come before the shifts because 192 << 24 does not fit a signed int. Parts must be 0 to 255, as
// nothing masks them.
constexpr quint32 ip(int a, int b, int c, int d)
{
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d);
}

// Two lines hold the word ipconfig: the command, and a comment that mentions it. ftpChange_data()
// expects both to be rewritten.
const QByteArray kStartup =
    "; mini hub start-up\r\n"
    "set name=MH-7\r\n"
    "ipconfig -a 127.0.0.2 -g 127.0.0.1 -m 255.255.255.0 -c\r\n"
    "# ipconfig is read at boot\r\n"
    "run sync\r\n";

// Collects everything written to the debug output while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        // The list is static and outlives each capture, so lines from an earlier one would
        // otherwise show up in all().
        s_lines.clear();
        // With debug output off the messages would not reach the handler, and a check that some
        // text is absent would pass on an empty log.
        const_cast<QLoggingCategory &>(lcTelnet()).setEnabled(QtDebugMsg, true);
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        const_cast<QLoggingCategory &>(lcTelnet()).setEnabled(QtDebugMsg, false);
    }
    QString all() const { return s_lines.join(QLatin1Char('\n')); }

private:
    // Qt takes a plain function pointer here, hence the static method and list. Nothing is passed
    // on to the previous handler, so messages are collected instead of printed.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text) { s_lines.append(text); }
    static QStringList s_lines;
    QtMessageHandler m_previous;
};
QStringList LogCapture::s_lines;
} // namespace

// The FTP tests share one order: init() makes an empty root, startServer() fills and serves it,
// storeLogin() sets the login where one is wanted, then the change runs and the hub's file and
// command log are compared. cleanup() discards it all, so each data row starts afresh.
class TestFtp : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_root = nullptr;
    // Null until startServer() runs; the rewrite() rows never start a server.
    QProcess *m_server = nullptr;

    QString homePath() const { return m_root->filePath(QStringLiteral("home")); }
    // "a:" is an ordinary directory name below the served home, so the FTP path
    // a:/system/startup.ini lands on this file.
    QString hubFile() const { return homePath() + QStringLiteral("/a:/system/startup.ini"); }

    // Starts the hub's FTP server on 127.0.0.2:21 with the login hub/secret-pw.
    void startServer(const QByteArray *startupFile, int refuseStores = 0)
    {
        // The directory is made even when there is no start-up file, so in that case only the file
        // itself is missing.
        QDir().mkpath(homePath() + QStringLiteral("/a:/system"));
        if (startupFile) {
            QFile f(hubFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(*startupFile);
        }
        // Stored in the member before the checks below, so cleanup() still ends and frees the
        // process when one of them fails.
        m_server = new QProcess;
        // Keeps error text out of the search for "ready" and leaves it readable for the failure
        // message.
        m_server->setProcessChannelMode(QProcess::SeparateChannels);
        m_server->start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(ZOQ_SOURCE_DIR "/tests/ftp/ftpserver.py"), QStringLiteral("127.0.0.2"),
                         QStringLiteral("21"), homePath(), QStringLiteral("hub"), QStringLiteral("secret-pw"),
                         QString::number(refuseStores)});
        QVERIFY2(m_server->waitForStarted(5000), "python3 with pyftpdlib is needed");
        QByteArray out;
        // Each read consumes its data and "ready" may arrive in pieces, so the output is
        // accumulated. The wait also ends when the process dies, for instance because the port is
        // taken, rather than running the full ten seconds; the next check tells the two outcomes
        // apart.
        QTRY_VERIFY_WITH_TIMEOUT((out += m_server->readAllStandardOutput()).contains("ready")
                                     || m_server->state() != QProcess::Running, 10000);
        QVERIFY2(m_server->state() == QProcess::Running, m_server->readAllStandardError().constData());
    }

    QByteArray hubFileContents() const
    {
        QFile f(hubFile());
        // The marker keeps a deleted file distinct from an empty one, and is the contents expected
        // by the row without a start-up file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The log lies beside the home directory, not in it. If there is no log the result is empty,
    // which ftpLoginCancelledTouchesNothing() takes as no command received.
    QString commands() const
    {
        QFile f(m_root->filePath(QStringLiteral("commands.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    static void storeLogin(const QString &user, const QString &password)
    {
        QSettings s(QStringLiteral("ZOQ"), QStringLiteral("VX"));
        s.setValue(QStringLiteral("Settings/FtpUser"), user);
        s.setValue(QStringLiteral("Settings/FtpPassword"), password);
    }

private slots:
    void init()
    {
        // Stored settings outlive a test function, and ftpLoginAskedWhenNotConfigured() depends on
        // finding no login.
        TestEnv::clearSettings();
        m_root = new QTemporaryDir;
        QVERIFY(m_root->isValid());
    }

    void cleanup()
    {
        // The server goes before the directory it serves. Both pointers are reset because the next
        // test may start no server, and would otherwise delete this one again.
        if (m_server) {
            m_server->kill();
            m_server->waitForFinished(5000);
            delete m_server;
            m_server = nullptr;
        }
        delete m_root;
        m_root = nullptr;
    }

    void rewrite_data()
    {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("replaced");

        // The input ends its lines with LF alone and the expected output with CR LF, on untouched
        // lines too.
        QTest::newRow("gateway kept, other lines and comments unchanged")
            << QByteArray("# boot\nset x=1\nipconfig -a 192.168.0.5 -g 192.168.0.1 -m 255.255.255.0 -c\n; end\n")
            << QByteArray("# boot\r\nset x=1\r\nipconfig -a 192.168.0.9 -g 192.168.0.1 -m 255.255.0.0 -c\r\n; end\r\n")
            << 1;
        QTest::newRow("no -g: default gateway")
            << QByteArray("ipconfig -a 192.168.0.5 -m 255.255.255.0 -c\r\n")
            << QByteArray("ipconfig -a 192.168.0.9 -g 10.10.10.1 -m 255.255.0.0 -c\r\n") << 1;
        // The original has neither -m nor -c; the new line is written whole, so both appear
        // anyway.
        QTest::newRow("-g with nothing after it: default gateway")
            << QByteArray("ipconfig -a 192.168.0.5 -g   \r\n")
            << QByteArray("ipconfig -a 192.168.0.9 -g 10.10.10.1 -m 255.255.0.0 -c\r\n") << 1;
        QTest::newRow("gateway at the line end, CR LF not part of it")
            << QByteArray("ipconfig -a 192.168.0.5 -g 172.16.0.254\r\n")
            << QByteArray("ipconfig -a 192.168.0.9 -g 172.16.0.254 -m 255.255.0.0 -c\r\n") << 1;
        QTest::newRow("every ipconfig line replaced")
            << QByteArray("ipconfig -a 1.1.1.1 -g 1.1.1.254 -c\nx\n  ipconfig -a 2.2.2.2\n")
            << QByteArray("ipconfig -a 192.168.0.9 -g 1.1.1.254 -m 255.255.0.0 -c\r\nx\r\n"
                          "ipconfig -a 192.168.0.9 -g 10.10.10.1 -m 255.255.0.0 -c\r\n") << 2;
        QTest::newRow("last line without line end stays without")
            << QByteArray("ipconfig -a 1.1.1.1\nrun") << QByteArray("ipconfig -a 192.168.0.9 -g 10.10.10.1 -m 255.255.0.0 -c\r\nrun")
            << 1;
        QTest::newRow("no ipconfig line") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n") << 0;
        // 130 characters go in and 127 come out. The gateway is carried over as text, without
        // being checked as an address.
        QTest::newRow("gateway cut at 127 characters")
            << QByteArray("ipconfig -g " + QByteArray(130, 'g') + "\n")
            << QByteArray("ipconfig -a 192.168.0.9 -g " + QByteArray(127, 'g') + " -m 255.255.0.0 -c\r\n") << 1;
    }

    void rewrite()
    {
        QFETCH(QByteArray, original);
        QFETCH(QByteArray, expected);
        QFETCH(int, replaced);
        // Starts at a value no row expects, so a count that is never written fails even where 0
        // lines are replaced.
        int count = -1;
        QCOMPARE(StartupIni::RewriteIpconfig(original, ip(192, 168, 0, 9), ip(255, 255, 0, 0), &count), expected);
        QCOMPARE(count, replaced);
    }

    // The whole change, and every way it can fail: the hub's file must end up either
    // rewritten (success only) or exactly as it was.
    void ftpChange_data()
    {
        QTest::addColumn<bool>("fileOnHub");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("refuseStores");
        QTest::addColumn<QByteArray>("contents");
        // 0 for a completed change, -1 for a failed one, as FtpSetAddress() returns it.
        QTest::addColumn<int>("result");

        // replace() edits in place, so it works on a copy of the constant.
        const QByteArray rewritten = QByteArray(kStartup).replace(
            "ipconfig -a 127.0.0.2 -g 127.0.0.1 -m 255.255.255.0 -c",
            "ipconfig -a 127.0.0.9 -g 127.0.0.1 -m 255.255.0.0 -c");
        // A search text that does not match is ignored silently, and the success row would then
        // expect the wrong contents.
        QVERIFY(rewritten != kStartup);
        QByteArray commentOnly = rewritten;
        commentOnly.replace("# ipconfig is read at boot",
                            "ipconfig -a 127.0.0.9 -g 10.10.10.1 -m 255.255.0.0 -c");
        QTest::newRow("success") << true << "secret-pw" << 0 << commentOnly << 0;
        QTest::newRow("wrong password") << true << "wrong" << 0 << kStartup << -1;
        QTest::newRow("no start-up file on the hub") << false << "secret-pw" << 0 << QByteArray("<missing>") << -1;
        // With a count of 1 the first upload is refused and the second, which restores the
        // original, is accepted.
        QTest::newRow("upload refused: original put back") << true << "secret-pw" << 1 << kStartup << -1;
    }

    void ftpChange()
    {
        QFETCH(bool, fileOnHub);
        QFETCH(QString, password);
        QFETCH(int, refuseStores);
        QFETCH(QByteArray, contents);
        QFETCH(int, result);

        startServer(fileOnHub ? &kStartup : nullptr, refuseStores);
        // A failed QVERIFY in startServer() returns only from that helper, so the caller has to
        // stop by itself.
        if (QTest::currentTestFailed())
            return;
        storeLogin(QStringLiteral("hub"), password);
        ModalResponder modal;
        SendTelnetWidget session;
        // Connected before the change starts, since a spy misses signals sent earlier.
        QSignalSpy status(&session, &SendTelnetWidget::statusChanged);

        QCOMPARE(session.FtpSetAddress(ip(127, 0, 0, 2), ip(127, 0, 0, 9), ip(255, 255, 0, 0)), result);
        QCOMPARE(hubFileContents(), contents);
        // With a login stored nothing is asked, and failures are reported through the return value
        // alone, without a message box.
        QCOMPARE(modal.seen().size(), 0);
        if (result == 0)
            QVERIFY(commands().contains(QLatin1String("STOR a:/system/startup.ini")));
        // statusChanged(1) only once the file has come down from the hub
        QCOMPARE(status.size(), fileOnHub && password == QLatin1String("secret-pw") ? 1 : 0);
        // The download comes before the delete, so a failed download must leave no DELE in the
        // log.
        if (!fileOnHub)
            QVERIFY(!commands().contains(QLatin1String("DELE")));
        if (refuseStores) // deleted, refused, then the original went back
            QCOMPARE(commands().count(QLatin1String("STOR a:/system/startup.ini")), 2);
    }

    void ftpChangeWithoutIpconfigLineTouchesNothing()
    {
        const QByteArray plain("set name=MH-7\r\nrun sync\r\n");
        startServer(&plain);
        if (QTest::currentTestFailed())
            return;
        storeLogin(QStringLiteral("hub"), QStringLiteral("secret-pw"));
        SendTelnetWidget session;
        // Nothing to replace counts as a failure, and it is settled before the first command that
        // alters the hub.
        QCOMPARE(session.FtpSetAddress(ip(127, 0, 0, 2), ip(127, 0, 0, 9), ip(255, 255, 0, 0)), -1);
        QCOMPARE(hubFileContents(), plain);
        QVERIFY(!commands().contains(QLatin1String("DELE")));
        QVERIFY(!commands().contains(QLatin1String("STOR")));
    }

    // With no login configured the operator is asked; the password is used for this change
    // only and never stored or written to the debug output.
    void ftpLoginAskedWhenNotConfigured()
    {
        startServer(&kStartup);
        if (QTest::currentTestFailed())
            return;
        LogCapture log;
        ModalResponder modal;
        bool masked = false;
        // Runs while FtpSetAddress() waits on the dialog. Any other dialog is rejected, which
        // makes the change fail and the test with it.
        modal.expectDialog([&masked](QDialog *d) {
            auto *dialog = qobject_cast<FtpLoginDialog *>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("FtpPassword"));
            masked = password && password->echoMode() == QLineEdit::Password;
            dialog->findChild<QLineEdit *>(QStringLiteral("FtpUser"))->setText(QStringLiteral("hub"));
            password->setText(QStringLiteral("secret-pw"));
            return int(QDialog::Accepted);
        });
        SendTelnetWidget session;
        QCOMPARE(session.FtpSetAddress(ip(127, 0, 0, 2), ip(127, 0, 0, 9), ip(255, 255, 0, 0)), 0);
        QCOMPARE(modal.seen().size(), 1);
        QCOMPARE(modal.seen().first().className, QStringLiteral("FtpLoginDialog"));
        QVERIFY(masked);
        QVERIFY(hubFileContents().contains("ipconfig -a 127.0.0.9 -g 127.0.0.1 -m 255.255.0.0 -c\r\n"));

        QSettings s(QStringLiteral("ZOQ"), QStringLiteral("VX"));
        QVERIFY(!s.contains(QStringLiteral("Settings/FtpPassword")));
        QVERIFY(!s.contains(QStringLiteral("Settings/FtpUser")));
        // Shows that the capture really received FTP messages; without it the password check below
        // would pass on an empty log.
        QVERIFY(log.all().contains(QLatin1String("FTP")));
        QVERIFY(!log.all().contains(QLatin1String("secret-pw")));
    }

    void ftpLoginCancelledTouchesNothing()
    {
        startServer(&kStartup);
        if (QTest::currentTestFailed())
            return;
        ModalResponder modal;
        modal.expectDialog(QDialog::Rejected);
        SendTelnetWidget session;
        QCOMPARE(session.FtpSetAddress(ip(127, 0, 0, 2), ip(127, 0, 0, 9), ip(255, 255, 0, 0)), -1);
        QCOMPARE(hubFileContents(), kStartup);
        // No command at all means the login is asked for before any is sent to the server.
        QVERIFY(commands().isEmpty());
    }

    // A login or path with a line break would smuggle an FTP command to the hub.
    void ftpLineBreaksNeverReachTheServer()
    {
        startServer(&kStartup);
        if (QTest::currentTestFailed())
            return;
        // FTP ends a command at the line break, so the rest of the user name would arrive as a
        // DELE of its own.
        QVERIFY(!FtpClnt::Connect(QStringLiteral("127.0.0.2"), QStringLiteral("hub\r\nDELE a:/system/startup.ini"),
                                  QStringLiteral("secret-pw")));
        // A bare LF is refused as well as CR LF.
        QVERIFY(!FtpClnt::Connect(QStringLiteral("127.0.0.2"), QStringLiteral("hub"),
                                  QStringLiteral("secret-pw\nDELE a:/system/startup.ini")));
        // A good login shows the server is reachable, so the two refusals above were not just a
        // dead connection. It also gives the session needed to try a path.
        auto ftp = FtpClnt::Connect(QStringLiteral("127.0.0.2"), QStringLiteral("hub"), QStringLiteral("secret-pw"));
        QVERIFY(ftp);
        QVERIFY(ftp->DeleteFile(QStringLiteral("x\r\nDELE a:/system/startup.ini")) != 0);
        ftp->Disconnect();
        QCOMPARE(hubFileContents(), kStartup);
        // Not even the harmless first half, DELE x, may be sent: the path is refused whole, not
        // cut at the break.
        QVERIFY(!commands().contains(QLatin1String("DELE")));
    }

    // A mini hub's tile changes the address over FTP and tells the operator how it went.
    void tileChangesMiniHubOverFtp_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("icon");
        QTest::newRow("changed") << "secret-pw"
                                 << "The IP address has been changed. In order to apply the new settings, please power cycle the hub."
                                 << ":/res/ico-inf.png";
        QTest::newRow("refused login") << "wrong" << "Unable to change the device IP address." << ":/res/ico-err.png";
    }

    void tileChangesMiniHubOverFtp()
    {
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, icon);
        startServer(&kStartup);
        if (QTest::currentTestFailed())
            return;
        storeLogin(QStringLiteral("hub"), password);
        // Has to follow storeLogin(), as init() had cleared the settings before it.
        hubApp->LoadSettings();

        HubInfo record;
        // Gives the fields not set below a defined value; this works only while HubInfo stays a
        // plain struct.
        std::memset(&record, 0, sizeof record);
        record.kind = 12;
        record.hubAddress = ip(127, 0, 0, 2);
        record.hubMask = ip(255, 255, 255, 0);
        // Declared before the tile so that it is destroyed after it. In the other order the parent
        // would delete a child that lives on the stack.
        QWidget list;
        VXLabel tile(record, &list);
        ModalResponder modal;
        bool iconShown = false;
        modal.expectDialog([&](QDialog *d) {
            auto *box = qobject_cast<QMessageBox *>(d);
            // Compared as images because QPixmap has no comparison of its own.
            iconShown = box && box->iconPixmap().toImage() == QPixmap(icon).toImage();
            return int(QMessageBox::Ok);
        });
        // The first call opens the edit fields, which is why addressEdit can be found next; the
        // second call commits the text and starts the change.
        tile.EditInfo();
        tile.findChild<QLineEdit *>(QStringLiteral("addressEdit"))->setText(QStringLiteral("127.0.0.9"));
        tile.EditInfo();
        // The transfers run in the background; the tile tells the operator when they end.
        QTRY_COMPARE_WITH_TIMEOUT(modal.seen().size(), 1, 15000);
        QCOMPARE(modal.seen().at(0).text, message);
        QVERIFY(iconShown);
        // A change that did not happen leaves the tile opening the hub as before.
        QCOMPARE(tile.AddressChanged(), password == QLatin1String("secret-pw"));
        QCOMPARE(hubFileContents().contains("ipconfig -a 127.0.0.9 -g 127.0.0.1 -m 255.255.255.0 -c\r\n"),
                 password == QLatin1String("secret-pw"));
    }
};

ZOQ_TEST_MAIN(TestFtp)
#include "tst_ftp.moc"
