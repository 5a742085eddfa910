#include "hub/history/ChangeJournal.h"

#include "hub/model/ConfigFields.h"
#include "hub/protocol/HubCommands.h"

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

QJsonObject toJson(const ChangeJournal::Entry &e)
{
    QJsonArray changes;
    for (const ChangeJournal::Change &c : e.changes)
        changes.append(QJsonObject{{"field", c.field}, {"before", c.before}, {"after", c.after}});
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
        e->changes.append({c.value("field").toString(), c.value("before").toString(), c.value("after").toString()});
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
    if (QFileInfo(path).size() > kMaxFileBytes) {
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return false;
    QJsonObject o = toJson(entry);
    o.insert("hub", QJsonObject{{"serial", qint64(hub.serial)}, {"name", hub.nameText()}});
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    return file.write(line) == line.size();
}

QVector<ChangeJournal::Entry> ChangeJournal::Read(quint32 serial, qint64 sinceMs) const
{
    QVector<Entry> entries;
    const QString path = PathOf(serial);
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

QVector<ChangeJournal::Change> ChangeJournal::ConfigChanges(const ConfigBlock &before, const ConfigBlock &after,
                                                            const ModuleTypes &modules, quint32 kind)
{
    QVector<Change> changes;
    const ConfigFields a = ConfigFields::Decode(before, modules, kind);
    const ConfigFields b = ConfigFields::Decode(after, modules, kind);
    const auto text = [](const ConfigFields::Field &f) { return f.text.isEmpty() ? QString::number(f.value) : f.text; };
    for (int i = 0; i < a.Base().size() && i < b.Base().size(); ++i) {
        if (a.Base()[i].value != b.Base()[i].value)
            changes.append({a.Base()[i].key, text(a.Base()[i]), text(b.Base()[i])});
    }
    for (int s = 0; s < a.Sections().size() && s < b.Sections().size(); ++s) {
        const ConfigFields::Slot &x = a.Sections()[s];
        const ConfigFields::Slot &y = b.Sections()[s];
        for (int i = 0; i < x.fields.size() && i < y.fields.size(); ++i) {
            if (x.fields[i].value != y.fields[i].value)
                changes.append({QStringLiteral("slots[%1].%2").arg(x.slot).arg(x.fields[i].key), text(x.fields[i]),
                                text(y.fields[i])});
        }
        if (x.fields.isEmpty() && x.bytes != y.bytes)
            changes.append({QStringLiteral("slots[%1].bytes").arg(x.slot), QString::fromLatin1(x.bytes.toHex(' ')),
                            QString::fromLatin1(y.bytes.toHex(' '))});
    }
    // Bytes no named field covers still count: a change there is a change on the hub.
    if (changes.isEmpty() && std::memcmp(before.bytes, after.bytes, CONFIG_BLOCK_SIZE) != 0) {
        for (int i = 0; i < CONFIG_BLOCK_SIZE; ++i) {
            if (before.bytes[i] != after.bytes[i])
                changes.append({QStringLiteral("byte[%1]").arg(i), QString::number(before.bytes[i]),
                                QString::number(after.bytes[i])});
        }
    }
    return changes;
}

QVector<ChangeJournal::Change> ChangeJournal::TimingChanges(int index, const TimingWire &before, const TimingWire &after)
{
    QVector<Change> changes;
    const QString record = QStringLiteral("timing[%1]").arg(index);
    static const char *const names[] = {"periodNs", "exposureNs", "phaseNs"};
    const int offsets[] = {TimingWire::CH_PERIOD, TimingWire::CH_EXPOSURE, TimingWire::CH_PHASE};
    for (int c = 0; c < TimingWire::CHANNEL_COUNT; ++c) {
        for (int f = 0; f < 3; ++f) {
            const int at = TimingWire::channelOffset(c, offsets[f]);
            const quint32 x = HubBytes::u32(before.bytes, at);
            const quint32 y = HubBytes::u32(after.bytes, at);
            if (x != y)
                changes.append({QStringLiteral("%1.channels[%2].%3").arg(record).arg(c).arg(QLatin1String(names[f])),
                                QString::number(quint64(x) * 100), QString::number(quint64(y) * 100)});
        }
        if (before.level(c) != after.level(c))
            changes.append({QStringLiteral("%1.channels[%2].level").arg(record).arg(c),
                            QString::number(HubCommands::LevelFromWire(before.level(c))),
                            QString::number(HubCommands::LevelFromWire(after.level(c)))});
    }
    for (int p = 0; p < TimingWire::PRESET_COUNT; ++p) {
        for (int c = 0; c < TimingWire::CHANNEL_COUNT; ++c) {
            if (before.preset(p, c) != after.preset(p, c))
                changes.append({QStringLiteral("%1.presets[%2][%3]").arg(record).arg(p).arg(c),
                                QString::number(before.preset(p, c)), QString::number(after.preset(p, c))});
        }
    }
    for (int i = TimingWire::UNUSED; i < TIMING_RECORD_SIZE; ++i) {
        if (before.bytes[i] != after.bytes[i])
            changes.append({QStringLiteral("%1.byte[%2]").arg(record).arg(i), QString::number(before.bytes[i]),
                            QString::number(after.bytes[i])});
    }
    if (before.index() != after.index())
        changes.append({record + QStringLiteral(".index"), QString::number(before.index()), QString::number(after.index())});
    return changes;
}

QString ChangeJournal::Describe(const Entry &e)
{
    QStringList parts;
    for (const Change &c : e.changes)
        parts << QStringLiteral("%1 %2 \u2192 %3").arg(c.field, c.before, c.after);
    const QString when = QDateTime::fromMSecsSinceEpoch(e.timeMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString what = e.kind == QLatin1String("write")
                             ? tr("%1 by %2@%3 (%4)").arg(e.outcome.isEmpty() ? tr("write") : tr("write, %1").arg(e.outcome),
                                                          e.user, e.host, e.program)
                             : tr("changed elsewhere");
    return QStringLiteral("%1 %2: %3").arg(when, what, parts.isEmpty() ? tr("no field changed") : parts.join(QStringLiteral(", ")));
}
