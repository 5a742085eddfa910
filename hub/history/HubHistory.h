#pragma once

#include "hub/history/StatusSample.h"

#include <QString>
#include <QVector>

#include <functional>
#include <limits>
#include <vector>

// What a live hub's status reads said over the last day or so. The newest reads are kept as
// they came; older ones are folded into one sample per bucket, so the memory stays bounded
// whatever the refresh rate: a status read never sends more than it did before, this only
// keeps what came back.
class HubHistory
{
public:
    struct Limits
    {
        int recent = 4096;          // reads kept whole (3.6 hours at 3.2 s)
        qint64 bucketMs = 60000;    // older reads: one sample per minute
        int older = 2048;           // about 34 hours of minutes
    };
    using Clock = std::function<qint64()>;  // milliseconds since the epoch

    HubHistory();
    explicit HubHistory(Limits limits, Clock clock = Clock());

    // The hub's kind decides which base readings its samples carry.
    void SetKind(quint32 kind) { kind_ = kind; }
    quint32 Kind() const { return kind_; }

    // After a status read, at the clock's time: the block as the live hub keeps it, or nullptr
    // when the hub did not answer.
    void Record(const StatusBlock *status);
    void Add(const StatusSample &sample);
    void Clear();

    // Oldest first, downsampled ones before the recent ones; only those at or after sinceMs.
    QVector<StatusSample> Samples(qint64 sinceMs = std::numeric_limits<qint64>::min()) const;
    int Count() const { return recent.count + older.count; }
    bool IsEmpty() const { return Count() == 0; }
    const StatusSample *Latest() const;
    // Bytes the two rings hold, full or not.
    size_t CapacityBytes() const;
    qint64 Now() const { return clock_(); }

    // Where a battery's charge is heading, from a straight line through its charge over the
    // last windowMs since it last jumped: time to empty while it falls, to full while it rises.
    // A charge reported in whole percent needs a few minutes of reads before its slope means
    // anything, and a jump (a battery swapped, a gauge that re-learned its capacity) starts
    // the count again.
    struct Estimate
    {
        bool settled = false;    // enough reads since the last jump to tell: a clear trend over
                                 // kSettleMs, or none over kSteadyMs (steady)
        bool valid = false;      // a clear trend: time and rate below hold
        bool charging = false;
        qint64 remainingMs = 0;  // to 0 % or to 100 %
        double percentPerHour = 0;
    };
    static constexpr qint64 kSettleMs = 3 * 60 * 1000;
    static constexpr qint64 kSteadyMs = 10 * 60 * 1000;
    static constexpr int kJumpPercent = 5;   // between two reads: not a trend
    Estimate ChargeEstimate(const StatusSample::Battery &battery, qint64 windowMs = 30 * 60 * 1000) const;

    // Every sample as a line of comma-separated values, with a header line naming the columns
    // (time, answered, missed: a read in the sample's span went unanswered, then one column
    // per reading).
    QString ToCsv() const;
    // The batteries that appear anywhere in samples, once each, in the order they first appear.
    static QVector<StatusSample::Battery> BatteriesIn(const QVector<StatusSample> &samples);

private:
    struct Ring
    {
        std::vector<StatusSample> cells;
        int head = 0;   // oldest
        int count = 0;
        void Reset(int capacity);
        // Appends; returns true and the sample pushed out when full.
        bool Push(const StatusSample &s, StatusSample *out);
        const StatusSample &At(int i) const { return cells[size_t((head + i) % int(cells.size()))]; }
        StatusSample &At(int i) { return cells[size_t((head + i) % int(cells.size()))]; }
    };
    void Fold(const StatusSample &s);

    Limits limits;
    Clock clock_;
    quint32 kind_ = 0;
    Ring recent, older;
};
