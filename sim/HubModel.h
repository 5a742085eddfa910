#pragma once

#include <QByteArray>
#include <QMap>
#include <QVector>
#include <QtGlobal>

// What one emulated hub is: its identity, the numbers behind its status block, and the
// configuration and timing blocks it keeps. Built from the JSON hub set (HubSetParser) and
// then owned and changed by its SimHub.

// One pack of a twelve-port hub battery.
struct PackModel
{
    int full = 6800;         // mAh
    int level = 90;          // percent
    int remaining = -1;      // mAh; -1 = full * level / 100
    int voltage = 16600;     // mV
    int current = 1200;      // mA, positive while charging
    int temperature = 28;    // degC
};

struct ModuleModel
{
    int type = 0;            // 0 = empty slot
    // every module but batteries
    int revision = 0x12;
    int ready = 0xFF;        // global ready register
    int readyRegister = 0;   // two bits per port
    int temperature1 = 32;   // 255 = not available
    int temperature2 = 33;
    int mainCurrent = 420;   // mA
    int auxCurrent = 150;    // mA
    int error = 0;
    int configRegs[4] = {0, 0, 0, 0};
    // rack battery (type 6) and mini hub batteries (types 22, 23)
    int statusRegister = 0;
    int temperature = 27;
    int cellsTemperature = 26;
    int current = 850;       // mA, positive while charging
    int voltage = 14100;     // mV
    int level = 76;          // percent
    int serial = 0;
    int date = 0;
    int remaining = -1;      // mAh; -1 = full * level / 100
    int full = 3400;         // mAh
    int flags = 0x03;        // mini battery: bit 0 battery enabled, bit 1 charger enabled, 2-6 warnings
    // twelve-port battery (type 31)
    PackModel packs[2];
};

struct BaseModel
{
    int revision = 0x21;
    int ready = 0xFF;
    int voltage = 24100;          // connector, mV
    int auxVoltage = 23900;
    int backupRail = 14050;
    int rail14 = 14120;
    int rail48 = 48210;
    int temperature = 36;         // main board, 255 = not available
    int remoteTemperatureLow = 29;
    int remoteTemperatureHigh = 41;
    int error = 0;                // 0x10 = no modules
    int powerStatus = 0;
    int enableBits = 0;
    int signalRegs[5] = {0, 0, 0, 0, 0};
    int routerStatus = 0;
    int configRegs[3] = {0, 0, 0};
    int impactCount = 0;
    int configReg4 = 0;
    int flags = 0;                // mini hub byte 30, twelve-port hub byte 20
};

// Faults a hub can be told to make, all off by default.
// Shares (0 to 1) other than dropShare are drawn from a generator seeded by the hub's serial,
// so a run repeats itself.
struct FaultModel
{
    QVector<int> commands;        // commands the faults apply to; empty = every command
    double dropShare = 0;         // share of replies not sent, 0 to 1 (exactly that share)
    double dropRequestShare = 0;  // share of requests ignored: nothing changes, nothing is sent
    int dropFirstRequests = 0;    // the first this many requests are ignored, as if lost on the way
    int delayMs = 0;              // replies sent this much later ...
    double delayShare = 1;        // ... this share of them
    bool wrongMagic = false;      // reply starts with "#ZOQ"
    int refuseStatus = 0;         // non-zero: status byte of every reply
    int truncateTo = -1;          // reply cut to this many bytes
    int oversizeBy = 0;           // this many extra bytes appended to every reply
    quint32 replyFrom = 0;        // replies sent from this address instead of the hub's ...
    double replyFromShare = 1;    // ... this share of them
    int duplicateAfterMs = -1;    // replies sent again this much later ...
    double duplicateShare = 1;    // ... this share of them
    double lateShare = 0;         // share of replies held back until the same peer's next
                                  // request arrives, then sent just before its answer
    bool zeroCommandByte = false; // replies carry 0 at byte 6 instead of the command
    bool discoveryByBroadcast = false;  // discovery answered to 255.255.255.255, as a hub
                                        // outside the PC's subnet does
    int fwFailAtBlock = -1;       // firmware block with this index is refused
    int fwWrongIndexAt = -1;      // firmware block with this index echoes index + 1
    int forgetFirstWrites = 0;    // the first this many configuration or timing writes are
                                  // acknowledged but not kept, as a hub that lost them

    bool any() const
    {
        return dropShare > 0 || dropRequestShare > 0 || dropFirstRequests > 0 || delayMs > 0 || wrongMagic || refuseStatus != 0 ||
               truncateTo >= 0 || oversizeBy > 0 || replyFrom != 0 || duplicateAfterMs >= 0 ||
               lateShare > 0 || zeroCommandByte || discoveryByBroadcast || fwFailAtBlock >= 0 ||
               fwWrongIndexAt >= 0 || forgetFirstWrites > 0;
    }
};

// Another station's write, made by the hub itself at a known moment: once it has answered its
// nth request of the command after (every one of them with nth 0), it changes these bytes of
// its blocks. Tests place a change between a program's read and its write, or between its
// write and the read back.
struct ElsewhereChange
{
    int after = -1;                              // command code
    int nth = 1;                                 // 1 the first answer, 0 every answer
    QMap<int, int> config;                       // offset -> byte
    QMap<int, int> timing[5];                    // record 0 to 4 -> offset -> byte
};

struct HubModel
{
    quint32 address = 0;          // host order, inside 127.0.0.0/8
    quint32 mask = 0xFF000000;
    int kind = 0;
    quint32 serial = 0;
    quint32 id2 = 0;
    int fw[3] = {1, 0, 0};
    QByteArray name;              // raw bytes, at most 64
    BaseModel base;
    ModuleModel modules[4];
    QMap<int, int> statusPatch;   // payload offset -> byte, applied last
    QByteArray config;            // 96 bytes
    QByteArray timing[5];         // 100 bytes each, wire units
    int ptpMode = 1;
    quint32 ptpAddress = 0;
    quint32 ptpSecondAddress = 0;
    bool living = true;
    bool firmwareUpload = false;  // accepts FW_BEGIN/FW_DATA/REBOOT
    int rebootMs = 2000;          // silent time after CMD_REBOOT
    FaultModel faults;
    QVector<ElsewhereChange> elsewhere;

    bool isMini() const { return kind >= 10 && kind <= 19; }
    bool isTwelvePort() const { return kind == 20; }
};
