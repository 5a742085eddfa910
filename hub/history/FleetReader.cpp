#include "hub/history/FleetReader.h"

#include "hub/protocol/ExchangeResult.h"
#include "hub/model/ModuleStatus.h"
#include "hub/protocol/HubCommands.h"
#include "hub/wire/HubLink.h"
#include "hub/wire/HubRequests.h"
#include "hub/wire/PacketTrace.h"
#include "hub/wire/TimingPolicy.h"

#include <QDateTime>

#include <cstring>

namespace {

// A key names what an exchange is for: a hub's read (its id) or an address's look-up.
constexpr quint64 kAskKey = quint64(1) << 63;
// Exchange could not hand the request over at all.
constexpr int kNotSent = -1;

}  // namespace

FleetReader::FleetReader(int periodMs, int retries, int askPeriodMs, QObject *parent)
    : QObject(parent), state(periodMs, retries, askPeriodMs)
{
    clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
    monotonic.start();
    // Reads fall due on a fine tick so that hubs spread over the period instead of in bursts.
    timer.setInterval(qBound(10, state.PeriodMs() / 20, 250));
    connect(&timer, &QTimer::timeout, this, &FleetReader::Tick);
    timer.start();
}

FleetReader::~FleetReader()
{
    CancelAll();
}

QVector<quint32> FleetReader::SetHubs(const QVector<HubInfo> &hubs, bool identified)
{
    QVector<quint32> ids;
    for (const HubInfo &info : hubs)
        ids.append(state.Add(info, identified, clock_()));
    Tick();
    return ids;
}

void FleetReader::Discovered(const QVector<HubInfo> &hubs)
{
    const qint64 now = clock_();
    for (const HubInfo &info : hubs)
        state.Learn(info, FleetState::Discovered, now);
    Tick();
}

bool FleetReader::SetTargets(const QVector<FleetState::Target> &targets)
{
    const bool complete = state.SetTargets(FleetState::Listed, targets, clock_());
    Tick();
    return complete;
}

bool FleetReader::Probe(const FleetState::Target &target)
{
    const bool kept = state.Probe(target, clock_()) != nullptr;
    Tick();
    return kept;
}

// How many reads or look-ups one tick may start: twice the steady rate, so that a fleet
// that became known at once is spread over a few ticks instead of sent in one burst.
int FleetReader::Limit(int count) const
{
    return qMax(16, int(2 * qint64(count) * timer.interval() / state.PeriodMs()) + 1);
}

void FleetReader::Tick()
{
    const qint64 now = clock_();
    if (now - lastSweepMs >= 1000 || now < lastSweepMs) {
        lastSweepMs = now;
        state.Sweep(now);
    }
    for (const quint32 address : state.DueAsks(now, Limit(int(state.Targets().size()))))
        SendAsk(address);
    for (const quint32 id : state.DueReads(now, Limit(int(state.Hubs().size()))))
        SendRead(id);
}

void FleetReader::SendRead(quint32 id)
{
    const FleetState::Hub *h = state.Find(id);
    if (!h)
        return;
    Exchange(id, h->info, HubCommands::BuildGetStatus(), TimingPolicy::TimeoutMs(CMD_GET_STATUS));
}

void FleetReader::SendAsk(quint32 address)
{
    const FleetState::Target *t = state.TargetAt(address);
    if (!t)
        return;
    HubInfo to;
    std::memset(&to, 0, sizeof to);
    to.hubAddress = address;
    to.adapterAddress = t->adapter;
    // a discovery request to one address waits as long as a discovery listens, or --timeout
    const int waitMs = TimingPolicy::ReplyTimeoutMs() > 0 ? TimingPolicy::ReplyTimeoutMs() : TimingPolicy::DiscoveryWindowMs();
    Exchange(kAskKey | address, to, HubCommands::BuildDiscover(), waitMs);
}

void FleetReader::Answered(quint64 key, int code, const QByteArray &datagram)
{
    double seconds = 0;
    const auto started = startedNs.find(key);
    if (started != startedNs.end()) {
        seconds = double(monotonic.nsecsElapsed() - started->second) / 1e9;
        startedNs.erase(started);
    }
    if (key & kAskKey)
        AskAnswered(quint32(key & 0xFFFFFFFFu), code, datagram);
    else
        ReadAnswered(quint32(key), code, datagram, seconds);
}

void FleetReader::ReadAnswered(quint32 id, int code, const QByteArray &datagram, double seconds)
{
    const FleetState::Hub *h = state.Find(id);
    if (!h)
        return;
    const qint64 now = clock_();
    if (code == kNotSent) {
        state.ReadNotSent(id, now);
    } else {
        StatusBlock status;
        const bool ok = ModuleStatus::TakeStatus(h->info, code, datagram, status);
        if (state.ReadTried(id, ok ? &status : nullptr, code == SENDRECV_TIMEOUT, seconds, now)) {
            SendRead(id);
            return;
        }
    }
    h = state.Find(id);
    if (h && !h->reading)
        emit sampled(id);
}

void FleetReader::AskAnswered(quint32 address, int code, const QByteArray &datagram)
{
    const FleetState::Target *t = state.TargetAt(address);
    if (!t)
        return;
    HubInfo found;
    bool ok = false;
    if (code == SENDRECV_OK && datagram.size() >= MAGIC_SIZE &&
        std::memcmp(datagram.constData(), DISCOVERY_MAGIC, MAGIC_SIZE) == 0) {
        PacketTrace::TraceLog(datagram.constData(), datagram.size(), true);
        // only the first slot's bytes are read; a short reply is padded as discovery pads it
        QByteArray slot = datagram.left(DISCOVERY_SLOT_SIZE);
        slot.append(QByteArray(DISCOVERY_SLOT_SIZE - slot.size(), '\0'));
        const ReplySource source{address, t->mask, t->adapter, t->mask, {}};
        ok = HubCommands::DecodeDiscovery(reinterpret_cast<const quint8 *>(slot.constData()), &source, 1, &found, 1) == 1;
    }
    const qint64 now = clock_();
    bool again = false;
    if (code == kNotSent) {
        // nothing can be sent now; the next look-up comes in its time
        while (state.AskTried(address, nullptr, now)) {
        }
    } else {
        again = state.AskTried(address, ok ? &found : nullptr, now);
    }
    if (again) {
        SendAsk(address);
        return;
    }
    emit looked(address);
    // a hub found at a new address is read at once rather than on the next tick
    if (ok)
        Tick();
}

// ---- the link ----

void FleetReader::Exchange(quint64 key, const HubInfo &to, const QByteArray &request, int timeoutMs)
{
    const quint64 ticket =
        HubRequests::Submit(to, request, HubLink::Priority::Periodic, this,
                            [this, key](int code, const QByteArray &datagram) { Answered(key, code, datagram); }, timeoutMs);
    if (!ticket) {
        Answered(key, kNotSent, QByteArray());
        return;
    }
    startedNs[key] = monotonic.nsecsElapsed();
}

void FleetReader::CancelAll()
{
    if (HubLink *link = HubLink::instance())
        link->CancelAll(this);
}
