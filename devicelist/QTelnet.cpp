/*
 * Wraps a QTcpSocket and turns its events into the client's own signals. m_connected follows the
 * socket: socketConnected sets it, and socketConnectionClosed and abort clear it. It gates
 * sendData and decides whether an error is reported as a failed connection. Incoming bytes pass
 * through ParseReceived, and each text found is emitted as one message.
 */
#include "devicelist/QTelnet.h"

#include "hub/protocol/Logging.h"

#include <QSocketNotifier>
#include <QTcpSocket>

QTelnet::QTelnet(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::connected, this, &QTelnet::socketConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &QTelnet::socketConnectionClosed);
    connect(m_socket, &QTcpSocket::readyRead, this, &QTelnet::socketReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &QTelnet::socketError);
}

QTelnet::~QTelnet()
{
    delete m_notifier;
    m_notifier = nullptr;
    // Deleting the socket may still emit disconnected(); nobody should hear it from here.
    m_socket->disconnect(this);
    delete m_socket;
}

void QTelnet::connectToHost(const QString &host, quint16 port)
{
    if (m_connected)
        return;
    m_socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void QTelnet::disconnectFromHost()
{
    m_socket->disconnectFromHost();
}

void QTelnet::abort()
{
    // Cutting the signals before the socket is aborted is what keeps this silent. The constructor
    // alone makes these connections, so the object reports no socket events afterwards.
    m_socket->disconnect(this);
    delete m_notifier;
    m_notifier = nullptr;
    m_socket->abort();
    m_connected = false;
}

void QTelnet::sendData(const QString &data)
{
    // Text sent before the connection is up is dropped, not queued.
    if (!m_connected)
        return;
    const QByteArray bytes = data.toLocal8Bit();
    if (!bytes.isEmpty())
        m_socket->write(bytes);
}

// Walks the bytes with a as the read position. FF FB 01 4F 4B 00 skips three bytes, then takes
// "OK" up to the zero, giving one text. A final text without a zero runs to the end of the data,
// and empty texts are left out.
QStringList QTelnet::ParseReceived(const QByteArray &data)
{
    QStringList texts;
    const int n = data.size();
    int a = 0;
    while (a < n) {
        const auto c = static_cast<unsigned char>(data.at(a));
        if (c == 0xF2) {
            a += 1;
        } else if (c == 0xFF) {
            a += 3;
        } else {
            int end = data.indexOf('\0', a);
            if (end < 0)
                end = n;
            const QString text = QString::fromLocal8Bit(data.constData() + a, end - a);
            if (!text.isEmpty())
                texts.append(text);
            a = end + 1;
        }
    }
    return texts;
}

void QTelnet::socketConnected()
{
    delete m_notifier;
    m_connected = true;
    // Watches the descriptor for out-of-band data, so it can be made only once the socket is
    // connected.
    m_notifier = new QSocketNotifier(m_socket->socketDescriptor(), QSocketNotifier::Exception);
    connect(m_notifier, &QSocketNotifier::activated, this, [this](QSocketDescriptor socket) {
        socketException(int(qintptr(socket)));
    });
    // Emitted last, so a receiver can call sendData straight away.
    emit sockConnected();
}

void QTelnet::socketConnectionClosed()
{
    // The notifier must not outlive the connection whose descriptor it watches.
    delete m_notifier;
    m_notifier = nullptr;
    m_connected = false;
    emit sockDisconnected();
}

void QTelnet::socketReadyRead()
{
    m_buffer.append(m_socket->readAll());
    const QByteArray data = m_buffer;
    m_buffer.clear();
    for (const QString &text : ParseReceived(data))
        emit message(text);
}

void QTelnet::socketError(QAbstractSocket::SocketError error)
{
    // Errors on an open connection end in disconnected(); only a connection that never
    // came up needs telling, or its caller would wait for ever.
    if (m_connected)
        return;
    qCDebug(lcTelnet) << "connection failed:" << error << m_socket->errorString();
    emit sockConnectFailed();
}

void QTelnet::socketException(int)
{
    qCDebug(lcTelnet) << "socketException :: out-of-band data received, should handle that here!";
}
