#pragma once

#include "hub/history/FleetState.h"
#include "hub/protocol/HubInfo.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <functional>
#include <map>

// Reads the status of many hubs in the background, each on its own period, and keeps what a
// watcher serves from (FleetState): a watcher answers at once and never waits on a silent hub.
// A read the hub leaves unanswered is asked again as often as the retries allow before it
// counts as missed. Listed addresses are asked who is there with a discovery request of their
// own, so hubs behind a router are watched too. It only asks, never writes to a hub.
class FleetReader : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxHubs = FleetState::kMaxHubs;
    using Clock = std::function<qint64()>;

    // periodMs: time between the reads of one hub; retries: tries after an unanswered one;
    // askPeriodMs: time between two look-ups of a listed address.
    FleetReader(int periodMs, int retries, int askPeriodMs, QObject *parent = nullptr);
    ~FleetReader() override;

    // Hubs the caller names, read as given and kept as long as the reader runs; their ids in
    // the same order.
    QVector<quint32> SetHubs(const QVector<HubInfo> &hubs, bool identified = true);
    // What a discovery broadcast heard: every hub learned or refreshed, none dropped.
    void Discovered(const QVector<HubInfo> &hubs);
    // The listed addresses from now on (false: more than kMaxHubs, the rest left out).
    bool SetTargets(const QVector<FleetState::Target> &targets);
    // A probe asks for the hub at target.address: looked up and read from now on. False when
    // the reader is full.
    bool Probe(const FleetState::Target &target);

    const FleetState &State() const { return state; }
    qint64 Now() const { return clock_(); }
    void SetClock(Clock clock) { clock_ = std::move(clock); }

signals:
    // A read of hub id ended, answered or not (after its tries).
    void sampled(quint32 id);
    // A look-up of a listed or probed address ended, a hub found there or not.
    void looked(quint32 address);

private:
    void Tick();
    void SendRead(quint32 id);
    void SendAsk(quint32 address);
    // The end of one exchange: key names a hub's read or an address's look-up.
    void Answered(quint64 key, int code, const QByteArray &datagram);
    void ReadAnswered(quint32 id, int code, const QByteArray &datagram, double seconds);
    void AskAnswered(quint32 address, int code, const QByteArray &datagram);
    int Limit(int count) const;

    // The link, and nothing else talks to it: Exchange hands request to the hub described by
    // to and Answered gets its end (code, datagram) in this object's thread.
    void Exchange(quint64 key, const HubInfo &to, const QByteArray &request, int timeoutMs);
    void CancelAll();

    FleetState state;
    Clock clock_;
    QTimer timer;
    QElapsedTimer monotonic;
    qint64 lastSweepMs = 0;
    std::map<quint64, qint64> startedNs; // key -> when its try was handed over
};
