#pragma once

#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubInfo.h"
#include "hub/wire/HubLink.h"

#include <QString>

// The exchanges with one hub, by the hub's record (hubAddress, adapterAddress and kind): from
// the hub's adapter and port 9999 to port 8887, each with its command's time-out.
//
// Submit hands a request to the link and the answer comes back to a context's thread; the
// program's windows use only that. The blocking functions below it are for the command-line
// tool and the benchmarks (see BlockingExchange): each builds its request with HubCommands,
// waits for the reply and decodes it. 0 success, 1 failure. A command that waits for a reply
// and gets none fails; reads then leave their block as it was. Reboot is the exception (a
// rebooting hub may not answer) and Release waits for nothing.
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

// Traces the request and hands it to the link; done runs in context's thread with the answer
// (see HubLink::Submit). TakeReply turns the answer into what a blocking exchange would have
// stored, at most capacity bytes, and traces it; it returns a SENDRECV_* code.
// timeoutMs: 0 waits as long as the timing policy gives the request's command.
quint64 Submit(const HubInfo &hub, const QByteArray &request, HubLink::Priority priority, QObject *context,
               HubLink::Callback done, int timeoutMs = 0);
int TakeReply(int code, const QByteArray &datagram, int capacity, QByteArray *reply);

}  // namespace HubRequests
