#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QMap>
#include <QSslConfiguration>
#include <QString>

// The exporter's web configuration file (--web.config.file), in the YAML form Prometheus
// exporters share:
//
//     tls_server_config:
//       cert_file: server.crt
//       key_file: server.key
//       client_auth_type: RequireAndVerifyClientCert   # optional, with client_ca_file
//       client_ca_file: clients.crt
//       min_version: TLS12                             # or TLS13
//     basic_auth_users:
//       prometheus: $2b$10$...                         # bcrypt hashes
//
// Relative file names are taken from the configuration file's folder. Anything this exporter
// cannot honour is refused with its place named rather than left out: a security setting that
// silently does nothing is worse than none.
class WebConfig
{
    Q_DECLARE_TR_FUNCTIONS(WebConfig)
public:
    bool tls = false;
    QSslConfiguration ssl;              // server side, certificate and key loaded
    QMap<QString, QByteArray> users;    // name -> bcrypt hash

    static bool Load(const QString &path, WebConfig *out, QString *error);
    // text as read from a file in folder dir.
    static bool Parse(const QByteArray &text, const QString &dir, WebConfig *out, QString *error);
};
