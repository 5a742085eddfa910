/*
 * Converts a hub's saved state to an indented JSON document and back. ToJson writes the
 * configuration twice, as raw bytes and as readable fields, and splits each timing record into
 * channels, levels, presets and leftover bytes. FromJson fills a separate HubSetup, stops at the
 * first part that fails and names its place, and hands the result over only at the end. The bytes
 * are what gets restored; the fields are merely compared with a fresh decoding of them. Both
 * directions depend on the same keys, row length and units, so a change to one needs the same
 * change in the other.
 */
#include "hub/files/HubSetup.h"

#include "hub/model/ConfigFields.h"
#include "hub/model/HubMath.h"
#include "hub/model/ModuleStatus.h"
#include "hub/protocol/NetHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

const char FORMAT[] = "zoq-hub-setup";
// Both directions use this, and FromJson insists on exactly CONFIG_BLOCK_SIZE / ROW lines. The
// block size must stay a multiple of it, or the last line written would read past the block;
// another value makes files saved earlier unreadable.
constexpr int ROW = 16;  // configuration bytes per line of the file

QString hex(const quint8 *p, int n)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(p), n).toHex(' '));
}

// "00 1f a0" -> bytes; false unless exactly n bytes of two hexadecimal digits each.
bool unhex(const QJsonValue &v, quint8 *out, int n)
{
    if (!v.isString())
        return false;
    // Skipping empty parts allows extra spaces between the bytes; the count of parts still has to
    // be n.
    const QStringList parts = v.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != n)
        return false;
    for (int i = 0; i < n; ++i) {
        bool ok = false;
        const uint b = parts[i].toUInt(&ok, 16);
        // toUInt would also read a lone "5", so the length check is what enforces two digits.
        if (!ok || parts[i].size() != 2 || b > 0xFF)
            return false;
        // When a later part fails, the bytes before it are already in out. FromJson can live with
        // that because it fills a local object and drops it on failure.
        out[i] = quint8(b);
    }
    return true;
}

// A whole number from min to max.
bool wholeNumber(const QJsonValue &v, double min, double max, double *out)
{
    // A missing key and a number in quotes both end here, since neither is a JSON number.
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (d != std::floor(d) || d < min || d > max)
        return false;
    *out = d;
    return true;
}

// The configuration's readable form, decoded as the program decodes it.
QJsonObject decodedFields(const HubSetup &s)
{
    ModuleTypes modules;
    std::copy(std::begin(s.moduleTypes), std::end(s.moduleTypes), modules.begin());
    // What the bytes mean depends on the module types and the hub kind, so both have to be filled
    // in before the configuration is decoded.
    return ConfigFields::Decode(s.config, modules, s.source.kind).ToJson();
}

// The first field written in the file whose value differs from the bytes' decoding; empty
// when all agree. Texts are not compared: only what the bytes say matters.
QString differingField(const QJsonObject &written, const QJsonObject &decoded)
{
    auto compare = [](const QJsonObject &w, const QJsonObject &d, const QString &at) -> QString {
        // Goes through the written fields only, so a field or a whole group may be left out of the
        // file. A field the decoding does not know has no value on the other side and is reported
        // as differing.
        for (auto it = w.begin(); it != w.end(); ++it) {
            const QJsonValue value = it.value().toObject().value(QStringLiteral("value"));
            if (value != d.value(it.key()).toObject().value(QStringLiteral("value")))
                return at + it.key();
        }
        return QString();
    };
    QString diff = compare(written.value(QStringLiteral("base")).toObject(),
                           decoded.value(QStringLiteral("base")).toObject(), QStringLiteral("base."));
    const QJsonArray ws = written.value(QStringLiteral("slots")).toArray();
    const QJsonArray ds = decoded.value(QStringLiteral("slots")).toArray();
    // Stops at the first difference and gives its path, such as "slots[1].fields." plus the key. A
    // slot beyond the decoded ones is compared with an empty object, so a value in it is reported.
    for (int i = 0; diff.isEmpty() && i < ws.size(); ++i)
        diff = compare(ws[i].toObject().value(QStringLiteral("fields")).toObject(),
                       ds[i].toObject().value(QStringLiteral("fields")).toObject(),
                       QStringLiteral("slots[%1].fields.").arg(i));
    return diff;
}

}  // namespace

HubSetup::HubSetup()
{
    std::memset(&source, 0, sizeof source);
    std::memset(moduleTypes, 0, sizeof moduleTypes);
    config.clear();
    // Each record carries its own place from the start, which is the index FromJson demands and
    // sets again.
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
        timing[i].clear();
        timing[i].setIndex(quint32(i));
    }
}

QString HubSetup::NameProblem(const QString &name)
{
    // One byte of NAME_SIZE is kept for the terminator. Counting characters is enough because the
    // loop below admits only Latin-1 letters, one byte each.
    if (name.isEmpty() || name.size() > HubInfo::NAME_SIZE - 1)
        return tr("a hub name has 1 to %1 characters").arg(HubInfo::NAME_SIZE - 1);
    // a hub reports its name only when the first character is printable ASCII
    if (name[0].unicode() < 0x20 || name[0].unicode() > 0x7E)
        return tr("a hub name must start with a printable ASCII character");
    for (const QChar c : name) {
        // Control characters, 0x00 to 0x1F and 0x7F to 0x9F, are refused along with everything
        // above 0xFF: "é" (0xE9) passes, "€" (0x20AC) does not.
        const ushort u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u > 0xFF)
            return tr("a hub stores Latin-1 letters only, not \"%1\"").arg(c);
    }
    return QString();
}

QString HubSetup::KindName(quint32 kind)
{
    // Indexed by the value of HubKind, so the order must match Rack, Mini, TwelvePort: kind 12 is
    // a mini hub, value 1, and gives the second text. The macro only marks the texts for
    // translation; tr looks them up when called.
    static const char *const names[] = {QT_TR_NOOP("rack hub"), QT_TR_NOOP("mini hub"), QT_TR_NOOP("twelve-port hub")};
    return tr(names[int(ModuleStatus::KindOf(kind))]);
}

QByteArray HubSetup::ToJson() const
{
    QJsonArray modules;
    for (int i = 0; i < StatusBlock::SLOT_COUNT; ++i)
        modules.append(QJsonObject{{QStringLiteral("slot"), QString(QLatin1Char('A' + i))},
                                   {QStringLiteral("type"), moduleTypes[i]},
                                   {QStringLiteral("name"), ModuleTypeName(moduleTypes[i])}});
    const QJsonObject hub{
        {QStringLiteral("kind"), int(source.kind)},
        {QStringLiteral("kindName"), KindName(source.kind)},
        {QStringLiteral("serial"), FormatSerial(source.serial)},
        {QStringLiteral("firmware"),
         QStringLiteral("%1.%2.%3").arg(source.fwMajor).arg(source.fwMinor).arg(source.fwBuild)},
        {QStringLiteral("address"), FormatIPv4(source.hubAddress)},
        {QStringLiteral("modules"), modules},
    };

    QJsonArray rows;
    // Row r / ROW starts at byte r, so the third line of the file holds bytes 32 to 47. FromJson
    // puts the rows back by the same rule.
    for (int r = 0; r < CONFIG_BLOCK_SIZE; r += ROW)
        rows.append(hex(config.bytes + r, ROW));
    const QJsonObject configuration{{QStringLiteral("bytes"), rows},
                                    {QStringLiteral("fields"), decodedFields(*this)}};

    QJsonArray records;
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
        const TimingWire &t = timing[i];
        QJsonArray channels, levels, presets;
        // A count of 10000 is written as 1000000 ns. The largest, 4294967295 * 100, lies far below
        // 2^53, so a double holds each of these values exactly and the way back loses nothing.
        for (int c = 0; c < TimingWire::CHANNEL_COUNT; ++c) {
            // whole nanoseconds, as the program shows them; the hub counts in 100 ns
            channels.append(QJsonObject{{QStringLiteral("periodNs"), double(t.period(c)) * 100},
                                        {QStringLiteral("exposureNs"), double(t.exposure(c)) * 100},
                                        {QStringLiteral("phaseNs"), double(t.phase(c)) * 100}});
            levels.append(t.level(c));
        }
        for (int p = 0; p < TimingWire::PRESET_COUNT; ++p) {
            QJsonArray preset;
            for (int c = 0; c < TimingWire::CHANNEL_COUNT; ++c)
                preset.append(t.preset(p, c));
            presets.append(preset);
        }
        // A record goes back to its place, whatever index the hub kept in it (a record it was
        // never given may say 255): the file names the place, as a restore writes it.
        records.append(QJsonObject{
            {QStringLiteral("index"), i},
            {QStringLiteral("channels"), channels},
            {QStringLiteral("levelBytes"), levels},
            {QStringLiteral("presets"), presets},
            {QStringLiteral("rest"), hex(t.bytes + TimingWire::UNUSED, TIMING_RECORD_SIZE - TimingWire::UNUSED)},
        });
    }

    const QJsonObject root{
        {QStringLiteral("format"), QLatin1String(FORMAT)},
        {QStringLiteral("version"), kVersion},
        {QStringLiteral("hub"), hub},
        {QStringLiteral("name"), hasName ? QJsonValue(name) : QJsonValue()},
        {QStringLiteral("configuration"), configuration},
        {QStringLiteral("timing"), records},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool HubSetup::FromJson(const QByteArray &json, HubSetup *out, QString *error)
{
    // Gives every refusal the same form, the place and then the reason, as in "hub.kind: must be a
    // number from 0 to 255". It returns false so that a check can report and leave in one
    // statement; error may be null.
    auto fail = [error](const QString &place, const QString &what) {
        if (error)
            *error = place + QStringLiteral(": ") + what;
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("offset %1").arg(parseError.offset), parseError.errorString());
    if (!doc.isObject())
        return fail(QStringLiteral("file"), tr("not a JSON object"));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(FORMAT))
        return fail(QStringLiteral("format"), tr("must be \"%1\"").arg(QLatin1String(FORMAT)));
    if (root.value(QStringLiteral("version")).toInt(-1) != kVersion)
        return fail(QStringLiteral("version"), tr("must be %1").arg(kVersion));

    // Everything is read into this local object, so a file refused halfway leaves the caller's
    // HubSetup as it was.
    HubSetup s;
    double d = 0;
    // Only the kind and the module types are read back from this part. Serial, firmware, address
    // and the readable names are there for people, and their members in source stay zero.
    const QJsonObject hub = root.value(QStringLiteral("hub")).toObject();
    if (!wholeNumber(hub.value(QStringLiteral("kind")), 0, 255, &d))
        return fail(QStringLiteral("hub.kind"), tr("must be a number from 0 to 255"));
    s.source.kind = quint32(d);
    const QJsonArray modules = hub.value(QStringLiteral("modules")).toArray();
    if (modules.size() != StatusBlock::SLOT_COUNT)
        return fail(QStringLiteral("hub.modules"), tr("must list %1 slots").arg(StatusBlock::SLOT_COUNT));
    for (int i = 0; i < StatusBlock::SLOT_COUNT; ++i) {
        if (!wholeNumber(modules[i].toObject().value(QStringLiteral("type")), 0, 255, &d))
            return fail(QStringLiteral("hub.modules[%1].type").arg(i), tr("must be a number from 0 to 255"));
        s.moduleTypes[i] = quint8(d);
    }

    const QJsonValue name = root.value(QStringLiteral("name"));
    // A missing name is undefined rather than null, so it is refused like a number would be. A
    // file without a saved name has to say null, as ToJson writes it.
    if (!name.isNull()) {
        const QString text = name.toString();
        if (!name.isString())
            return fail(QStringLiteral("name"), tr("must be null or a text"));
        const QString problem = NameProblem(text);
        if (!problem.isEmpty())
            return fail(QStringLiteral("name"), problem);
        s.hasName = true;
        s.name = text;
    }

    const QJsonObject configuration = root.value(QStringLiteral("configuration")).toObject();
    const QJsonArray rows = configuration.value(QStringLiteral("bytes")).toArray();
    // A missing configuration gives an empty array and fails here as well.
    if (rows.size() != CONFIG_BLOCK_SIZE / ROW)
        return fail(QStringLiteral("configuration.bytes"), tr("must be %1 lines").arg(CONFIG_BLOCK_SIZE / ROW));
    for (int i = 0; i < rows.size(); ++i) {
        if (!unhex(rows[i], s.config.bytes + i * ROW, ROW))
            return fail(QStringLiteral("configuration.bytes[%1]").arg(i),
                          tr("must be %1 bytes as two hexadecimal digits each").arg(ROW));
    }

    const QJsonArray records = root.value(QStringLiteral("timing")).toArray();
    if (records.size() != TIMING_RECORD_COUNT)
        return fail(QStringLiteral("timing"), tr("must hold %1 records").arg(TIMING_RECORD_COUNT));
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
        const QString at = QStringLiteral("timing[%1]").arg(i);
        const QJsonObject rec = records[i].toObject();
        TimingWire &t = s.timing[i];
        t.clear();
        // The range from i to i admits a single value, so records that were reordered or
        // duplicated in the file are refused instead of landing in the wrong place.
        if (!wholeNumber(rec.value(QStringLiteral("index")), i, i, &d))
            return fail(at + QStringLiteral(".index"), tr("must be %1").arg(i));
        t.setIndex(quint32(i));
        const QJsonArray channels = rec.value(QStringLiteral("channels")).toArray();
        const QJsonArray levels = rec.value(QStringLiteral("levelBytes")).toArray();
        const QJsonArray presets = rec.value(QStringLiteral("presets")).toArray();
        if (channels.size() != TimingWire::CHANNEL_COUNT)
            return fail(at + QStringLiteral(".channels"), tr("must hold %1 channels").arg(TimingWire::CHANNEL_COUNT));
        if (levels.size() != TimingWire::CHANNEL_COUNT)
            return fail(at + QStringLiteral(".levelBytes"), tr("must hold %1 numbers").arg(TimingWire::CHANNEL_COUNT));
        if (presets.size() != TimingWire::PRESET_COUNT)
            return fail(at + QStringLiteral(".presets"), tr("must hold %1 presets").arg(TimingWire::PRESET_COUNT));
        // The order fixes the meaning of wire below: 0 is the period, 1 the exposure, 2 the phase.
        static const char *const times[3] = {"periodNs", "exposureNs", "phaseNs"};
        for (int c = 0; c < TimingWire::CHANNEL_COUNT; ++c) {
            const QJsonObject ch = channels[c].toObject();
            quint32 wire[3];
            for (int k = 0; k < 3; ++k) {
                const QString place = at + QStringLiteral(".channels[%1].%2").arg(c).arg(QLatin1String(times[k]));
                // The upper bound is the largest 32-bit count in nanoseconds, so the division
                // below cannot overflow a quint32.
                if (!wholeNumber(ch.value(QLatin1String(times[k])), 0, 4294967295.0 * 100, &d))
                    return fail(place, tr("must be a whole number of nanoseconds"));
                // The hub cannot hold finer steps: 1000 becomes a count of 10, while 250 is
                // refused rather than rounded.
                if (std::fmod(d, 100) != 0)
                    return fail(place, tr("not a multiple of 100"));
                wire[k] = quint32(d / 100);
            }
            t.setPeriod(c, wire[0]);
            t.setExposure(c, wire[1]);
            t.setPhase(c, wire[2]);
            if (!wholeNumber(levels[c], 0, 255, &d))
                return fail(at + QStringLiteral(".levelBytes[%1]").arg(c), tr("must be a number from 0 to 255"));
            t.setLevel(c, quint8(d));
        }
        for (int p = 0; p < TimingWire::PRESET_COUNT; ++p) {
            const QJsonArray preset = presets[p].toArray();
            if (preset.size() != TimingWire::CHANNEL_COUNT)
                return fail(at + QStringLiteral(".presets[%1]").arg(p), tr("must hold %1 numbers").arg(TimingWire::CHANNEL_COUNT));
            for (int c = 0; c < TimingWire::CHANNEL_COUNT; ++c) {
                if (!wholeNumber(preset[c], 0, 255, &d))
                    return fail(at + QStringLiteral(".presets[%1][%2]").arg(p).arg(c), tr("must be a number from 0 to 255"));
                t.setPreset(p, c, quint8(d));
            }
        }
        // The bytes from UNUSED to the end of the record have no fields of their own; carrying
        // them as they are gives the restored record the same content there.
        if (!unhex(rec.value(QStringLiteral("rest")), t.bytes + TimingWire::UNUSED, TIMING_RECORD_SIZE - TimingWire::UNUSED))
            return fail(at + QStringLiteral(".rest"),
                          tr("must be %1 bytes as two hexadecimal digits each").arg(TIMING_RECORD_SIZE - TimingWire::UNUSED));
    }

    // The readable fields must still say what the bytes say: an edit of a field alone would
    // otherwise be dropped without a word.
    const QJsonObject fields = configuration.value(QStringLiteral("fields")).toObject();
    // Comes last because the decoding needs the kind, the module types and all configuration bytes
    // in place. With the fields removed there is nothing to compare and the bytes are accepted
    // alone.
    const QString differs = differingField(fields, decodedFields(s));
    if (!differs.isEmpty())
        return fail(QStringLiteral("configuration.fields.") + differs,
                    tr("does not match configuration.bytes (the bytes are written to the hub: edit them, "
                       "or remove the fields)"));

    // With a null out the call only checks the file.
    if (out)
        *out = s;
    return true;
}
