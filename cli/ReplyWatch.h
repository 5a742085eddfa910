#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <mutex>

// Tells why a request failed: the hub stayed silent, or it answered with a refusal or a reply
// that did not fit. The hub commands report success or failure only, but every reply that
// reaches an exchange passes through the packet trace; the tool keeps the trace on for its
// whole run, remembers the last reply in memory and writes the trace to the file the operator
// names, kept open until the tool ends.
class ReplyWatch
{
public:
    ReplyWatch() = default;
    ~ReplyWatch();
    ReplyWatch(const ReplyWatch &) = delete;
    ReplyWatch &operator=(const ReplyWatch &) = delete;

    // userTrace: the operator's trace file (appended to), or empty for none.
    bool Start(const QString &userTrace, QString *error);
    // Call before a request whose failure may need explaining.
    void Begin();
    // The last datagram received since Begin(); empty when none arrived.
    QByteArray LastReply() const;

private:
    void Traced(const QByteArray &datagram, bool received);

    mutable std::mutex lock;  // the link's thread traces discovery replies
    QFile file;
    bool started = false;
    quint64 received = 0;     // datagrams received so far
    quint64 receivedAtBegin = 0;
    QByteArray last;
};
