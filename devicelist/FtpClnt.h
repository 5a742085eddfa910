#pragma once

#include <QString>

#include <memory>

// The FTP client the mini hub address change uses: one logged-in session to a hub's FTP
// server with the few operations the change needs. It rides on libcurl, which keeps the
// control connection open between the calls of one session.
class FtpClnt
{
public:
    ~FtpClnt();
    FtpClnt(const FtpClnt &) = delete;
    FtpClnt &operator=(const FtpClnt &) = delete;

    // Logs in to host (a dotted IPv4 address) and returns the session, or null when the
    // server cannot be reached or refuses the login. The password is only handed to the
    // server; it never appears in the session's error texts.
    static std::unique_ptr<FtpClnt> Connect(const QString &host, const QString &user, const QString &password);

    // Closes the control connection; the session can do nothing afterwards.
    void Disconnect();

    // Downloads remotePath into localPath; 0 on success. On failure no local file is left.
    int GetFile(const QString &localPath, const QString &remotePath);
    // Uploads localPath to remotePath; 0 on success.
    int PutFile(const QString &localPath, const QString &remotePath);
    // Deletes remotePath on the server; 0 on success.
    int DeleteFile(const QString &remotePath);

    // What went wrong in the last failed operation, for the debug log.
    QString lastError() const { return m_lastError; }

    // Seconds allowed for connecting and for each operation.
    static constexpr long ConnectTimeoutS = 10;
    static constexpr long OperationTimeoutS = 30;

private:
    FtpClnt();
    struct Session;
    int perform(const char *what);
    bool setRemote(const QString &remotePath);

    std::unique_ptr<Session> m_session;
    QString m_lastError;
};
