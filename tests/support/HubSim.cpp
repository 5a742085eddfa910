/*
 * Runs the emulator as a child process and reads back what its hubs received. start() writes the
 * hub set to a temporary folder, launches the process and polls its output for the ready line.
 * After that, news arrives by two paths: the output, gathered in m_output, and a file of JSON
 * lines that the record methods parse afresh on each call. m_skip hides the records before the
 * last clearRecords(), so it is reset whenever that file is removed. defaultJson() and runOnce()
 * use processes of their own and leave this state alone.
 */
#include "support/HubSim.h"

#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QThread>

namespace {

// The emulator and the program under test may only meet on loopback.
bool onlyLoopback()
{
    // A single address outside loopback, on whichever interface, is enough to refuse.
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (!a.isLoopback())
            return false;
    return true;
}

} // namespace

HubSim::HubSim()
{
    m_proc.setProgram(program());
}

HubSim::~HubSim()
{
    stop();
}

QString HubSim::program()
{
    return TestEnv::builtProgram(QStringLiteral("sim/zoq-hub-sim"));
}

QString HubSim::recordPath() const
{
    return m_dir.filePath(QStringLiteral("record.jsonl"));
}

bool HubSim::start(const QByteArray &json, const QStringList &extraArgs, int timeoutMs)
{
    // One QProcess runs one program at a time, so an earlier run has to end before its output and
    // record are dropped.
    stop();
    m_output.clear();
    m_skip = 0;
    if (!onlyLoopback()) {
        m_output = QStringLiteral("HubSim: refusing to start outside a private network namespace "
                                  "(run the test through tests/netns-run.sh)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_output = QStringLiteral("HubSim: no temporary folder");
        return false;
    }
    // Lines of an earlier run would otherwise be counted as this run's; m_skip went back to 0 for
    // the same reason.
    QFile::remove(recordPath());
    QStringList args{QStringLiteral("--record"), recordPath()};
    if (!json.isEmpty()) {
        const QString path = m_dir.filePath(QStringLiteral("hubs.json"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(json) != json.size()) {
            m_output = QStringLiteral("HubSim: cannot write ") + path;
            return false;
        }
        // Closing flushes the buffered bytes, so the child finds the whole file when it opens it.
        f.close();
        args << QStringLiteral("--config") << path;
    }
    args << extraArgs;
    m_proc.setArguments(args);
    m_proc.start();
    if (!m_proc.waitForStarted(5000)) {
        m_output = QStringLiteral("HubSim: cannot start %1: %2").arg(program(), m_proc.errorString());
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // output() drains both pipes and returns all text so far, so the ready line is looked for
        // in everything written since the start, not just in the latest chunk.
        if (output().contains(QLatin1String("zoq-hub-sim: ready")))
            return true;
        if (m_proc.state() == QProcess::NotRunning)
            return false;
        // This wakes for stdout only; a ready line on stderr is seen on the next pass, at most
        // about 50 ms later.
        m_proc.waitForReadyRead(50);
    }
    // The process is left running after a time-out; the next stop(), start() or the destructor
    // ends it.
    m_output += QStringLiteral("\nHubSim: no ready line within %1 ms").arg(timeoutMs);
    return false;
}

int HubSim::stop()
{
    // A process that was never started gives 0 here, QProcess's initial exit code; one that
    // crashed gives -1.
    if (m_proc.state() == QProcess::NotRunning)
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
    m_proc.terminate();
    if (!m_proc.waitForFinished(5000)) {
        m_proc.kill();
        m_proc.waitForFinished(2000);
        output();
        return -1;
    }
    output();
    return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
}

bool HubSim::waitForExit(int timeoutMs)
{
    // waitForFinished() returns false for a process that has already ended, so the state is asked
    // first.
    const bool ended = m_proc.state() == QProcess::NotRunning || m_proc.waitForFinished(timeoutMs);
    output();
    return ended;
}

bool HubSim::isRunning() const
{
    return m_proc.state() != QProcess::NotRunning;
}

int HubSim::exitCode() const
{
    return m_proc.exitCode();
}

QString HubSim::output()
{
    m_output += QString::fromLocal8Bit(m_proc.readAllStandardError());
    m_output += QString::fromLocal8Bit(m_proc.readAllStandardOutput());
    return m_output;
}

QList<HubSim::Record> HubSim::allRecords() const
{
    QList<Record> out;
    QFile f(recordPath());
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // The last line may still be half written.
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        // This also drops the empty piece that split() leaves after the final newline.
        if (!doc.isObject())
            continue;
        const QJsonObject o = doc.object();
        Record r;
        r.json = o;
        r.hub = o.value(QStringLiteral("hub")).toInt(-1);
        r.address = o.value(QStringLiteral("address")).toString();
        r.sender = o.value(QStringLiteral("sender")).toString();
        r.via = o.value(QStringLiteral("via")).toString();
        r.command = o.value(QStringLiteral("command")).toInt(-1);
        r.bytes = QByteArray::fromHex(o.value(QStringLiteral("bytes")).toString().toLatin1());
        // Kept apart from the bytes: an empty "reply" string counts as replied, while a null or
        // absent one does not.
        r.replied = o.value(QStringLiteral("reply")).isString();
        r.reply = QByteArray::fromHex(o.value(QStringLiteral("reply")).toString().toLatin1());
        r.note = o.value(QStringLiteral("note")).toString();
        for (const QJsonValue &v : o.value(QStringLiteral("faults")).toArray())
            r.faults << v.toString();
        out.append(r);
    }
    return out;
}

QList<HubSim::Record> HubSim::records() const
{
    // With m_skip at 3 and five records parsed, the last two are returned; with nothing new the
    // list is empty.
    return allRecords().mid(m_skip);
}

QList<HubSim::Record> HubSim::records(int command) const
{
    QList<Record> out;
    for (const Record &r : records())
        if (r.command == command)
            out.append(r);
    return out;
}

bool HubSim::waitForRecords(int command, int count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const int have = command < 0 ? records().size() : records(command).size();
        // Counting comes before the deadline check, so there is at least one look even with a
        // time-out of 0, and records that came in during the last sleep still count.
        if (have >= count)
            return true;
        if (deadline.hasExpired())
            return false;
        // The program under test shares this thread's event loop, so its sockets and timers need
        // events handled while the test waits. The sleep spaces out the rereading of the file.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

void HubSim::clearRecords()
{
    // The file stays as it is, since the emulator goes on writing to it. The count is of parsed
    // records, so a line still half written now will show up as new later.
    m_skip = allRecords().size();
}

QByteArray HubSim::defaultJson()
{
    QProcess p;
    p.start(program(), {QStringLiteral("--print-default")});
    // False for a program that could not start as well as for a time-out; both give an empty
    // array.
    if (!p.waitForFinished(10000))
        return QByteArray();
    return p.readAllStandardOutput();
}

int HubSim::runOnce(const QStringList &args, QString *output, const QByteArray &stdinData)
{
    QProcess p;
    p.setProgram(program());
    p.setArguments(args);
    p.start();
    if (!p.waitForStarted(5000)) {
        *output = p.errorString();
        return -1;
    }
    if (!stdinData.isEmpty())
        p.write(stdinData);
    // Sends end of file even when there was no data, so a child that reads stdin to its end does
    // not wait for ever.
    p.closeWriteChannel();
    // On a time-out the result is -1 and *output keeps what the caller had in it.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    *output = QString::fromLocal8Bit(p.readAllStandardOutput()) + QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
