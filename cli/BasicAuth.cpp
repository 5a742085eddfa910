/*
 * Decides whether an HTTP Authorization value carries a known user with the right password.
 * Allows() decodes the value and compares a salted digest of the credentials with those that
 * passed before; only on a miss does it run the slow crypt check, and a success adds the digest to
 * the queue. That queue changes without a lock, so calls of Allows() on one object must not
 * overlap.
 */
#include "BasicAuth.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <crypt.h>

#include <cstring>
#include <memory>

namespace {

// Bounds the accepted queue: the 65th digest pushes out the oldest, whose owner then pays for one
// full check again.
constexpr size_t kRemembered = 64;

// Same time whatever the bytes, so that a wrong password tells nothing by its timing.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// crypt_r's state is some 32 kB: on the heap, zeroed as it asks.
QByteArray cryptWith(const QByteArray &password, const QByteArray &setting)
{
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char *out = crypt_r(password.constData(), setting.constData(), data.get());
    // failures come back as null or as a string starting with '*'
    if (!out || out[0] == '*')
        return QByteArray();
    return QByteArray(out);
}

}  // namespace

BasicAuth::BasicAuth(QMap<QString, QByteArray> u) : users(std::move(u))
{
    salt.resize(32);
    for (int i = 0; i < salt.size(); ++i)
        salt[i] = char(QRandomGenerator::system()->generate() & 0xFF);
}

bool BasicAuth::IsBcryptHash(const QByteArray &hash)
{
    // After the two-digit cost come 53 characters: 22 of salt and 31 of checksum.
    static const QRegularExpression form(QStringLiteral("^\\$2[aby]\\$\\d\\d\\$[./A-Za-z0-9]{53}$"));
    if (!form.match(QString::fromLatin1(hash)).hasMatch())
        return false;
    // Hashing any password with the hash as setting shows whether the library can read it. Prefix
    // and salt must come back unchanged: "$2b$10$" is 7 characters, and 22 of salt make 29.
    const QByteArray again = cryptWith("probe", hash);
    return again.size() == hash.size() && again.startsWith(hash.left(29));
}

QByteArray BasicAuth::Hash(const QByteArray &password, int cost)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With a null pointer for the random bytes the library draws the salt from the system itself.
    if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), nullptr, 0, setting, sizeof setting))
        return QByteArray();
    return cryptWith(password, setting);
}

bool BasicAuth::Matches(const QByteArray &password, const QByteArray &hash)
{
    const QByteArray out = cryptWith(password, hash);
    // The emptiness test is needed: a failed crypt gives an empty array, which would equal an
    // empty hash.
    return !out.isEmpty() && sameBytes(out, hash);
}

QByteArray BasicAuth::Digest(const QByteArray &user, const QByteArray &password) const
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(salt);
    h.addData(user);
    // The zero byte keeps user "ab" with password "c" apart from user "a" with password "bc".
    h.addData(QByteArray(1, '\0'));
    h.addData(password);
    h.addData(users.value(QString::fromUtf8(user)));  // a changed hash forgets the old password
    return h.result();
}

bool BasicAuth::Allows(const QByteArray &authorization)
{
    if (users.isEmpty())
        return true;
    const QByteArray value = authorization.trimmed();
    if (value.size() < 6 || qstrnicmp(value.constData(), "basic ", 6) != 0)
        return false;
    const QByteArray decoded = QByteArray::fromBase64(value.mid(6).trimmed());
    // Only the first colon separates: "a:b:c" is user "a" with password "b:c".
    const int colon = decoded.indexOf(':');
    if (colon < 0)
        return false;
    const QByteArray user = decoded.left(colon);
    const QByteArray password = decoded.mid(colon + 1);
    const QByteArray digest = Digest(user, password);
    for (const QByteArray &d : accepted) {
        if (sameBytes(d, digest))
            return true;
    }
    const auto known = users.constFind(QString::fromUtf8(user));
    if (known == users.constEnd()) {
        // as long as a known user's check, so that the time does not tell who exists
        Matches(password, users.constBegin().value());
        return false;
    }
    if (!Matches(password, known.value()))
        return false;
    accepted.push_back(digest);
    if (accepted.size() > kRemembered)
        accepted.pop_front();
    return true;
}
