/*
 * Runs FTP downloads, uploads and deletes over one libcurl easy handle. Connect builds the session
 * and proves the login with a bodiless transfer; each file operation then goes through setRemote,
 * which checks the path and resets the transfer mode, and perform, which runs the request and
 * records any error text. Options stay set on the handle between calls, so an operation must undo
 * whatever the next one should not inherit. After Disconnect the handle is null and setRemote
 * turns every further operation away.
 */
#include "devicelist/FtpClnt.h"

#include "hub/protocol/Logging.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

struct FtpClnt::Session {
    CURL *curl = nullptr;
    QByteArray base;  // "ftp://host/"
    QByteArray user;
    QByteArray password;
    QByteArray url;   // kept alive while curl holds a pointer to it
    QByteArray quote; // likewise
    curl_slist *commands = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
};

namespace {
// FTP commands are lines: a CR, LF or NUL in a login or path would let it smuggle in a
// command of its own.
bool safeForFtp(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// Returns the number of items written. With curl passing a size of 1 this equals the bytes taken,
// and a smaller number, as on a full disk, makes curl abort the transfer with a write error.
size_t writeToFile(char *data, size_t size, size_t count, void *file)
{
    return std::fwrite(data, size, count, static_cast<FILE *>(file));
}

// A return of 0 tells curl that the upload data has ended.
size_t readFromFile(char *data, size_t size, size_t count, void *file)
{
    return std::fread(data, size, count, static_cast<FILE *>(file));
}

// Claims the whole block as consumed, because any other count would make curl fail the transfer.
size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}
} // namespace

FtpClnt::FtpClnt()
    : m_session(new Session)
{
}

FtpClnt::~FtpClnt()
{
    Disconnect();
}

std::unique_ptr<FtpClnt> FtpClnt::Connect(const QString &host, const QString &user, const QString &password)
{
    // curl's global set-up must happen once before the first handle is made; call_once also holds
    // back other threads that connect at the same moment until it is done.
    static std::once_flag curlInit;
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<FtpClnt> ftp(new FtpClnt);
    Session &s = *ftp->m_session;
    s.user = user.toLatin1();
    s.password = password.toLatin1();
    const QByteArray hostBytes = host.toLatin1();
    // A '/' or '@' in the host would shift where curl sees the host end or begin in the URL, so
    // the connection could go to another machine than the one named.
    if (hostBytes.isEmpty() || !safeForFtp(s.user) || !safeForFtp(s.password) || hostBytes.contains('/')
        || hostBytes.contains('@') || !safeForFtp(hostBytes)) {
        qCDebug(lcTelnet) << "FTP: refused to log in with an unusable host or login";
        return nullptr;
    }
    s.base = "ftp://" + hostBytes + "/";
    s.curl = curl_easy_init();
    if (!s.curl)
        return nullptr;

    curl_easy_setopt(s.curl, CURLOPT_NOSIGNAL, 1L);
    // curl writes into this buffer during transfers, so it lives in the Session beside the handle
    // and lasts as long as it.
    curl_easy_setopt(s.curl, CURLOPT_ERRORBUFFER, s.errorText);
    curl_easy_setopt(s.curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(s.curl, CURLOPT_USERNAME, s.user.constData());
    curl_easy_setopt(s.curl, CURLOPT_PASSWORD, s.password.constData());
    curl_easy_setopt(s.curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutS);
    curl_easy_setopt(s.curl, CURLOPT_TIMEOUT, OperationTimeoutS);
    // The hub's server takes a path with its drive letter in one piece, as it is given.
    curl_easy_setopt(s.curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));

    // Logging in is a transfer without a body on the server's root.
    s.url = s.base;
    curl_easy_setopt(s.curl, CURLOPT_URL, s.url.constData());
    curl_easy_setopt(s.curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(s.curl, CURLOPT_WRITEFUNCTION, discard);
    // On failure the unique_ptr destroys the half-made client, whose destructor cleans up the
    // handle.
    if (ftp->perform("connect") != 0)
        return nullptr;
    qCDebug(lcTelnet) << "FTP: logged in to" << host;
    return ftp;
}

void FtpClnt::Disconnect()
{
    // Makes a second call harmless: the destructor calls this again after an explicit Disconnect.
    if (!m_session || !m_session->curl)
        return;
    // The handle goes first, since it may still refer to the command list freed below.
    curl_easy_cleanup(m_session->curl); // sends QUIT on the open control connection
    m_session->curl = nullptr;
    curl_slist_free_all(m_session->commands);
    m_session->commands = nullptr;
}

int FtpClnt::perform(const char *what)
{
    Session &s = *m_session;
    // curl does not fill the buffer for every error; clearing it keeps an earlier message from
    // being reported for this failure and lets curl_easy_strerror step in.
    s.errorText[0] = 0;
    const CURLcode rc = curl_easy_perform(s.curl);
    if (rc == CURLE_OK)
        return 0;
    m_lastError = QString::fromLatin1("%1: %2").arg(QLatin1String(what),
        s.errorText[0] ? QString::fromLatin1(s.errorText) : QString::fromLatin1(curl_easy_strerror(rc)));
    qCDebug(lcTelnet) << "FTP:" << m_lastError;
    return 1;
}

// Must run before an operation sets its own options, because it puts the handle back to a plain
// download with no extra commands.
bool FtpClnt::setRemote(const QString &remotePath)
{
    Session &s = *m_session;
    if (!s.curl) {
        m_lastError = QStringLiteral("not connected");
        return false;
    }
    const QByteArray path = remotePath.toLatin1();
    if (path.isEmpty() || !safeForFtp(path)) {
        m_lastError = QStringLiteral("unusable remote path");
        return false;
    }
    // Percent-encoding keeps '?', '#' and ';' in a name from being read as URL syntax;
    // curl decodes it again before it talks to the server.
    s.url = s.base + QUrl::toPercentEncoding(QString::fromLatin1(path), "/:");
    curl_easy_setopt(s.curl, CURLOPT_URL, s.url.constData());
    curl_easy_setopt(s.curl, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(s.curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(s.curl, CURLOPT_UPLOAD, 0L);
    return true;
}

int FtpClnt::GetFile(const QString &localPath, const QString &remotePath)
{
    if (!setRemote(remotePath))
        return 1;
    const QByteArray local = QFile::encodeName(localPath);
    FILE *file = std::fopen(local.constData(), "wb");
    if (!file) {
        m_lastError = QStringLiteral("cannot write the local file");
        return 1;
    }
    Session &s = *m_session;
    curl_easy_setopt(s.curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(s.curl, CURLOPT_WRITEDATA, file);
    int rc = perform("get");
    // Buffered data may reach the disk only at fclose, so a failure here also fails the download.
    // The rc test keeps an earlier transfer error from being overwritten.
    if (std::fclose(file) != 0 && rc == 0) {
        m_lastError = QStringLiteral("cannot write the local file");
        rc = 1;
    }
    // The FILE is closed now, so the handle must not keep a callback and pointer that would use
    // it.
    curl_easy_setopt(s.curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(s.curl, CURLOPT_WRITEDATA, nullptr);
    if (rc != 0)
        QFile::remove(localPath);
    return rc;
}

int FtpClnt::PutFile(const QString &localPath, const QString &remotePath)
{
    if (!setRemote(remotePath))
        return 1;
    const QByteArray local = QFile::encodeName(localPath);
    FILE *file = std::fopen(local.constData(), "rb");
    if (!file) {
        m_lastError = QStringLiteral("cannot read the local file");
        return 1;
    }
    Session &s = *m_session;
    const qint64 size = QFile(localPath).size();
    // Has to follow setRemote, which switches uploading off.
    curl_easy_setopt(s.curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(s.curl, CURLOPT_READFUNCTION, readFromFile);
    curl_easy_setopt(s.curl, CURLOPT_READDATA, file);
    curl_easy_setopt(s.curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    const int rc = perform("put");
    std::fclose(file);
    curl_easy_setopt(s.curl, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(s.curl, CURLOPT_READDATA, nullptr);
    // -1 is curl's value for an unknown size; it stops this file's length from applying to a later
    // upload.
    curl_easy_setopt(s.curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(-1));
    return rc;
}

int FtpClnt::DeleteFile(const QString &remotePath)
{
    // Called here for its connection and path checks; the URL it sets is replaced below.
    if (!setRemote(remotePath))
        return 1;
    Session &s = *m_session;
    curl_slist_free_all(s.commands);
    // Quoted commands go to the server as written, so the path is not percent-encoded here.
    s.quote = "DELE " + remotePath.toLatin1();
    s.commands = curl_slist_append(nullptr, s.quote.constData());
    // The command runs after the login on the server's root; no transfer follows it.
    s.url = s.base;
    curl_easy_setopt(s.curl, CURLOPT_URL, s.url.constData());
    curl_easy_setopt(s.curl, CURLOPT_QUOTE, s.commands);
    curl_easy_setopt(s.curl, CURLOPT_NOBODY, 1L);
    const int rc = perform("delete");
    // Detaches the list from the handle; its memory is released by the next delete or by
    // Disconnect.
    curl_easy_setopt(s.curl, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(s.curl, CURLOPT_NOBODY, 0L);
    return rc;
}
