#pragma once

#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubInfo.h"
#include "hub/wire/HubLink.h"

#include <QString>

// The exchanges with one hub: each function builds its request with HubCommands, sends it
// to the hub described by a HubInfo (hubAddress, adapterAddress and kind) through NetworkCmd
// and decodes the reply with HubCommands. 0 success, 1 failure.
//
// A command that waits for a reply and gets none fails; reads then leave their block as it
// was. Reboot is the exception (a rebooting hub may not answer) and Release waits for nothing.
namespace HubRequests {

// unanswered (optional): set when the write failed because no reply came, not a refusal.
int WriteConfig(const HubInfo &hub, const ConfigBlock &config, bool noReply, bool *unanswered = nullptr);
int ReadConfig(const HubInfo &hub, ConfigBlock &config);
int ReadStatus(const HubInfo &hub, StatusBlock &status);
int WriteTiming(const HubInfo &hub, const TimingRecord records[TIMING_RECORD_COUNT], bool *unanswered = nullptr);
int ReadTiming(const HubInfo &hub, int index, TimingRecord &record);
// Timing records exactly as the hub holds them (100-ns units, levels 0 to 255): what must go
// back untouched travels in this form.
int WriteTimingWire(const HubInfo &hub, const TimingWire wire[TIMING_RECORD_COUNT], bool *unanswered = nullptr);
int ReadTimingWire(const HubInfo &hub, int index, TimingWire &wire, bool *unanswered = nullptr);
int Release(const HubInfo &hub);  // always 0
int SetName(const HubInfo &hub, const QString &name);
int ReadBaseInfo(const HubInfo &hub, int &ptpMode, quint32 &ptpAddress, quint32 &ptpSecondAddress);
// Refuses (1, nothing sent) a block count or image number that the u16 fields cannot carry;
// unanswered as for WriteConfig.
int FwBegin(const HubInfo &hub, int blockCount, int image, bool *unanswered = nullptr);
int FwWriteBlock(const HubInfo &hub, quint32 blockIndex, const void *data, int length);
int Reboot(const HubInfo &hub, quint16 image);

// The same exchanges for callers that do not wait: Submit traces the request and hands it to
// the link (from the hub's adapter and port 9999 to port 8887, with its command's time-out);
// TakeReply turns the answer into what SendRecv would have stored, at most capacity bytes,
// and traces it. Both return SENDRECV_* codes as SendRecv does.
quint64 Submit(const HubInfo &hub, const QByteArray &request, HubLink::Priority priority);
int TakeReply(int code, const QByteArray &datagram, int capacity, QByteArray *reply);
// The answer to a submitted status request, decoded as a live hub keeps it (a mini hub's
// patched); false, status untouched, when it brought no status.
bool TakeStatus(const HubInfo &hub, int code, const QByteArray &datagram, StatusBlock &status);

}  // namespace HubRequests
