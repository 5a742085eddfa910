#include "devicelist/SendTelnetWidget.h"

#include "gui/Modal.h"
#include "devicelist/FtpClnt.h"
#include "devicelist/FtpLoginDialog.h"
#include "devicelist/QTelnet.h"
#include "devicelist/StartupIni.h"
#include "hub/protocol/Logging.h"
#include "hub/protocol/NetHelpers.h"
#include "hub/wire/LinkInbox.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <memory>

const char *SendTelnetWidget::StartupPath = "a:/system/startup.ini";

SendTelnetWidget::SendTelnetWidget(QWidget *parent)
    : QWidget(parent)
{
    hide();
}

SendTelnetWidget::~SendTelnetWidget()
{
    // A change under way finishes first: its transfers leave the hub's file whole.
    if (m_ftp) {
        m_ftp->wait();
        delete m_ftp;
    }
    if (m_telnet) {
        m_telnet->disconnect(this);
        m_telnet->disconnectFromHost();
        delete m_telnet;
    }
}

int SendTelnetWidget::HostBits(quint32 mask)
{
    int bits = 0;
    while (bits < 32 && !(mask & (1u << bits)))
        ++bits;
    return bits;
}

QString SendTelnetWidget::TelnetAnswer(const QString &address, int hostBits)
{
    return QString::asprintf("\r\n0\r\n%s\r\nN%d\r\nNN9\r\n", qPrintable(address), hostBits);
}

int SendTelnetWidget::TelnetSetAddress(quint32 oldAddress, quint16 port, quint32 newAddress, quint32 newMask)
{
    m_newAddress = FormatIPv4(newAddress);
    m_hostBits = HostBits(newMask);

    auto *client = new QTelnet(this);
    m_telnet = client;
    connect(client, &QTelnet::sockConnected, this, &SendTelnetWidget::TelnetConnected);
    connect(client, &QTelnet::message, this, &SendTelnetWidget::TelnetProcessData);
    connect(client, &QTelnet::sockDisconnected, this, &SendTelnetWidget::TelnetDisconnected);
    connect(client, &QTelnet::sockConnectFailed, this, [this, client] { TelnetFailed(client); });

    // A console that does not answer would otherwise leave the change hanging unseen.
    auto *timer = new QTimer(client);
    timer->setObjectName(QStringLiteral("connectTimer"));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, client] {
        if (!client->isConnected())
            TelnetFailed(client);
    });
    connect(client, &QTelnet::sockConnected, timer, &QTimer::stop);
    timer->start(m_connectTimeoutMs);

    qCDebug(lcTelnet) << "connecting to" << FormatIPv4(oldAddress) << "port" << port;
    client->connectToHost(FormatIPv4(oldAddress), port);
    return 0;
}

void SendTelnetWidget::TelnetConnected()
{
    auto *client = qobject_cast<QTelnet *>(sender());
    if (!client)
        client = m_telnet;
    qCDebug(lcTelnet) << "Connected!";
    emit statusChanged(1);
    // The console needs a moment after the connection before it reads its answers; the
    // window goes on meanwhile.
    if (!client)
        return;
    const QString answer = TelnetAnswer(m_newAddress, m_hostBits);
    QTimer::singleShot(500, client, [client, answer] { client->sendData(answer); });
    // A change must end, or the device list would wait for it for ever.
    QTimer::singleShot(500 + m_answerTimeoutMs, client, [this, client] {
        if (!client->isConnected())
            return;
        qCDebug(lcTelnet) << "the console kept the connection open; ending the session";
        client->abort();
        client->deleteLater();
        if (m_telnet == client)
            m_telnet = nullptr;
        emit statusChanged(0);
        emit telnetFinished(true);
    });
}

void SendTelnetWidget::TelnetProcessData(const QString &data)
{
    if (data.isEmpty())
        return;
    QString text = data;
    text.remove(QLatin1Char('\r'));
    if (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    qCDebug(lcTelnet).noquote() << text;
}

void SendTelnetWidget::TelnetDisconnected()
{
    qCDebug(lcTelnet) << "Disconnected!";
    emit statusChanged(0);
    emit telnetFinished(true);
}

void SendTelnetWidget::TelnetFailed(QTelnet *client)
{
    // End this session before the message box runs its own event loop, so that a late
    // connection cannot still deliver the answers.
    client->abort();
    client->deleteLater();
    if (m_telnet == client)
        m_telnet = nullptr;
    qCDebug(lcTelnet) << "the console did not answer; the address was not changed";
    ShowError(tr("Unable to change the device IP address."));
    emit telnetFinished(false);
}

void SendTelnetWidget::ShowError(const QString &text)
{
    // The tile's parent holds the list, as for the tile's own messages.
    QWidget *tile = parentWidget();
    Modal::message(tile ? tile->parentWidget() : nullptr, text, 0);
}

bool SendTelnetWidget::FtpLogin(const QString &host, QString &user, QString &password)
{
    QSettings settings(QStringLiteral("ZOQ"), QStringLiteral("VX"));
    const QString userKey = QStringLiteral("Settings/FtpUser");
    const QString passwordKey = QStringLiteral("Settings/FtpPassword");
    user = settings.value(userKey).toString();
    if (settings.contains(userKey) && settings.contains(passwordKey)) {
        password = settings.value(passwordKey).toString();
        return true;
    }
    // No login configured: ask for one for this change only; it is never stored.
    FtpLoginDialog dialog(host, user, window());
    if (Modal::exec(&dialog) != QDialog::Accepted)
        return false;
    user = dialog.user();
    password = dialog.password();
    return true;
}

int SendTelnetWidget::FtpSetAddress(quint32 oldAddress, quint32 newAddress, quint32 newMask)
{
    const QString host = FormatIPv4(oldAddress);
    QString user, password;
    if (!FtpLogin(host, user, password)) {
        qCDebug(lcTelnet) << "FTP: login cancelled";
        return -1;
    }
    return FtpRewrite(host, user, password, newAddress, newMask);
}

bool SendTelnetWidget::StartFtpSetAddress(quint32 oldAddress, quint32 newAddress, quint32 newMask)
{
    if (m_ftp)
        return false;
    const QString host = FormatIPv4(oldAddress);
    QString user, password;
    if (!FtpLogin(host, user, password)) {
        qCDebug(lcTelnet) << "FTP: login cancelled";
        return false;
    }
    // The transfers wait on the hub's server: they run in a thread of their own, which hands
    // its result to this thread as it ends (not by its finished signal: Qt would queue that
    // from inside its own code, out of ThreadSanitizer's sight); ftpFinished() reports it.
    m_ftp = QThread::create([this, host, user, password, newAddress, newMask] {
        const int result = FtpRewrite(host, user, password, newAddress, newMask);
        LinkInbox::HandOver handOver;
        QMetaObject::invokeMethod(this, [this, result] {
            LinkInbox::HandOver::Arrived();
            FtpEnded(result);
        }, Qt::QueuedConnection);
    });
    m_ftp->start();
    password.fill(QLatin1Char(' '));
    return true;
}

void SendTelnetWidget::FtpEnded(int result)
{
    m_ftp->wait(); // a join, which ThreadSanitizer sees
    m_ftp->deleteLater();
    m_ftp = nullptr;
    emit ftpFinished(result);
}

int SendTelnetWidget::FtpRewrite(const QString &host, const QString &user, QString password, quint32 newAddress,
                                 quint32 newMask)
{
    const QString remote = QString::fromLatin1(StartupPath);
    std::unique_ptr<FtpClnt> ftp = FtpClnt::Connect(host, user, password);
    password.fill(QLatin1Char(' '));
    if (!ftp)
        return -1;

    QTemporaryDir folder;
    if (!folder.isValid()) {
        qCDebug(lcTelnet) << "FTP: no temporary folder";
        return -1;
    }
    const QString originalPath = folder.filePath(QStringLiteral("startup.ini.orig"));
    const QString localPath = folder.filePath(QStringLiteral("startup.ini"));

    // Everything up to the delete happens locally: a failure there leaves the hub untouched.
    ftp->GetFile(originalPath, remote);
    QFile original(originalPath);
    if (!original.open(QIODevice::ReadOnly)) {
        qCDebug(lcTelnet) << "FTP: the start-up file could not be read from the hub";
        return -1;
    }
    const QByteArray originalText = original.readAll();
    original.close();

    // The transfers usually run in a thread of their own: the widgets hear of it in theirs.
    if (QThread::currentThread() == thread()) {
        emit statusChanged(1);
    } else {
        LinkInbox::HandOver handOver;
        QMetaObject::invokeMethod(this, [this] {
            LinkInbox::HandOver::Arrived();
            emit statusChanged(1);
        }, Qt::QueuedConnection);
    }

    int replaced = 0;
    const QByteArray newText = StartupIni::RewriteIpconfig(originalText, newAddress, newMask, &replaced);
    if (replaced == 0) {
        // Uploading the file unchanged would report a change that never happens.
        qCDebug(lcTelnet) << "FTP: the start-up file has no ipconfig line";
        return -1;
    }
    QFile local(localPath);
    if (!local.open(QIODevice::WriteOnly | QIODevice::Truncate) || local.write(newText) != newText.size()
        || !local.flush()) {
        qCDebug(lcTelnet) << "FTP: the new start-up file could not be written";
        return -1;
    }
    local.close();
    if (!local.open(QIODevice::ReadOnly) || local.readAll() != newText) {
        qCDebug(lcTelnet) << "FTP: the new start-up file does not read back as written";
        return -1;
    }
    local.close();

    // The hub's server does not overwrite, so the old file goes first.
    ftp->DeleteFile(remote);
    if (ftp->PutFile(localPath, remote) == 0) {
        ftp->Disconnect();
        qCDebug(lcTelnet) << "FTP: new start-up file stored on" << host;
        return 0;
    }
    qCDebug(lcTelnet) << "FTP: upload refused, putting the original start-up file back";
    if (ftp->PutFile(originalPath, remote) != 0)
        qCWarning(lcTelnet) << "FTP: the original start-up file could not be put back on" << host;
    ftp->Disconnect();
    return -1;
}
