#pragma once

#include "hub/wire/TimingPolicy.h"
#include "hub/history/StatusSample.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubInfo.h"

#include <QVector>

#include <map>
#include <vector>

// What a fleet watcher knows of its hubs, without talking to them: which hubs there are and how
// each was learned, the last good reading of each and when it came, whether a hub counts as
// answering, which reads and address look-ups fall due, how many tries each may still take, and
// the counters an exporter publishes. Every time is passed in, so that a test can run a day in
// a moment. A hub once known stays: a discovery that misses it changes nothing, and only a long
// silence (or the operator taking its address off the list) lets it go.
class FleetState
{
public:
    // How many hubs and listed addresses one watcher keeps.
    static constexpr int kMaxHubs = 4096;
    // Two reads in a row without an answer and a hub counts as down, as the views count.
    static constexpr int kMissesBeforeDown = TimingPolicy::kMissesBeforeSilent;  // as the views count
    // A hub that answered nothing, neither a status read nor a discovery, for this long is
    // forgotten (unless it is on the list of addresses).
    static constexpr qint64 kForgetAfterMs = 24LL * 3600 * 1000;
    // A hub only a probe asked for is no longer read once no probe asked for it this long.
    static constexpr qint64 kProbeIdleMs = 3600LL * 1000;

    // How a hub or an address came to be watched; a hub may have several.
    enum Origin : quint8 {
        Discovered = 1,  // answered a discovery broadcast; kept until silent kForgetAfterMs
        Listed = 2,      // at an address of the list
        Probed = 4,      // at an address a probe asked for
        Given = 8,       // named by the caller, kept as long as the watcher runs
    };

    struct Hub
    {
        quint32 id = 0;
        HubInfo info{};
        quint8 origins = 0;
        bool identified = true;  // info comes from the hub's own discovery reply
        bool moved = false;      // another hub answers at its address now: not read there
        StatusBlock status{};    // the last good status, as a live hub keeps it
        StatusSample latest;     // the same reduced; answered is false until a first answer
        bool everAnswered = false;
        int misses = 0;          // reads in a row without an answer, each with all its tries
        qint64 lastAnswerMs = 0; // the last status answer (since the epoch; 0 never)
        qint64 lastSeenMs = 0;   // the last answer of any kind, discovery included
        qint64 lastProbeMs = 0;
        qint64 lastReadEndMs = 0;
        qint64 longestGapMs = 0; // longest time between the ends of two reads
        // the read under way or the next one
        bool reading = false;
        int triesLeft = 0;
        qint64 nextDueMs = 0;
        // counters since the watcher started
        quint64 requests = 0;    // status requests sent, every try
        quint64 timeouts = 0;    // tries left unanswered
        quint64 badReplies = 0;  // answers that were refusals or not a status reply
        quint64 reads = 0;       // reads ended, answered or not
        quint64 missedReads = 0; // reads that ended unanswered, every try

        // Answering, as the views judge it: a first answer, and not two misses in a row since.
        bool IsUp() const { return everAnswered && !moved && misses < kMissesBeforeDown; }
        // Readings are served while the hub is up, from its last good answer.
        bool HasReadings() const { return IsUp() && latest.answered; }
    };

    // An address whose hub is asked for its identity with a discovery request of its own.
    struct Target
    {
        quint32 address = 0;
        quint32 adapter = 0;     // the local address to ask from; 0 lets the system route
        quint32 mask = 0;
        quint8 origins = 0;      // Listed and/or Probed
        bool asking = false;
        bool everAsked = false;  // one look-up ended, answered or not
        bool answered = false;   // the last look-up found a hub
        int triesLeft = 0;
        qint64 nextAskMs = 0;
        qint64 lastProbeMs = 0;
    };

    // Read durations of answered tries, for a Prometheus histogram.
    struct Durations
    {
        static constexpr int kBuckets = 11;
        static const double kBounds[kBuckets];  // upper bounds in seconds
        quint64 counts[kBuckets] = {};          // cumulative: at most the bound
        quint64 count = 0;
        double sum = 0;
        void Add(double seconds);
    };

    // periodMs: a hub's reads are this far apart; retries: tries after the first when a hub
    // leaves one unanswered; askPeriodMs: how often a listed address is asked who is there.
    FleetState(int periodMs, int retries, int askPeriodMs);

    int PeriodMs() const { return periodMs; }
    int Retries() const { return retries; }

    // A hub's discovery reply (info identified): the hub with that serial learns its new name,
    // firmware or address, or is added; a hub that answered at the same address before with
    // another serial is marked moved. Returns its id, 0 when the watcher is full.
    quint32 Learn(const HubInfo &info, quint8 origin, qint64 nowMs);
    // A hub the caller names (maybe not identified); never matched by serial. Returns its id.
    quint32 Add(const HubInfo &info, bool identified, qint64 nowMs);

    // The addresses of one origin (Listed) from now on; hubs that were there only through an
    // address no longer listed are let go. Returns false when the list was cut at kMaxHubs.
    bool SetTargets(quint8 origin, const QVector<Target> &targets, qint64 nowMs);
    // A probe for address: kept as a target and its hub's probe time refreshed. Returns
    // nullptr when the watcher is full.
    const Target *Probe(const Target &target, qint64 nowMs);

    // Reads that are due (at most limit), marked under way with all their tries left.
    QVector<quint32> DueReads(qint64 nowMs, int limit);
    // A try of hub id's read ended: status is the answer (nullptr: none), timedOut tells a
    // silence from a reply that was refused or not a status, durationS the answer's round trip.
    // Returns true when the hub is to be asked again now.
    bool ReadTried(quint32 id, const StatusBlock *status, bool timedOut, double durationS, qint64 nowMs);
    // A read that could not even be handed over counts as an unanswered try.
    void ReadNotSent(quint32 id, qint64 nowMs);

    // Addresses whose look-up is due (at most limit), marked under way.
    QVector<quint32> DueAsks(qint64 nowMs, int limit);
    // A try of a look-up ended; found is the hub's discovery reply decoded. Returns true when
    // the address is to be asked again now.
    bool AskTried(quint32 address, const HubInfo *found, qint64 nowMs);

    // Lets go of hubs silent for kForgetAfterMs and of probe targets nobody asks for.
    void Sweep(qint64 nowMs);

    const std::map<quint32, Hub> &Hubs() const { return hubs; }
    const std::map<quint32, Target> &Targets() const { return targets; }
    const Hub *Find(quint32 id) const;
    // The hub read at address (not one that moved away), or nullptr.
    const Hub *AtAddress(quint32 address) const;
    const Target *TargetAt(quint32 address) const;
    const Durations &ReadDurations() const { return durations; }

private:
    Hub *Mutable(quint32 id);
    Hub &Insert(const HubInfo &info, bool identified, qint64 nowMs);
    void EndRead(Hub &h, bool answered, qint64 nowMs);
    void EndAsk(Target &t, qint64 nowMs);
    void DropOrigin(quint8 origin, quint32 address);
    void Erase(std::map<quint32, Hub>::iterator it);
    // Keeps byAddress current when a hub's address changes.
    void Move(Hub &h, quint32 address);
    // The ids of the hubs read at address (or that were, before another hub took it).
    std::vector<quint32> IdsAt(quint32 address) const;

    int periodMs;
    int retries;
    int askPeriodMs;
    quint32 nextId = 1;
    std::map<quint32, Hub> hubs;        // by id, in the order they became known
    std::map<quint32, quint32> bySerial;  // serial -> id of the hubs learned from discovery
    std::multimap<quint32, quint32> byAddress;  // address -> ids
    std::map<quint32, Target> targets;  // by address
    Durations durations;
};
