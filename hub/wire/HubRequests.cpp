/*
 * Carries commands to a hub and turns what comes back into 0 or 1. The blocking functions all pass
 * through exchange, which fixes the addressing and the time-out; the configuration, timing and
 * firmware-begin writes go through writeThenWait, which adds a pause and a look at the hub's
 * status. Submit gives the link the same addressing without blocking, and its callback can pass
 * code and datagram to TakeReply, which applies the size limit a blocking exchange has. No state
 * is kept here between calls.
 */
#include "hub/wire/HubRequests.h"

#include "hub/protocol/ExchangeResult.h"
#include "hub/protocol/HubCommands.h"
#include "hub/wire/BlockingExchange.h"
#include "hub/wire/PacketTrace.h"
#include "hub/wire/TimingPolicy.h"

namespace HubRequests {

namespace {

// One exchange with the hub: from the adapter that found it, local port 9999, to port 8887.
// It waits as long as the timing policy gives the request's command.
int exchange(const HubInfo &hub, const QByteArray &request, QByteArray *reply, int capacity,
             bool noReply = false)
{
    // The request must be longer than HDR_COMMAND, because its command byte picks the time-out.
    const int timeoutMs = TimingPolicy::TimeoutMs(quint8(request.at(HDR_COMMAND)));
    // Release passes capacity 0: the buffer still has one byte then, while the capacity handed on
    // stays 0.
    QByteArray buffer(qMax(capacity, 1), '\0');
    int received = 0;
    const int rc = BlockingExchange::SendRecv(request.constData(), request.size(), buffer.data(), capacity,
                                        HUB_PORT, timeoutMs, hub.adapterAddress, hub.hubAddress,
                                        LOCAL_PORT, noReply, &received);
    // Runs whatever rc is, so callers test rc before they use the reply. received starts at 0 and
    // is held between 0 and capacity: with a capacity of 64, a received of 40 keeps 40 bytes and
    // one of 100 keeps 64.
    if (reply) {
        buffer.truncate(qBound(0, received, capacity));
        *reply = buffer;
    }
    return rc;
}

// Writes that are followed by a pause: failed exchange -> 1 at once; otherwise pause, then the
// status byte decides. unanswered, when given, tells a hub that said nothing from one that
// refused.
int writeThenWait(const HubInfo &hub, const QByteArray &request, int capacity, bool noReply = false,
                  bool *unanswered = nullptr)
{
    QByteArray reply;
    const int rc = exchange(hub, request, &reply, capacity, noReply);
    // Set before the first return, so the caller gets a value on every path. A failed send and a
    // refusal both leave it false.
    if (unanswered)
        *unanswered = rc == SENDRECV_TIMEOUT;
    if (rc != SENDRECV_OK)
        return 1;
    BlockingExchange::Pause(TimingPolicy::AfterWriteMs());
    // With noReply there is no status byte to test, so 0 says only that the exchange reported no
    // failure. The pause above applies all the same.
    if (noReply)
        return 0;
    return HubCommands::ReplyAccepted(reply) ? 0 : 1;
}

}  // namespace

int WriteConfig(const HubInfo &hub, const ConfigBlock &config, bool noReply, bool *unanswered)
{
    return writeThenWait(hub, HubCommands::BuildSetConfig(config), REPLY_SET_CONFIG, noReply, unanswered);
}

int ReadConfig(const HubInfo &hub, ConfigBlock &config)
{
    QByteArray reply;
    if (exchange(hub, HubCommands::BuildGetConfig(), &reply, REPLY_GET_CONFIG) != SENDRECV_OK)
        return 1;
    return HubCommands::DecodeConfigReply(reply, config) ? 0 : 1;
}

int ReadStatus(const HubInfo &hub, StatusBlock &status)
{
    QByteArray reply;
    // The hub's kind decides both how much room the reply gets and how it is decoded, so both
    // calls must be given the same kind.
    if (exchange(hub, HubCommands::BuildGetStatus(), &reply, HubCommands::StatusReplyCapacity(hub.kind)) != SENDRECV_OK)
        return 1;
    return HubCommands::DecodeStatusReply(reply, hub.kind, status) ? 0 : 1;
}

// records arrives as a plain pointer, so the compiler does not check its length: the caller must
// supply TIMING_RECORD_COUNT records.
int WriteTiming(const HubInfo &hub, const TimingRecord records[TIMING_RECORD_COUNT], bool *unanswered)
{
    return writeThenWait(hub, HubCommands::BuildSetTiming(records), REPLY_SET_TIMING, false, unanswered);
}

int ReadTiming(const HubInfo &hub, int index, TimingRecord &record)
{
    TimingWire wire;
    // The index is range-checked in there, and record is assigned only once the wire form has been
    // read and decoded.
    if (ReadTimingWire(hub, index, wire) != 0)
        return 1;
    record = HubCommands::TimingFromWire(wire);
    return 0;
}

int WriteTimingWire(const HubInfo &hub, const TimingWire wire[TIMING_RECORD_COUNT], bool *unanswered)
{
    return writeThenWait(hub, HubCommands::BuildSetTimingWire(wire), REPLY_SET_TIMING, false, unanswered);
}

int ReadTimingWire(const HubInfo &hub, int index, TimingWire &wire, bool *unanswered)
{
    // Cleared first, so that an index refused below, with nothing sent, is not taken for a silent
    // hub.
    if (unanswered)
        *unanswered = false;
    // Tested before the cast to quint32 further down, which would turn -1 into 4294967295.
    if (index < 0 || index >= TIMING_RECORD_COUNT)
        return 1;
    QByteArray reply;
    const int rc = exchange(hub, HubCommands::BuildGetTiming(quint32(index)), &reply, REPLY_GET_TIMING);
    if (unanswered)
        *unanswered = rc == SENDRECV_TIMEOUT;
    if (rc != SENDRECV_OK)
        return 1;
    return HubCommands::DecodeTimingWire(reply, wire) ? 0 : 1;
}

int Release(const HubInfo &hub)
{
    // The result is dropped on purpose of the contract: a release that could not be sent also
    // returns 0.
    exchange(hub, HubCommands::BuildRelease(), nullptr, 0, true);
    return 0;
}

int SetName(const HubInfo &hub, const QString &name)
{
    // The hub's status byte is not examined for a rename.
    return exchange(hub, HubCommands::BuildSetName(name), nullptr, REPLY_SET_NAME) == SENDRECV_OK ? 0 : 1;
}

int ReadBaseInfo(const HubInfo &hub, int &ptpMode, quint32 &ptpAddress, quint32 &ptpSecondAddress)
{
    QByteArray reply;
    if (exchange(hub, HubCommands::BuildGetBaseInfo(), &reply, REPLY_GET_BASE_INFO) != SENDRECV_OK)
        return 1;
    return HubCommands::DecodeBaseInfoReply(reply, ptpMode, ptpAddress, ptpSecondAddress) ? 0 : 1;
}

int FwBegin(const HubInfo &hub, int blockCount, int image, bool *unanswered)
{
    if (unanswered)
        *unanswered = false;
    // Cut to 16 bits, a count would announce a shorter image than the blocks that follow.
    if (blockCount < 0 || blockCount > 0xFFFF || image < 0 || image > 0xFFFF)
        return 1;
    // After the range test the casts lose nothing: 65535 passes, while 65536 would have become 0
    // and has been refused.
    return writeThenWait(hub, HubCommands::BuildFwBegin(quint16(blockCount), quint16(image)), REPLY_FW_BEGIN, false, unanswered);
}

int FwWriteBlock(const HubInfo &hub, quint32 blockIndex, const void *data, int length)
{
    QByteArray reply;
    // Blocks go straight through exchange, so no AfterWriteMs pause follows each one as it does
    // after FwBegin.
    if (exchange(hub, HubCommands::BuildFwData(blockIndex, data, length), &reply, REPLY_FW_DATA) != SENDRECV_OK)
        return 1;
    return HubCommands::DecodeFwDataReply(reply, blockIndex) ? 0 : 1;
}

int Reboot(const HubInfo &hub, quint16 image)
{
    QByteArray reply;
    const int rc = exchange(hub, HubCommands::BuildReboot(image), &reply, REPLY_REBOOT);
    // Only a failed exchange leaves without the pause. A time-out goes on, so a silent hub is
    // given the same pause as one that answered.
    if (rc == SENDRECV_FAILED)
        return 1;
    BlockingExchange::Pause(TimingPolicy::AfterWriteMs());
    // A hub that restarts at once may never answer: silence counts as done.
    if (rc == SENDRECV_TIMEOUT)
        return 0;
    return HubCommands::ReplyAccepted(reply) ? 0 : 1;
}

// Call it in context's thread, as HubLink::Submit requires. The ticket returned can be given to
// HubLink::Cancel; 0 means that done will not run.
quint64 Submit(const HubInfo &hub, const QByteArray &request, HubLink::Priority priority, QObject *context,
               HubLink::Callback done, int timeoutMs)
{
    HubLink::Request r;
    r.bytes = request;
    r.localAddress = hub.adapterAddress;
    r.localPort = LOCAL_PORT;
    r.remoteAddress = hub.hubAddress;
    r.remotePort = HUB_PORT;
    // A timeoutMs of 250 is used as it stands; 0 or less takes the policy's value for the command
    // byte. A request too short to hold that byte gets 0, which makes it send-only below.
    r.timeoutMs = timeoutMs > 0 ? timeoutMs
                  : request.size() > HDR_COMMAND ? TimingPolicy::TimeoutMs(quint8(request[HDR_COMMAND]))
                                                 : 0;
    r.noReply = r.timeoutMs < 1;
    r.priority = priority;
    // Traced before the link is looked up, so a request that an ending program can no longer send
    // is in the trace too.
    PacketTrace::TraceLog(request.constData(), request.size(), false);
    HubLink *link = HubLink::instance();
    return link ? link->Submit(r, context, std::move(done)) : 0;
}

// A code other than SENDRECV_OK is passed through, with reply untouched and nothing traced.
// Otherwise reply is filled even when the result is a failure: 100 bytes against a capacity of 64
// store and trace the first 64 and return SENDRECV_FAILED. A negative capacity counts as 0.
int TakeReply(int code, const QByteArray &datagram, int capacity, QByteArray *reply)
{
    if (code != SENDRECV_OK)
        return code;
    // Never more than the caller's buffer holds; an oversized reply fails the exchange.
    const int n = qMin(datagram.size(), qMax(capacity, 0));
    if (reply)
        *reply = datagram.left(n);
    PacketTrace::TraceLog(datagram.constData(), n, true);
    return n == datagram.size() ? SENDRECV_OK : SENDRECV_FAILED;
}

}  // namespace HubRequests
