#pragma once

#include <QString>
#include <QWidget>

class QTelnet;
class QThread;

// Changes a hub's IP address and mask. Most hubs take the new values from their telnet
// console; mini hubs read them at boot from the ipconfig line of their start-up file, which
// is rewritten over FTP. The widget is never shown: it only owns the running change.
class SendTelnetWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SendTelnetWidget(QWidget *parent = nullptr);
    ~SendTelnetWidget() override;

    // Starts a telnet change and returns at once (always 0); statusChanged(1) follows when the
    // console answers and statusChanged(0) when it has closed the connection.
    int TelnetSetAddress(quint32 oldAddress, quint16 port, quint32 newAddress, quint32 newMask);
    // Rewrites the start-up file of the mini hub at oldAddress; 0 on success, -1 on failure.
    // The hub's file is left as it was whenever the change fails. Waits for the transfers.
    int FtpSetAddress(quint32 oldAddress, quint32 newAddress, quint32 newMask);
    // The same without waiting: asks for the login here, then transfers in the background
    // and reports by ftpFinished(). False when the login was cancelled (nothing was sent)
    // or a change is still under way.
    bool StartFtpSetAddress(quint32 oldAddress, quint32 newAddress, quint32 newMask);
    bool FtpBusy() const { return m_ftp != nullptr; }

    // Number of trailing zero bits of the mask (32 for a mask of 0).
    static int HostBits(quint32 mask);
    // The answers the console expects: address, host bits, and leaving the setup menu.
    static QString TelnetAnswer(const QString &address, int hostBits);

    static const char *StartupPath;
    // How long a telnet connection may take to come up before the change is given up.
    static constexpr int ConnectTimeoutMs = 10000;
    // How long the console may keep the connection open once it has the answers. A hub that
    // restarts its network may never close it; the list is then refreshed all the same.
    static constexpr int AnswerTimeoutMs = 15000;
    // Test seams: shorter timeouts.
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    void setAnswerTimeoutMs(int ms) { m_answerTimeoutMs = ms; }

signals:
    void statusChanged(int);
    // A telnet change has ended: changed when the console took the answers and closed.
    void telnetFinished(bool changed);
    // A background FTP change has ended: 0 the start-up file was rewritten, -1 it was not.
    void ftpFinished(int result);

public slots:
    void TelnetConnected();
    void TelnetProcessData(const QString &data);
    void TelnetDisconnected();

private:
    void TelnetFailed(QTelnet *client);
    // A background change's thread has ended with result: joined here, then reported.
    void FtpEnded(int result);
    bool FtpLogin(const QString &host, QString &user, QString &password);
    // The transfers of one change; safe in any thread (it asks nothing of the operator).
    int FtpRewrite(const QString &host, const QString &user, QString password, quint32 newAddress, quint32 newMask);
    void ShowError(const QString &text);

    QTelnet *m_telnet = nullptr;
    QThread *m_ftp = nullptr;  // the FTP address change under way
    QString m_newAddress;
    int m_hostBits = 0;
    int m_connectTimeoutMs = ConnectTimeoutMs;
    int m_answerTimeoutMs = AnswerTimeoutMs;
};
