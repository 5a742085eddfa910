#include "hub/protocol/ReplyRouting.h"

#include "hub/protocol/HubBlocks.h"

#include <cstring>

namespace ReplyRouting {

namespace {

const quint8 *bytes(const char *p) { return reinterpret_cast<const quint8 *>(p); }

quint8 commandOf(const QByteArray &request)
{
    return request.size() > HDR_COMMAND ? quint8(request[HDR_COMMAND]) : 0;
}

// The size of an accepted answer to a command: -1 where it varies (discovery, base information
// of hubs that send fewer bytes) or is not known.
int acceptedReplySize(quint8 command)
{
    switch (command) {
    case CMD_GET_CONFIG: return REPLY_GET_CONFIG;
    case CMD_GET_TIMING: return REPLY_GET_TIMING;
    case CMD_FW_DATA: return REPLY_FW_DATA;
    case CMD_SET_CONFIG:
    case CMD_SET_TIMING:
    case CMD_RELEASE:
    case CMD_SET_NAME:
    case CMD_FW_BEGIN:
    case CMD_REBOOT:
        return HEADER_SIZE;
    default:
        return -1;
    }
}

}  // namespace

bool SizeFits(quint8 asked, const char *reply, int size)
{
    if (!reply || size < HEADER_SIZE || size > MAX_DATAGRAM)
        return false;
    if (size == HEADER_SIZE && bytes(reply)[HDR_STATUS] != 0)
        return true;  // a refusal answers anything
    switch (asked) {
    case CMD_GET_STATUS:
        return size == REPLY_GET_STATUS || size == REPLY_GET_STATUS_TWELVE;
    case CMD_GET_BASE_INFO:
        return size >= BASE_INFO_MIN_REPLY && size <= REPLY_GET_BASE_INFO;
    case CMD_DISCOVER:
        return size > HEADER_SIZE;
    default: {
        const int accepted = acceptedReplySize(asked);
        return accepted < 0 || size == accepted;
    }
    }
}

bool WellFramed(const char *data, int size)
{
    if (!data || size < HEADER_SIZE)
        return false;
    if (std::memcmp(data, DISCOVERY_MAGIC, MAGIC_SIZE) != 0 && std::memcmp(data, REQUEST_MAGIC, MAGIC_SIZE) != 0)
        return false;
    return HubBytes::u16(bytes(data), HDR_LENGTH) == size;
}

bool IsCommandCode(quint8 code)
{
    switch (code) {
    case CMD_SET_CONFIG:
    case CMD_GET_CONFIG:
    case CMD_GET_STATUS:
    case CMD_SET_TIMING:
    case CMD_GET_TIMING:
    case CMD_RELEASE:
    case CMD_SET_NAME:
    case CMD_GET_BASE_INFO:
    case CMD_FW_BEGIN:
    case CMD_FW_DATA:
    case CMD_REBOOT:
    case CMD_DISCOVER:
        return true;
    default:
        return false;
    }
}

bool IsCommandReplySize(int size)
{
    switch (size) {
    case HEADER_SIZE:              // acknowledgements and refusals
    case REPLY_FW_DATA:
    case REPLY_GET_BASE_INFO:
    case REPLY_GET_CONFIG:
    case REPLY_GET_TIMING:
    case REPLY_GET_STATUS:
    case REPLY_GET_STATUS_TWELVE:
        return true;
    default:
        return false;
    }
}

Shape ShapeOf(const char *data, int size)
{
    if (!WellFramed(data, size))
        return Shape::Malformed;
    const quint8 named = size > HDR_COMMAND ? bytes(data)[HDR_COMMAND] : 0;
    if (named == CMD_DISCOVER)
        return Shape::Discovery;
    if (IsCommandCode(named))
        return Shape::Command;
    if (size == DISCOVERY_SLOT_SIZE)
        return Shape::Discovery;
    return IsCommandReplySize(size) ? Shape::CommandSize : Shape::Unnamed;
}

bool Answers(const QByteArray &request, const char *reply, int size)
{
    if (!reply || size < 0)
        return false;
    const quint8 asked = commandOf(request);
    const quint8 named = size > HDR_COMMAND ? bytes(reply)[HDR_COMMAND] : 0;
    if (IsCommandCode(named) && named != asked)
        return false;
    // Whatever byte 6 says, the size must be one the answer can have: a reply cut short or
    // padded is not the hub's answer, and the exchange waits on for the real one.
    if (!SizeFits(asked, reply, size))
        return false;
    const bool accepted = size > HDR_STATUS && bytes(reply)[HDR_STATUS] == 0;
    const int indexEnd = HDR_PAYLOAD + 4;
    if (asked == CMD_GET_TIMING && accepted && size >= indexEnd && request.size() >= GET_TIMING_INDEX + 4) {
        // A hub stores the record's own index in it; only an index that names another record
        // tells that this is the answer to an earlier read.
        const quint32 wanted = HubBytes::u32(bytes(request.constData()), GET_TIMING_INDEX);
        const quint32 carried = HubBytes::u32(bytes(reply), HDR_PAYLOAD + TimingRecord::INDEX);
        if (carried < quint32(TIMING_RECORD_COUNT) && carried != wanted)
            return false;
    }
    if (asked == CMD_FW_DATA && size >= FW_DATA_ECHO + 4 && request.size() >= FW_DATA_INDEX + 4) {
        const quint32 wanted = HubBytes::u32(bytes(request.constData()), FW_DATA_INDEX);
        if (HubBytes::u32(bytes(reply), FW_DATA_ECHO) != wanted)
            return false;
    }
    return true;
}

Decision Decide(const char *data, int size, const QByteArray *pendingRequest, bool windowOpen)
{
    const Shape shape = ShapeOf(data, size);
    if (shape == Shape::Malformed)
        return {Route::Drop, DropReason::Malformed};
    const bool pending = pendingRequest != nullptr;
    const bool answers = pending && Answers(*pendingRequest, data, size);
    // A datagram that answers nothing the hub was asked is stale when it has the size of
    // another command's answer, and malformed otherwise; either way the exchange waits on.
    auto notAnswer = [&]() -> Decision {
        return {Route::Drop, IsCommandReplySize(size) ? DropReason::Stale : DropReason::Malformed};
    };

    if (shape == Shape::Command || shape == Shape::CommandSize) {
        // Never a hub in the list, even while a discovery window is open.
        if (!pending)
            return {Route::Drop, DropReason::Unsolicited};
        return answers ? Decision{Route::Exchange, DropReason::None} : notAnswer();
    }
    // A discovery reply, or a datagram that may be one: the waiting exchange takes it when it
    // answers it (a discovery asked of one hub, a base information reply of a short size),
    // otherwise an open window collects what carries the discovery magic.
    const bool pendingDiscovers = pending && commandOf(*pendingRequest) == CMD_DISCOVER;
    if (answers && (shape == Shape::Unnamed || pendingDiscovers))
        return {Route::Exchange, DropReason::None};
    if (windowOpen && !pendingDiscovers) {
        if (std::memcmp(data, DISCOVERY_MAGIC, MAGIC_SIZE) != 0)
            return {Route::Drop, DropReason::Malformed};
        return {Route::Discovery, DropReason::None};
    }
    if (pending && shape == Shape::Unnamed)
        return notAnswer();
    return {Route::Drop, DropReason::Unsolicited};
}

}  // namespace ReplyRouting
