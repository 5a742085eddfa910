#pragma once

#include "BasicAuth.h"
#include "TlsListener.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QObject>

#include <functional>

class QTcpSocket;
class WebConfig;

// A small HTTP/1.1 server for the exporter. GET (or HEAD) of a routed path is answered by its
// handler, at once or later (a probe waits for its hub); any other path is 404, any other
// method 405. One request per connection; a client that sends an oversized request or takes
// longer than ten seconds to send it is dropped. At most a set number of connections are open
// at once: beyond that new ones wait in the system's queue. With a web configuration it speaks
// TLS and asks for a user and password.
class MetricsServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> query;  // decoded; the first of a repeated name
        double scrapeTimeoutS = 0;           // X-Prometheus-Scrape-Timeout-Seconds; 0 not given
    };
    // Answers a request once: a status such as 200 or 400 and a body.
    using Respond = std::function<void(int status, const QByteArray &body)>;
    using Handler = std::function<void(const Request &, const Respond &)>;

    static constexpr int kDefaultMaxConnections = 32;

    explicit MetricsServer(QObject *parent = nullptr);

    void Route(const QByteArray &path, Handler handler);
    void SetWebConfig(const WebConfig &config);
    void SetMaxConnections(int n) { maxConnections = qMax(1, n); }

    bool Listen(const QHostAddress &address, quint16 port);
    QString ErrorString() const { return listener.errorString(); }
    quint16 Port() const { return listener.serverPort(); }

    int OpenConnections() const { return open; }
    // Requests answered with 200, 400, 401, 404 and any other status.
    const quint64 *Answered() const { return answered; }

    // "127.0.0.1:9877", "[::1]:9877" or ":9877" (every interface, only when asked): false when
    // it is none of these.
    static bool ParseListen(const QString &text, QHostAddress *address, quint16 *port);

private:
    void OnConnection();
    void OnReadable(QTcpSocket *socket);
    void Closed();
    void Reply(QTcpSocket *socket, int status, const QByteArray &body, bool withBody,
               const QByteArray &contentType = "text/plain; charset=utf-8", const QByteArray &extraHeaders = QByteArray());

    TlsListener listener;
    QMap<QByteArray, Handler> routes;
    BasicAuth auth;
    int maxConnections = kDefaultMaxConnections;
    int open = 0;
    quint64 answered[5] = {};
};
