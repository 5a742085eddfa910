/*
 * Builds the hub's request datagrams and decodes its replies into the program's blocks, keeping no
 * state between calls. Request builders lay out a payload and pass it, directly or through another
 * builder, to BuildRequest for the header. Reply decoders check ReplyAccepted and the length
 * before they write to the caller's output, so a false return leaves that output untouched;
 * DecodeDiscovery instead walks fixed-size slots and skips those without the discovery magic.
 * Timing records cross between ns and hub units in TimingToWire and TimingFromWire, and
 * twelve-port battery records are rewritten into slot 3 of the status block.
 */
#include "hub/protocol/HubCommands.h"

#include <algorithm>
#include <cstring>

namespace HubCommands {

using namespace HubBytes;

namespace {
const quint8 *data(const QByteArray &a) { return reinterpret_cast<const quint8 *>(a.constData()); }

// The same 100 bytes in the other form; the caller then converts what differs.
template <class To, class From>
To sameBytes(const From &from)
{
    // Starts without defined bytes for TimingWire, so the copy must cover the whole record. For
    // TimingRecord, timeHigh starts at zero and is not part of the copy.
    To to;
    std::memcpy(to.bytes, from.bytes, TIMING_RECORD_SIZE);
    return to;
}
}  // namespace

// ---- units --------------------------------------------------------------------------------

quint8 LevelToWire(int level) { return quint8((level * 102) / 10); }

// Adding 51, half of 102, rounds to the nearest level, which undoes the rounding down in
// LevelToWire: level 3 goes out as 306 / 10 = 30 and returns as 351 / 102 = 3. Levels 0 to 25 all
// survive this round trip, but many wire bytes share one level.
int LevelFromWire(quint8 wire) { return (int(wire) * 10 + 51) / 102; }

// Index, presets and the unused bytes pass through unconverted. Without a held record, each level
// is computed afresh.
TimingWire TimingToWire(const TimingRecord &system, const TimingWire *held)
{
    // Every held time reads in ns as its units times 100, and so goes back as the held units;
    // a time set between two steps of 100 ns goes out as the step below it.
    TimingWire wire = sameBytes<TimingWire>(system);
    for (int c = 0; c < TimingRecord::CHANNEL_COUNT; ++c) {
        // The cast cannot overflow, because setTime caps times at MAX_TIME_NS, which is 2^32 - 1
        // units. A period of 12,345 ns becomes 123 units.
        wire.setPeriod(c, quint32(system.period(c) / 100));
        wire.setExposure(c, quint32(system.exposure(c) / 100));
        wire.setPhase(c, quint32(system.phase(c) / 100));
        // An unedited level keeps the hub's exact byte. A held 33 reads as level 3, which
        // LevelToWire would send as 30; comparing levels instead of bytes lets 33 go back.
        const bool levelKept = held && system.level(c) == LevelFromWire(held->level(c));
        wire.setLevel(c, levelKept ? held->level(c) : LevelToWire(system.level(c)));
    }
    return wire;
}

TimingRecord TimingFromWire(const TimingWire &wire)
{
    // Until the loop below has run, the copied time fields still hold 100-ns units and must not be
    // read as ns.
    TimingRecord system = sameBytes<TimingRecord>(wire);
    for (int c = 0; c < TimingRecord::CHANNEL_COUNT; ++c) {
        // Widening before the multiplication matters: a 32-bit product would wrap above 42,949,672
        // units, about 4.3 s.
        system.setPeriod(c, qint64(wire.period(c)) * 100);
        system.setExposure(c, qint64(wire.exposure(c)) * 100);
        system.setPhase(c, qint64(wire.phase(c)) * 100);
        system.setLevel(c, quint8(LevelFromWire(wire.level(c))));
    }
    return system;
}

// The records must not point into status itself: the entry written here starts at offset 40 + 3 *
// 24 = 112, just where record 0 lies in the payload, so writes would destroy bytes still to be
// read.
void RewriteTwelvePortBattery(StatusBlock &status, const quint8 *record0, const quint8 *record1)
{
    const int base = StatusBlock::slotOffset(3);
    quint8 *s = status.bytes;
    s[base + StatusBlock::SLOT_TYPE] = MODULE_TWELVE_BATTERY;
    const quint8 *records[2] = {record0, record1};
    for (int j = 0; j < 2; ++j) {
        const quint8 *rec = records[j];
        setU16(s, base + StatusBlock::TBAT_FULL + 2 * j, u16be(rec, 0));
        s[base + StatusBlock::TBAT_LEVEL + j] = rec[2];
        setU16(s, base + StatusBlock::TBAT_REMAINING + 2 * j, u16be(rec, 3));
        setU16(s, base + StatusBlock::TBAT_VOLTAGE + 2 * j, u16be(rec, 5));
        // The sign survives the unsigned helpers because only the byte order changes: -500 mA
        // arrives as FE 0C, is stored as 0C FE, and slotI16 reads -500 again.
        setU16(s, base + StatusBlock::TBAT_CURRENT + 2 * j, u16be(rec, 7));
        s[base + StatusBlock::TBAT_TEMP + j] = rec[9];
    }
}

// ---- builders -----------------------------------------------------------------------------

QByteArray BuildRequest(quint8 code, const void *payload, int payloadLength)
{
    // A negative length counts as no payload. A null payload with a positive length still yields a
    // datagram of that size, with zeros in the payload.
    payloadLength = qMax(payloadLength, 0);
    QByteArray r(HEADER_SIZE + payloadLength, '\0');
    quint8 *p = reinterpret_cast<quint8 *>(r.data());
    std::memcpy(p + HDR_MAGIC, REQUEST_MAGIC, MAGIC_SIZE);
    // The length covers the header too, so a timing write stores 510 as FE 01. The zero fill
    // already supplies the remaining header bytes.
    setU16(p, HDR_LENGTH, quint16(r.size()));
    p[HDR_COMMAND] = code;
    if (payload && payloadLength > 0)
        std::memcpy(p + HDR_PAYLOAD, payload, size_t(payloadLength));
    return r;
}

QByteArray BuildSetConfig(const ConfigBlock &config)
{
    return BuildRequest(CMD_SET_CONFIG, config.bytes, CONFIG_BLOCK_SIZE);
}

QByteArray BuildGetConfig() { return BuildRequest(CMD_GET_CONFIG); }
QByteArray BuildGetStatus() { return BuildRequest(CMD_GET_STATUS); }
QByteArray BuildRelease() { return BuildRequest(CMD_RELEASE); }
QByteArray BuildGetBaseInfo() { return BuildRequest(CMD_GET_BASE_INFO); }
QByteArray BuildDiscover() { return BuildRequest(CMD_DISCOVER); }

// Converts without held records, so a level byte between two steps is not preserved. A caller that
// must return such bytes converts with TimingToWire itself and uses BuildSetTimingWire.
QByteArray BuildSetTiming(const TimingRecord records[TIMING_RECORD_COUNT])
{
    TimingWire wire[TIMING_RECORD_COUNT];
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i)
        wire[i] = TimingToWire(records[i]);
    return BuildSetTimingWire(wire);
}

QByteArray BuildSetTimingWire(const TimingWire wire[TIMING_RECORD_COUNT])
{
    quint8 payload[TIMING_RECORD_COUNT * TIMING_RECORD_SIZE];
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i)
        std::memcpy(payload + i * TIMING_RECORD_SIZE, wire[i].bytes, TIMING_RECORD_SIZE);
    return BuildRequest(CMD_SET_TIMING, payload, sizeof payload);
}

QByteArray BuildGetTiming(quint32 index)
{
    quint8 payload[4];
    setU32(payload, 0, index);
    return BuildRequest(CMD_GET_TIMING, payload, sizeof payload);
}

QByteArray BuildSetName(const QString &name)
{
    quint8 field[SET_NAME_SIZE] = {};
    // Cutting before the conversion is enough, since Latin-1 gives one byte per QString code unit.
    // Shorter names keep the zeros of the field behind them.
    const QByteArray latin = name.left(SET_NAME_SIZE).toLatin1();
    std::memcpy(field, latin.constData(), size_t(qMin(latin.size(), SET_NAME_SIZE)));
    return BuildRequest(CMD_SET_NAME, field, sizeof field);
}

QByteArray BuildFwBegin(quint16 blockCount, quint16 image)
{
    quint8 payload[REQ_FW_BEGIN - HEADER_SIZE] = {};
    // The FW_ and REBOOT_ offsets count from the start of the datagram, so the header size comes
    // off when indexing a bare payload: the image number at 12 lands at payload byte 2.
    setU16(payload, FW_BEGIN_BLOCKS - HEADER_SIZE, blockCount);
    setU16(payload, FW_BEGIN_IMAGE - HEADER_SIZE, image);
    return BuildRequest(CMD_FW_BEGIN, payload, sizeof payload);
}

QByteArray BuildFwData(quint32 blockIndex, const void *data, int length)
{
    quint8 payload[REQ_FW_DATA - HEADER_SIZE] = {};
    setU32(payload, FW_DATA_INDEX - HEADER_SIZE, blockIndex);
    // The request keeps its full 270 bytes whatever the length: 100 bytes of data are followed by
    // 156 zeros, and anything beyond 256 is dropped.
    const int n = qBound(0, length, FW_BLOCK_SIZE);
    if (data && n > 0)
        std::memcpy(payload + (FW_DATA_BYTES - HEADER_SIZE), data, size_t(n));
    return BuildRequest(CMD_FW_DATA, payload, sizeof payload);
}

QByteArray BuildReboot(quint16 image)
{
    quint8 payload[REQ_REBOOT - HEADER_SIZE] = {};
    setU16(payload, REBOOT_IMAGE - HEADER_SIZE, image);
    return BuildRequest(CMD_REBOOT, payload, sizeof payload);
}

// ---- decoders -----------------------------------------------------------------------------
// A reply must at least carry its status byte; a read must carry the whole block it replaces,
// so a truncated datagram never turns into a block of zeros.

bool ReplyAccepted(const QByteArray &reply)
{
    // The size test must come first, as it guards the read of byte 9.
    return reply.size() > HDR_STATUS && data(reply)[HDR_STATUS] == 0;
}

bool DecodeConfigReply(const QByteArray &reply, ConfigBlock &config)
{
    if (!ReplyAccepted(reply) || reply.size() < HDR_PAYLOAD + CONFIG_BLOCK_SIZE)
        return false;
    std::memcpy(config.bytes, data(reply) + HDR_PAYLOAD, CONFIG_BLOCK_SIZE);
    return true;
}

int StatusReplyCapacity(quint32 kind)
{
    return kind == KIND_TWELVE_PORT ? REPLY_GET_STATUS_TWELVE : REPLY_GET_STATUS;
}

bool DecodeStatusReply(const QByteArray &reply, quint32 kind, StatusBlock &status)
{
    // The short size is the minimum for twelve-port hubs too; the longer form is told apart below
    // by its length.
    if (!ReplyAccepted(reply) || reply.size() < REPLY_GET_STATUS)
        return false;
    const quint8 *payload = data(reply) + HDR_PAYLOAD;
    std::memcpy(status.bytes, payload, STATUS_BLOCK_SIZE);
    if (kind != KIND_TWELVE_PORT)
        return true;
    if (reply.size() >= REPLY_GET_STATUS_TWELVE) {
        // Reads from the reply, not from the copied block: record 1 spans payload bytes 128 to
        // 143, while the block ends at 135.
        RewriteTwelvePortBattery(status, payload + TWELVE_BATTERY_RECORD,
                                 payload + TWELVE_BATTERY_RECORD + TWELVE_BATTERY_RECORD_SIZE);
    } else {
        // A twelve-port hub that sends the short status has no battery records to give: its
        // battery entry stays empty rather than showing bytes that mean something else.
        std::memset(status.bytes + StatusBlock::slotOffset(3), 0, StatusBlock::SLOT_SIZE);
    }
    return true;
}

bool DecodeTimingReply(const QByteArray &reply, TimingRecord &record)
{
    // Decoding into a local first keeps record unchanged when the reply is refused or too short.
    TimingWire wire;
    if (!DecodeTimingWire(reply, wire))
        return false;
    record = TimingFromWire(wire);
    return true;
}

bool DecodeTimingWire(const QByteArray &reply, TimingWire &wire)
{
    if (!ReplyAccepted(reply) || reply.size() < HDR_PAYLOAD + TIMING_RECORD_SIZE)
        return false;
    std::memcpy(wire.bytes, data(reply) + HDR_PAYLOAD, TIMING_RECORD_SIZE);
    return true;
}

bool DecodeBaseInfoReply(const QByteArray &reply, int &ptpMode, quint32 &ptpAddress,
                         quint32 &ptpSecondAddress)
{
    if (!ReplyAccepted(reply) || reply.size() < BASE_INFO_MIN_REPLY)
        return false;
    const quint8 *p = data(reply);
    // The mode is passed on raw, so the caller must handle values other than 0 and 1.
    ptpMode = p[BASE_INFO_PTP_MODE];
    ptpAddress = u32(p, BASE_INFO_PTP_ADDRESS);
    ptpSecondAddress = u32(p, BASE_INFO_PTP_SECOND);
    return true;
}

bool DecodeFwDataReply(const QByteArray &reply, quint32 blockIndex)
{
    // Needs 14 bytes before the echo can be read. An accepted reply that echoes another block's
    // index does not confirm this one.
    return ReplyAccepted(reply) && reply.size() >= FW_DATA_ECHO + 4 &&
           u32(data(reply), FW_DATA_ECHO) == blockIndex;
}

// replyArea must hold count slots of DISCOVERY_SLOT_SIZE bytes, with sources in the same order.
// Returns the number of records filled, at most capacity.
int DecodeDiscovery(const quint8 *replyArea, const ReplySource *sources, int count,
                    HubInfo *records, int capacity)
{
    int written = 0;
    for (int p = 1; p <= count && written < capacity; ++p) {
        const quint8 *r = replyArea + size_t(p - 1) * DISCOVERY_SLOT_SIZE;
        if (std::memcmp(r, DISCOVERY_MAGIC, MAGIC_SIZE) != 0)
            continue;  // still counts for the "ZOQ Hub %d" numbering
        const ReplySource &src = sources[p - 1];
        HubInfo &h = records[written++];
        std::memset(&h, 0, sizeof h);
        h.recordSize = sizeof(HubInfo);
        // Numbers the accepted hubs from 1 without gaps, unlike p: if the first reply is skipped,
        // the second gets list index 1 but the fallback name "ZOQ Hub 2".
        h.listIndex = quint32(written);
        h.serial = u32(r, DISC_SERIAL);
        h.hubId2 = u32(r, DISC_HUB_ID2);
        h.kind = r[DISC_KIND];
        h.fwMajor = r[DISC_FW_MAJOR];
        h.fwMinor = r[DISC_FW_MINOR];
        h.fwBuild = r[DISC_FW_BUILD];
        h.hubAddress = src.hubAddress;
        h.hubMask = src.hubMask;
        h.adapterAddress = src.adapterAddress;
        h.adapterMask = src.adapterMask;
        const quint8 first = r[DISC_NAME];
        // Only the first byte decides; a zero from a padded short reply leads to the fallback
        // name.
        if (first >= 0x20 && first <= 0x7E) {
            std::memcpy(h.name, r + DISC_NAME, DISC_NAME_SIZE);
        } else {
            const QByteArray fallback = QByteArray("ZOQ Hub ") + QByteArray::number(p);
            std::memcpy(h.name, fallback.constData(), size_t(qMin(fallback.size(), HubInfo::NAME_SIZE - 1)));
        }
        // The 63 copied name bytes may contain no zero, so the terminator is set explicitly.
        h.name[HubInfo::NAME_SIZE - 1] = '\0';
    }
    return written;
}

}  // namespace HubCommands
