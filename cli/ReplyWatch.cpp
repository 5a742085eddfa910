#include "ReplyWatch.h"

#include "hub/PacketTrace.h"

#include <QFile>
#include <QFileInfo>

bool ReplyWatch::Start(const QString &userTrace, QString *error)
{
    shared = !userTrace.isEmpty();
    if (shared) {
        QFile f(userTrace);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
            *error = f.errorString();
            return false;
        }
        path = QFileInfo(userTrace).absoluteFilePath();
    } else {
        if (!own.open()) {
            *error = own.errorString();
            return false;
        }
        path = own.fileName();
    }
    PacketTrace::SetTrace(true, path);
    return true;
}

void ReplyWatch::Begin()
{
    // The private trace only ever needs the current request: keep it short.
    if (!shared)
        own.resize(0);
    offset = QFileInfo(path).size();
}

QByteArray ReplyWatch::LastReply() const
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text) || !f.seek(offset))
        return QByteArray();
    // Each datagram is two lines: "ETH  Recv 10 bytes", then "ETH   Data: 2A 5A ...".
    QByteArray last;
    bool received = false;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        const int data = line.indexOf("Data:");
        if (data < 0) {
            received = line.contains(" Recv ");
            continue;
        }
        if (received)
            last = QByteArray::fromHex(line.mid(data + 5).replace(' ', ""));
        received = false;
    }
    return last;
}
