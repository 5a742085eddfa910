#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

// Tells why a request failed: the hub stayed silent, or it answered with a refusal or a reply
// that did not fit. The hub commands report success or failure only, but every reply that
// reaches an exchange passes through the packet trace; the tool keeps the trace on, in a file
// of its own or in the one the operator names, and looks at what arrived since the request.
class ReplyWatch
{
public:
    // userTrace: the operator's trace file (appended to), or empty for a private one.
    bool Start(const QString &userTrace, QString *error);
    // Call before a request whose failure may need explaining.
    void Begin();
    // The last datagram received since Begin(); empty when none arrived.
    QByteArray LastReply() const;

private:
    QTemporaryFile own;
    QString path;
    bool shared = false;
    qint64 offset = 0;
};
