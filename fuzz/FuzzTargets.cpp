/*
 * Feeds a fuzzer's bytes to decoders and parsers and aborts the process when a promise about their
 * results is broken. Many targets cut parameters such as the hub's kind off the front of the input
 * and hand on the rest; an input too short for them returns at once. Block outputs are filled with
 * MARK beforehand, which shows whether a refused input has written anything. Accepted results are
 * checked against the raw bytes, against fixed ranges or by a round trip through the encoder. A
 * target returns 0 whether the input was accepted or refused, and All lists the targets by name.
 */
#include "fuzz/FuzzTargets.h"

#include "devicelist/QTelnet.h"
#include "devicelist/StartupIni.h"
#include "hub/model/BaseStatus.h"
#include "hub/model/ConfigFields.h"
#include "hub/model/DialogRecords.h"
#include "hub/files/FirmwareImage.h"
#include "hub/protocol/HubCommands.h"
#include "hub/model/HubDevice.h"
#include "hub/files/HubSetup.h"
#include "hub/model/ModuleStatus.h"
#include "hub/protocol/NetHelpers.h"
#include "hub/protocol/ReplyRouting.h"
#include "hub/wire/LinkFrames.h"
#include "sim/HubSetParser.h"

#include <QByteArray>
#include <QJsonArray>
#include <QSet>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ZOQ_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Asked in an #if of its own, because a compiler without __has_feature could not parse the call
// even behind a defined() test on the same line.
#define ZOQ_LEAK_CHECKS 1
#endif
#endif
#ifdef ZOQ_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace FuzzTargets {

namespace {

// A broken promise is a finding: say which and stop, so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                       \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                           \
        }                                                                                           \
    } while (0)

// Qt 5.15's QJsonDocument::fromJson leaks on a repeated object key by itself: no leak checks here.
class JsonLeaksIgnored
{
public:
#ifdef ZOQ_LEAK_CHECKS
    // Allocations made between the two calls are left out of the leak report. The calls have to
    // pair up, which is why the object cannot be copied.
    JsonLeaksIgnored() { __lsan_disable(); }
    ~JsonLeaksIgnored() { __lsan_enable(); }
#else
    JsonLeaksIgnored() {}
    ~JsonLeaksIgnored() {}
#endif
    JsonLeaksIgnored(const JsonLeaksIgnored &) = delete;
    JsonLeaksIgnored &operator=(const JsonLeaksIgnored &) = delete;
};

constexpr quint8 MARK = 0xA5;  // what a block holds before a decoder may write it

// Copies at most 1 MiB (1 << 20 bytes), which also keeps the size within an int.
QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(qMin<size_t>(size, 1 << 20)));
}

// Means something only if the caller filled the block with MARK right before the decode.
template <class Block>
bool untouched(const Block &b)
{
    for (quint8 v : b.bytes)
        if (v != MARK)
            return false;
    return true;
}

// Reads little-endian, with bytes past the end taken as zero: the two bytes 01 02 give 0x00000201.
quint32 u32From(const uint8_t *data, size_t size, size_t at)
{
    quint32 v = 0;
    for (size_t i = 0; i < 4 && at + i < size; ++i)
        v |= quint32(data[at + i]) << (8 * i);
    return v;
}

// Targets pick an entry with a byte modulo 4, so a byte of 6 chooses KIND_TWELVE_PORT.
const quint32 KINDS[] = {0, 12, KIND_TWELVE_PORT, 7};

QByteArray dotted(quint32 a)
{
    return FormatIPv4(a).toLatin1();
}

// Calls f with each line of text as split at LF (the pieces QByteArray::split gives), without
// copying them.
template <class F>
void forEachLine(const QByteArray &text, F f)
{
    int pos = 0;
    for (;;) {
        // Without another LF the rest is the last line, which is empty when the text ends in LF:
        // "a\nb\n" gives "a", "b" and "". A CR stays at the end of its line.
        int end = text.indexOf('\n', pos);
        const bool last = end < 0;
        if (last)
            end = text.size();
        // The piece points into text, so f must not keep it beyond the call.
        f(QByteArray::fromRawData(text.constData() + pos, end - pos));
        if (last)
            return;
        pos = end + 1;
    }
}

}  // namespace

// The input is a row of datagrams, each behind one length byte. Those routed as discovery replies
// are collected in slots, as many as fit, and then decoded together.
int DiscoveryReply(const uint8_t *data, size_t size)
{
    quint8 area[DISCOVERY_MAX_REPLIES * DISCOVERY_SLOT_SIZE];
    ReplySource sources[DISCOVERY_MAX_REPLIES];
    int count = 0;
    size_t at = 0;
    while (at < size && count < DISCOVERY_MAX_REPLIES) {
        // The length is cut to what is left: the bytes 03 41 42 give a datagram of 2. The loop
        // condition at < size keeps the subtraction from wrapping.
        const size_t length = qMin<size_t>(data[at], size - at - 1);
        const char *datagram = reinterpret_cast<const char *>(data + at + 1);
        at += 1 + length;
        // No request waits and the discovery window is open, the state in which a discovery reply
        // can be taken.
        const ReplyRouting::Decision d = ReplyRouting::Decide(datagram, int(length), nullptr, true);
        if (d.route != ReplyRouting::Route::Discovery)
            continue;
        // What the dispatcher stores for a collected reply: the first 98 bytes, zero-padded.
        quint8 *slot = area + size_t(count) * DISCOVERY_SLOT_SIZE;
        // Clearing first gives a short datagram its zero padding; area itself starts out
        // uninitialised.
        std::memset(slot, 0, DISCOVERY_SLOT_SIZE);
        std::memcpy(slot, datagram, qMin<size_t>(length, DISCOVERY_SLOT_SIZE));
        // Every collected reply gets its own source address, one above the last. count moves on
        // only after both arrays are filled, so slot and source keep the same index.
        sources[count] = ReplySource{0x7F000002u + quint32(count), 0xFF000000u, 0x7F000001u, 0xFF000000u, {}};
        ++count;
    }
    HubInfo records[8];
    // Filled with one repeated byte, the recordSize of an unwritten record reads 0xA5A5A5A5 in
    // either byte order.
    std::memset(records, MARK, sizeof records);
    const int written = HubCommands::DecodeDiscovery(area, sources, count, records, 8);
    // Fewer records than replies are allowed, but never more than the replies or the room of 8.
    FUZZ_CHECK(written >= 0 && written <= qMin(count, 8));
    for (int i = 0; i < written; ++i) {
        const HubInfo &h = records[i];
        FUZZ_CHECK(h.recordSize == sizeof(HubInfo));
        // List indexes start at 1, so record 0 carries 1.
        FUZZ_CHECK(h.listIndex == quint32(i + 1));
        FUZZ_CHECK(h.name[HubInfo::NAME_SIZE - 1] == '\0');
        FUZZ_CHECK(h.kind <= 255 && h.fwMajor <= 255 && h.isOpen == 0);
        const QString name = h.nameText();
        FUZZ_CHECK(name.size() <= HubInfo::NAME_SIZE - 1);
        FUZZ_CHECK(!name.isEmpty());
    }
    for (int i = written; i < 8; ++i)
        FUZZ_CHECK(records[i].recordSize == 0xA5A5A5A5u);  // nothing written past the hubs found
    // With room for no record the decoder must report none, however many replies there are.
    FUZZ_CHECK(HubCommands::DecodeDiscovery(area, sources, count, records, 0) == 0);
    return 0;
}

// The first byte picks the hub kind and the rest is the reply. One accepted block is then run
// through the rack, mini and twelve-port decoders, whatever its kind, since each of them has to
// cope with any bytes.
int StatusReply(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const quint32 kind = KINDS[data[0] % 4];
    const QByteArray reply = bytesOf(data + 1, size - 1);
    StatusBlock s;
    std::memset(s.bytes, MARK, sizeof s.bytes);
    const bool ok = HubCommands::DecodeStatusReply(reply, kind, s);
    if (!ok) {
        FUZZ_CHECK(untouched(s));
        return 0;
    }
    FUZZ_CHECK(HubCommands::ReplyAccepted(reply));
    FUZZ_CHECK(reply.size() >= REPLY_GET_STATUS);
    // For a twelve-port hub only the bytes before slot 3 must match the reply; slot 3 is filled
    // from the battery records and checked separately.
    const int kept = kind == KIND_TWELVE_PORT ? StatusBlock::slotOffset(3) : STATUS_BLOCK_SIZE;
    FUZZ_CHECK(std::memcmp(s.bytes, reply.constData() + HDR_PAYLOAD, size_t(kept)) == 0);
    if (kind == KIND_TWELVE_PORT && reply.size() < REPLY_GET_STATUS_TWELVE) {
        FUZZ_CHECK(s.moduleType(3) == MODULE_NONE);  // no battery records: no battery
    } else if (kind == KIND_TWELVE_PORT) {
        FUZZ_CHECK(s.moduleType(3) == MODULE_TWELVE_BATTERY);
        // The first battery record is compared field by field. Its full value is big-endian in the
        // reply, and slotU16 has to give the same number from the block.
        const quint8 *rec0 = reinterpret_cast<const quint8 *>(reply.constData()) + HDR_PAYLOAD + TWELVE_BATTERY_RECORD;
        FUZZ_CHECK(s.slotU16(3, StatusBlock::TBAT_FULL) == HubBytes::u16be(rec0, 0));
        FUZZ_CHECK(s.slotU8(3, StatusBlock::TBAT_TEMP) == rec0[9]);
    }

    const ModuleStatus::Rack rack = ModuleStatus::DecodeRack(s);
    for (const ModuleStatus::Slot &slot : rack.modules) {
        FUZZ_CHECK(!slot.text.isEmpty());
        FUZZ_CHECK(slot.charge >= 0 && slot.charge <= 255);
    }
    FUZZ_CHECK(!rack.baseText.isEmpty());
    FUZZ_CHECK(ModuleStatus::GaugeLamps(s.bytes[0]) >= 0 && ModuleStatus::GaugeLamps(s.bytes[0]) <= 5);

    // The mini hub view works on the block as the hub link patched it.
    StatusBlock patched = s;
    // Only the copy is patched. The checks below compare the decoded view with s, which still
    // holds the bytes as decoded from the reply.
    ModuleStatus::PatchMiniStatus(patched);
    const ModuleStatus::Mini mini = ModuleStatus::DecodeMini(patched);
    const int miniReady = s.slotU8(0, StatusBlock::SLOT_PORT_READY);
    for (int k = 0; k < 4; ++k) {
        // Each port has two bits, port 0 the lowest. 0x1B gives ports 0 to 3 the values 3, 2, 1
        // and 0, so ports 0 and 3 must be gray and the two between them not.
        const int v = (miniReady >> (2 * k)) & 3;
        FUZZ_CHECK((mini.ports[k] == ModuleStatus::Lamp::Gray) == (v == 0 || v == 3));
        FUZZ_CHECK(mini.ports[k] != ModuleStatus::Lamp::Blue);
    }
    int present = 0;
    for (int b = 0; b < 2; ++b) {
        const ModuleStatus::MiniBattery &battery = mini.batteries[b];
        const int type = s.moduleType(2 + b);
        // Slots 2 and 3 may each hold either battery type. Whether it is the top one follows from
        // the type and not from the slot.
        FUZZ_CHECK(battery.present == (type == MODULE_MINI_TOP_BATTERY || type == MODULE_MINI_BOTTOM_BATTERY));
        // The gauge fills from lamp 0: with 3 lit, lamps 0 to 2 are green and the last two gray.
        // An absent battery has all five gray.
        const int lit = battery.present ? ModuleStatus::GaugeLamps(s.slotU8(2 + b, StatusBlock::MBAT_LEVEL)) : 0;
        for (int g = 0; g < 5; ++g)
            FUZZ_CHECK(battery.gauge[g] == (g < lit ? ModuleStatus::Lamp::Green : ModuleStatus::Lamp::Gray));
        if (!battery.present) {
            FUZZ_CHECK(battery.text.isEmpty() && battery.level == 0 && battery.flags == 0);
            continue;
        }
        ++present;
        FUZZ_CHECK(battery.top == (type == MODULE_MINI_TOP_BATTERY));
        FUZZ_CHECK(battery.level == s.slotU8(2 + b, StatusBlock::MBAT_LEVEL));
        FUZZ_CHECK(battery.flags == s.slotU8(2 + b, StatusBlock::MBAT_FLAGS));
        FUZZ_CHECK(battery.text.endsWith(QLatin1Char('%')));
    }
    FUZZ_CHECK(mini.batteryCount == present);

    // Decodes s and not the patched copy, as the patch belongs to the mini view.
    const ModuleStatus::Twelve twelve = ModuleStatus::DecodeTwelve(s);
    for (int i = 0; i < 3; ++i) {
        FUZZ_CHECK(twelve.setsPorts[i] == (s.moduleType(i) == MODULE_TWELVE_CAMERA));
        for (int k = 0; k < 4; ++k) {
            FUZZ_CHECK(twelve.ports[i][k] != ModuleStatus::Lamp::Blue);
            // Ports in a slot without a camera module must stay gray; with one they may show any
            // lamp but blue.
            FUZZ_CHECK(twelve.setsPorts[i] || twelve.ports[i][k] == ModuleStatus::Lamp::Gray);
        }
    }
    FUZZ_CHECK(twelve.battery == (s.moduleType(3) == MODULE_TWELVE_BATTERY || s.moduleType(3) == MODULE_RACK_BATTERY));
    return 0;
}

// Four bytes give the module types, the fifth the hub kind, and the rest is the reply. The types
// are independent of the reply, so any module can meet any configuration.
int ConfigReply(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    StatusBlock status;
    // Everything but the four types stays zero.
    status.clear();
    for (int slot = 0; slot < 4; ++slot)
        status.bytes[StatusBlock::slotOffset(slot) + StatusBlock::SLOT_TYPE] = data[slot];
    const int kind = int(KINDS[data[4] % 4]);
    const QByteArray reply = bytesOf(data + 5, size - 5);
    ConfigBlock c;
    std::memset(c.bytes, MARK, sizeof c.bytes);
    if (!HubCommands::DecodeConfigReply(reply, c)) {
        FUZZ_CHECK(untouched(c));
        return 0;
    }
    FUZZ_CHECK(std::memcmp(c.bytes, reply.constData() + HDR_PAYLOAD, CONFIG_BLOCK_SIZE) == 0);

    // What the dialogs are handed from that block.
    HubDevice device;
    // The dialog records are filled from a device, so it is given both blocks first.
    device.AcceptStatus(status);
    device.AcceptConfig(c);
    const BaseCfg base = DialogRecords::FillBaseCfg(device, kind, nullptr);
    FUZZ_CHECK(base[0] == kind);
    for (int slot = 0; slot < 4; ++slot) {
        FUZZ_CHECK(DialogRecords::FillHubCfg(device, slot)[0] == slot);
        const LEDCfg led = DialogRecords::FillLEDCfg(device, slot);
        // Whatever the configuration bytes hold, the value has to fit in 14 bits: 16383 is the
        // largest.
        FUZZ_CHECK(led[3] >= 0 && led[3] <= 16383);
        const BatteryCfg battery = DialogRecords::FillBatteryCfg(device, slot);
        FUZZ_CHECK(battery[1] >= 0 && battery[1] <= 2);
    }
    return 0;
}

// An accepted reply is read a second time as the raw wire record, and the decoded record has to
// agree with it field by field.
int TimingReply(const uint8_t *data, size_t size)
{
    const QByteArray reply = bytesOf(data, size);
    TimingRecord t;
    std::memset(t.bytes, MARK, sizeof t.bytes);
    if (!HubCommands::DecodeTimingReply(reply, t)) {
        FUZZ_CHECK(untouched(t));
        return 0;
    }
    TimingWire wire;
    std::memcpy(wire.bytes, reply.constData() + HDR_PAYLOAD, TIMING_RECORD_SIZE);
    FUZZ_CHECK(t.index() == wire.index());
    for (int c = 0; c < TimingRecord::CHANNEL_COUNT; ++c) {
        // Times are the wire's values times 100, multiplied in 64 bits: 50000000 has to become
        // 5000000000, which 32 bits could not hold.
        FUZZ_CHECK(t.period(c) == qint64(wire.period(c)) * 100);
        FUZZ_CHECK(t.exposure(c) == qint64(wire.exposure(c)) * 100);
        FUZZ_CHECK(t.phase(c) == qint64(wire.phase(c)) * 100);
        FUZZ_CHECK(t.level(c) <= 25);
    }
    // From PRESETS to the end the record is carried over byte for byte.
    FUZZ_CHECK(std::memcmp(t.bytes + TimingRecord::PRESETS, wire.bytes + TimingRecord::PRESETS,
                           TIMING_RECORD_SIZE - TimingRecord::PRESETS) == 0);
    return 0;
}

int BaseInfoReply(const uint8_t *data, size_t size)
{
    const QByteArray reply = bytesOf(data, size);
    // The starting values show whether a refused reply wrote its outputs. -7 cannot be mistaken
    // for a decoded mode, which lies between 0 and 255.
    int mode = -7;
    quint32 address = 7, second = 7;
    if (!HubCommands::DecodeBaseInfoReply(reply, mode, address, second)) {
        FUZZ_CHECK(mode == -7 && address == 7 && second == 7);
        return 0;
    }
    FUZZ_CHECK(mode >= 0 && mode <= 255);
    FUZZ_CHECK(reply.size() >= BASE_INFO_MIN_REPLY);
    return 0;
}

// The first four bytes are the block number waited for, little-endian; the rest is the reply.
int FwDataReply(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const quint32 block = u32From(data, size, 0);
    const QByteArray reply = bytesOf(data + 4, size - 4);
    const bool ok = HubCommands::DecodeFwDataReply(reply, block);
    // Checks one direction only: an accepted reply must be long enough for four bytes at
    // FW_DATA_ECHO, while a refused one may look like anything.
    FUZZ_CHECK(!ok || (HubCommands::ReplyAccepted(reply) && reply.size() >= FW_DATA_ECHO + 4));
    // An acknowledgement the decoder takes is one the routing lets through when it has the
    // acknowledgement's size and byte 6 names no other command.
    const QByteArray request = HubCommands::BuildFwData(block, nullptr, 0);
    // A reply too short to name a command counts as naming 0, so nothing is read past its end.
    const quint8 named = reply.size() > HDR_COMMAND ? quint8(reply[HDR_COMMAND]) : 0;
    if (ok && reply.size() == REPLY_FW_DATA && (named == CMD_FW_DATA || !ReplyRouting::IsCommandCode(named)))
        FUZZ_CHECK(ReplyRouting::Answers(request, reply.constData(), reply.size()));
    return 0;
}

// Bit 0 of the first byte opens the discovery window and the next three bits choose the waiting
// request; four bytes of argument follow, then the datagram. A first byte of 7 means an open
// window and, from 7 >> 1 = 3, a timing request.
int ReplyRouting(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    const quint32 argument = u32From(data, size, 1);
    QByteArray request;
    switch ((data[0] >> 1) % 8) {
    case 0: break;  // nothing waits
    case 1: request = HubCommands::BuildGetStatus(); break;
    case 2: request = HubCommands::BuildGetConfig(); break;
    case 3: request = HubCommands::BuildGetTiming(argument % 8); break;
    case 4: request = HubCommands::BuildFwData(argument, nullptr, 0); break;
    case 5: request = HubCommands::BuildDiscover(); break;
    case 6: request = HubCommands::BuildSetConfig(ConfigBlock{}); break;
    // Any command code can wait here, taken from the argument's low byte.
    default: request = HubCommands::BuildRequest(quint8(argument)); break;
    }
    const bool window = data[0] & 1;
    const char *datagram = reinterpret_cast<const char *>(data + 5);
    const int length = int(qMin<size_t>(size - 5, 1 << 20));
    // An empty request stands for no request waiting, which Decide is told with a null pointer.
    const QByteArray *pending = request.isEmpty() ? nullptr : &request;
    // A name before :: is looked up among namespaces and types only, so ReplyRouting:: still means
    // the router inside a function of the same name.
    const ReplyRouting::Decision d = ReplyRouting::Decide(datagram, length, pending, window);
    const ReplyRouting::Shape shape = ReplyRouting::ShapeOf(datagram, length);

    // Comparing the two truth values tests both directions: malformed exactly when not well
    // framed. The next check ties a drop reason to a dropped datagram in the same way.
    FUZZ_CHECK((shape == ReplyRouting::Shape::Malformed) == !ReplyRouting::WellFramed(datagram, length));
    FUZZ_CHECK((d.reason == ReplyRouting::DropReason::None) == (d.route != ReplyRouting::Route::Drop));
    if (shape == ReplyRouting::Shape::Malformed)
        FUZZ_CHECK(d.reason == ReplyRouting::DropReason::Malformed);
    // A datagram may reach the exchange only if a request waits, the datagram answers it and its
    // size fits that command.
    if (d.route == ReplyRouting::Route::Exchange) {
        FUZZ_CHECK(pending != nullptr);
        FUZZ_CHECK(ReplyRouting::Answers(request, datagram, length));
        FUZZ_CHECK(ReplyRouting::SizeFits(quint8(request[HDR_COMMAND]), datagram, length));
    }
    if (d.route == ReplyRouting::Route::Discovery) {
        FUZZ_CHECK(std::memcmp(datagram, DISCOVERY_MAGIC, MAGIC_SIZE) == 0);
        // A reply that names a command or has a command reply's size never becomes a hub.
        FUZZ_CHECK(window);
        FUZZ_CHECK(shape == ReplyRouting::Shape::Discovery || shape == ReplyRouting::Shape::Unnamed);
    }
    // Stale is kept for datagrams that miss the waiting request; with none waiting the reason has
    // to be another.
    if (d.reason == ReplyRouting::DropReason::Stale)
        FUZZ_CHECK(pending != nullptr && !ReplyRouting::Answers(request, datagram, length));
    return 0;
}

int TelnetReceive(const uint8_t *data, size_t size)
{
    const QByteArray received = bytesOf(data, size);
    const QStringList texts = QTelnet::ParseReceived(received);
    int total = 0;
    for (const QString &text : texts) {
        FUZZ_CHECK(!text.isEmpty());
        FUZZ_CHECK(!text.contains(QChar(0)));
        total += text.size();
    }
    // Parsing may drop bytes but not add characters, so all texts together are no longer than what
    // was received.
    FUZZ_CHECK(total <= received.size());
    return 0;
}

// Four bytes of address and four of mask come before the file's text.
int StartupIniRewrite(const uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    const quint32 address = u32From(data, size, 0);
    const quint32 mask = u32From(data, size, 4);
    const QByteArray original = bytesOf(data + 8, size - 8);
    // Starts at -1, which no count of lines can equal, so a count left unset is caught.
    int replaced = -1;
    const QByteArray out = StartupIni::RewriteIpconfig(original, address, mask, &replaced);

    int expected = 0;
    // Counts lines and not occurrences: a line with the word twice is replaced once.
    forEachLine(original, [&](const QByteArray &line) { expected += line.contains("ipconfig") ? 1 : 0; });
    FUZZ_CHECK(replaced == expected);
    for (int i = 0; i < out.size(); ++i)
        FUZZ_CHECK(out[i] != '\n' || (i > 0 && out[i - 1] == '\r'));  // every line end is CR LF
    // Each rewritten line names the new address and mask, whatever the old line held.
    int rewritten = 0;
    // What stands between head and tail, the gateway, is left unchecked. The tail includes the CR
    // because the lines are split at LF only.
    const QByteArray head = "ipconfig -a " + dotted(address) + " -g ";
    const QByteArray tail = " -m " + dotted(mask) + " -c\r";
    forEachLine(out, [&](const QByteArray &line) {
        if (!line.contains("ipconfig"))
            return;
        FUZZ_CHECK(line.startsWith(head));
        FUZZ_CHECK(line.endsWith(tail));
        ++rewritten;
    });
    FUZZ_CHECK(rewritten == expected);
    FUZZ_CHECK(StartupIni::GatewayOf(original).size() <= 127);
    return 0;
}

// Ten bytes of parameters come first: the kind, the mode and two addresses. The rest is the status
// block.
int BaseStatusRows(const uint8_t *data, size_t size)
{
    if (size < 10)
        return 0;
    BaseStatus::Ptp ptp;
    ptp.mode = data[1];
    ptp.address = u32From(data, size, 2);
    ptp.secondAddress = u32From(data, size, 6);
    StatusBlock s;
    // Cleared before the copy, so that a short input leaves zeros behind its last byte.
    s.clear();
    std::memcpy(s.bytes, data + 10, qMin<size_t>(size - 10, STATUS_BLOCK_SIZE));

    // The byte is read as signed: 200 becomes -56.
    const int kind = qint8(data[0]);  // negative kinds too: the dialog takes an int
    const BaseStatus::Layout layout = BaseStatus::LayoutFor(kind);
    const QStringList names = BaseStatus::RowNames(layout);
    const QStringList values = BaseStatus::Values(layout, s, ptp);
    // Names and values are paired by position, so the lists must be equally long. The loop below
    // also demands a text in each, so no row is blank.
    FUZZ_CHECK(!names.isEmpty() && values.size() == names.size());
    for (int i = 0; i < names.size(); ++i)
        FUZZ_CHECK(!names[i].isEmpty() && !values[i].isEmpty());
    return 0;
}

// The input is laid out as kind, four module types, configuration block and timing records. The
// fields are decoded first; then the same bytes are saved as a setup and read back.
int ConfigFieldsDecode(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    HubInfo info;
    std::memset(&info, 0, sizeof info);
    info.kind = data[0];
    ModuleTypes modules;
    for (int slot = 0; slot < 4; ++slot)
        modules[size_t(slot)] = data[1 + slot];
    ConfigBlock c;
    c.clear();
    // at marks the next unread byte. An input that ends inside the configuration leaves the rest
    // of that block zero and brings no timing records.
    size_t at = 5;
    const size_t configBytes = qMin<size_t>(size - at, CONFIG_BLOCK_SIZE);
    std::memcpy(c.bytes, data + at, configBytes);
    at += configBytes;

    const ConfigFields fields = ConfigFields::Decode(c, modules, info.kind);
    const bool twelvePort = info.kind == KIND_TWELVE_PORT;
    FUZZ_CHECK(fields.Base().size() == (twelvePort ? 12 : 10));
    QSet<QString> keys;
    for (const ConfigFields::Field &f : fields.Base()) {
        FUZZ_CHECK(!f.key.isEmpty() && !f.label.isEmpty());
        keys.insert(f.key);
    }
    // A set keeps one of each key, so equal sizes prove the keys unique. A repeated key would also
    // overwrite its neighbour in the JSON object counted below.
    FUZZ_CHECK(keys.size() == fields.Base().size());
    FUZZ_CHECK(fields.Sections().size() == StatusBlock::SLOT_COUNT);
    for (int slot = 0; slot < StatusBlock::SLOT_COUNT; ++slot) {
        const ConfigFields::Slot &section = fields.Sections()[slot];
        FUZZ_CHECK(section.slot == slot && section.moduleType == data[1 + slot]);
        FUZZ_CHECK(section.bytes.size() == ConfigBlock::SECTION_SIZE);
        FUZZ_CHECK(std::memcmp(section.bytes.constData(), c.bytes + ConfigBlock::sectionOffset(slot),
                               ConfigBlock::SECTION_SIZE) == 0);
        // A section has both a role and fields, or neither.
        FUZZ_CHECK(section.role.isEmpty() == section.fields.isEmpty());
    }
    const QJsonObject json = fields.ToJson();
    FUZZ_CHECK(json.value(QStringLiteral("base")).toObject().size() == fields.Base().size());
    FUZZ_CHECK(json.value(QStringLiteral("slots")).toArray().size() == StatusBlock::SLOT_COUNT);

    // Whatever the hub holds, a setup saved from it reads back with every byte.
    HubSetup setup;
    setup.source.kind = info.kind;
    for (int slot = 0; slot < StatusBlock::SLOT_COUNT; ++slot)
        setup.moduleTypes[slot] = data[1 + slot];
    setup.config = c;
    // The last record may be filled only in part, and those after it keep what a new HubSetup
    // holds.
    for (int i = 0; i < TIMING_RECORD_COUNT && at < size; ++i) {
        const size_t n = qMin<size_t>(size - at, TIMING_RECORD_SIZE);
        std::memcpy(setup.timing[i].bytes, data + at, n);  // the index a hub keeps included
        at += n;
    }
    const QByteArray saved = setup.ToJson();
    HubSetup back;
    QString error;
    // A refusal is itself a failure here, since the text came from ToJson. The reason is printed
    // before the abort because FUZZ_CHECK would show only the condition.
    if (!HubSetup::FromJson(saved, &back, &error)) {
        std::fprintf(stderr, "a saved setup was refused: %s\n", qPrintable(error));
        std::abort();
    }
    FUZZ_CHECK(back.source.kind == info.kind && !back.hasName);
    FUZZ_CHECK(std::memcmp(back.moduleTypes, setup.moduleTypes, sizeof setup.moduleTypes) == 0);
    FUZZ_CHECK(std::memcmp(back.config.bytes, c.bytes, CONFIG_BLOCK_SIZE) == 0);
    // Every byte but the index, which names the record's place.
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
        FUZZ_CHECK(back.timing[i].index() == quint32(i));
        FUZZ_CHECK(std::memcmp(back.timing[i].bytes + TimingWire::CHANNEL_BASE, setup.timing[i].bytes + TimingWire::CHANNEL_BASE,
                               TIMING_RECORD_SIZE - TimingWire::CHANNEL_BASE) == 0);
    }
    return 0;
}

int FirmwareImageLoad(const uint8_t *data, size_t size)
{
    // A new file for every input: a file cut to nothing and written again is flushed to disk
    // on close by some file systems, which would make the run wait on the disk.
    const QByteArray bytes = bytesOf(data, size);
    QTemporaryFile file;
    // The flush has to come before Load, which opens the file by name and would not see bytes
    // still in this object's buffer.
    FUZZ_CHECK(file.open() && file.write(bytes) == bytes.size() && file.flush());

    FirmwareImage image;
    const FirmwareImage::Check check = image.Load(file.fileName());
    if (bytes.isEmpty()) {
        // An empty file has a result of its own, together with a text for the operator.
        FUZZ_CHECK(check == FirmwareImage::Check::Empty);
        FUZZ_CHECK(image.Size() == 0 && image.BlockCount() == 0 && image.Block(0).isEmpty());
        FUZZ_CHECK(!image.CheckText(check).isEmpty());
        return 0;
    }
    // Any other input, up to the cap in bytesOf, has to load: neither Unreadable nor TooLarge is
    // accepted.
    FUZZ_CHECK(check == FirmwareImage::Check::Ok && image.CheckText(check).isEmpty());
    FUZZ_CHECK(image.Size() == bytes.size());
    const int count = image.BlockCount();
    // Rounds up: 1 byte and FW_BLOCK_SIZE bytes both make one block, and one byte more makes two.
    FUZZ_CHECK(count == (bytes.size() + FW_BLOCK_SIZE - 1) / FW_BLOCK_SIZE);
    // The blocks put together are the file: full blocks, and a last one of what is left.
    QByteArray joined;
    for (int i = 0; i < count; ++i) {
        const QByteArray block = image.Block(i);
        FUZZ_CHECK(block.size() == (i + 1 < count ? FW_BLOCK_SIZE : bytes.size() - i * FW_BLOCK_SIZE));
        joined += block;
    }
    FUZZ_CHECK(joined == bytes);
    // Indexes just outside the range on either side give an empty block.
    FUZZ_CHECK(image.Block(-1).isEmpty() && image.Block(count).isEmpty());

    // A refused file leaves nothing of the one before.
    FUZZ_CHECK(image.Load(file.fileName() + QStringLiteral(".missing")) == FirmwareImage::Check::Unreadable);
    FUZZ_CHECK(image.Size() == 0 && image.BlockCount() == 0);
    return 0;
}

int SetupFile(const uint8_t *data, size_t size)
{
    // Declared first and so destroyed last: leak checks stay off until the other locals are gone.
    const JsonLeaksIgnored leaks;
    const QByteArray json = bytesOf(data, size);
    HubSetup read;
    // Marks the configuration block, to show below that a refused file did not write to it.
    std::memset(read.config.bytes, MARK, sizeof read.config.bytes);
    QString error;
    if (!HubSetup::FromJson(json, &read, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(untouched(read.config));
        return 0;
    }
    FUZZ_CHECK(read.source.kind <= 255);
    FUZZ_CHECK(!read.hasName || HubSetup::NameProblem(read.name).isEmpty());
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i)
        FUZZ_CHECK(read.timing[i].index() == quint32(i));

    // A file that was taken is written again the same way, and that is taken too.
    const QByteArray again = read.ToJson();
    HubSetup back;
    if (!HubSetup::FromJson(again, &back, &error)) {
        std::fprintf(stderr, "a setup written again was refused: %s\n", qPrintable(error));
        std::abort();
    }
    FUZZ_CHECK(back.hasName == read.hasName && back.name == read.name);
    FUZZ_CHECK(std::memcmp(back.config.bytes, read.config.bytes, CONFIG_BLOCK_SIZE) == 0);
    // Whole records are compared, index included, because the check above has shown that each
    // index already equals its place.
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i)
        FUZZ_CHECK(std::memcmp(back.timing[i].bytes, read.timing[i].bytes, TIMING_RECORD_SIZE) == 0);
    // Writing settles after one pass: read back and written again, the text is the same byte for
    // byte.
    FUZZ_CHECK(back.ToJson() == again);
    return 0;
}

int LinkFrames(const uint8_t *data, size_t size)
{
    // The bytes arrive in pieces of any size; a frame is taken only once it is whole.
    QByteArray buffer;
    const QByteArray all = bytesOf(data, size);
    // The first byte sets the piece size, 1 to 7, and is still part of the stream: 9 gives 1 + 9 %
    // 7 = 3. An empty input has no first byte to read.
    const int step = size > 0 ? 1 + data[0] % 7 : 1;
    for (int at = 0; at < all.size(); at += step) {
        buffer += all.mid(at, step);
        // Takes frames until the buffer holds no whole one, as the stream's receiver may not leave
        // a finished frame waiting for the next piece.
        for (;;) {
            const QByteArray before = buffer;
            ::LinkFrames::Frame f;
            // The leading :: names the global LinkFrames, apart from this function of the same
            // name.
            const ::LinkFrames::Taken taken = ::LinkFrames::Take(buffer, f);
            if (taken == ::LinkFrames::Taken::NeedMore) {
                // An unfinished frame must stay in the buffer untouched, since the next piece is
                // appended to it.
                FUZZ_CHECK(buffer == before);
                break;
            }
            if (taken == ::LinkFrames::Taken::Bad)
                return 0;  // the connection ends here
            // A frame taken is the bytes it came from, and reads back the same.
            FUZZ_CHECK(buffer.size() < before.size());
            // The encoded frame has to read back as exactly one frame with no bytes left over. The
            // two frames are then compared by their encodings, which covers every field that is
            // sent.
            QByteArray again = ::LinkFrames::Encode(f);
            ::LinkFrames::Frame back;
            FUZZ_CHECK(::LinkFrames::Take(again, back) == ::LinkFrames::Taken::Frame && again.isEmpty());
            FUZZ_CHECK(::LinkFrames::Encode(back) == ::LinkFrames::Encode(f));
            FUZZ_CHECK(f.request.bytes.size() <= 65507 && f.discovery.adapters.size() <= 256);
        }
    }
    return 0;
}

int HubSet(const uint8_t *data, size_t size)
{
    const JsonLeaksIgnored leaks;
    const QByteArray json = bytesOf(data, size);
    QVector<HubModel> hubs(1);
    // The list starts with one hub carrying a known serial, so a refused file can be seen to leave
    // the caller's list alone.
    hubs[0].serial = 0xA5A5A5A5u;
    QString error;
    if (!HubSetParser::parse(json, &hubs, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(hubs.size() == 1 && hubs[0].serial == 0xA5A5A5A5u);
        return 0;
    }
    FUZZ_CHECK(!hubs.isEmpty() && hubs.size() <= 32);
    QSet<quint32> addresses;
    for (const HubModel &hub : qAsConst(hubs)) {
        // Emulated hubs answer on loopback only, each on its own address.
        FUZZ_CHECK((hub.address >> 24) == 127 && !addresses.contains(hub.address));
        addresses.insert(hub.address);
        FUZZ_CHECK(hub.name.size() <= SET_NAME_SIZE);
        FUZZ_CHECK(hub.config.size() == CONFIG_BLOCK_SIZE);
        for (const QByteArray &record : hub.timing)
            FUZZ_CHECK(record.size() == TIMING_RECORD_SIZE);
        // A patch's key is an offset into the status payload, so its limit depends on the kind: a
        // twelve-port hub's reply is longer, counted here without its header.
        const int payload = hub.isTwelvePort() ? REPLY_GET_STATUS_TWELVE - HEADER_SIZE : STATUS_BLOCK_SIZE;
        for (auto it = hub.statusPatch.begin(); it != hub.statusPatch.end(); ++it)
            FUZZ_CHECK(it.key() >= 0 && it.key() < payload && it.value() >= 0 && it.value() <= 255);
        for (const ModuleModel &m : hub.modules)
            FUZZ_CHECK(m.type >= 0 && m.type <= 255);
    }
    // Needs a loop of its own: replyFrom may equal the address of a hub further down the list, so
    // all addresses have to be collected first.
    for (const HubModel &hub : qAsConst(hubs))
        FUZZ_CHECK(hub.faults.replyFrom == 0 || !addresses.contains(hub.faults.replyFrom));
    return 0;
}

// The table is static, so the pointer stays valid for the whole run. count may be null. A target
// missing from the table cannot be found by name.
const Entry *All(int *count)
{
    static const Entry entries[] = {
        {"discovery_reply", &DiscoveryReply}, {"status_reply", &StatusReply},
        {"config_reply", &ConfigReply},       {"timing_reply", &TimingReply},
        {"base_info_reply", &BaseInfoReply},  {"fw_data_reply", &FwDataReply},
        {"reply_routing", &ReplyRouting},     {"telnet_receive", &TelnetReceive},
        {"startup_ini", &StartupIniRewrite},  {"base_status", &BaseStatusRows},
        {"config_fields", &ConfigFieldsDecode}, {"firmware_image", &FirmwareImageLoad},
        {"setup_file", &SetupFile},           {"hub_set", &HubSet},
        {"link_frames", &LinkFrames},
    };
    if (count)
        *count = int(sizeof entries / sizeof entries[0]);
    return entries;
}

}  // namespace FuzzTargets
