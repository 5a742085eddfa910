#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <deque>

// HTTP basic authentication against bcrypt hashes ("$2b$..."), the form Prometheus exporters
// keep their users in. A bcrypt check takes tens of milliseconds by design, so credentials
// that passed are remembered (as a salted digest, never in the clear) and a scrape every few
// seconds costs one check.
class BasicAuth
{
public:
    // users: name -> bcrypt hash. No users: every request passes.
    explicit BasicAuth(QMap<QString, QByteArray> users = {});

    bool Enabled() const { return !users.isEmpty(); }
    // The value of an Authorization header: true when it names a user with the right password.
    bool Allows(const QByteArray &authorization);

    // True when the C library checks this hash (a bcrypt hash it can read).
    static bool IsBcryptHash(const QByteArray &hash);
    // hash("password") with a new salt of the given cost, for tests and tools.
    static QByteArray Hash(const QByteArray &password, int cost = 10);

private:
    static bool Matches(const QByteArray &password, const QByteArray &hash);
    QByteArray Digest(const QByteArray &user, const QByteArray &password) const;

    QMap<QString, QByteArray> users;
    QByteArray salt;                 // random, for this process only
    std::deque<QByteArray> accepted; // digests of credentials that passed, newest last
};
