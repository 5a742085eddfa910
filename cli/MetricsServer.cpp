#include "MetricsServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr int kMaxRequestBytes = 8192;
constexpr int kRequestTimeoutMs = 10000;
}  // namespace

MetricsServer::MetricsServer(Body b, QObject *parent) : QObject(parent), body(std::move(b))
{
    connect(&server, &QTcpServer::newConnection, this, &MetricsServer::OnConnection);
}

bool MetricsServer::Listen(const QHostAddress &address, quint16 port)
{
    return server.listen(address, port);
}

bool MetricsServer::ParseListen(const QString &text, QHostAddress *address, quint16 *port)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok);
    if (!ok || p > 65535)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    QHostAddress a;
    if (host.isEmpty())
        a = QHostAddress(QHostAddress::Any);
    else if (!a.setAddress(host))
        return false;
    *address = a;
    *port = quint16(p);
    return true;
}

void MetricsServer::OnConnection()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); socket->deleteLater(); });
    }
}

void MetricsServer::OnReadable(QTcpSocket *socket)
{
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    const QByteArray seen = socket->peek(kMaxRequestBytes + 1);
    const int end = seen.indexOf("\r\n\r\n");
    if (end < 0) {
        if (seen.size() > kMaxRequestBytes) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    const QByteArray request = socket->read(end + 4);
    socket->setProperty("answered", true);
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    if (words.size() != 3 || !words[2].startsWith("HTTP/1.")) {
        Reply(socket, "400 Bad Request", "text/plain", "bad request\n", true);
        return;
    }
    const QByteArray &method = words[0];
    QByteArray path = words[1];
    const int query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    const bool head = method == "HEAD";
    if (method != "GET" && !head)
        Reply(socket, "405 Method Not Allowed", "text/plain", "only GET\n", true);
    else if (path != "/metrics")
        Reply(socket, "404 Not Found", "text/plain", "not found; the metrics are at /metrics\n", !head);
    else
        Reply(socket, "200 OK", "text/plain; version=0.0.4; charset=utf-8", body(), !head);
}

void MetricsServer::Reply(QTcpSocket *socket, const QByteArray &status, const QByteArray &contentType,
                          const QByteArray &content, bool withBody)
{
    QByteArray out = "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
                     "\r\nContent-Length: " + QByteArray::number(content.size()) + "\r\nConnection: close\r\n\r\n";
    if (withBody)
        out += content;
    socket->write(out);
    socket->disconnectFromHost();
}
