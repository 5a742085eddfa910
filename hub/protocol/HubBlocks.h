#pragma once

// The hub wire protocol in one place: packet header, command codes, request and reply sizes,
// timeouts, and the byte layout of the three data blocks (status, configuration, timing).
// The program and the hub emulator both build and read bytes through these names only.
// Multi-byte numbers are little-endian unless a name says BE.

#include <QtGlobal>

#include <cstring>

// ---------------------------------------------------------------------------------------------
// Ports, header, magic

constexpr quint16 HUB_PORT = 8887;    // every hub listens here
constexpr quint16 LOCAL_PORT = 9999;  // the program sends from here

constexpr int HEADER_SIZE = 10;
constexpr int HDR_MAGIC = 0;     // 4 bytes: "$ZOQ" in requests, "*ZOQ" in discovery replies
constexpr int HDR_LENGTH = 4;    // u16, whole datagram including the header (requests)
constexpr int HDR_COMMAND = 6;   // command code (requests)
constexpr int HDR_ZERO16 = 7;    // u16 zero
constexpr int HDR_STATUS = 9;    // replies: 0 accepted, anything else refused; requests: 0
constexpr int HDR_PAYLOAD = 10;  // payload starts here

constexpr int MAGIC_SIZE = 4;
constexpr char REQUEST_MAGIC[MAGIC_SIZE + 1] = "$ZOQ";
constexpr char DISCOVERY_MAGIC[MAGIC_SIZE + 1] = "*ZOQ";

constexpr int MAX_DATAGRAM = 1024;  // largest datagram of the protocol

// ---------------------------------------------------------------------------------------------
// Commands

constexpr quint8 CMD_SET_CONFIG = 1;
constexpr quint8 CMD_GET_CONFIG = 2;
constexpr quint8 CMD_GET_STATUS = 3;
constexpr quint8 CMD_SET_TIMING = 10;
constexpr quint8 CMD_GET_TIMING = 11;
constexpr quint8 CMD_RELEASE = 20;
constexpr quint8 CMD_SET_NAME = 22;
constexpr quint8 CMD_GET_BASE_INFO = 25;
constexpr quint8 CMD_FW_BEGIN = 50;
constexpr quint8 CMD_FW_DATA = 51;
constexpr quint8 CMD_REBOOT = 52;
constexpr quint8 CMD_DISCOVER = 255;

// Block sizes
constexpr int STATUS_BLOCK_SIZE = 136;
constexpr int CONFIG_BLOCK_SIZE = 96;
constexpr int TIMING_RECORD_SIZE = 100;
constexpr int TIMING_RECORD_COUNT = 5;  // record 0 the base, 1 to 4 the slots

// Request lengths (header included)
constexpr int REQ_SET_CONFIG = HEADER_SIZE + CONFIG_BLOCK_SIZE;                         // 106
constexpr int REQ_GET_CONFIG = HEADER_SIZE;                                             // 10
constexpr int REQ_GET_STATUS = HEADER_SIZE;                                             // 10
constexpr int REQ_SET_TIMING = HEADER_SIZE + TIMING_RECORD_COUNT * TIMING_RECORD_SIZE;  // 510
constexpr int REQ_GET_TIMING = HEADER_SIZE + 4;                                         // 14
constexpr int REQ_RELEASE = HEADER_SIZE;                                                // 10
constexpr int REQ_SET_NAME = HEADER_SIZE + 64;                                          // 74
constexpr int REQ_GET_BASE_INFO = HEADER_SIZE;                                          // 10
constexpr int REQ_FW_BEGIN = HEADER_SIZE + 6;                                           // 16
constexpr int REQ_FW_DATA = HEADER_SIZE + 4 + 256;                                      // 270
constexpr int REQ_REBOOT = HEADER_SIZE + 6;                                             // 16
constexpr int REQ_DISCOVER = HEADER_SIZE;                                               // 10

// Reply capacities (a longer reply fails the exchange)
constexpr int REPLY_SET_CONFIG = 10;
constexpr int REPLY_GET_CONFIG = HEADER_SIZE + CONFIG_BLOCK_SIZE;  // 106
constexpr int REPLY_GET_STATUS = HEADER_SIZE + STATUS_BLOCK_SIZE;  // 146
constexpr int REPLY_GET_STATUS_TWELVE = 154;                       // twelve-port hub
constexpr int REPLY_SET_TIMING = 10;
constexpr int REPLY_GET_TIMING = HEADER_SIZE + TIMING_RECORD_SIZE;  // 110
constexpr int REPLY_SET_NAME = 10;
constexpr int REPLY_GET_BASE_INFO = 42;
constexpr int REPLY_FW_BEGIN = 10;
constexpr int REPLY_FW_DATA = 16;
constexpr int REPLY_REBOOT = 10;

// Timeouts in ms
constexpr int TIMEOUT_SET_CONFIG = 2000;
constexpr int TIMEOUT_GET_CONFIG = 2000;
constexpr int TIMEOUT_GET_STATUS = 3000;
constexpr int TIMEOUT_SET_TIMING = 2000;
constexpr int TIMEOUT_GET_TIMING = 2000;
constexpr int TIMEOUT_SET_NAME = 2000;
constexpr int TIMEOUT_GET_BASE_INFO = 1500;
constexpr int TIMEOUT_FW_BEGIN = 1000;
constexpr int TIMEOUT_FW_DATA = 1000;
constexpr int TIMEOUT_REBOOT = 1000;
constexpr int WAIT_AFTER_WRITE_MS = 200;  // pause after config, timing, firmware begin, reboot
// The program's own waits (TimingPolicy hands them out, scaled in tests)
constexpr int REDISCOVER_DELAY_MS = 3000;  // rediscovery after an address change
constexpr int REFRESH_START_MS = 3000;     // what the refresh timer starts with: it reads every 16 ticks, 3.2 s
constexpr int REFRESH_TICK_MS = 200;       // the refresh timer counts its period in these
constexpr int PULSE_GAP_MS = 300;          // mini hub timing-mode pulse

// Request payload offsets (from the start of the datagram)
constexpr int GET_TIMING_INDEX = 10;     // u32 record index 0 to 4
constexpr int SET_NAME_FIELD = 10;       // 64 bytes Latin-1, zero-padded, no terminator at 64
constexpr int SET_NAME_SIZE = 64;
constexpr int FW_BEGIN_BLOCKS = 10;      // u16 block count
constexpr int FW_BEGIN_IMAGE = 12;       // u16 image number
constexpr int FW_DATA_INDEX = 10;        // u32 block index
constexpr int FW_DATA_BYTES = 14;        // 256 bytes
constexpr int FW_BLOCK_SIZE = 256;
constexpr int FW_DATA_ECHO = 10;         // reply: u32 echoed block index
constexpr int REBOOT_IMAGE = 12;         // u16 image number

// CMD_GET_BASE_INFO reply
constexpr int BASE_INFO_PTP_MODE = 10;       // 0 Secondary, 1 Master, else not available
constexpr int BASE_INFO_PTP_ADDRESS = 11;    // u32, 0 and 0xFFFFFFFF mean none
constexpr int BASE_INFO_PTP_SECOND = 15;     // u32
constexpr int BASE_INFO_MIN_REPLY = 19;      // bytes needed to carry the three fields

// Twelve-port hub status reply: two 16-byte big-endian battery records in the payload
constexpr int TWELVE_BATTERY_RECORD = 112;   // payload offset of record 0; record 1 follows
constexpr int TWELVE_BATTERY_RECORD_SIZE = 16;

// ---------------------------------------------------------------------------------------------
// Discovery reply (first 98 bytes used, shorter replies padded with zeros)

constexpr int DISCOVERY_SLOT_SIZE = 98;
constexpr int DISCOVERY_MAX_REPLIES = 16;
constexpr int DISCOVERY_WINDOW_MS = 1500;
constexpr int DISC_SERIAL = 10;      // u32
constexpr int DISC_HUB_ID2 = 14;     // u32
constexpr int DISC_FW_MAJOR = 18;
constexpr int DISC_FW_MINOR = 19;
constexpr int DISC_FW_BUILD = 20;
constexpr int DISC_KIND = 21;
constexpr int DISC_NAME = 34;        // 63 bytes of text when byte 34 is printable ASCII
constexpr int DISC_NAME_SIZE = 63;

// Hub kinds (HubInfo::kind)
constexpr quint32 KIND_MINI_FIRST = 10;
constexpr quint32 KIND_MINI_LAST = 19;
constexpr quint32 KIND_TWELVE_PORT = 20;

// Module type codes (status slot entry byte 0)
constexpr quint8 MODULE_NONE = 0;
constexpr quint8 MODULE_LUMO_CAMERA_HUB = 1;
constexpr quint8 MODULE_VIRA_CAMERA_HUB = 2;
constexpr quint8 MODULE_LIGHT_CONTROLLER = 3;
constexpr quint8 MODULE_MINI_SERVER = 4;
constexpr quint8 MODULE_RACK_BATTERY = 6;
constexpr quint8 MODULE_MINI_CAMERA = 20;
constexpr quint8 MODULE_MINI_AUX_LIGHT = 21;
constexpr quint8 MODULE_MINI_TOP_BATTERY = 22;
constexpr quint8 MODULE_MINI_BOTTOM_BATTERY = 23;
constexpr quint8 MODULE_TWELVE_CAMERA = 30;
constexpr quint8 MODULE_TWELVE_BATTERY = 31;

// ---------------------------------------------------------------------------------------------
// Little helpers for reading and writing numbers in a byte array

namespace HubBytes {
inline quint16 u16(const quint8 *p, int off) { return quint16(p[off] | (p[off + 1] << 8)); }
inline qint16 i16(const quint8 *p, int off) { return qint16(u16(p, off)); }
inline quint16 u16be(const quint8 *p, int off) { return quint16((p[off] << 8) | p[off + 1]); }
inline quint32 u32(const quint8 *p, int off)
{
    return quint32(p[off]) | (quint32(p[off + 1]) << 8) | (quint32(p[off + 2]) << 16) |
           (quint32(p[off + 3]) << 24);
}
inline void setU16(quint8 *p, int off, quint16 v)
{
    p[off] = quint8(v);
    p[off + 1] = quint8(v >> 8);
}
inline void setU16be(quint8 *p, int off, quint16 v)
{
    p[off] = quint8(v >> 8);
    p[off + 1] = quint8(v);
}
inline void setU32(quint8 *p, int off, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[off + i] = quint8(v >> (8 * i));
}
}  // namespace HubBytes

// ---------------------------------------------------------------------------------------------
// Status block: payload of the CMD_GET_STATUS reply

struct StatusBlock
{
    // base area
    static constexpr int REVISION = 1;          // high nibble major, low nibble minor
    static constexpr int READY = 2;             // 0xFF when every base port is ready
    static constexpr int CONNECTOR_MV = 3;      // u16; rack main / mini power connector
    static constexpr int AUX_MV = 5;            // u16, rack only
    static constexpr int BACKUP14_MV = 7;       // u16, rack only
    static constexpr int DC14_MV = 9;           // u16, rack only
    static constexpr int DC48_MV = 11;          // u16, rack only
    static constexpr int BOARD_TEMP = 13;       // degC, 255 = not available
    static constexpr int REMOTE_TEMP_LOW = 14;  // degC, 255 = not available
    static constexpr int REMOTE_TEMP_HIGH = 15;
    static constexpr int ERROR = 16;            // 0 none, 0x10 no modules, else error code
    static constexpr int POWER_STATUS = 17;     // rack only
    static constexpr int ENABLE_BITS = 18;
    static constexpr int SIGNAL_REGS = 19;      // five bytes 19 to 23
    static constexpr int SIGNAL_REG_COUNT = 5;
    static constexpr int TWELVE_FLAGS = 20;     // twelve-port hub flag byte
    static constexpr int COMM_ROUTER = 24;
    static constexpr int CONFIG_REGS = 25;      // config registers 1 to 3
    static constexpr int IMPACT_COUNT = 28;
    static constexpr int CONFIG_REG4 = 29;
    static constexpr int MINI_FLAGS = 30;       // mini hub flag byte

    // TWELVE_FLAGS bits
    static constexpr quint8 TW_PTP_ENABLED = 0x01;   // camera port 11 disabled
    static constexpr quint8 TW_WIFI_ENABLED = 0x02;  // camera port 12 disabled
    static constexpr quint8 TW_DIFF_TRIGGER = 0x10;
    static constexpr quint8 TW_DIFF_SYNC_IN = 0x20;
    static constexpr quint8 TW_TRIGGER_TERM = 0x40;
    static constexpr quint8 TW_SYNC_IN_TERM = 0x80;
    // MINI_FLAGS bits
    static constexpr quint8 MINI_BATTERY_TOP = 0x01;
    static constexpr quint8 MINI_BATTERY_BOTTOM = 0x02;
    static constexpr quint8 MINI_DIFF_TRIGGER_IN = 0x04;
    static constexpr quint8 MINI_DIFF_SYNC_IN = 0x08;
    static constexpr quint8 MINI_DIFF_SYNC_OUT = 0x10;
    static constexpr quint8 MINI_TRIGGER_TERM = 0x20;
    static constexpr quint8 MINI_SYNC_IN_TERM = 0x40;

    // slot entries: slot i (0 to 3) at SLOT_BASE + SLOT_SIZE * i
    static constexpr int SLOT_BASE = 40;
    static constexpr int SLOT_SIZE = 24;
    static constexpr int SLOT_COUNT = 4;
    // offsets inside a slot entry (every module except batteries)
    static constexpr int SLOT_TYPE = 0;
    static constexpr int SLOT_REVISION = 1;
    static constexpr int SLOT_GLOBAL_READY = 2;  // 0xFF = ready
    static constexpr int SLOT_PORT_READY = 3;    // two bits per port: port j in bits 2j, 2j+1
    static constexpr int SLOT_TEMP1 = 4;         // 255 = not available
    static constexpr int SLOT_TEMP2 = 5;
    static constexpr int SLOT_MAIN_MA = 6;       // u16
    static constexpr int SLOT_AUX_MA = 8;        // u16
    static constexpr int SLOT_ERROR = 10;
    static constexpr int SLOT_CONFIG_REGS = 11;  // four bytes; light controller flags in low nibble
    // rack battery (type 6)
    static constexpr int RBAT_REVISION = 1;
    static constexpr int RBAT_STATUS = 3;
    static constexpr int RBAT_MODULE_TEMP = 4;   // 255 = not available
    static constexpr int RBAT_CELLS_TEMP = 5;    // 255 = not available
    static constexpr int RBAT_CURRENT = 6;       // i16 mA, positive while charging
    static constexpr int RBAT_VOLTAGE = 8;       // u16 mV
    static constexpr int RBAT_LEVEL = 10;        // percent
    // mini hub battery (types 22, 23)
    static constexpr int MBAT_SERIAL = 1;        // u16
    static constexpr int MBAT_DATE = 3;          // u16
    static constexpr int MBAT_MODULE_TEMP = 5;
    static constexpr int MBAT_CURRENT = 6;       // i16 mA average
    static constexpr int MBAT_VOLTAGE = 8;       // u16 mV
    static constexpr int MBAT_LEVEL = 10;        // percent
    static constexpr int MBAT_REMAINING = 11;    // u16 mAh
    static constexpr int MBAT_FULL = 13;         // u16 mAh
    static constexpr int MBAT_FLAGS = 15;        // bit 0 battery enabled, bit 1 charger enabled
    // twelve-port battery (type 31), pack j = 0 or 1
    static constexpr int TBAT_FULL = 1;          // + 2j, u16 mAh
    static constexpr int TBAT_LEVEL = 5;         // + j, percent
    static constexpr int TBAT_REMAINING = 7;     // + 2j, u16 mAh
    static constexpr int TBAT_VOLTAGE = 11;      // + 2j, u16 mV
    static constexpr int TBAT_CURRENT = 15;      // + 2j, i16 mA
    static constexpr int TBAT_TEMP = 19;         // + j, degC

    quint8 bytes[STATUS_BLOCK_SIZE];

    static constexpr int slotOffset(int slot) { return SLOT_BASE + SLOT_SIZE * slot; }
    quint8 u8(int off) const { return bytes[off]; }
    quint16 u16(int off) const { return HubBytes::u16(bytes, off); }
    qint16 i16(int off) const { return HubBytes::i16(bytes, off); }
    quint8 slotU8(int slot, int off) const { return bytes[slotOffset(slot) + off]; }
    quint16 slotU16(int slot, int off) const { return u16(slotOffset(slot) + off); }
    qint16 slotI16(int slot, int off) const { return i16(slotOffset(slot) + off); }
    quint8 moduleType(int slot) const { return slotU8(slot, SLOT_TYPE); }
    void clear() { std::memset(bytes, 0, sizeof bytes); }
};

// ---------------------------------------------------------------------------------------------
// Configuration block: payload of CMD_GET_CONFIG reply and CMD_SET_CONFIG request.
// Bytes and bits not named here are carried back to the hub unchanged.

struct ConfigBlock
{
    static constexpr int SYNC_OUT = 0;            // bits 4-5 sync-out mode, bit 6 PTP source
    static constexpr quint8 SYNC_OUT_CONFIGURABLE = 0x10;
    static constexpr quint8 SYNC_OUT_BIT5 = 0x20;
    static constexpr quint8 PTP_SOURCE_IRIG = 0x40;
    static constexpr int SOURCE = 1;              // bits 2-3 time source, 4-5 sync input, 6-7 shock
    static constexpr int TIME_SOURCE_SHIFT = 2;
    static constexpr quint8 TIME_SOURCE_MASK = 0x0C;
    static constexpr int SYNC_INPUT_SHIFT = 4;
    static constexpr quint8 SYNC_INPUT_MASK = 0x30;
    static constexpr quint8 SHOCK_ON = 0x40;
    static constexpr quint8 SHOCK_BIT7 = 0x80;
    static constexpr int GATE_MODE = 2;           // twelve-port hub, whole byte, bits 0-1 used
    static constexpr int GATE_TIME_BE = 3;        // twelve-port hub, u16 big-endian, seconds
    static constexpr int TIMING_MODE = 5;
    static constexpr int SHOCK_THRESHOLD = 6;
    static constexpr int SHOCK_DURATION = 7;
    static constexpr int BOOT = 8;                // bits 0-4 boot option, bit 5 clone mode
    static constexpr quint8 BOOT_FROM_FLASH = 0x1F;
    static constexpr quint8 CLONE_MODE = 0x20;

    // slot sections: slot i at SECTION_BASE + SECTION_SIZE * i
    static constexpr int SECTION_BASE = 16;
    static constexpr int SECTION_SIZE = 16;
    // camera hub section byte 0
    static constexpr quint8 CAM_MOTION_TRIGGER = 0x01;
    static constexpr quint8 CAM_USE_BASE_TIMING = 0x02;
    // light controller section
    static constexpr quint8 LED_MODE_MASK = 0x0F;   // byte 0
    static constexpr quint8 LED_GATE = 0x80;        // byte 0
    static constexpr quint8 LED_GATE_MODE_MASK = 0xC0;  // byte 1 bits 6-7
    static constexpr quint8 LED_GATE_TIME_HIGH_MASK = 0x3F;  // byte 1 bits 0-5; byte 2 low bits
    static constexpr quint8 LED_MODE_DIMMING = 1;
    static constexpr quint8 LED_MODE_SYNC = 8;
    static constexpr quint8 LED_MODE_SYNC_MAX = 12;
    static constexpr quint8 LED_MODE_TIMING = 2;
    // battery section byte 0
    static constexpr quint8 BAT_MODE_MASK = 0x03;

    quint8 bytes[CONFIG_BLOCK_SIZE];

    static constexpr int sectionOffset(int slot) { return SECTION_BASE + SECTION_SIZE * slot; }
    quint8 &section(int slot, int k) { return bytes[sectionOffset(slot) + k]; }
    quint8 section(int slot, int k) const { return bytes[sectionOffset(slot) + k]; }
    void clear() { std::memset(bytes, 0, sizeof bytes); }
};

// ---------------------------------------------------------------------------------------------
// Timing records: 100 bytes in two forms. The program works in ns and levels 0 to 25
// (TimingRecord); the hub sends and keeps 100-ns units and level bytes 0 to 255 (TimingWire).
// Each form is a type of its own, so a record in one form cannot be handed where the other is
// wanted; HubCommands::TimingToWire and TimingFromWire convert between them.

template <class Form>
struct TimingLayout
{
    static constexpr int INDEX = 0;             // u32: 0 to 4, 255 in a record never read
    static constexpr int CHANNEL_BASE = 4;      // channel c at CHANNEL_BASE + CHANNEL_STRIDE * c
    static constexpr int CHANNEL_STRIDE = 12;
    static constexpr int CH_PERIOD = 0;         // u32
    static constexpr int CH_EXPOSURE = 4;       // u32, pulse width
    static constexpr int CH_PHASE = 8;          // u32, delay
    static constexpr int CHANNEL_COUNT = 4;
    static constexpr int LEVELS = 52;           // one byte per channel
    static constexpr int PRESETS = 56;          // four presets of four channel levels, 0 to 25
    static constexpr int PRESET_COUNT = 4;
    static constexpr int UNUSED = 72;           // 28 bytes carried as received
    static constexpr quint32 INDEX_NEVER_READ = 255;

    quint8 bytes[TIMING_RECORD_SIZE];

    static constexpr int channelOffset(int c, int field) { return CHANNEL_BASE + CHANNEL_STRIDE * c + field; }
    quint32 index() const { return HubBytes::u32(bytes, INDEX); }
    void setIndex(quint32 v) { HubBytes::setU32(bytes, INDEX, v); }
    quint8 level(int c) const { return bytes[LEVELS + c]; }
    void setLevel(int c, quint8 v) { bytes[LEVELS + c] = v; }
    quint8 preset(int p, int c) const { return bytes[PRESETS + 4 * p + c]; }
    void setPreset(int p, int c, quint8 v) { bytes[PRESETS + 4 * p + c] = v; }
    void clear() { std::memset(bytes, 0, sizeof bytes); }
};

// In the program: times in ns, levels 0 to 25. The longest time a hub keeps, 2^32 - 1 units of
// 100 ns (about 429 s), needs 39 bits in ns: each time keeps its low 32 bits in the record's
// bytes and the rest in timeHigh, so that every time a hub holds shows as it is.
struct TimingRecord : TimingLayout<TimingRecord>
{
    static constexpr qint64 MAX_TIME_NS = qint64(0xFFFFFFFFu) * 100;

    quint8 timeHigh[CHANNEL_COUNT * 3] = {};

    qint64 period(int c) const { return time(c, CH_PERIOD); }
    qint64 exposure(int c) const { return time(c, CH_EXPOSURE); }
    qint64 phase(int c) const { return time(c, CH_PHASE); }
    // Times from 0 to MAX_TIME_NS; others are held at the nearer end.
    void setPeriod(int c, qint64 ns) { setTime(c, CH_PERIOD, ns); }
    void setExposure(int c, qint64 ns) { setTime(c, CH_EXPOSURE, ns); }
    void setPhase(int c, qint64 ns) { setTime(c, CH_PHASE, ns); }
    void clear()
    {
        TimingLayout::clear();
        std::memset(timeHigh, 0, sizeof timeHigh);
    }

private:
    static constexpr int highIndex(int c, int field) { return 3 * c + field / 4; }
    qint64 time(int c, int field) const
    {
        return qint64(HubBytes::u32(bytes, channelOffset(c, field))) | (qint64(timeHigh[highIndex(c, field)]) << 32);
    }
    void setTime(int c, int field, qint64 ns)
    {
        ns = ns < 0 ? 0 : ns > MAX_TIME_NS ? MAX_TIME_NS : ns;
        HubBytes::setU32(bytes, channelOffset(c, field), quint32(ns & 0xFFFFFFFF));
        timeHigh[highIndex(c, field)] = quint8(ns >> 32);
    }
};

// As the hub sends and holds it: times in 100-ns units, levels 0 to 255. What nobody edited
// goes back to the hub in this form, byte for byte.
struct TimingWire : TimingLayout<TimingWire>
{
    quint32 period(int c) const { return HubBytes::u32(bytes, channelOffset(c, CH_PERIOD)); }
    quint32 exposure(int c) const { return HubBytes::u32(bytes, channelOffset(c, CH_EXPOSURE)); }
    quint32 phase(int c) const { return HubBytes::u32(bytes, channelOffset(c, CH_PHASE)); }
    void setPeriod(int c, quint32 v) { HubBytes::setU32(bytes, channelOffset(c, CH_PERIOD), v); }
    void setExposure(int c, quint32 v) { HubBytes::setU32(bytes, channelOffset(c, CH_EXPOSURE), v); }
    void setPhase(int c, quint32 v) { HubBytes::setU32(bytes, channelOffset(c, CH_PHASE), v); }
};

static_assert(sizeof(StatusBlock) == STATUS_BLOCK_SIZE, "status block layout");
static_assert(sizeof(ConfigBlock) == CONFIG_BLOCK_SIZE, "config block layout");
static_assert(sizeof(TimingWire) == TIMING_RECORD_SIZE, "timing record layout");
