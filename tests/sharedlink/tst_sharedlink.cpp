// One PC, many programs of ours: the window, zoq-hub watch, the exporter and zoq-hub commands
// side by side against the emulator, in one network namespace. Every read of each is answered,
// each hub sees one exchange at a time, the owner of the link can be killed without an edit
// being lost, and a program not of ours on port 9999 is named.

#include "hub/model/ConfigView.h"
#include "hub/protocol/ExchangeResult.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubCommands.h"
#include "hub/wire/HubDiscovery.h"
#include "hub/wire/HubLink.h"
#include "hub/wire/HubRequests.h"
#include "hub/wire/LinkFrames.h"
#include "hub/wire/LinkShare.h"
#include "hub/wire/TimingPolicy.h"
#include "support/DialogKit.h"
#include "support/HubSim.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"
#include "views/VXWindow.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <memory>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Two hubs that answer every request 15 ms late, so that two exchanges with one hub at once
// would show in the emulator's record.
QByteArray twoHubs(int delayMs)
{
    const QJsonObject faults{{"delayMs", delayMs}};
    QJsonObject rack{{"address", "127.0.0.2"}, {"serial", 12345678}, {"name", "Rig"}, {"living", false},
                     {"kind", 1}, {"modules", QJsonArray{3, 1, 0, 0}}};
    QJsonObject second{{"address", "127.0.0.3"}, {"serial", 11110002}, {"name", "Rig Right"}, {"living", false},
                       {"kind", 1}, {"modules", QJsonArray{1, 0, 0, 0}}};
    if (delayMs > 0) {
        rack.insert("faults", faults);
        second.insert("faults", faults);
    }
    return QJsonDocument(QJsonObject{{"hubs", QJsonArray{rack, second}}}).toJson();
}

QString zoqHub() { return TestEnv::builtProgram(QStringLiteral("cli/zoq-hub")); }

// The next line a process prints; empty after timeoutMs without one. The event loop runs
// meanwhile, so that the views of this process go on.
QByteArray nextLine(QProcess &p, int timeoutMs)
{
    return QTest::qWaitFor([&] { return p.canReadLine(); }, timeoutMs) ? p.readLine() : QByteArray();
}

// Whether a line of zoq-hub watch --json says the hub answers.
bool answering(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object().value(QStringLiteral("answering")).toBool();
}

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

QByteArray metrics(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(2000))
        return {};
    s.write("GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray all;
    while (s.waitForReadyRead(3000))
        all += s.readAll();
    const int body = all.indexOf("\r\n\r\n");
    return all.startsWith("HTTP/1.0 200") || all.startsWith("HTTP/1.1 200") ? all.mid(body + 4) : QByteArray();
}

// The value of one metric line, -1 when it is not there.
double metric(const QByteArray &text, const QString &name, const QString &serial)
{
    const QRegularExpression line(QStringLiteral("^%1\\{[^}]*serial=\"%2\"[^}]*\\} (\\S+)$")
                                      .arg(QRegularExpression::escape(name), QRegularExpression::escape(serial)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(text));
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// Records of requests that reached a hub while it still owed an earlier request its reply,
// each after the hub's record before it.
QStringList overlaps(const QList<HubSim::Record> &records)
{
    const auto line = [](const HubSim::Record &r) {
        QJsonObject brief = r.json;
        brief.remove(QStringLiteral("reply"));
        return QString::fromUtf8(QJsonDocument(brief).toJson(QJsonDocument::Compact));
    };
    QStringList found;
    QMap<int, int> last;  // hub -> index of its last record
    for (int i = 0; i < records.size(); ++i) {
        const HubSim::Record &r = records[i];
        if (r.json.contains(QStringLiteral("repliesOwed")))
            found << (last.contains(r.hub) ? line(records[last[r.hub]]) : QString()) + QStringLiteral("\n  then ") + line(r);
        last[r.hub] = i;
    }
    return found;
}

// Whether every thread of the process has come to a stop: a signal is sent at once but taken
// by each thread in its time.
bool stopped(qint64 pid)
{
    return QTest::qWaitFor([pid] {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &thread : threads) {
            QFile stat(tasks.filePath(thread + QStringLiteral("/stat")));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            const int state = line.lastIndexOf(')') + 2;  // after "tid (name) "
            if (state < 2 || state >= line.size() || line.at(state) != 'T')
                return false;
        }
        return !threads.isEmpty();
    }, 10000);
}

QStringList senders(const QList<HubSim::Record> &records)
{
    QStringList s;
    for (const HubSim::Record &r : records) {
        if (r.via == QLatin1String("unicast") && !s.contains(r.sender))
            s << r.sender;
    }
    return s;
}

}  // namespace

class TestSharedLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TimingPolicy::ScaleFromEnvironment(); }

    // Who may share a link: the same user, or two members of the group.
    void whoMayShare_data()
    {
        QTest::addColumn<quint32>("ownUid");
        QTest::addColumn<QVector<quint32>>("ownGroups");
        QTest::addColumn<quint32>("otherUid");
        QTest::addColumn<QVector<quint32>>("otherGroups");
        QTest::addColumn<qint64>("group");
        QTest::addColumn<bool>("may");
        QTest::newRow("same user") << 1000u << QVector<quint32>{1000} << 1000u << QVector<quint32>{1000} << qint64(-1) << true;
        QTest::newRow("same user, other groups") << 1000u << QVector<quint32>{1000} << 1000u << QVector<quint32>{50} << qint64(990) << true;
        QTest::newRow("service and operator in the group") << 1000u << QVector<quint32>{1000, 990} << 61234u << QVector<quint32>{61234, 990} << qint64(990) << true;
        QTest::newRow("stranger") << 1000u << QVector<quint32>{1000, 990} << 1001u << QVector<quint32>{1001} << qint64(990) << false;
        QTest::newRow("member, but this user is not") << 1000u << QVector<quint32>{1000} << 61234u << QVector<quint32>{61234, 990} << qint64(990) << false;
        QTest::newRow("no group on this PC") << 1000u << QVector<quint32>{1000, 990} << 61234u << QVector<quint32>{61234, 990} << qint64(-1) << false;
        QTest::newRow("root is no exception") << 1000u << QVector<quint32>{1000} << 0u << QVector<quint32>{0} << qint64(990) << false;
    }
    void whoMayShare()
    {
        QFETCH(quint32, ownUid);
        QFETCH(QVector<quint32>, ownGroups);
        QFETCH(quint32, otherUid);
        QFETCH(QVector<quint32>, otherGroups);
        QFETCH(qint64, group);
        QFETCH(bool, may);
        const LinkShare::Credentials own{ownUid, {ownGroups.begin(), ownGroups.end()}};
        const LinkShare::Credentials other{otherUid, {otherGroups.begin(), otherGroups.end()}};
        QCOMPARE(LinkShare::MayShare(own, other, group), may);
        QCOMPARE(LinkShare::MayShare(other, own, group), may);
    }

    // Frames between our programs: what goes in comes out, an empty reply included, and bytes
    // that are not a whole frame of ours never become one.
    void framesRoundTripAndRefuseWhatIsNot()
    {
        LinkFrames::Frame submit;
        submit.type = LinkFrames::Type::Submit;
        submit.ticket = 0x1122334455667788ull;
        submit.request.bytes = QByteArray("$ZOQ\x0a\x00\x03\x00\x00\x00", 10);
        submit.request.localAddress = 0x7f000001;
        submit.request.localPort = LOCAL_PORT;
        submit.request.remoteAddress = 0x7f000002;
        submit.request.remotePort = HUB_PORT;
        submit.request.timeoutMs = 300;
        submit.request.priority = HubLink::Priority::Periodic;
        LinkFrames::Frame answer;
        answer.type = LinkFrames::Type::Answer;
        answer.ticket = 7;
        answer.code = SENDRECV_TIMEOUT;  // and no reply at all
        QByteArray stream = LinkFrames::Encode(submit) + LinkFrames::Encode(answer);
        const QByteArray whole = stream;

        LinkFrames::Frame got;
        QCOMPARE(LinkFrames::Take(stream, got), LinkFrames::Taken::Frame);
        QCOMPARE(got.ticket, submit.ticket);
        QCOMPARE(got.request.bytes, submit.request.bytes);
        QCOMPARE(got.request.remoteAddress, submit.request.remoteAddress);
        QCOMPARE(got.request.timeoutMs, 300);
        QVERIFY(got.request.priority == HubLink::Priority::Periodic);
        QCOMPARE(LinkFrames::Take(stream, got), LinkFrames::Taken::Frame);
        QCOMPARE(got.code, qint32(SENDRECV_TIMEOUT));
        QVERIFY(got.reply.isEmpty());
        QVERIFY(stream.isEmpty());

        // a frame arrives in pieces
        QByteArray half = whole.left(9);
        QCOMPARE(LinkFrames::Take(half, got), LinkFrames::Taken::NeedMore);

        const auto bad = [](QByteArray bytes) {
            LinkFrames::Frame f;
            return LinkFrames::Take(bytes, f) == LinkFrames::Taken::Bad;
        };
        const QByteArray body = whole.mid(4, LinkFrames::Encode(submit).size() - 4);
        const auto framed = [](const QByteArray &b) {
            QByteArray f(4, '\0');
            qToBigEndian(quint32(b.size()), reinterpret_cast<uchar *>(f.data()));
            return f + b;
        };
        QVERIFY(bad(framed(body + QByteArray(1, 'x'))));             // left over bytes
        QVERIFY(bad(framed(body.left(body.size() - 1))));            // one short
        QVERIFY(bad(framed(QByteArray(1, char(99)))));                // no such frame
        QVERIFY(bad(QByteArray("\x7f\xff\xff\xff", 4)));             // longer than any frame
        QByteArray forged = body;
        forged.replace(9, 4, QByteArray("\x7f\xff\xff\x00", 4));     // the request's length
        QVERIFY(bad(framed(forged)));
    }

    // The program that owns the link is stopped while this one's edit waits with it, then
    // killed: this one takes the port over and its edit reaches the hub; the others find it.
    void ownerKilledMidRunLosesNoEdit()
    {
        HubSim sim;
        QVERIFY2(sim.start(twoHubs(0)), qPrintable(sim.output()));
        QProcess owner;
        owner.start(zoqHub(), {QStringLiteral("watch"), QStringLiteral("127.0.0.2"), QStringLiteral("--json")});
        QVERIFY(owner.waitForStarted(5000));
        const QByteArray first = nextLine(owner, 20000);
        QVERIFY2(answering(first), first.constData());

        // the watcher came first: this program shares its link
        auto view = DialogKit::openRack();
        HubLink *link = HubLink::instance();
        QVERIFY(link->role() == HubLink::Role::Client);
        ConfigBlock before;
        QCOMPARE(HubRequests::ReadConfig(DialogKit::rackInfo(), before), 0);

        ::kill(pid_t(owner.processId()), SIGSTOP);
        QVERIFY2(stopped(owner.processId()), "the owner did not stop");
        // a stopped owner holds a request only so long: it ends unanswered, and says why
        ConfigBlock unread;
        QVERIFY(HubRequests::ReadConfig(DialogKit::rackInfo(), unread) != 0);
        QVERIFY2(link->PortNotice().contains(QStringLiteral("does not answer")), qPrintable(link->PortNotice()));
        sim.clearRecords();
        HubSession &session = view->Session();
        const int gate = session.Device().GetGateTime() + 7;
        session.Device().SetGateTime(gate);
        session.QueueConfig();
        QVERIFY(session.HasUnsentEdits());
        // with the stopped owner, the edit waits; nothing of it reaches the hub
        QTest::qWait(TimingPolicy::RefreshPeriodMs());
        QVERIFY(sim.records(CMD_SET_CONFIG).isEmpty());
        QVERIFY(session.HasUnsentEdits());

        ::kill(pid_t(owner.processId()), SIGKILL);
        QVERIFY(owner.waitForFinished(5000));
        QVERIFY2(QTest::qWaitFor([&] { return !session.HasUnsentEdits(); }, 20000), "the edit was lost with the owner");
        QVERIFY(link->role() == HubLink::Role::Owner);
        QVERIFY2(link->PortNotice().isEmpty(), qPrintable(link->PortNotice()));
        QVERIFY(!session.IsWriteNotTaken());
        QVERIFY(!session.IsWriteRefused());
        ConfigBlock after;
        QCOMPARE(HubRequests::ReadConfig(DialogKit::rackInfo(), after), 0);
        // the hub holds the edit, and the view holds what the hub holds
        QVERIFY(std::memcmp(&after, &session.Device().HeldConfig(), sizeof after) == 0);
        QVERIFY(std::memcmp(&after, &before, sizeof after) != 0);
        QCOMPARE(session.Device().GetGateTime(), gate);
        QCOMPARE(sim.records(CMD_SET_CONFIG).size(), 1);
        QCOMPARE(senders(sim.records()), QStringList{QStringLiteral("127.0.0.1:9999")});

        // a program started now shares this one's link
        QProcess status;
        status.start(zoqHub(), {QStringLiteral("status"), QStringLiteral("127.0.0.2")});
        QVERIFY(QTest::qWaitFor([&] { return status.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(status.exitCode(), 0);
    }

    // The window with a view open (this program, owner since the last test), the exporter,
    // watch and a run of zoq-hub status, all at once: every read of each is answered, and the
    // hubs, which answer 15 ms late, never get a request while they owe a reply.
    void everyProgramSideBySide()
    {
        HubSim sim;
        QVERIFY2(sim.start(twoHubs(15)), qPrintable(sim.output()));
        auto view = DialogKit::openRack();
        QVERIFY(HubLink::instance()->role() == HubLink::Role::Owner);
        QSignalSpy responding(&view->Session(), &HubSession::respondingChanged);
        QSignalSpy reads(&view->Session(), &HubSession::statusRead);

        QTemporaryDir dir;
        const QString list = dir.filePath(QStringLiteral("hubs.txt"));
        {
            QFile f(list);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("127.0.0.2\n127.0.0.3\n");
        }
        const quint16 port = freePort();
        QProcess exporter;
        exporter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // the listed hubs only: its own discovery broadcast at the start would meet its look-ups
        // of the listed addresses at the same hubs (a broadcast is not queued per hub)
        exporter.start(zoqHub(), {QStringLiteral("exporter"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
                                  QStringLiteral("--no-discovery"), QStringLiteral("--hubs-file"), list});
        QVERIFY(exporter.waitForStarted(5000));
        QProcess watch;
        watch.start(zoqHub(), {QStringLiteral("watch"), QStringLiteral("127.0.0.3"), QStringLiteral("--json")});
        QVERIFY(watch.waitForStarted(5000));
        QVERIFY(answering(nextLine(watch, 20000)));

        // status runs, two at a time, while the others read on
        int ran = 0;
        for (int round = 0; round < 4; ++round) {
            QProcess a, b;
            a.start(zoqHub(), {QStringLiteral("status"), QStringLiteral("127.0.0.2")});
            b.start(zoqHub(), {QStringLiteral("status"), QStringLiteral("127.0.0.3"), QStringLiteral("--json")});
            QVERIFY(QTest::qWaitFor([&] { return a.state() == QProcess::NotRunning && b.state() == QProcess::NotRunning; }, 30000));
            QVERIFY2(a.exitStatus() == QProcess::NormalExit && a.exitCode() == 0, a.readAllStandardError().constData());
            QVERIFY2(b.exitStatus() == QProcess::NormalExit && b.exitCode() == 0, b.readAllStandardError().constData());
            QVERIFY(a.readAllStandardOutput().contains("Rig (H1-1234-5678"));
            const QJsonObject json = QJsonDocument::fromJson(b.readAllStandardOutput()).object();
            QCOMPARE(json.value(QStringLiteral("hub"))[QStringLiteral("serial")].toString(), QStringLiteral("H1-1111-0002"));
            ran += 2;
        }
        QCOMPARE(ran, 8);

        // a discovery here and one in zoq-hub, side by side, each hear both hubs
        QVector<HubLink::Collected> heard;
        bool discovered = false;
        QVERIFY(HubDiscovery::Start(this, [&](int, const QVector<HubLink::Collected> &replies) {
            heard = replies;
            discovered = true;
        }) != 0);
        QProcess discover;
        discover.start(zoqHub(), {QStringLiteral("discover")});
        QVERIFY(QTest::qWaitFor([&] { return discovered && discover.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(heard.size(), 2);
        QCOMPARE(discover.exitCode(), 0);
        const QByteArray listed = discover.readAllStandardOutput();
        QVERIFY2(listed.contains("H1-1234-5678") && listed.contains("H1-1111-0002"), listed.constData());

        // the exporter read both hubs and missed nothing
        QByteArray text;
        QVERIFY(QTest::qWaitFor([&] {
            text = metrics(port);
            return metric(text, QStringLiteral("zoq_hub_reads_total"), QStringLiteral("H1-1234-5678")) >= 3 &&
                   metric(text, QStringLiteral("zoq_hub_reads_total"), QStringLiteral("H1-1111-0002")) >= 3;
        }, 30000));
        for (const QString &serial : {QStringLiteral("H1-1234-5678"), QStringLiteral("H1-1111-0002")}) {
            QCOMPARE(metric(text, QStringLiteral("zoq_hub_up"), serial), 1.0);
            QCOMPARE(metric(text, QStringLiteral("zoq_hub_read_timeouts_total"), serial), 0.0);
        }

        // the watcher never saw its hub silent
        while (watch.canReadLine()) {
            const QByteArray line = watch.readLine();
            QVERIFY2(answering(line), line.constData());
        }
        // nor did the window
        QVERIFY(reads.size() >= 2);
        for (const QList<QVariant> &read : qAsConst(reads))
            QVERIFY(read.at(0).toBool());
        QVERIFY2(responding.isEmpty(), "the view's hub seemed silent");
        QVERIFY(view->Session().IsResponding());

        // one exchange at a time per hub, all of them from this program's port 9999
        const QList<HubSim::Record> all = sim.records();
        QVERIFY(all.size() > 20);
        const QStringList overlapping = overlaps(all);
        QVERIFY2(overlapping.isEmpty(), qPrintable(overlapping.join(QLatin1Char('\n'))));
        QCOMPARE(senders(all), QStringList{QStringLiteral("127.0.0.1:9999")});

        watch.kill();
        watch.waitForFinished(5000);
        exporter.terminate();
        if (!exporter.waitForFinished(5000))
            exporter.kill();
    }

    // A program that ends right after asking, as the window does when it closes a view and
    // releases the hub without waiting: what it sent without awaiting an answer still goes out
    // after it has gone; what it awaited does not.
    void lastWordsOfAProgramThatEndsAreSent()
    {
        HubSim sim;
        QVERIFY2(sim.start(twoHubs(30)), qPrintable(sim.output()));
        QVERIFY(HubLink::instance()->role() == HubLink::Role::Owner);
        const auto submit = [](quint64 ticket, const QByteArray &bytes, bool sendOnly) {
            LinkFrames::Frame f;
            f.type = LinkFrames::Type::Submit;
            f.ticket = ticket;
            f.request.bytes = bytes;
            f.request.localAddress = 0x7f000001;
            f.request.localPort = LOCAL_PORT;
            f.request.remoteAddress = 0x7f000002;
            f.request.remotePort = HUB_PORT;
            f.request.timeoutMs = sendOnly ? 0 : 500;
            f.request.noReply = sendOnly;
            return LinkFrames::Encode(f);
        };
        LinkFrames::Frame hello;
        // a status read goes first and keeps the hub busy; the second read and the release wait
        const QByteArray said = LinkFrames::Encode(hello) + submit(1, HubCommands::BuildGetStatus(), false) +
                                submit(2, HubCommands::BuildGetConfig(), false) + submit(3, HubCommands::BuildRelease(), true);
        sockaddr_un address;
        const socklen_t length = LinkShare::Address(address);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), length), 0);
        QCOMPARE(::write(fd, said.constData(), size_t(said.size())), ssize_t(said.size()));
        ::close(fd);

        QVERIFY(sim.waitForRecords(CMD_RELEASE, 1, 10000));
        QCOMPARE(sim.records(CMD_GET_STATUS).size(), 1);
        QVERIFY(sim.records(CMD_GET_CONFIG).isEmpty());
        QCOMPARE(sim.records(CMD_RELEASE).first().sender, QStringLiteral("127.0.0.1:9999"));
    }

    // A program of another user (not in the group) is not served by this program's link, nor
    // does it take this one for its own: it says who holds the port, and asks from another port
    // (which the emulated hub, answering the port a request came from, answers).
    void programOfAnotherUserIsNotServed()
    {
        if (::geteuid() != 0)
            QSKIP("running a program as another user needs root");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv (util-linux) is missing");
        HubSim sim;
        QVERIFY2(sim.start(twoHubs(0)), qPrintable(sim.output()));
        QVERIFY(HubLink::instance()->role() == HubLink::Role::Owner);
        QTemporaryDir home;
        QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        other.setProcessEnvironment(env);
        other.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=61234"), QStringLiteral("--regid=61234"),
                                                QStringLiteral("--clear-groups"), QStringLiteral("--"), zoqHub(),
                                                QStringLiteral("status"), QStringLiteral("127.0.0.2")});
        QVERIFY(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 30000));
        const QString said = QString::fromUtf8(other.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("UDP port 9999 is held by a program of another user (user id 0)")), qPrintable(said));
        QVERIFY2(other.exitCode() == 0, qPrintable(said));
        const QStringList from = senders(sim.records());
        QCOMPARE(from.size(), 1);
        QVERIFY2(from.first() != QLatin1String("127.0.0.1:9999"), qPrintable(from.first()));
    }

    // A program not of ours holding port 9999 (in a namespace of its own, where none of ours
    // runs yet): zoq-hub says so, naming the port.
    void foreignProgramOnThePortIsNamed()
    {
        const QString script = QStringLiteral(
            "/usr/bin/python3 -c 'import socket, sys, time\n"
            "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
            "s.bind((\"0.0.0.0\", 9999))\n"
            "open(sys.argv[1], \"w\").close()\n"
            "time.sleep(60)' \"$1\" &\n"
            "holder=$!\n"
            "while [ ! -e \"$1\" ]; do sleep 0.05; done\n"
            "\"$2\" status 127.0.0.2\n"
            "code=$?\n"
            "kill $holder\n"
            "exit $code\n");
        QTemporaryDir dir;
        QProcess p;
        p.start(QStringLiteral(ZOQ_SOURCE_DIR "/tests/netns-run.sh"),
                {QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), dir.filePath(QStringLiteral("ready")), zoqHub()});
        QVERIFY(p.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
        const QString said = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == 2 || p.exitCode() == 3, qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("UDP port 9999 is in use by a program that is not ours")), qPrintable(said));
    }
};

ZOQ_TEST_MAIN(TestSharedLink)
#include "tst_sharedlink.moc"
