/*
 * Compares two states of a configuration block or a timing record and lists the differences as
 * key, label, old text and new text. Config decodes both blocks into flat lists of named settings,
 * compares these pair by pair, then looks for changed bytes that no setting reflects. Timing reads
 * the record's fields through the accessors of TimingWire and its last bytes directly. Nothing is
 * kept between calls, and equal inputs give an empty list.
 */
#include "hub/model/FieldChanges.h"

#include "hub/model/ConfigFields.h"
#include "hub/protocol/HubCommands.h"

namespace {

QString shown(const ConfigFields::Field &f)
{
    // A setting without a text of its own is shown as its number.
    return f.text.isEmpty() ? QString::number(f.value) : f.text;
}

QString byteText(quint8 b)
{
    // Padded to two digits, so 10 reads 0x0a.
    return QStringLiteral("0x%1").arg(b, 2, 16, QLatin1Char('0'));
}

QString slotLetter(int slot)
{
    return QString(QLatin1Char(char('A' + slot)));
}

// The named settings of a block, in one list: the base's, then each slot's.
QList<ConfigFields::Field> named(const ConfigFields &fields)
{
    QList<ConfigFields::Field> all;
    for (const ConfigFields::Field &f : fields.Base())
        all << f;
    for (const ConfigFields::Slot &s : fields.Sections()) {
        // The field is copied because its key and label take the slot's prefix: lightMode of slot
        // 0 becomes slotA.lightMode.
        for (ConfigFields::Field f : s.fields) {
            f.key = QStringLiteral("slot%1.%2").arg(slotLetter(s.slot), f.key);
            f.label = FieldChanges::tr("Slot %1 %2").arg(slotLetter(s.slot), f.label.toLower());
            all << f;
        }
    }
    return all;
}

bool sameValues(const QList<ConfigFields::Field> &a, const QList<ConfigFields::Field> &b)
{
    // Values are compared by position, so lists of different length count as different.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].value != b[i].value)
            return false;
    }
    return true;
}

}  // namespace

QJsonObject FieldChanges::Change::ToJson() const
{
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("before"), before},
                       {QStringLiteral("after"), after}};
}

QString FieldChanges::Change::ToText() const
{
    // The three-argument arg fills all places in one pass, so a %1 inside a value is left as it
    // is.
    return tr("%1: %2 \u2192 %3").arg(label, before, after);
}

QList<FieldChanges::Change> FieldChanges::Config(const ConfigBlock &before, const ConfigBlock &after,
                                                 const ModuleTypes &modules, quint32 kind)
{
    QList<Change> changes;
    const QList<ConfigFields::Field> was = named(ConfigFields::Decode(before, modules, kind));
    const QList<ConfigFields::Field> now = named(ConfigFields::Decode(after, modules, kind));
    // Settings are paired by position, not by key, which relies on both blocks being decoded with
    // the same modules and kind.
    for (int i = 0; i < was.size() && i < now.size(); ++i) {
        if (was[i].value != now[i].value)
            changes << Change{was[i].key, was[i].label, shown(was[i]), shown(now[i])};
    }
    // A byte whose change alone moves no named setting is told as a byte.
    for (int b = 0; b < CONFIG_BLOCK_SIZE; ++b) {
        if (before.bytes[b] == after.bytes[b])
            continue;
        // Each trial is the old block with one byte replaced, so changes in other bytes cannot
        // affect the answer. If byte 12 goes from 0x00 to 0x80 and no decoded value moves, the
        // entry is config.byte12 with 0x00 and 0x80.
        ConfigBlock trial = before;
        trial.bytes[b] = after.bytes[b];
        if (sameValues(was, named(ConfigFields::Decode(trial, modules, kind))))
            changes << Change{QStringLiteral("config.byte%1").arg(b), tr("Configuration byte %1").arg(b),
                              byteText(before.bytes[b]), byteText(after.bytes[b])};
    }
    return changes;
}

QList<FieldChanges::Change> FieldChanges::Timing(int index, const TimingWire &before, const TimingWire &after)
{
    QList<Change> changes;
    const QString record = QStringLiteral("record%1").arg(index);
    const QString recordLabel = tr("Record %1").arg(index);
    if (before.index() != after.index())
        changes << Change{record + QStringLiteral(".index"), tr("%1 index").arg(recordLabel),
                          QString::number(before.index()), QString::number(after.index())};
    // QT_TR_NOOP only marks a label for translation; tr looks it up when the entry is built.
    const struct {
        const char *key;
        const char *label;
        quint32 (TimingWire::*read)(int) const;
    } times[] = {{"periodNs", QT_TR_NOOP("period"), &TimingWire::period},
                 {"exposureNs", QT_TR_NOOP("exposure"), &TimingWire::exposure},
                 {"phaseNs", QT_TR_NOOP("phase"), &TimingWire::phase}};
    for (int c = 0; c < TimingWire::CHANNEL_COUNT; ++c) {
        for (const auto &t : times) {
            // Times count in 100-ns units and are widened to 64 bits before the multiplication:
            // 50000000 units are 5000000000 ns, more than 32 bits hold.
            const quint32 was = (before.*t.read)(c), now = (after.*t.read)(c);
            if (was != now)
                changes << Change{QStringLiteral("%1.channel%2.%3").arg(record).arg(c).arg(QLatin1String(t.key)),
                                  tr("%1 channel %2 %3").arg(recordLabel).arg(c).arg(tr(t.label)),
                                  tr("%1 ns").arg(qint64(was) * 100), tr("%1 ns").arg(qint64(now) * 100)};
        }
    }
    // Levels on the dialogs' 0 to 25 scale, with the byte the hub keeps.
    const auto level = [](quint8 b) { return tr("%1 (byte %2)").arg(HubCommands::LevelFromWire(b)).arg(b); };
    for (int c = 0; c < TimingWire::CHANNEL_COUNT; ++c) {
        // The stored levels are compared and the text names the byte, so two bytes that map to one
        // dialog level still read differently.
        if (before.level(c) != after.level(c))
            changes << Change{QStringLiteral("%1.level%2").arg(record).arg(c), tr("%1 channel %2 level").arg(recordLabel).arg(c),
                              level(before.level(c)), level(after.level(c))};
    }
    for (int p = 0; p < TimingWire::PRESET_COUNT; ++p) {
        for (int c = 0; c < TimingWire::CHANNEL_COUNT; ++c) {
            // Presets count from 0 in the key but from 1 in the label: p = 0 gives preset0 and
            // "preset 1".
            if (before.preset(p, c) != after.preset(p, c))
                changes << Change{QStringLiteral("%1.preset%2.channel%3").arg(record).arg(p).arg(c),
                                  tr("%1 preset %2 channel %3").arg(recordLabel).arg(p + 1).arg(c),
                                  QString::number(before.preset(p, c)), QString::number(after.preset(p, c))};
        }
    }
    // The bytes from UNUSED to the record's end are listed one by one in hex.
    for (int b = TimingWire::UNUSED; b < TIMING_RECORD_SIZE; ++b) {
        if (before.bytes[b] != after.bytes[b])
            changes << Change{QStringLiteral("%1.byte%2").arg(record).arg(b), tr("%1 byte %2").arg(recordLabel).arg(b),
                              byteText(before.bytes[b]), byteText(after.bytes[b])};
    }
    return changes;
}
