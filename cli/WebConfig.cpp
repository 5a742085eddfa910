/*
 * Reads the exporter's web settings from a small subset of YAML and turns them into a table of
 * users with password hashes and a TLS configuration. Load reads the file and hands its bytes to
 * Parse, which has parseYaml build a tree of nodes and then checks that tree section by section.
 * The first problem ends the work with false and a message; nodes carry their line number so that
 * the message can name it. File names in the settings are taken relative to the configuration's
 * own directory.
 */
#include "WebConfig.h"

#include "BasicAuth.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <map>
#include <memory>

namespace {

// The part of YAML these files use: block mappings of scalars, comments, quoted strings.
struct Node
{
    // Set for a mapping, whose keys are in map; otherwise the value is in scalar.
    bool isMap = false;
    QString scalar;
    // The key had no value, or a plain ~ or null. Parse treats this as a setting not given.
    bool null = false;
    int line = 0;
    // Owns the children. Their addresses stay put while the map grows, which the parser's raw
    // pointers rely on. Iteration is in key order, so of several bad settings the first by name is
    // reported, not the first in the file.
    std::map<QString, std::unique_ptr<Node>> map;
};

// Yields the value of a scalar in single quotes, double quotes or plain form. An empty result can
// be a valid value, so failure shows only in *error, which must be empty beforehand.
QString unquote(const QString &text, int line, QString *error)
{
    if (text.startsWith(QLatin1Char('\''))) {
        QString out;
        for (int i = 1; i < text.size(); ++i) {
            if (text[i] != QLatin1Char('\'')) {
                out += text[i];
                continue;
            }
            // A doubled quote stands for one: 'it''s' gives it's. The extra step skips the second
            // of the pair.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                ++i;
                continue;
            }
            // After the closing quote only blanks or a comment may follow; leaving the loop leads
            // to the error below, as for a quote that never closes.
            if (!text.mid(i + 1).trimmed().isEmpty() && !text.mid(i + 1).trimmed().startsWith(QLatin1Char('#')))
                break;
            return out;
        }
        *error = WebConfig::tr("line %1: a quoted value that does not end").arg(line);
        return QString();
    }
    if (text.startsWith(QLatin1Char('"'))) {
        QString out;
        for (int i = 1; i < text.size(); ++i) {
            const QChar c = text[i];
            // A backslash takes the next character with it, so \" does not close the value. An
            // escape other than n, t, backslash, quote or slash leaves the loop for the error.
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                const QChar e = text[++i];
                if (e == QLatin1Char('n'))
                    out += QLatin1Char('\n');
                else if (e == QLatin1Char('t'))
                    out += QLatin1Char('\t');
                else if (e == QLatin1Char('\\') || e == QLatin1Char('"') || e == QLatin1Char('/'))
                    out += e;
                else
                    break;
                continue;
            }
            if (c == QLatin1Char('"')) {
                const QString rest = text.mid(i + 1).trimmed();
                if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('#')))
                    break;
                return out;
            }
            out += c;
        }
        *error = WebConfig::tr("line %1: a quoted value that does not end or holds an escape this file does not take").arg(line);
        return QString();
    }
    // a plain value ends where a comment starts
    QString out = text;
    // The blank before # matters: "a.pem # main" gives "a.pem", while "a#b" stays whole.
    const int comment = out.indexOf(QStringLiteral(" #"));
    if (comment >= 0)
        out.truncate(comment);
    return out.trimmed();
}

// Goes through the text line by line, with a stack of the mappings now open. A key without a value
// is remembered in open, and the next content line decides what it becomes: deeper keys make it a
// mapping, deeper "- " items a list, anything else leaves it null.
bool parseYaml(const QByteArray &bytes, Node *root, QString *error)
{
    root->isMap = true;
    struct Level
    {
        int indent;  // of its keys
        Node *node;
    };
    // The root level is never popped, so top-level keys must start in column 0.
    std::vector<Level> stack{{0, root}};
    Node *open = nullptr;  // a key without a value: a mapping or a list may follow, deeper
    int openIndent = 0;
    Node *list = nullptr;  // the key whose list items follow
    int listIndent = 0;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const int number = n + 1;
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Skipped lines leave open and list as they are, so blanks and comments may stand between
        // a key and what belongs to it.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || (n == 0 && trimmed == QLatin1String("---")))
            continue;
        int indent = 0;
        while (indent < line.size() && line[indent] == QLatin1Char(' '))
            ++indent;
        // Indentation is counted in spaces, and a tab has no fixed width to compare.
        if (indent < line.size() && line[indent] == QLatin1Char('\t')) {
            *error = WebConfig::tr("line %1: indented with a tab").arg(number);
            return false;
        }
        if (trimmed.startsWith(QLatin1String("- ")) || trimmed == QLatin1String("-")) {
            // the items of a list are kept as one value, for the setting to be refused by name
            if (open && indent > openIndent) {
                list = open;
                listIndent = openIndent;
                open = nullptr;
            }
            if (!list || indent <= listIndent) {
                *error = WebConfig::tr("line %1: a list where none is taken").arg(number);
                return false;
            }
            list->null = false;
            list->scalar += trimmed.mid(1).trimmed() + QLatin1Char('\n');
            continue;
        }
        // A key line ends the list, so a "- " after it needs a new open key.
        list = nullptr;
        QString key;
        QString rest;
        if (trimmed.startsWith(QLatin1Char('"')) || trimmed.startsWith(QLatin1Char('\''))) {
            // Quoted keys take no escapes: the next quote of the same kind ends the key and the
            // colon must follow at once. In "a": 1 the quote is at 2, so the key is a and the rest
            // starts at 4.
            const int end = trimmed.indexOf(trimmed[0], 1);
            if (end < 0 || end + 1 >= trimmed.size() || trimmed[end + 1] != QLatin1Char(':')) {
                *error = WebConfig::tr("line %1: expected \"key: value\"").arg(number);
                return false;
            }
            key = trimmed.mid(1, end - 1);
            rest = trimmed.mid(end + 2);
        } else {
            const int colon = trimmed.indexOf(QLatin1Char(':'));
            // The first colon counts and needs a blank or the line's end after it: "a:b" is
            // refused, as is a line that starts with a colon.
            if (colon <= 0 || (colon + 1 < trimmed.size() && trimmed[colon + 1] != QLatin1Char(' '))) {
                *error = WebConfig::tr("line %1: expected \"key: value\"").arg(number);
                return false;
            }
            key = trimmed.left(colon).trimmed();
            rest = trimmed.mid(colon + 1);
        }
        // This must come before the indentation check below, which compares with the level pushed
        // here.
        if (open && indent > openIndent) {
            open->isMap = true;
            open->null = false;
            stack.push_back({indent, open});
        }
        open = nullptr;
        // Leaves the mappings this line is no longer part of. With levels 0 and 2 open, a key at 0
        // pops the 2 and fits; a key at 1 pops it too but does not match 0, and is refused.
        while (stack.size() > 1 && indent < stack.back().indent)
            stack.pop_back();
        if (indent != stack.back().indent) {
            *error = WebConfig::tr("line %1: the indentation does not match the lines above").arg(number);
            return false;
        }
        Node *parent = stack.back().node;
        // A repeated key is an error rather than one value silently replacing the other. The same
        // name in another mapping is fine.
        if (parent->map.count(key)) {
            *error = WebConfig::tr("line %1: \"%2\" given twice").arg(number).arg(key);
            return false;
        }
        auto node = std::make_unique<Node>();
        node->line = number;
        const QString value = rest.trimmed();
        if (value.isEmpty() || value.startsWith(QLatin1Char('#'))) {
            node->null = true;
            // The pointer stays good after the move into the parent's map, since only ownership
            // moves, not the node.
            open = node.get();
            openIndent = indent;
        } else if (value == QLatin1String("{}")) {
            // The one inline form taken: an empty mapping. It is not left open, so deeper lines
            // after it are refused.
            node->isMap = true;
        } else if (value.startsWith(QLatin1Char('{')) || value.startsWith(QLatin1Char('[')) ||
                   value.startsWith(QLatin1Char('|')) || value.startsWith(QLatin1Char('>')) ||
                   value.startsWith(QLatin1Char('&')) || value.startsWith(QLatin1Char('*')) ||
                   value.startsWith(QLatin1Char('!'))) {
            *error = WebConfig::tr("line %1: write the value of \"%2\" plainly or in quotes").arg(number).arg(key);
            return false;
        } else {
            // Cleared so that a message afterwards can only come from unquote; an empty string
            // alone, as from "", is no failure.
            error->clear();
            node->scalar = unquote(value, number, error);
            if (!error->isEmpty())
                return false;
            // Compares the raw text, so 'null' in quotes remains a string.
            node->null = value == QLatin1String("~") || value == QLatin1String("null");
        }
        parent->map.emplace(key, std::move(node));
    }
    return true;
}

QString path(const QString &dir, const QString &file)
{
    return QDir::isAbsolutePath(file) ? file : QDir(dir).filePath(file);
}

}  // namespace

bool WebConfig::Load(const QString &file, WebConfig *out, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = tr("cannot read %1: %2").arg(file, f.errorString());
        return false;
    }
    QString why;
    // The file's directory, made absolute, becomes the base for the certificate and key paths;
    // Parse's message gets the file name in front.
    if (!Parse(f.readAll(), QFileInfo(file).absolutePath(), out, &why)) {
        *error = QStringLiteral("%1: %2").arg(file, why);
        return false;
    }
    return true;
}

bool WebConfig::Parse(const QByteArray &text, const QString &dir, WebConfig *out, QString *error)
{
    Node root;
    if (!parseYaml(text, &root, error))
        return false;
    // Filled apart from *out and copied there at the very end, so a refused text leaves the
    // caller's configuration as it was.
    WebConfig config;
    // Returns false so that a check can report and leave Parse in one statement.
    auto refuse = [error](const Node &n, const QString &what) {
        *error = tr("line %1: %2").arg(n.line).arg(what);
        return false;
    };
    // Checks the names and shapes of the top-level sections before looking into any of them. A
    // section name with nothing below it is accepted as empty.
    for (const auto &top : root.map) {
        const Node &section = *top.second;
        if (top.first != QLatin1String("tls_server_config") && top.first != QLatin1String("basic_auth_users") &&
            top.first != QLatin1String("http_server_config"))
            return refuse(section, tr("\"%1\" is not a setting of this exporter").arg(top.first));
        if (!section.isMap && !section.null)
            return refuse(section, tr("\"%1\" holds settings, one a line below it").arg(top.first));
    }
    // Gives null for an absent section; the pointer is into root and good until Parse returns.
    auto section = [&root](const char *name) -> const Node * {
        const auto it = root.map.find(QLatin1String(name));
        return it == root.map.end() ? nullptr : it->second.get();
    };

    if (const Node *http = section("http_server_config")) {
        // The value of http2 is not looked at: the key is accepted and changes nothing.
        for (const auto &e : http->map) {
            // HTTP/2 is offered by Go's server; this one speaks HTTP/1.1, which Prometheus takes
            if (e.first != QLatin1String("http2"))
                return refuse(*e.second, tr("http_server_config: \"%1\" is not supported").arg(e.first));
        }
    }

    if (const Node *users = section("basic_auth_users")) {
        for (const auto &e : users->map) {
            const QByteArray hash = e.second->scalar.toLatin1();
            // An empty user name can come from a quoted key, as the parser refuses an empty plain
            // one.
            if (e.second->isMap || e.first.isEmpty() || !BasicAuth::IsBcryptHash(hash))
                return refuse(*e.second, tr("basic_auth_users: the password of \"%1\" must be a bcrypt hash ($2b$...)").arg(e.first));
            config.users.insert(e.first, hash);
        }
    }

    if (const Node *tlsNode = section("tls_server_config")) {
        QMap<QString, QString> tls;
        for (const auto &e : tlsNode->map) {
            static const QStringList known{QStringLiteral("cert_file"), QStringLiteral("key_file"),
                                           QStringLiteral("client_auth_type"), QStringLiteral("client_ca_file"),
                                           QStringLiteral("min_version")};
            if (!known.contains(e.first))
                return refuse(*e.second, tr("tls_server_config: \"%1\" is not supported").arg(e.first));
            if (e.second->isMap)
                return refuse(*e.second, tr("tls_server_config: \"%1\" takes one value").arg(e.first));
            // Null entries are left out, so "min_version:" without a value falls back to the
            // default below.
            if (!e.second->null)
                tls.insert(e.first, e.second->scalar);
        }
        const QString cert = tls.value(QStringLiteral("cert_file"));
        const QString key = tls.value(QStringLiteral("key_file"));
        // Either file name asks for TLS, and then both are required; without them config.tls keeps
        // its initial value.
        if (!cert.isEmpty() || !key.isEmpty()) {
            if (cert.isEmpty() || key.isEmpty())
                return refuse(*tlsNode, tr("tls_server_config needs both cert_file and key_file"));
            if (!QSslSocket::supportsSsl())
                return refuse(*tlsNode, tr("TLS is not available: Qt finds no OpenSSL library"));
            // The file may hold intermediates too. Qt wants the server's own certificate first in
            // the chain.
            const QList<QSslCertificate> chain = QSslCertificate::fromPath(path(dir, cert), QSsl::Pem);
            if (chain.isEmpty() || chain.first().isNull())
                return refuse(*tlsNode, tr("no certificate in %1").arg(path(dir, cert)));
            QFile keyFile(path(dir, key));
            if (!keyFile.open(QIODevice::ReadOnly))
                return refuse(*tlsNode, tr("cannot read %1: %2").arg(keyFile.fileName(), keyFile.errorString()));
            const QByteArray pem = keyFile.readAll();
            QSslKey privateKey;
            // QSslKey has to be told the algorithm and is null when the key does not fit, so each
            // is tried in turn. No passphrase is passed, hence the message's "not encrypted".
            for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
                privateKey = QSslKey(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
                if (!privateKey.isNull())
                    break;
            }
            if (privateKey.isNull())
                return refuse(*tlsNode, tr("no private key Qt can read in %1 (PEM, not encrypted)").arg(keyFile.fileName()));
            config.ssl = QSslConfiguration::defaultConfiguration();
            config.ssl.setLocalCertificateChain(chain);
            config.ssl.setPrivateKey(privateKey);
            const QString version = tls.value(QStringLiteral("min_version"), QStringLiteral("TLS12"));
            // The setting is a lower bound: TLS12, also the default, admits 1.3 as well.
            if (version == QLatin1String("TLS12"))
                config.ssl.setProtocol(QSsl::TlsV1_2OrLater);
            else if (version == QLatin1String("TLS13"))
                config.ssl.setProtocol(QSsl::TlsV1_3OrLater);
            else
                return refuse(*tlsNode, tr("tls_server_config: min_version is TLS12 or TLS13, not \"%1\"").arg(version));
            const QString clients = tls.value(QStringLiteral("client_auth_type"), QStringLiteral("NoClientCert"));
            if (clients == QLatin1String("RequireAndVerifyClientCert")) {
                const QString ca = tls.value(QStringLiteral("client_ca_file"));
                const QList<QSslCertificate> authorities =
                    ca.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(path(dir, ca), QSsl::Pem);
                // An empty list would leave nothing to check client certificates against, so a
                // missing file name and a file without certificates are both refused.
                if (authorities.isEmpty())
                    return refuse(*tlsNode, tr("RequireAndVerifyClientCert needs the certificates of client_ca_file"));
                // Replaces the default authorities, so a client's certificate has to lead to one
                // from this file.
                config.ssl.setCaCertificates(authorities);
                config.ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
            } else if (clients == QLatin1String("NoClientCert")) {
                config.ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
            } else {
                return refuse(*tlsNode, tr("tls_server_config: client_auth_type is NoClientCert or "
                                           "RequireAndVerifyClientCert, not \"%1\"").arg(clients));
            }
            // Set last, after the key, version and client checks have passed.
            config.tls = true;
        } else if (tls.contains(QStringLiteral("client_auth_type")) || tls.contains(QStringLiteral("client_ca_file"))) {
            // Without TLS no client certificate would be asked for, so these settings are refused
            // rather than ignored.
            return refuse(*tlsNode, tr("client certificates need cert_file and key_file"));
        }
    }
    *out = config;
    return true;
}
