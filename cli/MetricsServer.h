#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A small HTTP/1.1 server for the exporter: GET (or HEAD) /metrics answers with what body()
// returns, at once; any other path is 404, any other method 405. One request per
// connection; a client that sends an oversized or slow request is dropped.
class MetricsServer : public QObject
{
    Q_OBJECT
public:
    using Body = std::function<QByteArray()>;
    explicit MetricsServer(Body body, QObject *parent = nullptr);

    bool Listen(const QHostAddress &address, quint16 port);
    QString ErrorString() const { return server.errorString(); }
    quint16 Port() const { return server.serverPort(); }

    // "127.0.0.1:9877", "[::1]:9877" or ":9877" (every interface, only when asked): false when
    // it is none of these.
    static bool ParseListen(const QString &text, QHostAddress *address, quint16 *port);

private:
    void OnConnection();
    void OnReadable(QTcpSocket *socket);
    static void Reply(QTcpSocket *socket, const QByteArray &status, const QByteArray &contentType,
                      const QByteArray &body, bool withBody);

    QTcpServer server;
    Body body;
};
