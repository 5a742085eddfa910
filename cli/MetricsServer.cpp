/*
 * Answers one HTTP request per connection, driven by socket signals. OnConnection counts a socket
 * in and starts its deadline; OnReadable waits for the whole request head, then checks form,
 * method, password and path in that order before calling the handler. Every response is written by
 * Reply, and Closed counts the socket out once it is destroyed. Two properties on the socket carry
 * its state: "answered" means that its request was taken, "replied" that its response was written.
 */
#include "MetricsServer.h"

#include "WebConfig.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr int kMaxRequestBytes = 8192;
constexpr int kRequestTimeoutMs = 10000;
// A handler that answers later (a probe) is given at most this long.
constexpr int kAnswerTimeoutMs = 120000;

QByteArray statusLine(int status)
{
    switch (status) {
    case 200: return "200 OK";
    case 400: return "400 Bad Request";
    case 401: return "401 Unauthorized";
    case 404: return "404 Not Found";
    case 405: return "405 Method Not Allowed";
    case 503: return "503 Service Unavailable";
    default: break;
    }
    // Any other status still gets a valid line, for example "500 Error".
    return QByteArray::number(status) + " Error";
}

// The index order 200, 400, 401, 404, other has to match the code labels in MetricsText::Render.
// 405 and 503 share the last counter.
int counterOf(int status)
{
    switch (status) {
    case 200: return 0;
    case 400: return 1;
    case 401: return 2;
    case 404: return 3;
    default: return 4;
    }
}

QMap<QByteArray, QByteArray> parseQuery(const QByteArray &query)
{
    QMap<QByteArray, QByteArray> out;
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first '=' separates, so "a=b=c" gives the value "b=c"; a pair without one gets
        // an empty value.
        const int eq = pair.indexOf('=');
        QByteArray name = QByteArray::fromPercentEncoding(eq < 0 ? pair : pair.left(eq));
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Has to come before the percent decoding, so that an encoded plus survives: "a%2Bb+c"
        // becomes "a+b c".
        value.replace('+', ' ');
        if (!out.contains(name))
            out.insert(name, QByteArray::fromPercentEncoding(value));
    }
    return out;
}

}  // namespace

MetricsServer::MetricsServer(QObject *parent) : QObject(parent)
{
    connect(&listener, &QTcpServer::newConnection, this, &MetricsServer::OnConnection);
}

void MetricsServer::Route(const QByteArray &path, Handler handler)
{
    // Paths are matched exactly, without their query; routing the same path again replaces its
    // handler.
    routes.insert(path, std::move(handler));
}

void MetricsServer::SetWebConfig(const WebConfig &config)
{
    if (config.tls)
        listener.SetTls(config.ssl);
    auth = BasicAuth(config.users);
}

bool MetricsServer::Listen(const QHostAddress &address, quint16 port)
{
    return listener.listen(address, port);
}

bool MetricsServer::ParseListen(const QString &text, QHostAddress *address, quint16 *port)
{
    // Splits at the last colon, because an IPv6 host has colons of its own.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    bool ok = false;
    // An empty or non-numeric port fails here. Port 0 passes and lets the system pick a free one,
    // which Port() then tells.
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
    while (QTcpSocket *socket = listener.nextPendingConnection()) {
        ++open;
        // Connected before the limit is tested, so that a refused socket is counted out by Closed
        // as well and open stays right.
        connect(socket, &QObject::destroyed, this, &MetricsServer::Closed);
        // open already includes this socket: with a limit of 32, the 33rd is the first to be
        // dropped.
        if (open > maxConnections) {
            // accepted before the listener could pause: not served
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A child of the socket, so it goes away with it; OnReadable finds it again by its object
        // name.
        auto *deadline = new QTimer(socket);
        deadline->setObjectName(QStringLiteral("deadline"));
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(kRequestTimeoutMs);
    }
    // the rest wait in the system's queue until a connection ends
    if (open >= maxConnections)
        listener.pauseAccepting();
}

// Runs from QObject::destroyed, when the socket is no longer usable, so only the count is touched.
void MetricsServer::Closed()
{
    --open;
    if (open < maxConnections)
        listener.resumeAccepting();
}

void MetricsServer::OnReadable(QTcpSocket *socket)
{
    // The one request has been taken; whatever else the client sends is read and thrown away.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // peek leaves the bytes in place, so a head that arrives in pieces is looked at again from its
    // start. The one byte more than the limit is what shows that the limit was passed.
    const QByteArray seen = socket->peek(kMaxRequestBytes + 1);
    const int end = seen.indexOf("\r\n\r\n");
    if (end < 0) {
        if (seen.size() > kMaxRequestBytes) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    const QByteArray head = socket->read(end + 4);
    socket->setProperty("answered", true);
    // Restarts the same timer with the longer limit. Reply does not stop it, so it also bounds how
    // long a slow client may take to fetch the response.
    if (QTimer *deadline = socket->findChild<QTimer *>(QStringLiteral("deadline"), Qt::FindDirectChildrenOnly))
        deadline->start(kAnswerTimeoutMs);
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = head.left(end).split('\n');
    const QList<QByteArray> words = lines.first().trimmed().split(' ');
    if (words.size() != 3 || !words[2].startsWith("HTTP/1.")) {
        Reply(socket, 400, "bad request\n", true);
        return;
    }
    QByteArray authorization;
    Request request;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // Header names are case-insensitive in HTTP, hence the lower case before comparing.
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "authorization")
            authorization = line.mid(colon + 1).trimmed();
        else if (name == "x-prometheus-scrape-timeout-seconds")
            request.scrapeTimeoutS = line.mid(colon + 1).trimmed().toDouble();
    }
    request.method = words[0];
    request.path = words[1];
    const int query = request.path.indexOf('?');
    if (query >= 0) {
        request.query = parseQuery(request.path.mid(query + 1));
        request.path.truncate(query);
    }
    const bool withBody = request.method != "HEAD";
    if (request.method != "GET" && withBody) {
        Reply(socket, 405, "only GET\n", true);
        return;
    }
    // nothing is told, not even which paths exist, without the user's password
    if (auth.Enabled() && !auth.Allows(authorization)) {
        Reply(socket, 401, "unauthorized\n", withBody, "text/plain; charset=utf-8",
              "WWW-Authenticate: Basic realm=\"zoq-hub exporter\"\r\n");
        return;
    }
    const auto route = routes.constFind(request.path);
    if (route == routes.constEnd()) {
        Reply(socket, 404, "not found; the metrics are at /metrics\n", withBody);
        return;
    }
    // The handler may answer after the client has gone, and the pointer is null by then. The
    // "replied" test turns a second answer to the same request into a no-op.
    QPointer<QTcpSocket> alive(socket);
    route.value()(request, [this, alive, withBody](int status, const QByteArray &body) {
        if (!alive || alive->property("replied").toBool())
            return;
        Reply(alive, status, body, withBody,
              status == 200 ? "text/plain; version=0.0.4; charset=utf-8" : "text/plain; charset=utf-8");
    });
}

void MetricsServer::Reply(QTcpSocket *socket, int status, const QByteArray &content, bool withBody,
                          const QByteArray &contentType, const QByteArray &extraHeaders)
{
    socket->setProperty("replied", true);
    ++answered[counterOf(status)];
    // Content-Length is the full body size even for HEAD, which gets the same head as GET without
    // the body.
    QByteArray out = "HTTP/1.1 " + statusLine(status) + "\r\nContent-Type: " + contentType +
                     "\r\nContent-Length: " + QByteArray::number(content.size()) + "\r\n" + extraHeaders +
                     "Connection: close\r\n\r\n";
    socket->write(out);
    // apart from the head: a fleet's metrics are megabytes, not copied once more
    if (withBody)
        socket->write(content);
    // Closes only after the written bytes have been sent, unlike abort, which discards them.
    socket->disconnectFromHost();
}
