/*
 * Stores a hub's changes as lines of JSON and turns them back into entries or readable text.
 * Append completes an entry, moves an oversized file aside and adds one line; Read goes through
 * the older file, then the current one, and drops lines it cannot parse. Both find their files
 * through PathOf, and no file stays open between calls.
 */
#include "hub/history/ChangeJournal.h"


#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

QString userName()
{
    for (const char *var : {"USER", "LOGNAME", "USERNAME"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty())
            return v;
    }
    return QStringLiteral("unknown");
}

}  // namespace

// The time is written in UTC with milliseconds, so fromJson gets the same timeMs back whatever
// zone the host is in. An empty outcome leaves its key out, which reads back as empty.
QJsonObject ChangeJournal::ToJson(const Entry &e)
{
    QJsonArray changes;
    for (const ChangeJournal::Change &c : e.changes)
        changes.append(c.ToJson());
    QJsonObject o{{"time", QDateTime::fromMSecsSinceEpoch(e.timeMs, Qt::UTC).toString(Qt::ISODateWithMs)},
                  {"host", e.host},
                  {"user", e.user},
                  {"program", e.program},
                  {"kind", e.kind},
                  {"changes", changes}};
    if (!e.outcome.isEmpty())
        o.insert("outcome", e.outcome);
    return o;
}

namespace {

// A line counts as an entry when it is a JSON object with a valid time; other missing keys become
// empty strings. Changes are appended, so e must come in fresh.
bool fromJson(const QByteArray &line, ChangeJournal::Entry *e)
{
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    const QDateTime time = QDateTime::fromString(o.value("time").toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return false;
    e->timeMs = time.toMSecsSinceEpoch();
    e->host = o.value("host").toString();
    e->user = o.value("user").toString();
    e->program = o.value("program").toString();
    e->kind = o.value("kind").toString();
    e->outcome = o.value("outcome").toString();
    for (const QJsonValue &v : o.value("changes").toArray()) {
        const QJsonObject c = v.toObject();
        e->changes.append({c.value("key").toString(), c.value("label").toString(), c.value("before").toString(),
                           c.value("after").toString()});
    }
    return true;
}

}  // namespace

ChangeJournal::ChangeJournal(const QString &where) : folder(where.isEmpty() ? DefaultFolder() : where) {}

QString ChangeJournal::DefaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/zoq-hub-control/journal");
}

// Serial 0x1A2B gives "00001a2b.jsonl": eight hex digits, padded with zeros.
QString ChangeJournal::PathOf(quint32 serial) const
{
    // The serial alone names the file: nothing from the wire reaches the path but a number.
    return QStringLiteral("%1/%2.jsonl").arg(folder).arg(serial, 8, 16, QLatin1Char('0'));
}

bool ChangeJournal::Append(const HubInfo &hub, Entry entry) const
{
    if (entry.timeMs == 0)
        entry.timeMs = QDateTime::currentMSecsSinceEpoch();
    if (entry.host.isEmpty())
        entry.host = QHostInfo::localHostName();
    if (entry.user.isEmpty())
        entry.user = userName();
    if (!QDir().mkpath(folder))
        return false;
    const QString path = PathOf(hub.serial);
    // A file that does not exist has size 0 and is left alone. The check runs before the append,
    // so the entry that crosses 524288 bytes still goes into the old file and the next one starts
    // a new file. The older ".1" is removed first because QFile::rename does not overwrite.
    if (QFileInfo(path).size() > kMaxFileBytes) {
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return false;
    QJsonObject o = ToJson(entry);
    // The hub goes into the file's line only, not into ToJson's result. qint64 keeps a serial
    // above 2147483647 positive.
    o.insert("hub", QJsonObject{{"serial", qint64(hub.serial)}, {"name", hub.nameText()}});
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    return file.write(line) == line.size();
}

QVector<ChangeJournal::Entry> ChangeJournal::Read(quint32 serial, qint64 sinceMs) const
{
    QVector<Entry> entries;
    const QString path = PathOf(serial);
    // The rotated file comes first, so entries come back in the order they were appended.
    for (const QString &p : {path + QStringLiteral(".1"), path}) {
        QFile file(p);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            Entry e;
            if (fromJson(file.readLine(), &e) && e.timeMs >= sinceMs)
                entries.append(e);
        }
    }
    return entries;
}

QString ChangeJournal::Describe(const Entry &e)
{
    QStringList parts;
    for (const Change &c : e.changes)
        parts << c.ToText();
    // Shown in local time, though the file holds UTC.
    const QString when = QDateTime::fromMSecsSinceEpoch(e.timeMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString what = e.kind == QLatin1String("write")
                             ? tr("%1 by %2@%3 (%4)").arg(e.outcome.isEmpty() ? tr("write") : tr("write, %1").arg(e.outcome),
                                                          e.user, e.host, e.program)
                             : tr("changed elsewhere");
    return QStringLiteral("%1 %2: %3").arg(when, what, parts.isEmpty() ? tr("no field changed") : parts.join(QStringLiteral(", ")));
}
