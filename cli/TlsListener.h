#pragma once

#include <QSslConfiguration>
#include <QTcpServer>

// A TCP server that, once given a TLS configuration, hands out connections as QSslSocket that
// start the server's side of the handshake at once (what Qt 6's QSslServer does, for Qt 5
// too). Without one it hands out plain sockets.
class TlsListener : public QTcpServer
{
    Q_OBJECT
public:
    explicit TlsListener(QObject *parent = nullptr) : QTcpServer(parent) {}

    void SetTls(const QSslConfiguration &configuration);
    bool Tls() const { return tls; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    bool tls = false;
    QSslConfiguration configuration;
};
