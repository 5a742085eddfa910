/*
 * Gives commands their two output streams, a repeat loop for silent hubs, the message for a failed
 * request and strict parsers for option values. Results go to standard output and messages to
 * standard error, so piped results stay free of them. Attempt() calls Begin() before each try, and
 * Explain() later reads the last reply from the same watch. The parsers touch their output
 * argument only when they return true.
 */
#include "CliContext.h"

#include "CliLogging.h"

#include "hub/protocol/HubBlocks.h"
#include "hub/wire/HubLink.h"
#include "hub/protocol/NetHelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>

void CliContext::Print(const QString &text)
{
    // The temporary UTF-8 array lives until the end of the full expression, so the pointer stays
    // valid during fputs.
    std::fputs(text.toUtf8().constData(), stdout);
    // Text that already ends its line, as indented JSON does, gets no blank line after it; empty
    // text prints one newline.
    if (!text.endsWith(QLatin1Char('\n')))
        std::fputc('\n', stdout);
    std::fflush(stdout);
}

void CliContext::PrintJson(QJsonObject object)
{
    // The object is a copy, so the caller's stays as it was; an existing key of this name is
    // replaced.
    object.insert(QStringLiteral("formatVersion"), kJsonFormatVersion);
    Print(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)));
}

void CliContext::Note(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Hands code back unchanged, so that a caller can report and leave in one return statement.
int CliContext::Fail(int code, const QString &message)
{
    Note(QStringLiteral("zoq-hub: ") + message);
    return code;
}

// Call it only after a failure: with a zero status it still reports a reply that does not fit.
int CliContext::Explain(const HubInfo &hub, const QString &request) const
{
    const QString address = FormatIPv4(hub.hubAddress);
    const QByteArray reply = watch.LastReply();
    if (reply.isEmpty())
        return Fail(ExitNoAnswer, tr("no answer from the hub at %1 to %2").arg(address, request));
    // The size test keeps the index inside a short reply. The quint8 cast makes arg() print a
    // number, such as 200, where a plain char would be inserted as a character.
    if (reply.size() > HDR_STATUS && reply[HDR_STATUS] != 0)
        return Fail(ExitRefused, tr("the hub at %1 refused %2 (status %3)")
                                     .arg(address, request)
                                     .arg(quint8(reply[HDR_STATUS])));
    return Fail(ExitRefused, tr("the hub at %1 answered %2 with a reply that does not fit (%3 bytes)")
                                 .arg(address, request)
                                 .arg(reply.size()));
}

CliContext::Try CliContext::Attempt(bool retry, const QString &what, quint32 hubAddress,
                                    const std::function<Try()> &request)
{
    // With retries at 2 a repeatable request gets 3 tries, any other just 1.
    const int tries = retry ? 1 + retries : 1;
    const QString address = FormatIPv4(hubAddress);
    Try outcome = Try::Failed;
    for (int n = 1; n <= tries; ++n) {
        Begin();
        outcome = request();
        if (outcome == Try::Done) {
            if (n > 1)
                qCDebug(lcCli).noquote() << tr("%1 answered %2 on try %3").arg(address, what).arg(n);
            return outcome;
        }
        // An answer, even a refusal, is the hub's word: asking again would not change it.
        if (outcome == Try::Failed)
            return outcome;
        // Only a silent try gets here. Without debug output the loop goes straight to the next try
        // and skips building the texts.
        if (!lcCli().isDebugEnabled())
            continue;
        const QString dropped = DroppedText();
        const QString why = dropped.isEmpty() ? QString() : QStringLiteral("; ") + dropped;
        if (n < tries)
            qCDebug(lcCli).noquote() << tr("no answer from %1 to %2 (try %3 of %4%5); asking again")
                                            .arg(address, what)
                                            .arg(n)
                                            .arg(tries)
                                            .arg(why);
        else if (tries > 1)
            qCDebug(lcCli).noquote() << tr("no answer from %1 to %2 in %3 tries%4; giving up")
                                            .arg(address, what)
                                            .arg(tries)
                                            .arg(why);
    }
    // After at least one try this is Silent, since Done and Failed return inside the loop.
    return outcome;
}

QString CliContext::DroppedText()
{
    // Without a link there are no counts, which reads the same as nothing dropped.
    HubLink *link = HubLink::instance();
    if (!link)
        return QString();
    const HubLink::Dropped d = link->dropped();
    if (d.total() == 0)
        return QString();
    return tr("datagrams dropped so far: %1 (%2 late, %3 not awaited, %4 malformed, %5 queued before a request)")
        .arg(d.total())
        .arg(d.stale)
        .arg(d.unsolicited)
        .arg(d.malformed)
        .arg(d.beforeRequest);
}

void CliContext::InEnglish(const std::function<void()> &body)
{
    // Remembered so that a translation that was not installed before the call is not installed
    // after it.
    const bool installed = translation.IsInstalled();
    translation.Remove();
    body();
    if (installed)
        translation.Install();
}

bool CliContext::ParseTime(const QString &text, qint64 *ns)
{
    // At most 12 digits before the point and 9 after it, so toLongLong() cannot overflow; a
    // missing unit means nanoseconds.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,12})(?:\\.(\\d{1,9}))?\\s*(ns|us|µs|ms|s)?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    const QString unit = m.captured(3);
    int digits = 0;  // decimal places the unit has in nanoseconds
    if (unit == QLatin1String("us") || unit == QStringLiteral("µs"))
        digits = 3;
    else if (unit == QLatin1String("ms"))
        digits = 6;
    else if (unit == QLatin1String("s"))
        digits = 9;
    QString fraction = m.captured(2);
    // trailing zeros say nothing about whole nanoseconds
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // What is left must fit the unit: "1.5us" passes with 1 of 3 places, "0.5" fails because
    // nanoseconds have none, and "1.0" passes once its zero is gone.
    if (fraction.size() > digits)
        return false;
    qint64 scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    const qint64 whole = m.captured(1).toLongLong();
    // Tested before multiplying, so the product stays within 64 bits: for seconds the limit is
    // 1099 * 1000 = 1099000, about 1.1e15 ns.
    if (whole > (qint64(1) << 40) / scale * 1000)
        return false;  // far beyond any time a hub can hold
    // For "1.5us" this gives 1000; the fraction "5" is padded on the right to "500", which makes
    // 1500.
    qint64 value = whole * scale;
    if (!fraction.isEmpty())
        value += fraction.leftJustified(digits, QLatin1Char('0')).toLongLong();
    *ns = value;
    return true;
}

bool CliContext::ParseAddress(const QString &text, quint32 *address)
{
    static const QRegularExpression re(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    if (!re.match(text).hasMatch())
        return false;
    const quint32 a = ParseIPv4(text);
    // All ones counts as a failed parse unless the text really spells that address.
    if (a == 0xFFFFFFFFu && text != QLatin1String("255.255.255.255"))
        return false;
    *address = a;
    return true;
}

bool CliContext::ParseKind(const QString &text, quint32 *kind)
{
    // The names match exactly, case included; "0" gives the same kind as "rack".
    if (text == QLatin1String("rack")) {
        *kind = 0;
        return true;
    }
    if (text == QLatin1String("mini")) {
        *kind = KIND_MINI_FIRST;
        return true;
    }
    if (text == QLatin1String("twelve-port")) {
        *kind = KIND_TWELVE_PORT;
        return true;
    }
    bool ok = false;
    // toUInt() clears ok for empty, negative or overflowing text; 256 parses but is out of range.
    const uint n = text.toUInt(&ok);
    if (!ok || n > 255)
        return false;
    *kind = n;
    return true;
}
