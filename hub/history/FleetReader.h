#pragma once

#include "hub/protocol/HubInfo.h"
#include "hub/history/StatusSample.h"

#include <QObject>
#include <QTimer>
#include <QVector>

#include <functional>
#include <map>
#include <vector>

// Reads the status of many hubs in the background, each on its own period, and keeps each
// hub's latest sample: a watcher answers from these at once and never waits on a silent hub.
// It only asks for the status, never writes to a hub.
class FleetReader : public QObject
{
    Q_OBJECT
public:
    // How many hubs a fleet discovery hears.
    static constexpr int kMaxHubs = 256;

    struct Hub
    {
        HubInfo info;
        StatusSample latest;          // the last read, answered or not
        bool everAnswered = false;
        int misses = 0;               // reads in a row without an answer
        qint64 lastAnswerMs = 0;      // since the epoch; 0 never
        qint64 lastReadMs = 0;        // when the last read ended
        qint64 reads = 0;
        qint64 longestGapMs = 0;      // longest time between two ends of reads
        // Answering, as the views judge it: a first answer and not two misses in a row since.
        bool IsUp() const;
    };
    using Clock = std::function<qint64()>;

    explicit FleetReader(int periodMs, QObject *parent = nullptr);
    ~FleetReader() override;

    // The hubs to read from now on; a hub already read (same address and serial) keeps what
    // was read of it.
    void SetHubs(const QVector<HubInfo> &hubs);
    const std::vector<Hub> &Hubs() const { return hubs; }
    void SetClock(Clock clock) { clock_ = std::move(clock); }

signals:
    // After each read of hub index (its position in Hubs()).
    void sampled(int index);

private:
    void Tick();
    void OnAnswered(int index, int code, const QByteArray &datagram);
    void CancelAll();

    int periodMs;
    Clock clock_;
    QTimer timer;
    std::vector<Hub> hubs;
    std::map<int, qint64> startedMs; // index -> when its read was handed to the link
};
