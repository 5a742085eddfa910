/*
 * Turns the link's callback-style requests into calls that return a result. Exchange and
 * BroadcastAll submit work, then run a local event loop until the callback has stored the answer
 * in their locals; SendRecv wraps Exchange for raw buffers, and DiscoverHubs wraps BroadcastAll
 * and decodes what came back. Because the calling thread keeps handling events other than user
 * input, its other slots can run before a call returns.
 */
#include "hub/wire/BlockingExchange.h"

#include "hub/protocol/ExchangeResult.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubCommands.h"
#include "hub/protocol/Logging.h"
#include "hub/wire/HubDiscovery.h"
#include "hub/wire/PacketTrace.h"
#include "hub/wire/TimingPolicy.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstring>

namespace BlockingExchange {

int Exchange(const HubLink::Request &request, QByteArray *reply)
{
    HubLink *link = HubLink::instance();
    if (!link)
        return SENDRECV_FAILED;  // the program is ending
    // The answer arrives in this thread's event loop, as it would reach a window.
    QObject context;
    QEventLoop loop;
    bool ended = false;
    int code = SENDRECV_FAILED;
    // The callback writes to this frame's locals by reference, so the frame has to outlive it; a
    // result of 0 ends the call without waiting.
    if (link->Submit(request, &context, [&](int c, const QByteArray &bytes) {
            code = c;
            if (reply)
                *reply = bytes;
            ended = true;
            loop.quit();
        }) == 0)
        return SENDRECV_FAILED;
    // An answer delivered during Submit finds no running loop, and quit() then has no effect, so
    // exec() would wait for a second quit that never comes.
    if (!ended)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return code;
}

int SendRecv(const void *request, int requestLength, void *reply, int replyCapacity, quint16 remotePort,
             int timeoutMs, quint32 localAddress, quint32 remoteAddress, quint16 localPort, bool noReply,
             int *replyLength)
{
    if (replyLength)
        *replyLength = 0;
    if (!request || requestLength < 0)
        return SENDRECV_FAILED;
    // Without a buffer the capacity is 0: an empty answer still succeeds, a longer one counts as
    // oversized.
    if (!reply)
        replyCapacity = 0;
    replyCapacity = qMax(replyCapacity, 0);

    PacketTrace::TraceLog(request, requestLength, false);
    HubLink::Request asked;
    asked.bytes = QByteArray(static_cast<const char *>(request), requestLength);
    asked.localAddress = localAddress;
    asked.localPort = localPort;
    asked.remoteAddress = remoteAddress;
    asked.remotePort = remotePort;
    asked.timeoutMs = timeoutMs;
    asked.noReply = noReply;
    QByteArray answer;
    const int code = Exchange(asked, &answer);
    // A send-only request leaves here with replyLength at 0 and reply untouched, as does a failed
    // or timed-out one.
    if (code != SENDRECV_OK || noReply || timeoutMs < 1)
        return code;
    // Never more than the caller's buffer holds; an oversized reply fails the exchange.
    const int n = qMin(answer.size(), replyCapacity);
    if (n > 0)
        std::memcpy(reply, answer.constData(), size_t(n));
    if (replyLength)
        *replyLength = n;
    PacketTrace::TraceLog(answer.constData(), n, true);
    // With a 100-byte buffer and a 120-byte answer, 100 bytes are copied, replyLength becomes 100
    // and the result is SENDRECV_FAILED.
    return n == answer.size() ? SENDRECV_OK : SENDRECV_FAILED;
}

int BroadcastAll(const void *request, int requestLength, void *replyArea, int slotSize, ReplySource *sources,
                 int maxReplies, quint16 remotePort, quint32 adapterFilter, quint16 localPort, int windowMs)
{
    if (!request || requestLength < 0 || !replyArea || !sources || slotSize <= 0 || maxReplies <= 0)
        return 0;
    HubLink *link = HubLink::instance();
    HubLink::Discovery d;
    d.adapters = HubDiscovery::SelectAdapters(adapterFilter);
    if (!link || d.adapters.isEmpty())
        return 0;
    d.request = QByteArray(static_cast<const char *>(request), requestLength);
    d.localPort = localPort;
    d.remotePort = remotePort;
    d.slotSize = slotSize;
    d.maxReplies = maxReplies;
    d.windowMs = windowMs == 0 ? TimingPolicy::BroadcastWindowMs() : windowMs;

    QObject context;
    QEventLoop loop;
    bool ended = false;
    int n = -1;
    QVector<HubLink::Collected> replies;
    link->SubmitDiscovery(d, &context, [&](int count, const QVector<HubLink::Collected> &collected) {
        n = count;
        replies = collected;
        ended = true;
        loop.quit();
    });
    if (!ended)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (n <= 0)
        return 0;
    quint8 *area = static_cast<quint8 *>(replyArea);
    // replyArea and sources have room for maxReplies entries, and entry i of both belongs to the
    // same reply.
    const int kept = qMin(replies.size(), maxReplies);
    for (int i = 0; i < kept; ++i) {
        std::memcpy(area + size_t(i) * size_t(slotSize), replies[i].data.constData(), size_t(slotSize));
        sources[i] = replies[i].source;
    }
    return kept;
}

int DiscoverHubs(HubInfo *records, int capacity)
{
    if (!records || capacity <= 0)
        return 0;
    const QByteArray request = HubCommands::BuildDiscover();
    quint8 area[DISCOVERY_MAX_REPLIES * DISCOVERY_SLOT_SIZE];
    ReplySource sources[DISCOVERY_MAX_REPLIES];
    // Collects up to DISCOVERY_MAX_REPLIES whatever the capacity; the caller's limit applies only
    // when the records are decoded.
    const int n = BroadcastAll(request.constData(), request.size(), area, DISCOVERY_SLOT_SIZE, sources,
                               DISCOVERY_MAX_REPLIES, HUB_PORT, HubDiscovery::AdapterFilter(), LOCAL_PORT,
                               TimingPolicy::DiscoveryWindowMs());
    return HubCommands::DecodeDiscovery(area, sources, n, records, capacity);
}

void Pause(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    // The timer fires only once exec() is handling events, so its quit() cannot come too early and
    // no ended flag is needed.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace BlockingExchange
