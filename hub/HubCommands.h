#pragma once

#include "hub/HubBlocks.h"
#include "hub/HubInfo.h"

#include <QByteArray>
#include <QString>

// The hub command catalogue. Each command has a pure request builder and reply decoder (used
// by the program, the emulator and the tests) and one exchange function that sends it to the
// hub described by a HubInfo (hubAddress, adapterAddress and kind) and returns 0 or 1.
//
// A command that waits for a reply and gets none fails; reads then leave their block as it
// was. Reboot is the exception (a rebooting hub may not answer) and Release waits for nothing.
namespace HubCommands {

// ---- wire <-> system units --------------------------------------------------------------
quint8 LevelToWire(int level);    // 0..25 -> 0..255: (level * 102) / 10
int LevelFromWire(quint8 wire);   // 0..255 -> 0..25: (wire * 10) / 102
// Whole records: twelve times (ns <-> 100-ns units) and four levels; the rest copied.
TimingRecord TimingToWire(const TimingRecord &system);
TimingRecord TimingFromWire(const TimingRecord &wire);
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
// kind selects the twelve-port battery rewrite.
bool DecodeStatusReply(const QByteArray &reply, quint32 kind, StatusBlock &status);
bool DecodeTimingReply(const QByteArray &reply, TimingRecord &record);  // to system units
bool DecodeBaseInfoReply(const QByteArray &reply, int &ptpMode, quint32 &ptpAddress,
                         quint32 &ptpSecondAddress);
bool DecodeFwDataReply(const QByteArray &reply, quint32 blockIndex);
int StatusReplyCapacity(quint32 kind);  // 146, or 154 for a twelve-port hub

// ---- exchanges with one hub (0 success, 1 failure) -----------------------------------------
int WriteConfig(const HubInfo &hub, const ConfigBlock &config, bool noReply);
int ReadConfig(const HubInfo &hub, ConfigBlock &config);
int ReadStatus(const HubInfo &hub, StatusBlock &status);
int WriteTiming(const HubInfo &hub, const TimingRecord records[TIMING_RECORD_COUNT]);
int ReadTiming(const HubInfo &hub, int index, TimingRecord &record);
int Release(const HubInfo &hub);  // always 0
int SetName(const HubInfo &hub, const QString &name);
int ReadBaseInfo(const HubInfo &hub, int &ptpMode, quint32 &ptpAddress, quint32 &ptpSecondAddress);
int FwBegin(const HubInfo &hub, quint16 blockCount, quint16 image);
int FwWriteBlock(const HubInfo &hub, quint32 blockIndex, const void *data, int length);
int Reboot(const HubInfo &hub, quint16 image);

}  // namespace HubCommands
