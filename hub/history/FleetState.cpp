/*
 * Decides which hubs are due a read and which addresses a look-up, and records how each ended; it
 * sends nothing itself. DueReads and DueAsks hand out work and mark it as under way, and the
 * caller must report each try to ReadTried, ReadNotSent or AskTried, or that entry never falls due
 * again. A look-up that finds a hub passes it to Learn, which ties it to its serial and address.
 * Origin bits say why a hub or target is kept, and it is erased when the last one is cleared.
 * Times come in as arguments, so the caller owns the clock.
 */
#include "hub/history/FleetState.h"

const double FleetState::Durations::kBounds[kBuckets] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                         0.05,   0.1,   0.5,    1.0,   2.5};

// The buckets are cumulative: 0.003 s raises the eight counts from 0.005 up to 2.5. A read longer
// than 2.5 s shows only in count and sum.
void FleetState::Durations::Add(double seconds)
{
    for (int i = 0; i < kBuckets; ++i) {
        if (seconds <= kBounds[i])
            ++counts[i];
    }
    ++count;
    sum += seconds;
}

// Zero retries still leaves one try. The period is at least 1 because FleetReader::Limit divides
// by it.
FleetState::FleetState(int period, int tries, int askPeriod)
    : periodMs(qMax(1, period)), retries(qMax(0, tries)), askPeriodMs(qMax(1, askPeriod))
{
}

const FleetState::Hub *FleetState::Find(quint32 id) const
{
    const auto it = hubs.find(id);
    return it == hubs.end() ? nullptr : &it->second;
}

FleetState::Hub *FleetState::Mutable(quint32 id)
{
    const auto it = hubs.find(id);
    return it == hubs.end() ? nullptr : &it->second;
}

// Returns a copy, since several hubs can share an address and DropOrigin erases from byAddress
// while it goes through the ids.
std::vector<quint32> FleetState::IdsAt(quint32 address) const
{
    std::vector<quint32> ids;
    const auto range = byAddress.equal_range(address);
    for (auto it = range.first; it != range.second; ++it)
        ids.push_back(it->second);
    return ids;
}

const FleetState::Hub *FleetState::AtAddress(quint32 address) const
{
    for (const quint32 id : IdsAt(address)) {
        const Hub *h = Find(id);
        if (h && !h->moved)
            return h;
    }
    return nullptr;
}

// The address is the key in byAddress, so the hub's pair is taken out under the old address and
// put back under the new one. Other hubs at the old address keep theirs.
void FleetState::Move(Hub &h, quint32 address)
{
    if (h.info.hubAddress == address)
        return;
    const auto range = byAddress.equal_range(h.info.hubAddress);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == h.id) {
            byAddress.erase(it);
            break;
        }
    }
    h.info.hubAddress = address;
    byAddress.emplace(address, h.id);
}

const FleetState::Target *FleetState::TargetAt(quint32 address) const
{
    const auto it = targets.find(address);
    return it == targets.end() ? nullptr : &it->second;
}

// Enters the hub in hubs and byAddress together, which is why ids from IdsAt can be looked up
// without a null check. bySerial is left to Learn. With nextDueMs at nowMs the first read is due
// at once.
FleetState::Hub &FleetState::Insert(const HubInfo &info, bool identified, qint64 nowMs)
{
    Hub h;
    h.id = nextId++;
    h.info = info;
    h.identified = identified;
    h.status.clear();
    h.lastSeenMs = identified ? nowMs : 0;
    h.nextDueMs = nowMs;
    byAddress.emplace(info.hubAddress, h.id);
    return hubs.emplace(h.id, h).first->second;
}

void FleetState::Erase(std::map<quint32, Hub>::iterator it)
{
    // A hub that came through Add may carry the same serial without being in bySerial, so the
    // entry goes only if it points to this hub.
    const auto serial = bySerial.find(it->second.info.serial);
    if (serial != bySerial.end() && serial->second == it->first)
        bySerial.erase(serial);
    const auto range = byAddress.equal_range(it->second.info.hubAddress);
    for (auto a = range.first; a != range.second; ++a) {
        if (a->second == it->first) {
            byAddress.erase(a);
            break;
        }
    }
    hubs.erase(it);
}

// Finds the hub by serial, or inserts it, and returns its id; 0 means it was new and kMaxHubs was
// reached. Hubs from Add are not in bySerial, so they are neither matched here nor marked as
// moved.
quint32 FleetState::Learn(const HubInfo &info, quint8 origin, qint64 nowMs)
{
    // Whoever answered at this address before under another serial is not there any more:
    // reading it there would put this hub's readings under its name.
    for (const quint32 id : IdsAt(info.hubAddress)) {
        Hub &other = *Mutable(id);
        if ((!other.identified || other.info.serial != info.serial) &&
            !(other.origins & Given) && !other.moved) {
            // the address was listed or probed, not the hub: it stays down until it is found
            // elsewhere or forgotten, as a discovered hub does
            other.moved = true;
            other.origins = quint8((other.origins & ~(Listed | Probed)) | Discovered);
        }
    }
    Hub *h = nullptr;
    const auto known = bySerial.find(info.serial);
    if (known != bySerial.end())
        h = Mutable(known->second);
    if (!h) {
        if (int(hubs.size()) >= kMaxHubs)
            return 0;
        h = &Insert(info, true, nowMs);
        bySerial[info.serial] = h->id;
    }
    // a new name, firmware or address (renumbered): the series stay the same hub's
    Move(*h, info.hubAddress);
    h->info = info;
    h->moved = false;
    h->origins |= origin;
    h->lastSeenMs = nowMs;
    return h->id;
}

quint32 FleetState::Add(const HubInfo &info, bool identified, qint64 nowMs)
{
    Hub &h = Insert(info, identified, nowMs);
    h.origins = Given;
    return h.id;
}

// A hub listed and also discovered survives losing Listed; one that was only listed is erased.
void FleetState::DropOrigin(quint8 origin, quint32 address)
{
    for (const quint32 id : IdsAt(address)) {
        const auto it = hubs.find(id);
        if (it == hubs.end() || !(it->second.origins & origin))
            continue;
        it->second.origins &= quint8(~origin);
        if (it->second.origins == 0)
            Erase(it);
    }
}

// Replaces the set of addresses that origin asks for. Addresses no longer wanted go first, which
// makes room under kMaxHubs for new ones. A target that stays keeps its look-up schedule, and one
// that is also probed stays until Sweep ends the probe. When an address is given twice, its first
// entry counts.
bool FleetState::SetTargets(quint8 origin, const QVector<Target> &list, qint64 nowMs)
{
    std::map<quint32, const Target *> wanted;
    for (const Target &t : list)
        wanted.emplace(t.address, &t);
    for (auto it = targets.begin(); it != targets.end();) {
        Target &t = it->second;
        if ((t.origins & origin) && !wanted.count(t.address)) {
            t.origins &= quint8(~origin);
            DropOrigin(origin, t.address);
            if (t.origins == 0) {
                it = targets.erase(it);
                continue;
            }
        }
        ++it;
    }
    bool complete = true;
    for (const auto &w : wanted) {
        auto it = targets.find(w.first);
        if (it == targets.end()) {
            if (int(targets.size()) >= kMaxHubs) {
                complete = false;
                continue;
            }
            // State in the caller's copy is not taken over; the first look-up is due at once.
            Target t = *w.second;
            t.origins = 0;
            t.asking = t.everAsked = t.answered = false;
            t.nextAskMs = nowMs;
            it = targets.emplace(t.address, t).first;
        }
        it->second.adapter = w.second->adapter;
        it->second.mask = w.second->mask;
        it->second.origins |= origin;
        // a hub already known at this address is listed from now on
        for (const quint32 id : IdsAt(w.first)) {
            Hub &h = *Mutable(id);
            if (!h.moved && h.identified && !(h.origins & Given))
                h.origins |= origin;
        }
    }
    return complete;
}

// Each call renews lastProbeMs, which keeps the target and the hubs at its address from expiring
// in Sweep. A target already known keeps its adapter and mask. Null when a new one does not fit.
const FleetState::Target *FleetState::Probe(const Target &target, qint64 nowMs)
{
    auto it = targets.find(target.address);
    if (it == targets.end()) {
        if (int(targets.size()) >= kMaxHubs)
            return nullptr;
        Target t = target;
        t.origins = 0;
        t.asking = t.everAsked = t.answered = false;
        t.nextAskMs = nowMs;
        it = targets.emplace(t.address, t).first;
    }
    it->second.origins |= Probed;
    it->second.lastProbeMs = nowMs;
    for (const quint32 id : IdsAt(target.address)) {
        Hub &h = *Mutable(id);
        if (!h.moved && !(h.origins & Given)) {
            h.origins |= Probed;
            h.lastProbeMs = nowMs;
        }
    }
    return &it->second;
}

// Hubs beyond the limit are left unmarked and stay due for the next call. With 2 retries a read
// gets three tries.
QVector<quint32> FleetState::DueReads(qint64 nowMs, int limit)
{
    QVector<quint32> due;
    for (auto &entry : hubs) {
        if (due.size() >= limit)
            break;
        Hub &h = entry.second;
        if (h.reading || h.moved || nowMs < h.nextDueMs)
            continue;
        h.reading = true;
        h.triesLeft = 1 + retries;
        due.append(h.id);
    }
    return due;
}

// The next read is counted from the end of this one: with a period of 1000, a read that ends at
// 5300 is due again at 6300. misses is the current run, cleared by an answer in ReadTried, while
// missedReads is the total. The gap runs between ends of reads, answered or not, so the first read
// sets none.
void FleetState::EndRead(Hub &h, bool answered, qint64 nowMs)
{
    h.reading = false;
    h.triesLeft = 0;
    if (!answered) {
        ++h.missedReads;
        if (h.misses < 1000000)
            ++h.misses;
    }
    ++h.reads;
    if (h.lastReadEndMs > 0)
        h.longestGapMs = qMax(h.longestGapMs, nowMs - h.lastReadEndMs);
    h.lastReadEndMs = nowMs;
    h.nextDueMs = nowMs + periodMs;
}

// True asks the caller to send the same read again, which happens only after a timeout with tries
// left. With 2 retries the first two timeouts return true and the third ends the read as one miss.
bool FleetState::ReadTried(quint32 id, const StatusBlock *status, bool timedOut, double durationS, qint64 nowMs)
{
    Hub *h = Mutable(id);
    if (!h || !h->reading)
        return false;
    if (h->moved) {
        // whatever answered is another hub now
        h->reading = false;
        return false;
    }
    ++h->requests;
    if (status) {
        h->status = *status;
        h->latest = StatusSample::Decode(h->info.kind, *status, nowMs);
        h->everAnswered = true;
        h->misses = 0;
        h->lastAnswerMs = h->lastSeenMs = nowMs;
        durations.Add(durationS);
        EndRead(*h, true, nowMs);
        return false;
    }
    if (timedOut) {
        ++h->timeouts;
        if (--h->triesLeft > 0)
            return true;
    } else {
        // a refusal or a reply that is not a status: the hub's word, asking again would not
        // change it
        ++h->badReplies;
        // The hub did reply, so it counts as seen and Sweep does not forget it, though the read is
        // a miss.
        h->lastSeenMs = nowMs;
    }
    EndRead(*h, false, nowMs);
    return false;
}

// Ends the read as missed whatever tries are left, without counting a request or a timeout.
void FleetState::ReadNotSent(quint32 id, qint64 nowMs)
{
    Hub *h = Mutable(id);
    if (h && h->reading)
        EndRead(*h, false, nowMs);
}

QVector<quint32> FleetState::DueAsks(qint64 nowMs, int limit)
{
    QVector<quint32> due;
    for (auto &entry : targets) {
        if (due.size() >= limit)
            break;
        Target &t = entry.second;
        if (t.asking || nowMs < t.nextAskMs)
            continue;
        t.asking = true;
        t.triesLeft = 1 + retries;
        due.append(t.address);
    }
    return due;
}

void FleetState::EndAsk(Target &t, qint64 nowMs)
{
    t.asking = false;
    t.triesLeft = 0;
    t.everAsked = true;
    t.nextAskMs = nowMs + askPeriodMs;
}

// True means ask again. FleetReader also calls this in a loop with no hub found to use up the
// tries when nothing can be sent.
bool FleetState::AskTried(quint32 address, const HubInfo *found, qint64 nowMs)
{
    const auto it = targets.find(address);
    if (it == targets.end() || !it->second.asking)
        return false;
    Target &t = it->second;
    if (found) {
        t.answered = true;
        // The hub takes over the target's origins, so it is kept for the same reasons as the
        // address. The probe time goes with them, or Sweep would judge the hub's Probed bit by an
        // older one.
        const quint32 id = Learn(*found, t.origins, nowMs);
        if (Hub *h = Mutable(id))
            h->lastProbeMs = qMax(h->lastProbeMs, t.lastProbeMs);
        EndAsk(t, nowMs);
        return false;
    }
    if (--t.triesLeft > 0)
        return true;
    t.answered = false;
    EndAsk(t, nowMs);
    return false;
}

// Discovered lapses by the time last seen and Probed by the time last probed; Listed and Given do
// not lapse here. A hub may go while its read is under way, and ReadTried then finds no id and
// returns false.
void FleetState::Sweep(qint64 nowMs)
{
    for (auto it = hubs.begin(); it != hubs.end();) {
        Hub &h = it->second;
        if ((h.origins & Discovered) && nowMs - h.lastSeenMs > kForgetAfterMs)
            h.origins &= quint8(~Discovered);
        if ((h.origins & Probed) && nowMs - h.lastProbeMs > kProbeIdleMs)
            h.origins &= quint8(~Probed);
        if (h.origins == 0)
            Erase(it++);
        else
            ++it;
    }
    for (auto it = targets.begin(); it != targets.end();) {
        Target &t = it->second;
        if ((t.origins & Probed) && nowMs - t.lastProbeMs > kProbeIdleMs)
            t.origins &= quint8(~Probed);
        if (t.origins == 0)
            it = targets.erase(it);
        else
            ++it;
    }
}
