#pragma once

#include "ExitCode.h"
#include "ReplyWatch.h"

#include "hub/files/AppTranslation.h"
#include "hub/protocol/HubInfo.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

// What every command of zoq-hub shares: the options of the command line, the output streams,
// asking a silent hub again and the explanation of failed requests.
class CliContext
{
    Q_DECLARE_TR_FUNCTIONS(CliContext)
public:
    // Tries after the first one when a hub leaves a read or a whole-block write unanswered:
    // one lost datagram must not fail a command on a real network.
    static constexpr int kDefaultRetries = 2;
    // Version of the JSON the tool prints (the "formatVersion" key of every document).
    static constexpr int kJsonFormatVersion = 1;

    bool json = false;
    bool force = false;
    bool verbose = false;
    int retries = kDefaultRetries;
    int timeoutMs = 0;              // --timeout; 0: each request's own time-out
    quint32 adapter = 0xFFFFFFFFu;  // 0xFFFFFFFF: every adapter
    bool hasKind = false;
    quint32 kind = 0;
    // set-timing
    int channel = 0;
    bool hasPeriod = false, hasExposure = false, hasPhase = false;
    qint64 periodNs = 0, exposureNs = 0, phaseNs = 0;
    // firmware, reboot
    bool hasImage = false;
    int image = 0;
    QString to;  // discover --to
    // exporter
    QString listen;
    QString webConfigFile;
    QString hubsFile;
    QString since;           // log --since
    int maxConnections = 0;  // 0: the server's default
    bool noDiscovery = false;

    ReplyWatch watch;
    AppTranslation translation;

    // Standard output (results) and standard error (messages, progress).
    static void Print(const QString &text);
    // A JSON document, with the "formatVersion" key added.
    static void PrintJson(QJsonObject object);
    static void Note(const QString &text);
    // Prints "zoq-hub: message" on standard error and returns code.
    static int Fail(int code, const QString &message);

    // Before a request: remember where its explanation starts.
    void Begin() { watch.Begin(); }
    // After a failed request to hub: no answer, a refusal or a reply that did not fit.
    int Explain(const HubInfo &hub, const QString &request) const;

    // How one try of a request ended.
    enum class Try { Done, Silent, Failed };
    // Runs request until it is done or fails with an answer of the hub; a silent hub is asked
    // again while retry allows (1 + retries tries), and --verbose tells each decision. what
    // names the request for the operator, hubAddress the hub. Returns the last try's outcome.
    Try Attempt(bool retry, const QString &what, quint32 hubAddress, const std::function<Try()> &request);

    // Datagrams the link dropped so far and why, for --verbose; empty when none.
    static QString DroppedText();

    // Runs body with the translation taken out: texts that programs read (JSON, setup files)
    // are written in English whatever the locale, so that a script or a diff reads the same
    // words on every machine.
    void InEnglish(const std::function<void()> &body);

    // "10ms", "250us", "4000ns", "4000" (ns) or "2s" as nanoseconds; false when not a whole
    // number of nanoseconds from 0 up.
    static bool ParseTime(const QString &text, qint64 *ns);
    // Dotted quad only: "192.168.1.20" (the hubs' own address parser accepts more).
    static bool ParseAddress(const QString &text, quint32 *address);
    // "rack", "mini", "twelve-port" or a number 0 to 255.
    static bool ParseKind(const QString &text, quint32 *kind);
};
