/*
 * Prints the journal of one hub's changes kept on this PC, as text or as JSON. Run settles the
 * start time first, then the serial number, then reads the journal, so a bad --since fails before
 * any hub is asked. A typed serial number is used directly; any other text goes through
 * HubTarget::Resolve.
 */
#include "LogCommand.h"

#include "CliContext.h"
#include "HubTarget.h"

#include "hub/history/ChangeJournal.h"
#include "hub/protocol/NetHelpers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

// "H1-1234-5678" back into the number FormatSerial makes of it; false for anything else.
bool parseSerial(const QString &text, quint32 *serial)
{
    static const QRegularExpression form(QStringLiteral("^[Hh]1-(\\d{4})-(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    // "H1-1234-5678" gives 1234 * 10000 + 5678 = 12345678. Formatting the number again and
    // comparing makes sure that it stands for exactly the text typed.
    const quint32 value = quint32(m.captured(1).toUInt() * 10000 + m.captured(2).toUInt());
    if (FormatSerial(value).compare(text, Qt::CaseInsensitive) != 0)
        return false;
    *serial = value;
    return true;
}

}  // namespace

qint64 LogCommand::ParseSince(const QString &text, qint64 nowMs)
{
    static const QRegularExpression span(QStringLiteral("^(\\d+)([mhd])$"));
    const QRegularExpressionMatch m = span.match(text.trimmed());
    if (m.hasMatch()) {
        const qint64 n = m.captured(1).toLongLong();
        // "90m" is 90 * 60000 = 5400000 ms before nowMs. The pattern admits only m, h and d, so
        // the last branch is always days.
        const qint64 unit = m.captured(2) == QLatin1String("m") ? 60000 : m.captured(2) == QLatin1String("h") ? 3600000 : 86400000;
        return nowMs - n * unit;
    }
    QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!t.isValid()) {
        const QDate d = QDate::fromString(text.trimmed(), Qt::ISODate);
        if (!d.isValid())
            return -1;
        // A bare date counts from the start of that day in local time.
        t = d.startOfDay();
    }
    return t.toMSecsSinceEpoch();
}

int LogCommand::Run(CliContext &ctx, const QStringList &args)
{
    qint64 since = 0;
    if (!ctx.since.isEmpty()) {
        since = ParseSince(ctx.since, QDateTime::currentMSecsSinceEpoch());
        if (since < 0)
            return CliContext::Fail(ExitBadArgument,
                                    tr("--since takes a date, a date and time (2026-12-18T09:30) or a span back from now (90m, 2h, 3d)"));
    }
    quint32 serial = 0;
    if (!parseSerial(args.value(0), &serial)) {
        HubTarget target;
        // The journal is read by serial number, so identify is true: with --kind alone Resolve
        // would hand back a record whose serial is 0.
        const int rc = HubTarget::Resolve(ctx, args.value(0), true, &target);
        if (rc != ExitOk)
            return rc;
        serial = target.info.serial;
    }
    const ChangeJournal journal;
    const QVector<ChangeJournal::Entry> entries = journal.Read(serial, since);
    if (ctx.json) {
        QJsonArray list;
        for (const ChangeJournal::Entry &e : entries)
            list.append(ChangeJournal::ToJson(e));
        CliContext::PrintJson(QJsonObject{{"formatVersion", 1}, {"serial", FormatSerial(serial)}, {"entries", list}});
        return ExitOk;
    }
    // Having no entries is a success in both forms: JSON gives an empty list, text says so and
    // names the journal's path.
    if (entries.isEmpty()) {
        CliContext::Print(tr("No change of %1 is in this PC's journal (%2).").arg(FormatSerial(serial), journal.PathOf(serial)));
        return ExitOk;
    }
    QStringList lines;
    for (const ChangeJournal::Entry &e : entries)
        lines << ChangeJournal::Describe(e);
    CliContext::Print(lines.join(QLatin1Char('\n')));
    return ExitOk;
}
