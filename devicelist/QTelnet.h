#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QStringList>

class QSocketNotifier;
class QTcpSocket;

// A small telnet client for the hubs' configuration console: it connects, sends plain text
// and reports what the console prints, skipping the telnet negotiation bytes.
class QTelnet : public QObject
{
    Q_OBJECT
public:
    explicit QTelnet(QObject *parent = nullptr);
    ~QTelnet() override;

    void connectToHost(const QString &host, quint16 port);
    void disconnectFromHost();
    // Drops the connection or the attempt to make one at once, without any signal.
    void abort();
    void sendData(const QString &data);
    bool isConnected() const { return m_connected; }

    // Splits received bytes into the console's texts: 0xF2 is skipped, 0xFF and the two
    // bytes after it (a command and its option) are skipped, texts end at a 0 byte.
    static QStringList ParseReceived(const QByteArray &data);

signals:
    void message(const QString &data);
    void sockConnected();
    void sockDisconnected();
    // The connection could not be made (refused, unreachable, aborted before it came up).
    void sockConnectFailed();

public slots:
    void socketConnected();
    void socketConnectionClosed();
    void socketReadyRead();
    void socketError(QAbstractSocket::SocketError error);
    void socketException(int);

private:
    QTcpSocket *m_socket = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;
    bool m_connected = false;
};
