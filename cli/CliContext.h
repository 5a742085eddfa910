#pragma once

#include "ExitCode.h"
#include "ReplyWatch.h"

#include "hub/HubInfo.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QString>

// What every command of zoq-hub shares: the options of the command line, the output streams
// and the explanation of failed requests.
class CliContext
{
    Q_DECLARE_TR_FUNCTIONS(CliContext)
public:
    bool json = false;
    bool force = false;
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
    QString listen;  // exporter --listen

    ReplyWatch watch;

    // Standard output (results) and standard error (messages, progress).
    static void Print(const QString &text);
    static void PrintJson(const QJsonValue &value);
    static void Note(const QString &text);
    // Prints "zoq-hub: message" on standard error and returns code.
    static int Fail(int code, const QString &message);

    // Before a request: remember where its explanation starts.
    void Begin() { watch.Begin(); }
    // After a failed request to hub: no answer, a refusal or a reply that did not fit.
    int Explain(const HubInfo &hub, const QString &request) const;

    // "10ms", "250us", "4000ns", "4000" (ns) or "2s" as nanoseconds; false when not a whole
    // number of nanoseconds from 0 up.
    static bool ParseTime(const QString &text, qint64 *ns);
    // Dotted quad only: "192.168.1.20" (the hubs' own address parser accepts more).
    static bool ParseAddress(const QString &text, quint32 *address);
    // "rack", "mini", "twelve-port" or a number 0 to 255.
    static bool ParseKind(const QString &text, quint32 *kind);
};
