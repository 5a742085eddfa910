#include "TlsListener.h"

#include <QSslSocket>

void TlsListener::SetTls(const QSslConfiguration &c)
{
    configuration = c;
    tls = true;
}

void TlsListener::incomingConnection(qintptr descriptor)
{
    if (!tls) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(configuration);
    // a failed handshake (a plain HTTP client, an unknown client certificate) ends the connection
    connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), socket, [socket] { socket->abort(); });
    socket->startServerEncryption();
    addPendingConnection(socket);
}
