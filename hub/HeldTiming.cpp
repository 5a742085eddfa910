/*
 * Carries timing records between hub and caller as raw bytes, with no change of units. Both
 * directions go through one helper, which sends a ready-made request and trims the reply to what
 * arrived.
 */
#include "hub/HeldTiming.h"

#include "hub/HubCommands.h"
#include "hub/NetHelpers.h"
#include "hub/NetworkCmd.h"

#include <cstring>

namespace HeldTiming {

namespace {

int exchange(const HubInfo &hub, const QByteArray &request, QByteArray *reply, int capacity, int timeoutMs)
{
    // Filling also sizes the array to capacity, giving SendRecv room to write into.
    reply->fill('\0', capacity);
    int received = 0;
    const int rc = NetworkCmd::SendRecv(request.constData(), request.size(), reply->data(), capacity, HUB_PORT,
                                        timeoutMs, hub.adapterAddress, hub.hubAddress, LOCAL_PORT, false,
                                        &received);
    // A count of -1 becomes 0, and one above capacity is held to capacity.
    reply->truncate(qBound(0, received, capacity));
    return rc;
}

}  // namespace

int Read(const HubInfo &hub, int index, TimingRecord &wire)
{
    if (index < 0 || index >= TIMING_RECORD_COUNT)
        return 1;
    QByteArray reply;
    if (exchange(hub, HubCommands::BuildGetTiming(quint32(index)), &reply, REPLY_GET_TIMING,
                 TIMEOUT_GET_TIMING) != SENDRECV_OK)
        return 1;
    // The length check keeps the copy inside the reply; on failure wire is left as it was.
    if (!HubCommands::ReplyAccepted(reply) || reply.size() < HDR_PAYLOAD + TIMING_RECORD_SIZE)
        return 1;
    std::memcpy(wire.bytes, reply.constData() + HDR_PAYLOAD, TIMING_RECORD_SIZE);
    return 0;
}

int Write(const HubInfo &hub, const TimingRecord wire[TIMING_RECORD_COUNT])
{
    quint8 payload[TIMING_RECORD_COUNT * TIMING_RECORD_SIZE];
    // Record i starts at byte i * TIMING_RECORD_SIZE, with no gaps.
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i)
        std::memcpy(payload + i * TIMING_RECORD_SIZE, wire[i].bytes, TIMING_RECORD_SIZE);
    QByteArray reply;
    if (exchange(hub, HubCommands::BuildRequest(CMD_SET_TIMING, payload, sizeof payload), &reply,
                 REPLY_SET_TIMING, TIMEOUT_SET_TIMING) != SENDRECV_OK)
        return 1;
    // the same pause after a timing write as the program's
    WaitMs(WAIT_AFTER_WRITE_MS);
    return HubCommands::ReplyAccepted(reply) ? 0 : 1;
}

}  // namespace HeldTiming
