#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs zoq-hub-sim, the hub emulator, as the peer of a network test. The emulator is a
// child process and so lives in the test's own network namespace; it is stopped when the
// fixture goes away.
//
//     HubSim sim;
//     QVERIFY2(sim.start(), qPrintable(sim.output()));   // built-in hubs 127.0.0.2 to .4
//     ... talk to 127.0.0.2:8887 ...
//     const auto got = sim.records(CMD_GET_STATUS);      // what the hubs received
class HubSim
{
public:
    // One line of the emulator's record: one datagram or telnet session a hub received.
    struct Record
    {
        int hub = -1;          // index in the hub set; -1 when no hub took it
        QString address;       // the hub's address when it was received
        QString sender;        // "address:port"
        QString via;           // "unicast", "broadcast" or "telnet"
        int command = -1;      // command byte; -1 for telnet or a datagram shorter than 7 bytes
        QByteArray bytes;      // everything received
        bool replied = false;
        QByteArray reply;      // what was sent back (after faults)
        QString note;          // e.g. "refused: unknown command 99"
        QStringList faults;    // faults applied to the reply
        QJsonObject json;      // the whole line
    };

    HubSim();
    ~HubSim();
    HubSim(const HubSim &) = delete;
    HubSim &operator=(const HubSim &) = delete;

    // Starts the emulator with a hub set in JSON (empty: the built-in set) and extra options
    // such as "--static", and waits until its hubs answer. False when it could not start or
    // stopped early (see output() and exitCode()), or when the test does not run in a private
    // network namespace.
    bool start(const QByteArray &json = QByteArray(), const QStringList &extraArgs = {},
               int timeoutMs = 10000);
    // Stops it with SIGTERM (kill after 5 s). Returns its exit code, -1 if it had to be killed.
    int stop();
    bool isRunning() const;
    qint64 processId() const { return m_proc.processId(); }
    // Waits until the emulator has ended by itself.
    bool waitForExit(int timeoutMs);
    int exitCode() const;
    // Everything the emulator wrote to stderr and stdout so far.
    QString output();

    // The record, parsed; records since the last clearRecords() only.
    QList<Record> records() const;
    QList<Record> records(int command) const;
    // Waits (processing events) until at least count records of the command exist
    // (command -1: any record).
    bool waitForRecords(int command, int count, int timeoutMs = 5000) const;
    void clearRecords();

    QString recordPath() const;
    QString workDir() const { return m_dir.path(); }
    static QString program();
    // The built-in hub set as the emulator prints it.
    static QByteArray defaultJson();
    // Runs the emulator to completion with arguments (e.g. "--check"); returns its exit code.
    static int runOnce(const QStringList &args, QString *output, const QByteArray &stdinData = QByteArray());

private:
    QList<Record> allRecords() const;

    QTemporaryDir m_dir;
    QProcess m_proc;
    QString m_output;
    int m_skip = 0;
};
