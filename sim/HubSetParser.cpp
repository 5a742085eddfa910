/*
 * Turns a JSON hub set into checked HubModel values and supplies the defaults for what the JSON
 * leaves out. parse() takes the hubs in order and hands each to parseHub(), which runs the section
 * parsers in a fixed order because later ones use the kind, base and modules read before. The
 * keyed read helpers share one contract: an absent key leaves the target at its preset value and
 * counts as success. A bad value goes through fail(), which keeps the message in m_error, and the
 * first failure ends the whole parse.
 */
#include "sim/HubSetParser.h"

#include "hub/protocol/HubBlocks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

constexpr int MAX_HUBS = 4096;  // a campus, for the exporter's scale runs (127.0.x.y)

// The built-in hub set; also what --print-default shows as a starting point for own sets.
const char DEFAULT_JSON[] = R"({
  "hubs": [
    {
      "address": "127.0.0.2",
      "kind": 0,
      "serial": 12345678,
      "id2": 7001,
      "firmware": "3.2.14",
      "name": "Rack Hub A",
      "modules": [
        { "type": 1 },
        { "type": 2 },
        { "type": 3 },
        { "type": 6, "level": 76, "current": 850 }
      ]
    },
    {
      "address": "127.0.0.3",
      "kind": 10,
      "serial": 20240017,
      "id2": 7002,
      "firmware": "2.1.5",
      "name": "Mini Hub B",
      "modules": [
        { "type": 20 },
        { "type": 21 },
        { "type": 22, "level": 82, "current": 640 },
        { "type": 23, "level": 47, "current": -910 }
      ]
    },
    {
      "address": "127.0.0.4",
      "kind": 20,
      "serial": 30310042,
      "id2": 7003,
      "firmware": "1.4.2",
      "name": "Crash Hub C",
      "modules": [
        { "type": 30 },
        { "type": 30 },
        { "type": 30 },
        { "type": 31, "packs": [ { "level": 91, "current": 1200 },
                                 { "level": 88, "current": 1150 } ] }
      ]
    }
  ]
}
)";

bool parseDottedQuad(const QString &text, quint32 *out)
{
    // At most three digits a part keeps toInt() far from overflow; the limit of 255 is tested for
    // each part below.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    quint32 v = 0;
    for (int i = 1; i <= 4; ++i) {
        const int part = m.captured(i).toInt();
        if (part > 255)
            return false;
        v = (v << 8) | quint32(part);
    }
    *out = v;
    return true;
}

// A JSON number that is a whole number from min to max. The range is checked before anything
// is cast: a double outside the target type's range (1e300) has no integer value to compare.
bool wholeIn(double d, double min, double max)
{
    // The && stops at the first false test, so the cast runs only for values in range. 1.5 becomes
    // 1 after the cast and no longer matches, while 2.0 does.
    return d >= min && d <= max && d == double(qint64(d));
}

// Used for the config defaults only; parseModule() picks the ready register defaults by type
// number on its own.
bool isCameraModule(int type) { return type == 1 || type == 2 || type == 20 || type == 30; }
bool isLightModule(int type) { return type == 3 || type == 21; }

// The record must already hold off + 4 bytes. data() detaches a shared QByteArray, so other copies
// of the record keep their bytes.
void setU32(QByteArray *rec, int off, quint32 v)
{
    HubBytes::setU32(reinterpret_cast<quint8 *>(rec->data()), off, v);
}

} // namespace

QByteArray HubSetParser::defaultJson()
{
    return QByteArray(DEFAULT_JSON);
}

// Needs the kind and all four module types of the hub, so parseHub() calls it only after the
// modules are read. Bytes not set here stay 0.
QByteArray HubSetParser::defaultConfig(const HubModel &hub)
{
    QByteArray c(CONFIG_BLOCK_SIZE, '\0');
    // Configurable sync out, internal clock (time source code 2), boot from flash.
    c[ConfigBlock::SYNC_OUT] = char(ConfigBlock::SYNC_OUT_CONFIGURABLE);
    c[ConfigBlock::SOURCE] = char(2 << ConfigBlock::TIME_SOURCE_SHIFT);
    c[ConfigBlock::TIMING_MODE] = 0;
    c[ConfigBlock::BOOT] = char(ConfigBlock::BOOT_FROM_FLASH);
    if (hub.isTwelvePort()) {
        c[ConfigBlock::GATE_MODE] = 0;
        c[ConfigBlock::GATE_TIME_BE] = 0;      // 60 s, big-endian
        c[ConfigBlock::GATE_TIME_BE + 1] = 60;
    }
    for (int i = 0; i < 4; ++i) {
        const int type = hub.modules[i].type;
        // Each slot has its own section, and only the first byte of it gets a default. An empty
        // slot keeps a section of zeros.
        const int s = ConfigBlock::sectionOffset(i);
        if (isCameraModule(type))
            c[s] = char(ConfigBlock::CAM_USE_BASE_TIMING);
        else if (isLightModule(type))
            c[s] = char(ConfigBlock::LED_MODE_DIMMING);
        else if (isRackBattery(type) || isMiniBattery(type) || isTwelveBattery(type))
            c[s] = 0x01;  // 14 V backup
    }
    return c;
}

// Record 0 belongs to the base and records 1 to 4 to the slots, so index must be 0 to 4. Like
// defaultConfig(), this needs the module types and runs after them.
QByteArray HubSetParser::defaultTiming(const HubModel &hub, int index)
{
    QByteArray r(TIMING_RECORD_SIZE, '\0');
    setU32(&r, TimingWire::INDEX, quint32(index));
    if (index == 0) {
        // Base: 100 Hz main sync out with a 5 ms pulse; 1 ms pulse on the external sync.
        setU32(&r, TimingWire::channelOffset(0, TimingWire::CH_PERIOD), 100000);
        // Times are counted in units of 100 ns: 50000 units are 5 ms, and the period of 100000
        // units above is 10 ms, which makes 100 Hz.
        setU32(&r, TimingWire::channelOffset(0, TimingWire::CH_EXPOSURE), 50000);
        setU32(&r, TimingWire::channelOffset(1, TimingWire::CH_EXPOSURE), 10000);
        return r;
    }
    // Record 1 describes modules[0], hence the shift by one.
    const int type = hub.modules[index - 1].type;
    for (int ch = 0; ch < 4; ++ch) {
        // 1000 Hz, 500 us exposure, channels staggered by 100 us.
        setU32(&r, TimingWire::channelOffset(ch, TimingWire::CH_PERIOD), 10000);
        setU32(&r, TimingWire::channelOffset(ch, TimingWire::CH_EXPOSURE), 5000);
        // 1000 units are 100 us, so the channels start at 0, 100, 200 and 300 us.
        setU32(&r, TimingWire::channelOffset(ch, TimingWire::CH_PHASE), quint32(1000 * ch));
    }
    if (isLightModule(type)) {
        // 128 is kept as the byte 0x80, which is negative where char is signed; a reader has to
        // take it as unsigned.
        for (int ch = 0; ch < 4; ++ch)
            r[TimingWire::LEVELS + ch] = char(128);
        // The presets lie one after another with four channel values each: preset 1, channel 2 is
        // byte 4 * 1 + 2 = 6 of the block and holds 12.
        const int presets[4] = {25, 12, 5, 0};
        for (int p = 0; p < 4; ++p)
            for (int ch = 0; ch < 4; ++ch)
                r[TimingWire::PRESETS + 4 * p + ch] = char(presets[p]);
    }
    return r;
}

// On failure *error holds the first problem found and *hubs is left as it was, because the hubs
// are gathered in a local list and handed over at the very end.
bool HubSetParser::parse(const QByteArray &json, QVector<HubModel> *hubs, QString *error)
{
    // This one object serves the whole run; its m_error carries a message from the helper that
    // failed up to here.
    HubSetParser p;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        // Report a line number; offsets alone are hard to find in an edited file.
        const int line = json.left(pe.offset).count('\n') + 1;
        *error = QStringLiteral("line %1: %2").arg(line).arg(pe.errorString());
        return false;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("the hub set must be a JSON object with a \"hubs\" array");
        return false;
    }
    const QJsonObject top = doc.object();
    // The empty path makes checkKeys() name an unknown top-level key without a leading dot.
    if (!p.checkKeys(top, QString(), {QStringLiteral("hubs")})) {
        *error = p.m_error;
        return false;
    }
    const QJsonValue list = top.value(QStringLiteral("hubs"));
    // A missing "hubs" key yields an undefined value, which is not an array, so it ends in the
    // same message.
    if (!list.isArray() || list.toArray().isEmpty() || list.toArray().size() > MAX_HUBS) {
        *error = QStringLiteral("hubs: must be an array of 1 to %1 hubs").arg(MAX_HUBS);
        return false;
    }
    QVector<HubModel> result;
    QSet<quint32> used;
    const QJsonArray arr = list.toArray();
    for (int i = 0; i < arr.size(); ++i) {
        const QString path = QStringLiteral("hubs[%1]").arg(i);
        // A fresh model for each hub, so that nothing set by the previous one carries over as a
        // default.
        HubModel hub;
        if (!p.parseHub(arr.at(i), path, &hub)) {
            *error = p.m_error;
            return false;
        }
        if (used.contains(hub.address)) {
            *error = QStringLiteral("%1.address: another hub already uses this address").arg(path);
            return false;
        }
        used.insert(hub.address);
        result.append(hub);
    }
    // A reply source must not be another hub's own address: the program would take the reply
    // for that hub's.
    for (int i = 0; i < result.size(); ++i) {
        // This needs a second pass, since the address may belong to a hub further down the list. 0
        // means that no other source was given. A hub's own address is in the set too and is
        // refused as well.
        if (result[i].faults.replyFrom != 0 &&
            (used.contains(result[i].faults.replyFrom))) {
            *error = QStringLiteral("hubs[%1].faults.replyFrom: address of a hub in this set").arg(i);
            return false;
        }
    }
    *hubs = result;
    return true;
}

// Returns false at all times so that a caller can store the message and leave in one statement.
bool HubSetParser::fail(const QString &path, const QString &message)
{
    m_error = path.isEmpty() ? message : path + QStringLiteral(": ") + message;
    return false;
}

// Without this check a misspelt key would be skipped and its default used without a word. The
// message gives the full path of the key and lists the names allowed at that place.
bool HubSetParser::checkKeys(const QJsonObject &o, const QString &path, const QStringList &allowed)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!allowed.contains(it.key())) {
            const QString where = path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key();
            return fail(where, QStringLiteral("unknown key (allowed here: %1)")
                                   .arg(allowed.join(QStringLiteral(", "))));
        }
    }
    return true;
}

// min and max are wider than the target, so callers must keep them within the range of int. A key
// that is present with null is an error and does not count as absent.
bool HubSetParser::readInt(const QJsonObject &o, const QString &path, const QString &key,
                           qint64 min, qint64 max, int *out)
{
    if (!o.contains(key))
        return true;
    const QJsonValue v = o.value(key);
    const QString where = path + QLatin1Char('.') + key;
    const double d = v.toDouble();
    // A fraction is caught first to give it a message of its own; wholeIn() then fails only for
    // the range.
    if (!v.isDouble() || d != std::floor(d))
        return fail(where, QStringLiteral("must be a whole number"));
    if (!wholeIn(d, double(min), double(max)))
        return fail(where, QStringLiteral("must be %1 to %2").arg(min).arg(max));
    *out = int(qint64(d));
    return true;
}

// Serial numbers use all 32 bits and would not fit the int of readInt(). A double holds the upper
// limit 4294967295 exactly, so the comparison is exact too.
bool HubSetParser::readUInt(const QJsonObject &o, const QString &path, const QString &key, quint32 *out)
{
    if (!o.contains(key))
        return true;
    const QJsonValue v = o.value(key);
    const double d = v.toDouble();
    if (!v.isDouble() || !wholeIn(d, 0, 4294967295.0))
        return fail(path + QLatin1Char('.') + key, QStringLiteral("must be a whole number from 0 to 4294967295"));
    *out = quint32(qint64(d));
    return true;
}

bool HubSetParser::readBool(const QJsonObject &o, const QString &path, const QString &key, bool *out)
{
    if (!o.contains(key))
        return true;
    // The numbers 0 and 1 are not taken for booleans.
    if (!o.value(key).isBool())
        return fail(path + QLatin1Char('.') + key, QStringLiteral("must be true or false"));
    *out = o.value(key).toBool();
    return true;
}

bool HubSetParser::readShare(const QJsonObject &o, const QString &path, const QString &key, double *out)
{
    if (!o.contains(key))
        return true;
    const QJsonValue v = o.value(key);
    // Both ends are allowed, and a plain 1 passes because a whole JSON number also answers to
    // isDouble().
    if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > 1)
        return fail(path + QLatin1Char('.') + key, QStringLiteral("must be a number from 0 to 1"));
    *out = v.toDouble();
    return true;
}

bool HubSetParser::readAddress(const QJsonObject &o, const QString &path, const QString &key, quint32 *out)
{
    if (!o.contains(key))
        return true;
    if (!o.value(key).isString() || !parseDottedQuad(o.value(key).toString(), out))
        return fail(path + QLatin1Char('.') + key, QStringLiteral("must be an IPv4 address such as \"127.0.0.2\""));
    return true;
}

// Accepts a string such as "2.1", stored as 0x21, or the whole byte as a number, here 33. The JSON
// number 2.1 without quotes is refused by readInt() as a fraction.
bool HubSetParser::readRevision(const QJsonObject &o, const QString &path, const QString &key, int *out)
{
    if (!o.contains(key))
        return true;
    const QJsonValue v = o.value(key);
    if (v.isString()) {
        // "major.minor", each 0 to 15, as the revision nibbles carry it
        static const QRegularExpression re(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})$"));
        const QRegularExpressionMatch m = re.match(v.toString());
        // Two digits allow 10 to 15 but also 16 to 99, which would not fit a nibble and would
        // spill into the other half.
        if (m.hasMatch() && m.captured(1).toInt() < 16 && m.captured(2).toInt() < 16) {
            *out = (m.captured(1).toInt() << 4) | m.captured(2).toInt();
            return true;
        }
        return fail(path + QLatin1Char('.') + key, QStringLiteral("must be \"major.minor\" with both parts 0 to 15, or a byte"));
    }
    return readInt(o, path, key, 0, 255, out);
}

// out must have room for count values. A shorter array fills only the first entries and leaves the
// rest at what the caller put there; an entry that fails leaves those before it already written.
bool HubSetParser::readIntArray(const QJsonObject &o, const QString &path, const QString &key,
                                int count, int min, int max, int *out)
{
    if (!o.contains(key))
        return true;
    const QString where = path + QLatin1Char('.') + key;
    const QJsonValue v = o.value(key);
    if (!v.isArray() || v.toArray().size() > count)
        return fail(where, QStringLiteral("must be an array of at most %1 numbers").arg(count));
    const QJsonArray a = v.toArray();
    for (int i = 0; i < a.size(); ++i) {
        const double d = a.at(i).toDouble();
        // min and max are ints, so a value that passes also fits the plain cast below.
        if (!a.at(i).isDouble() || !wholeIn(d, min, max))
            return fail(QStringLiteral("%1[%2]").arg(where).arg(i),
                        QStringLiteral("must be a whole number from %1 to %2").arg(min).arg(max));
        out[i] = int(d);
    }
    return true;
}

// The sign of size chooses the length rule: 96 means exactly 96 bytes, -64 means at most 64, and 0
// would mean no limit.
bool HubSetParser::readHex(const QJsonValue &v, const QString &path, int size, QByteArray *out)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-fA-F\\s]*$"));
    if (!v.isString() || !re.match(v.toString()).hasMatch())
        return fail(path, QStringLiteral("must be a string of hexadecimal digits"));
    QString digits = v.toString();
    // Blanks and line breaks are allowed so that a long block can be split into groups. They must
    // go before the digits are counted.
    digits.remove(QRegularExpression(QStringLiteral("\\s")));
    // fromHex() does not report an odd number of digits, so the check has to come before it.
    if (digits.size() % 2 != 0)
        return fail(path, QStringLiteral("has an odd number of hexadecimal digits"));
    const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
    if (size > 0 && bytes.size() != size)
        return fail(path, QStringLiteral("must hold exactly %1 bytes (%2 given)").arg(size).arg(bytes.size()));
    if (size < 0 && bytes.size() > -size)
        return fail(path, QStringLiteral("must hold at most %1 bytes").arg(-size));
    *out = bytes;
    return true;
}

// Adds to *out without clearing it. Only offsets and bytes are collected here; the caller decides
// when they are applied.
bool HubSetParser::readPatch(const QJsonValue &v, const QString &path, int size, QMap<int, int> *out)
{
    if (!v.isObject())
        return fail(path, QStringLiteral("must be an object of \"offset\": byte pairs"));
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool ok = false;
        // "0x10" and "16" both name offset 16. The base is given outright, so a leading zero does
        // not switch to octal: "010" is 10.
        const int off = it.key().startsWith(QLatin1String("0x")) ? it.key().mid(2).toInt(&ok, 16)
                                                                   : it.key().toInt(&ok, 10);
        // size is the length of the block to be patched, so an offset that passes can later index
        // that block without another check.
        if (!ok || off < 0 || off >= size)
            return fail(path + QLatin1Char('.') + it.key(),
                        QStringLiteral("offset must be 0 to %1 (decimal or 0x hexadecimal)").arg(size - 1));
        const double d = it.value().toDouble();
        if (!it.value().isDouble() || !wholeIn(d, 0, 255))
            return fail(path + QLatin1Char('.') + it.key(), QStringLiteral("must be a byte value 0 to 255"));
        // insert() replaces an earlier entry, so two spellings of the same offset leave just one
        // byte.
        out->insert(off, int(d));
    }
    return true;
}

// The order of the steps matters. The kind decides the defaults for firmware upload, base flags
// and modules; the base revision feeds a module default; the module types feed the config and
// timing defaults.
bool HubSetParser::parseHub(const QJsonValue &v, const QString &path, HubModel *hub)
{
    if (!v.isObject())
        return fail(path, QStringLiteral("must be an object"));
    const QJsonObject o = v.toObject();
    if (!checkKeys(o, path, {QStringLiteral("address"), QStringLiteral("mask"), QStringLiteral("kind"),
                             QStringLiteral("serial"), QStringLiteral("id2"), QStringLiteral("firmware"),
                             QStringLiteral("name"), QStringLiteral("nameHex"), QStringLiteral("living"),
                             QStringLiteral("firmwareUpload"), QStringLiteral("rebootMs"),
                             QStringLiteral("base"), QStringLiteral("modules"), QStringLiteral("statusPatch"),
                             QStringLiteral("config"), QStringLiteral("timing"), QStringLiteral("baseInfo"),
                             QStringLiteral("faults"), QStringLiteral("elsewhere")}))
        return false;

    // Address and kind are the only keys a hub must have, since no default would make sense for
    // them.
    if (!o.contains(QStringLiteral("address")))
        return fail(path + QStringLiteral(".address"), QStringLiteral("is required"));
    if (!readAddress(o, path, QStringLiteral("address"), &hub->address))
        return false;
    // Emulated hubs live on loopback only, so nothing they send can reach a real network.
    if ((hub->address >> 24) != 127 || (hub->address & 0xFFFFFF) == 0 || (hub->address & 0xFFFFFF) == 0xFFFFFF)
        return fail(path + QStringLiteral(".address"),
                    QStringLiteral("must be a loopback address 127.0.0.1 to 127.255.255.254"));
    if (!readAddress(o, path, QStringLiteral("mask"), &hub->mask))
        return false;
    if (!o.contains(QStringLiteral("kind")))
        return fail(path + QStringLiteral(".kind"), QStringLiteral("is required"));
    // Any byte is accepted. 10 to 19 are treated as mini hubs and 20 as the twelve-port hub, and
    // every other value takes the path of a rack.
    if (!readInt(o, path, QStringLiteral("kind"), 0, 255, &hub->kind))
        return false;
    if (!readUInt(o, path, QStringLiteral("serial"), &hub->serial) ||
        !readUInt(o, path, QStringLiteral("id2"), &hub->id2))
        return false;

    if (o.contains(QStringLiteral("firmware"))) {
        const QJsonValue f = o.value(QStringLiteral("firmware"));
        static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
        const QRegularExpressionMatch m = re.match(f.toString());
        bool ok = f.isString() && m.hasMatch();
        // ok stops the loop at the first bad part, and keeps it from running at all when the
        // pattern did not match. "3.300.1" matches the pattern and fails here at 300.
        for (int i = 0; ok && i < 3; ++i) {
            hub->fw[i] = m.captured(i + 1).toInt();
            ok = hub->fw[i] <= 255;
        }
        if (!ok)
            return fail(path + QStringLiteral(".firmware"), QStringLiteral("must be \"major.minor.build\", each 0 to 255"));
    }

    // Both keys fill the same field, so the second would quietly overwrite the first.
    if (o.contains(QStringLiteral("name")) && o.contains(QStringLiteral("nameHex")))
        return fail(path, QStringLiteral("give either \"name\" or \"nameHex\", not both"));
    if (o.contains(QStringLiteral("name"))) {
        const QJsonValue n = o.value(QStringLiteral("name"));
        const QString text = n.toString();
        // toLatin1() cannot carry characters above 0xFF, so they are looked for before it is
        // called. As each remaining character becomes one byte, the length of the text can be
        // compared with the byte limit.
        bool latin1 = true;
        for (const QChar c : text)
            latin1 = latin1 && c.unicode() <= 0xFF;
        if (!n.isString() || !latin1 || text.size() > SET_NAME_SIZE)
            return fail(path + QStringLiteral(".name"),
                        QStringLiteral("must be a text of at most %1 Latin-1 characters").arg(SET_NAME_SIZE));
        hub->name = text.toLatin1();
    }
    // The negative size asks readHex() for at most that many bytes, as a name may be shorter.
    if (o.contains(QStringLiteral("nameHex")) &&
        !readHex(o.value(QStringLiteral("nameHex")), path + QStringLiteral(".nameHex"), -SET_NAME_SIZE, &hub->name))
        return false;

    // Set before the key is read, so that twelve-port hubs accept uploads by default and an
    // explicit "firmwareUpload" still wins for any kind.
    hub->firmwareUpload = hub->isTwelvePort();
    if (!readBool(o, path, QStringLiteral("living"), &hub->living) ||
        !readBool(o, path, QStringLiteral("firmwareUpload"), &hub->firmwareUpload) ||
        !readInt(o, path, QStringLiteral("rebootMs"), 0, 600000, &hub->rebootMs))
        return false;

    // Must come before parseBase(), whose "flags" key replaces this value.
    if (hub->isMini())
        hub->base.flags = StatusBlock::MINI_BATTERY_TOP | StatusBlock::MINI_BATTERY_BOTTOM;
    if (o.contains(QStringLiteral("base")) && !parseBase(o.value(QStringLiteral("base")), path + QStringLiteral(".base"), hub))
        return false;

    // Modules: a missing list gives the fixed set of a mini or twelve-port hub, or an empty rack.
    int types[4] = {0, 0, 0, 0};
    if (hub->isMini()) {
        types[0] = MODULE_MINI_CAMERA;
        types[1] = MODULE_MINI_AUX_LIGHT;
        types[2] = MODULE_MINI_TOP_BATTERY;
        types[3] = MODULE_MINI_BOTTOM_BATTERY;
    } else if (hub->isTwelvePort()) {
        types[0] = types[1] = types[2] = MODULE_TWELVE_CAMERA;
        types[3] = MODULE_TWELVE_BATTERY;
    }
    QJsonArray mods;
    if (o.contains(QStringLiteral("modules"))) {
        const QJsonValue mv = o.value(QStringLiteral("modules"));
        if (!mv.isArray() || mv.toArray().size() > 4)
            return fail(path + QStringLiteral(".modules"), QStringLiteral("must be an array of at most 4 slots"));
        mods = mv.toArray();
        // A given list replaces the fixed set as a whole. A mini hub with only two entries in its
        // list ends up with slots 2 and 3 empty and does not get its batteries back.
        for (int i = 0; i < 4; ++i)
            types[i] = 0;
    }
    for (int i = 0; i < 4; ++i) {
        const QString mpath = QStringLiteral("%1.modules[%2]").arg(path).arg(i);
        // Slots past the end of the list take the type number chosen above, or null for 0.
        // parseModule() treats that number like one written in the file, so both ways get the same
        // defaults.
        QJsonValue mv = i < mods.size() ? mods.at(i) : QJsonValue(types[i] ? QJsonValue(types[i]) : QJsonValue());
        if (!parseModule(mv, mpath, *hub, i, &hub->modules[i]))
            return false;
    }
    // Checked after the loop, because an entry may be a number or an object and its type is known
    // only once it is parsed.
    if (hub->isTwelvePort() && hub->modules[3].type != 0 && hub->modules[3].type != MODULE_TWELVE_BATTERY)
        return fail(QStringLiteral("%1.modules[3]").arg(path),
                    QStringLiteral("the fourth position of a twelve-port hub is its battery: type 31 or null"));

    // Patch offsets count from the start of the payload, so the header is taken off the length of
    // the twelve-port reply.
    const int payload = hub->isTwelvePort() ? REPLY_GET_STATUS_TWELVE - HEADER_SIZE : STATUS_BLOCK_SIZE;
    if (o.contains(QStringLiteral("statusPatch")) &&
        !readPatch(o.value(QStringLiteral("statusPatch")), path + QStringLiteral(".statusPatch"), payload, &hub->statusPatch))
        return false;

    // The defaults come first and the JSON is laid over them, so a "patch" changes single bytes of
    // an otherwise complete block.
    hub->config = defaultConfig(*hub);
    if (o.contains(QStringLiteral("config")) && !parseConfig(o.value(QStringLiteral("config")), path + QStringLiteral(".config"), hub))
        return false;
    // All records get their defaults before the list is read, because a short list or a null entry
    // leaves records untouched.
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i)
        hub->timing[i] = defaultTiming(*hub, i);
    if (o.contains(QStringLiteral("timing")) && !parseTiming(o.value(QStringLiteral("timing")), path + QStringLiteral(".timing"), hub))
        return false;
    if (o.contains(QStringLiteral("baseInfo")) && !parseBaseInfo(o.value(QStringLiteral("baseInfo")), path + QStringLiteral(".baseInfo"), hub))
        return false;
    if (o.contains(QStringLiteral("faults")) && !parseFaults(o.value(QStringLiteral("faults")), path + QStringLiteral(".faults"), &hub->faults))
        return false;
    if (o.contains(QStringLiteral("elsewhere")) &&
        !parseElsewhere(o.value(QStringLiteral("elsewhere")), path + QStringLiteral(".elsewhere"), hub))
        return false;
    return true;
}

// Collects the changes in the order of the list and applies none of them. If a later entry fails,
// the earlier ones stay in the model, but parse() then drops the whole hub.
bool HubSetParser::parseElsewhere(const QJsonValue &v, const QString &path, HubModel *hub)
{
    if (!v.isArray())
        return fail(path, QStringLiteral("must be an array of changes"));
    const QJsonArray changes = v.toArray();
    for (int k = 0; k < changes.size(); ++k) {
        const QString at = QStringLiteral("%1[%2]").arg(path).arg(k);
        if (!changes.at(k).isObject())
            return fail(at, QStringLiteral("must be an object"));
        const QJsonObject o = changes.at(k).toObject();
        if (!checkKeys(o, at, {QStringLiteral("after"), QStringLiteral("nth"), QStringLiteral("config"), QStringLiteral("timing")}))
            return false;
        ElsewhereChange change;
        // The default of -1 is no command code, so a change without this key would have nothing to
        // wait for.
        if (!o.contains(QStringLiteral("after")))
            return fail(at + QStringLiteral(".after"), QStringLiteral("is required"));
        if (!readInt(o, at, QStringLiteral("after"), 0, 255, &change.after) ||
            !readInt(o, at, QStringLiteral("nth"), 0, 1000000, &change.nth))
            return false;
        if (o.contains(QStringLiteral("config")) &&
            !readPatch(o.value(QStringLiteral("config")), at + QStringLiteral(".config"), CONFIG_BLOCK_SIZE, &change.config))
            return false;
        if (o.contains(QStringLiteral("timing"))) {
            const QJsonValue t = o.value(QStringLiteral("timing"));
            if (!t.isArray() || t.toArray().size() > TIMING_RECORD_COUNT)
                return fail(at + QStringLiteral(".timing"), QStringLiteral("must be an array of at most 5 patches (records 0 to 4)"));
            const QJsonArray records = t.toArray();
            for (int i = 0; i < records.size(); ++i) {
                // null skips a record: [null, {"0": 5}] changes only byte 0 of record 1.
                if (!records.at(i).isNull() &&
                    !readPatch(records.at(i), QStringLiteral("%1.timing[%2]").arg(at).arg(i), TIMING_RECORD_SIZE, &change.timing[i]))
                    return false;
            }
        }
        hub->elsewhere.append(change);
    }
    return true;
}

// Writes straight into hub->base, over the defaults of BaseModel and the battery flags that
// parseHub() sets for mini hubs.
bool HubSetParser::parseBase(const QJsonValue &v, const QString &path, HubModel *hub)
{
    if (!v.isObject())
        return fail(path, QStringLiteral("must be an object"));
    const QJsonObject o = v.toObject();
    if (!checkKeys(o, path, {QStringLiteral("revision"), QStringLiteral("ready"), QStringLiteral("voltage"),
                             QStringLiteral("auxVoltage"), QStringLiteral("backupRail"), QStringLiteral("rail14"),
                             QStringLiteral("rail48"), QStringLiteral("temperature"),
                             QStringLiteral("remoteTemperatureLow"), QStringLiteral("remoteTemperatureHigh"),
                             QStringLiteral("error"), QStringLiteral("noModules"), QStringLiteral("powerStatus"),
                             QStringLiteral("enableBits"), QStringLiteral("signalRegisters"),
                             QStringLiteral("routerStatus"), QStringLiteral("configRegisters"),
                             QStringLiteral("impactCount"), QStringLiteral("configRegister4"),
                             QStringLiteral("flags")}))
        return false;
    BaseModel &b = hub->base;
    bool noModules = false;
    // The chain stops at the first failing read, so the message kept is that of the first bad
    // field in this order. Fields read before it have already been changed.
    if (!readRevision(o, path, QStringLiteral("revision"), &b.revision) ||
        !readInt(o, path, QStringLiteral("ready"), 0, 255, &b.ready) ||
        !readInt(o, path, QStringLiteral("voltage"), 0, 65535, &b.voltage) ||
        !readInt(o, path, QStringLiteral("auxVoltage"), 0, 65535, &b.auxVoltage) ||
        !readInt(o, path, QStringLiteral("backupRail"), 0, 65535, &b.backupRail) ||
        !readInt(o, path, QStringLiteral("rail14"), 0, 65535, &b.rail14) ||
        !readInt(o, path, QStringLiteral("rail48"), 0, 65535, &b.rail48) ||
        !readInt(o, path, QStringLiteral("temperature"), 0, 255, &b.temperature) ||
        !readInt(o, path, QStringLiteral("remoteTemperatureLow"), 0, 255, &b.remoteTemperatureLow) ||
        !readInt(o, path, QStringLiteral("remoteTemperatureHigh"), 0, 255, &b.remoteTemperatureHigh) ||
        !readInt(o, path, QStringLiteral("error"), 0, 255, &b.error) ||
        !readBool(o, path, QStringLiteral("noModules"), &noModules) ||
        !readInt(o, path, QStringLiteral("powerStatus"), 0, 255, &b.powerStatus) ||
        !readInt(o, path, QStringLiteral("enableBits"), 0, 255, &b.enableBits) ||
        !readIntArray(o, path, QStringLiteral("signalRegisters"), 5, 0, 255, b.signalRegs) ||
        !readInt(o, path, QStringLiteral("routerStatus"), 0, 255, &b.routerStatus) ||
        !readIntArray(o, path, QStringLiteral("configRegisters"), 3, 0, 255, b.configRegs) ||
        !readInt(o, path, QStringLiteral("impactCount"), 0, 255, &b.impactCount) ||
        !readInt(o, path, QStringLiteral("configRegister4"), 0, 255, &b.configReg4) ||
        !readInt(o, path, QStringLiteral("flags"), 0, 255, &b.flags))
        return false;
    if (noModules) {
        // "noModules" stands for error 0x10. Together with "error": 16 it is accepted, with any
        // other error value the two contradict each other. Set to false it changes nothing.
        if (o.contains(QStringLiteral("error")) && b.error != 0x10)
            return fail(path, QStringLiteral("\"noModules\" and \"error\" disagree"));
        b.error = 0x10;
    }
    // Tests whether the key is there and not its value, so even "flags": 0 is refused for other
    // kinds.
    if (o.contains(QStringLiteral("flags")) && !hub->isMini() && !hub->isTwelvePort())
        return fail(path + QStringLiteral(".flags"), QStringLiteral("only mini and twelve-port hubs have a flag byte"));
    return true;
}

// Takes null for an empty slot, a bare type number, or an object with "type" and the keys of that
// type. Each battery family has its own branch and returns from it; the rest share the last part.
// Defaults are set before the keys are read, so a key wins over its default.
bool HubSetParser::parseModule(const QJsonValue &v, const QString &path, const HubModel &hub, int slot,
                               ModuleModel *m)
{
    *m = ModuleModel();
    QJsonObject o;
    if (v.isNull() || v.isUndefined())
        return true;
    if (v.isDouble()) {
        // A bare number is turned into the object {"type": n}, so both spellings go through the
        // same code from here on.
        o.insert(QStringLiteral("type"), v);
    } else if (v.isObject()) {
        o = v.toObject();
    } else {
        return fail(path, QStringLiteral("must be null, a module type number or an object"));
    }
    if (!o.contains(QStringLiteral("type")))
        return fail(path + QStringLiteral(".type"), QStringLiteral("is required"));
    if (!readInt(o, path, QStringLiteral("type"), 0, 255, &m->type))
        return false;
    // The ready register has two bits a port: 0xAA sets each port to 2 and 0x55 sets each to 1.
    // Which of them is green depends on the type, and for type 20 also on the base revision, which
    // is why parseBase() must have run by now.
    const int t = m->type;

    // Defaults that make every lamp of the module green.
    if (t == 1 || t == 2 || t == 4)
        m->readyRegister = 0xAA;
    else if (t == 3 || t == 21 || t == 30)
        m->readyRegister = 0x55;
    else if (t == 20)
        m->readyRegister = (hub.base.revision > 1) ? 0x55 : 0xAA;
    if (isMiniBattery(t)) {
        // The slot is added so that two batteries of one hub differ: slots 2 and 3 give 4102 and
        // 4103.
        m->serial = 4100 + slot;
        m->date = 0x5A21;
        m->temperature = 26;
        m->current = 640;
        m->level = 80;
        m->full = 3400;
    }

    if (isTwelveBattery(t)) {
        if (!checkKeys(o, path, {QStringLiteral("type"), QStringLiteral("packs")}))
            return false;
        // The second pack gets values of its own, set before "packs" is read; a list with one pack
        // leaves them in place.
        m->packs[1].level = 88;
        m->packs[1].current = 1150;
        if (o.contains(QStringLiteral("packs"))) {
            const QJsonValue pv = o.value(QStringLiteral("packs"));
            if (!pv.isArray() || pv.toArray().size() > 2)
                return fail(path + QStringLiteral(".packs"), QStringLiteral("must be an array of at most 2 packs"));
            const QJsonArray packs = pv.toArray();
            for (int j = 0; j < packs.size(); ++j)
                if (!parsePack(packs.at(j), QStringLiteral("%1.packs[%2]").arg(path).arg(j), &m->packs[j]))
                    return false;
        }
        // Runs after the packs are read, so a level from the file counts: 6800 mAh at 91 percent
        // gives 6188. A "remaining" from the file is at least 0 and is kept.
        for (PackModel &p : m->packs)
            if (p.remaining < 0)
                p.remaining = p.full * p.level / 100;
        return true;
    }

    if (isRackBattery(t)) {
        if (!checkKeys(o, path, {QStringLiteral("type"), QStringLiteral("revision"), QStringLiteral("statusRegister"),
                                 QStringLiteral("temperature"), QStringLiteral("cellsTemperature"),
                                 QStringLiteral("current"), QStringLiteral("voltage"), QStringLiteral("level")}))
            return false;
        // Replaces the revision that ModuleModel starts with, before the key is read.
        m->revision = 0x11;
        if (!readRevision(o, path, QStringLiteral("revision"), &m->revision) ||
            !readInt(o, path, QStringLiteral("statusRegister"), 0, 255, &m->statusRegister) ||
            !readInt(o, path, QStringLiteral("temperature"), 0, 255, &m->temperature) ||
            !readInt(o, path, QStringLiteral("cellsTemperature"), 0, 255, &m->cellsTemperature) ||
            !readInt(o, path, QStringLiteral("current"), -32768, 32767, &m->current) ||
            !readInt(o, path, QStringLiteral("level"), 0, 255, &m->level))
            return false;
        // The voltage follows the level unless given: 76 percent makes 12600 + 1520 = 14120 mV.
        // Levels may go up to 255, so the sum is capped at the value for 100. This line must stay
        // between the two reads.
        m->voltage = 12600 + 20 * qMin(m->level, 100);
        return readInt(o, path, QStringLiteral("voltage"), 0, 65535, &m->voltage);
    }

    if (isMiniBattery(t)) {
        if (!checkKeys(o, path, {QStringLiteral("type"), QStringLiteral("serial"), QStringLiteral("date"),
                                 QStringLiteral("temperature"), QStringLiteral("current"), QStringLiteral("voltage"),
                                 QStringLiteral("level"), QStringLiteral("remaining"), QStringLiteral("full"),
                                 QStringLiteral("flags"), QStringLiteral("enabled"), QStringLiteral("chargerEnabled"),
                                 QStringLiteral("warnings")}))
            return false;
        if (!readInt(o, path, QStringLiteral("serial"), 0, 65535, &m->serial) ||
            !readInt(o, path, QStringLiteral("date"), 0, 65535, &m->date) ||
            !readInt(o, path, QStringLiteral("temperature"), 0, 255, &m->temperature) ||
            !readInt(o, path, QStringLiteral("current"), -32768, 32767, &m->current) ||
            !readInt(o, path, QStringLiteral("level"), 0, 255, &m->level) ||
            !readInt(o, path, QStringLiteral("full"), 0, 65535, &m->full) ||
            !readInt(o, path, QStringLiteral("remaining"), 0, 65535, &m->remaining) ||
            !readInt(o, path, QStringLiteral("flags"), 0, 255, &m->flags))
            return false;
        // "flags" carries the whole byte, so it cannot be combined with the keys that set single
        // bits of it.
        if (o.contains(QStringLiteral("flags")) &&
            (o.contains(QStringLiteral("enabled")) || o.contains(QStringLiteral("chargerEnabled")) ||
             o.contains(QStringLiteral("warnings"))))
            return fail(path, QStringLiteral("give either \"flags\" or \"enabled\"/\"chargerEnabled\"/\"warnings\""));
        bool enabled = true, charger = true;
        if (!readBool(o, path, QStringLiteral("enabled"), &enabled) ||
            !readBool(o, path, QStringLiteral("chargerEnabled"), &charger))
            return false;
        // Without "flags" the byte is built from the single keys. With none of them given it comes
        // out as 0x03, the same as the default in ModuleModel.
        if (!o.contains(QStringLiteral("flags"))) {
            m->flags = (enabled ? 0x01 : 0) | (charger ? 0x02 : 0);
            const QJsonValue w = o.value(QStringLiteral("warnings"));
            // Undefined means that the key is absent. An explicit null is not undefined and is
            // refused below.
            if (!w.isUndefined()) {
                // the five conditions a mini hub battery reports, bits 2 to 6
                static const QStringList names = {QStringLiteral("chargerHalted"), QStringLiteral("outOfSync"),
                                                  QStringLiteral("low"), QStringLiteral("veryLow"),
                                                  QStringLiteral("coolDown")};
                if (!w.isArray())
                    return fail(path + QStringLiteral(".warnings"), QStringLiteral("must be an array of names"));
                const QJsonArray wa = w.toArray();
                for (int i = 0; i < wa.size(); ++i) {
                    // The position in the list decides the bit, so the order of the names must not
                    // change: "low" has index 2 and sets bit 4, 0x10.
                    const int bit = names.indexOf(wa.at(i).toString());
                    if (!wa.at(i).isString() || bit < 0)
                        return fail(QStringLiteral("%1.warnings[%2]").arg(path).arg(i),
                                    QStringLiteral("must be one of %1").arg(names.join(QStringLiteral(", "))));
                    // The bits are joined with OR, so a name listed twice does no harm.
                    m->flags |= 1 << (bit + 2);
                }
            }
        }
        // Derived from the level like the rack voltage: 82 percent gives 14000 + 2050 = 16050 mV,
        // unless the key below overrides it.
        m->voltage = 14000 + 25 * qMin(m->level, 100);
        if (!readInt(o, path, QStringLiteral("voltage"), 0, 65535, &m->voltage))
            return false;
        // -1 still means not given, because the key allows nothing below 0. Full and level are
        // both read by now: 3400 * 82 / 100 = 2788 mAh.
        if (m->remaining < 0)
            m->remaining = m->full * qMin(m->level, 100) / 100;
        return true;
    }

    // All types without a branch above end here, including type 0 written as an object and numbers
    // this code does not know.
    if (!checkKeys(o, path, {QStringLiteral("type"), QStringLiteral("revision"), QStringLiteral("ready"),
                             QStringLiteral("readyRegister"), QStringLiteral("ports"),
                             QStringLiteral("temperature1"), QStringLiteral("temperature2"),
                             QStringLiteral("mainCurrent"), QStringLiteral("auxCurrent"), QStringLiteral("error"),
                             QStringLiteral("configRegisters"), QStringLiteral("ledFlags")}))
        return false;
    // Both keys describe the same byte, one as a whole and one port by port.
    if (o.contains(QStringLiteral("readyRegister")) && o.contains(QStringLiteral("ports")))
        return fail(path, QStringLiteral("give either \"readyRegister\" or \"ports\", not both"));
    // -1 marks a port that the list did not reach, and likewise an absent "ledFlags", where 0 is a
    // valid value.
    int ports[4] = {-1, -1, -1, -1};
    int ledFlags = -1;
    if (!readRevision(o, path, QStringLiteral("revision"), &m->revision) ||
        !readInt(o, path, QStringLiteral("ready"), 0, 255, &m->ready) ||
        !readInt(o, path, QStringLiteral("readyRegister"), 0, 255, &m->readyRegister) ||
        !readIntArray(o, path, QStringLiteral("ports"), 4, 0, 3, ports) ||
        !readInt(o, path, QStringLiteral("temperature1"), 0, 255, &m->temperature1) ||
        !readInt(o, path, QStringLiteral("temperature2"), 0, 255, &m->temperature2) ||
        !readInt(o, path, QStringLiteral("mainCurrent"), 0, 65535, &m->mainCurrent) ||
        !readInt(o, path, QStringLiteral("auxCurrent"), 0, 65535, &m->auxCurrent) ||
        !readInt(o, path, QStringLiteral("error"), 0, 255, &m->error) ||
        !readIntArray(o, path, QStringLiteral("configRegisters"), 4, 0, 255, m->configRegs) ||
        !readInt(o, path, QStringLiteral("ledFlags"), 0, 15, &ledFlags))
        return false;
    if (o.contains(QStringLiteral("ports"))) {
        // port k in bits 2k and 2k + 1; ports not listed report 0
        m->readyRegister = 0;
        // [1, 2] gives 1 | 2 << 2 = 9. Ports at 0 or -1 add no bits. The register was cleared
        // first, since the default for the type would otherwise shine through.
        for (int k = 0; k < 4; ++k)
            if (ports[k] > 0)
                m->readyRegister |= ports[k] << (2 * k);
    }
    if (ledFlags >= 0) {
        if (!isLightModule(t))
            return fail(path + QStringLiteral(".ledFlags"), QStringLiteral("only light controllers (types 3, 21) have flags"));
        // The flags take the low four bits and keep the high four from "configRegisters": 0x35
        // with flags 2 becomes 0x32. So this has to follow the read of the registers.
        m->configRegs[0] = (m->configRegs[0] & 0xF0) | ledFlags;
    }
    return true;
}

// p arrives with its defaults filled in and only the listed keys change. "remaining" may still be
// -1 on return; parseModule() works it out afterwards.
bool HubSetParser::parsePack(const QJsonValue &v, const QString &path, PackModel *p)
{
    if (!v.isObject())
        return fail(path, QStringLiteral("must be an object"));
    const QJsonObject o = v.toObject();
    if (!checkKeys(o, path, {QStringLiteral("full"), QStringLiteral("level"), QStringLiteral("remaining"),
                             QStringLiteral("voltage"), QStringLiteral("current"), QStringLiteral("temperature")}))
        return false;
    return readInt(o, path, QStringLiteral("full"), 0, 65535, &p->full) &&
           readInt(o, path, QStringLiteral("level"), 0, 255, &p->level) &&
           readInt(o, path, QStringLiteral("remaining"), 0, 65535, &p->remaining) &&
           readInt(o, path, QStringLiteral("voltage"), 0, 65535, &p->voltage) &&
           readInt(o, path, QStringLiteral("current"), -32768, 32767, &p->current) &&
           readInt(o, path, QStringLiteral("temperature"), 0, 255, &p->temperature);
}

bool HubSetParser::parseConfig(const QJsonValue &v, const QString &path, HubModel *hub)
{
    // A plain string is short for an object with only "hex", and replaces the whole block.
    if (v.isString())
        return readHex(v, path, CONFIG_BLOCK_SIZE, &hub->config);
    if (!v.isObject())
        return fail(path, QStringLiteral("must be a hexadecimal string of 96 bytes or an object with \"hex\" and/or \"patch\""));
    const QJsonObject o = v.toObject();
    if (!checkKeys(o, path, {QStringLiteral("hex"), QStringLiteral("patch")}))
        return false;
    // The full block is stored before the patch is applied, so the patch lies on top wherever the
    // two keys stand in the file. Without "hex" it lies on the defaults.
    if (o.contains(QStringLiteral("hex")) && !readHex(o.value(QStringLiteral("hex")), path + QStringLiteral(".hex"), CONFIG_BLOCK_SIZE, &hub->config))
        return false;
    QMap<int, int> patch;
    if (o.contains(QStringLiteral("patch")) && !readPatch(o.value(QStringLiteral("patch")), path + QStringLiteral(".patch"), CONFIG_BLOCK_SIZE, &patch))
        return false;
    // The offsets are in range here: the config has CONFIG_BLOCK_SIZE bytes in either case, and
    // readPatch() was given the same limit.
    for (auto it = patch.begin(); it != patch.end(); ++it)
        hub->config[it.key()] = char(it.value());
    return true;
}

// The place in the list is the record number, 0 for the base. Records past the end of the list
// keep their defaults.
bool HubSetParser::parseTiming(const QJsonValue &v, const QString &path, HubModel *hub)
{
    if (!v.isArray() || v.toArray().size() > TIMING_RECORD_COUNT)
        return fail(path, QStringLiteral("must be an array of at most 5 records (base, slots 1 to 4)"));
    const QJsonArray a = v.toArray();
    for (int i = 0; i < a.size(); ++i)
        if (!parseTimingRecord(a.at(i), QStringLiteral("%1[%2]").arg(path).arg(i), i, &hub->timing[i]))
            return false;
    return true;
}

// null keeps the default record, a string gives all the bytes as they are, its index field
// included, and an object builds a new record. That one is put together aside and stored only when
// each part has passed.
bool HubSetParser::parseTimingRecord(const QJsonValue &v, const QString &path, int index, QByteArray *rec)
{
    if (v.isNull())
        return true;
    if (v.isString())
        return readHex(v, path, TIMING_RECORD_SIZE, rec);
    if (!v.isObject())
        return fail(path, QStringLiteral("must be null, a hexadecimal string of 100 bytes or an object"));
    const QJsonObject o = v.toObject();
    if (!checkKeys(o, path, {QStringLiteral("channels"), QStringLiteral("levels"), QStringLiteral("presets")}))
        return false;
    // An object starts from zeros and not from the default record, so a channel or level that is
    // left out is 0. Only the index is filled in.
    QByteArray r(TIMING_RECORD_SIZE, '\0');
    setU32(&r, TimingWire::INDEX, quint32(index));
    if (o.contains(QStringLiteral("channels"))) {
        const QJsonValue cv = o.value(QStringLiteral("channels"));
        if (!cv.isArray() || cv.toArray().size() > TimingWire::CHANNEL_COUNT)
            return fail(path + QStringLiteral(".channels"), QStringLiteral("must be an array of at most 4 channels"));
        const QJsonArray ch = cv.toArray();
        for (int c = 0; c < ch.size(); ++c) {
            const QString cpath = QStringLiteral("%1.channels[%2]").arg(path).arg(c);
            if (!ch.at(c).isObject())
                return fail(cpath, QStringLiteral("must be an object"));
            const QJsonObject co = ch.at(c).toObject();
            if (!checkKeys(co, cpath, {QStringLiteral("periodNs"), QStringLiteral("exposureNs"), QStringLiteral("phaseNs")}))
                return false;
            const struct { const char *key; int field; } fields[] = {
                {"periodNs", TimingWire::CH_PERIOD}, {"exposureNs", TimingWire::CH_EXPOSURE},
                {"phaseNs", TimingWire::CH_PHASE}};
            // Each of the three keys may be missing; its field then stays 0.
            for (const auto &f : fields) {
                const QString key = QString::fromLatin1(f.key);
                if (!co.contains(key))
                    continue;
                const double d = co.value(key).toDouble();
                // Hubs count in 100-ns units; a value between two units cannot be stored.
                if (!co.value(key).isDouble() || !wholeIn(d, 0, 429496729500.0) || qint64(d) % 100 != 0)
                    return fail(cpath + QLatin1Char('.') + key,
                                QStringLiteral("must be a whole multiple of 100 ns up to 429496729500"));
                // 10000000 ns become 100000 units. The limit above is the largest 32-bit count
                // times 100, so the quotient fits.
                setU32(&r, TimingWire::channelOffset(c, f.field), quint32(qint64(d) / 100));
            }
        }
    }
    int levels[4] = {0, 0, 0, 0};
    int presets[16] = {};
    if (!readIntArray(o, path, QStringLiteral("levels"), 4, 0, 255, levels) ||
        !readIntArray(o, path, QStringLiteral("presets"), 16, 0, 25, presets))
        return false;
    for (int c = 0; c < 4; ++c)
        r[TimingWire::LEVELS + c] = char(levels[c]);
    // The 16 values form one flat list, four channels for preset 0 and then four for preset 1, the
    // same order as in defaultTiming().
    for (int i = 0; i < 16; ++i)
        r[TimingWire::PRESETS + i] = char(presets[i]);
    *rec = r;
    return true;
}

// The two addresses may be any IPv4 address; the loopback rule for hub addresses is not applied to
// them.
bool HubSetParser::parseBaseInfo(const QJsonValue &v, const QString &path, HubModel *hub)
{
    if (!v.isObject())
        return fail(path, QStringLiteral("must be an object"));
    const QJsonObject o = v.toObject();
    if (!checkKeys(o, path, {QStringLiteral("ptpMode"), QStringLiteral("ptpAddress"), QStringLiteral("ptpSecondAddress")}))
        return false;
    return readInt(o, path, QStringLiteral("ptpMode"), 0, 255, &hub->ptpMode) &&
           readAddress(o, path, QStringLiteral("ptpAddress"), &hub->ptpAddress) &&
           readAddress(o, path, QStringLiteral("ptpSecondAddress"), &hub->ptpSecondAddress);
}

// Starts from a FaultModel with no fault on, so each key switches on or tunes only its own. Where
// -1 means off, the file cannot say so, because the lowest value allowed is 0; leaving the key out
// is the way to do it. 0 is a real setting there: "truncateTo": 0 cuts to nothing.
bool HubSetParser::parseFaults(const QJsonValue &v, const QString &path, FaultModel *f)
{
    if (!v.isObject())
        return fail(path, QStringLiteral("must be an object"));
    const QJsonObject o = v.toObject();
    if (!checkKeys(o, path, {QStringLiteral("commands"), QStringLiteral("dropShare"), QStringLiteral("dropRequestShare"),
                             QStringLiteral("dropFirstRequests"),
                             QStringLiteral("delayMs"), QStringLiteral("delayShare"),
                             QStringLiteral("wrongMagic"), QStringLiteral("refuseStatus"), QStringLiteral("truncateTo"),
                             QStringLiteral("oversizeBy"), QStringLiteral("replyFrom"), QStringLiteral("replyFromShare"),
                             QStringLiteral("duplicateAfterMs"), QStringLiteral("duplicateShare"),
                             QStringLiteral("lateShare"), QStringLiteral("zeroCommandByte"),
                             QStringLiteral("discoveryByBroadcast"), QStringLiteral("fwFailAtBlock"),
                             QStringLiteral("fwWrongIndexAt"), QStringLiteral("forgetFirstWrites")}))
        return false;
    if (o.contains(QStringLiteral("commands"))) {
        const QJsonValue cv = o.value(QStringLiteral("commands"));
        if (!cv.isArray())
            return fail(path + QStringLiteral(".commands"), QStringLiteral("must be an array of command codes"));
        const QJsonArray a = cv.toArray();
        // The codes are kept in the order given. An empty list has the same effect as no key,
        // since both leave commands empty.
        for (int i = 0; i < a.size(); ++i) {
            const double d = a.at(i).toDouble();
            if (!a.at(i).isDouble() || !wholeIn(d, 0, 255))
                return fail(QStringLiteral("%1.commands[%2]").arg(path).arg(i), QStringLiteral("must be a command code 0 to 255"));
            f->commands.append(int(d));
        }
    }
    if (!readShare(o, path, QStringLiteral("dropShare"), &f->dropShare) ||
        !readShare(o, path, QStringLiteral("dropRequestShare"), &f->dropRequestShare) ||
        !readShare(o, path, QStringLiteral("delayShare"), &f->delayShare) ||
        !readShare(o, path, QStringLiteral("replyFromShare"), &f->replyFromShare) ||
        !readShare(o, path, QStringLiteral("duplicateShare"), &f->duplicateShare) ||
        !readShare(o, path, QStringLiteral("lateShare"), &f->lateShare) ||
        !readBool(o, path, QStringLiteral("zeroCommandByte"), &f->zeroCommandByte) ||
        !readBool(o, path, QStringLiteral("discoveryByBroadcast"), &f->discoveryByBroadcast) ||
        !readInt(o, path, QStringLiteral("delayMs"), 0, 60000, &f->delayMs) ||
        !readInt(o, path, QStringLiteral("dropFirstRequests"), 0, 1000000, &f->dropFirstRequests) ||
        !readBool(o, path, QStringLiteral("wrongMagic"), &f->wrongMagic) ||
        !readInt(o, path, QStringLiteral("refuseStatus"), 0, 255, &f->refuseStatus) ||
        !readInt(o, path, QStringLiteral("truncateTo"), 0, MAX_DATAGRAM, &f->truncateTo) ||
        !readInt(o, path, QStringLiteral("oversizeBy"), 0, MAX_DATAGRAM, &f->oversizeBy) ||
        !readAddress(o, path, QStringLiteral("replyFrom"), &f->replyFrom) ||
        !readInt(o, path, QStringLiteral("duplicateAfterMs"), 0, 60000, &f->duplicateAfterMs) ||
        !readInt(o, path, QStringLiteral("fwFailAtBlock"), 0, 65535, &f->fwFailAtBlock) ||
        !readInt(o, path, QStringLiteral("fwWrongIndexAt"), 0, 65535, &f->fwWrongIndexAt) ||
        !readInt(o, path, QStringLiteral("forgetFirstWrites"), 0, 1000000, &f->forgetFirstWrites))
        return false;
    if (o.contains(QStringLiteral("replyFrom")) &&
        ((f->replyFrom >> 24) != 127 || (f->replyFrom & 0xFFFFFF) == 0 || (f->replyFrom & 0xFFFFFF) == 0xFFFFFF))
        return fail(path + QStringLiteral(".replyFrom"), QStringLiteral("must be a loopback address"));
    return true;
}
