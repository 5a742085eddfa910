#pragma once

#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubInfo.h"

#include <QByteArray>
#include <QString>

// The hub command catalogue as bytes: a pure request builder and reply decoder for each
// command, and the conversions between the program's units and the hub's, used by the
// program, the emulator and the tests. Nothing here touches the network; the exchanges with
// a hub are HubRequests.
namespace HubCommands {

// ---- wire <-> system units --------------------------------------------------------------
quint8 LevelToWire(int level);    // 0..25 -> 0..255: (level * 102) / 10
// 0..255 -> 0..25, to the nearest level, so that every level sent reads back as itself.
int LevelFromWire(quint8 wire);
// Whole records: twelve times (ns <-> 100-ns units, every time a hub holds converts exactly)
// and four levels; the rest copied. Given the record the hub sent (held, wire units), a time
// or level that still reads as the held one goes back as the held bytes, so that what nobody
// edited returns exactly as the hub holds it even where the units do not convert back (a
// level byte of 250).
TimingWire TimingToWire(const TimingRecord &system, const TimingWire *held = nullptr);
TimingRecord TimingFromWire(const TimingWire &wire);
// Rewrites slot entry 3 of a twelve-port hub's status block from its two big-endian
// battery records (each 16 bytes) into a type-31 battery entry.
void RewriteTwelvePortBattery(StatusBlock &status, const quint8 *record0, const quint8 *record1);

// ---- request builders -------------------------------------------------------------------
// Header only (or header + payload): "$ZOQ", u16 total length, code, zeros.
QByteArray BuildRequest(quint8 code, const void *payload = nullptr, int payloadLength = 0);
QByteArray BuildSetConfig(const ConfigBlock &config);
QByteArray BuildGetConfig();
QByteArray BuildGetStatus();
QByteArray BuildSetTiming(const TimingRecord records[TIMING_RECORD_COUNT]);  // system units in
QByteArray BuildSetTimingWire(const TimingWire wire[TIMING_RECORD_COUNT]);    // sent as they are
QByteArray BuildGetTiming(quint32 index);
QByteArray BuildRelease();
QByteArray BuildSetName(const QString &name);  // Latin-1, cut to 64, zero-padded
QByteArray BuildGetBaseInfo();
QByteArray BuildFwBegin(quint16 blockCount, quint16 image);
QByteArray BuildFwData(quint32 blockIndex, const void *data, int length);
QByteArray BuildReboot(quint16 image);
QByteArray BuildDiscover();

// ---- reply decoders (false: refused or too short; outputs then untouched) ------------------
// Status byte present and 0.
bool ReplyAccepted(const QByteArray &reply);
bool DecodeConfigReply(const QByteArray &reply, ConfigBlock &config);
// kind selects the twelve-port battery rewrite; a twelve-port reply of the short size decodes
// with an empty battery entry.
bool DecodeStatusReply(const QByteArray &reply, quint32 kind, StatusBlock &status);
bool DecodeTimingReply(const QByteArray &reply, TimingRecord &record);  // to system units
bool DecodeTimingWire(const QByteArray &reply, TimingWire &wire);       // bytes as the hub sent
bool DecodeBaseInfoReply(const QByteArray &reply, int &ptpMode, quint32 &ptpAddress,
                         quint32 &ptpSecondAddress);
bool DecodeFwDataReply(const QByteArray &reply, quint32 blockIndex);
int StatusReplyCapacity(quint32 kind);  // 146, or 154 for a twelve-port hub
// Turns stored discovery replies (count slots of DISCOVERY_SLOT_SIZE bytes, with their
// sources) into at most capacity records; replies without the discovery magic are skipped.
int DecodeDiscovery(const quint8 *replyArea, const ReplySource *sources, int count,
                    HubInfo *records, int capacity);

}  // namespace HubCommands
