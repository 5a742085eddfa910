/*
 * Holds a hub's status reads in two fixed-size rings, and turns them into a charge forecast and a
 * CSV table. A new sample enters the recent ring; once that ring is full, the sample it pushes out
 * is folded into the older ring, merging with the last one there when both fall in the same time
 * bucket. Samples joins the rings back into one list, which both the forecast and the table are
 * built from. Samples have to be added in time order, since neither the rings nor the folding sort
 * them.
 */
#include "hub/history/HubHistory.h"

#include "hub/model/BaseStatus.h"

#include <QDateTime>

#include <cmath>

HubHistory::HubHistory() : HubHistory(Limits())
{
}

HubHistory::HubHistory(Limits l, Clock clock) : limits(l), clock_(std::move(clock))
{
    // An empty std::function throws when called, so a caller that passes no clock gets the system
    // time.
    if (!clock_)
        clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Each limit is a divisor later on: the ring sizes in the modulo of At and Push, bucketMs in
    // Fold. At least 1 keeps those divisions defined.
    limits.recent = qMax(1, limits.recent);
    limits.older = qMax(1, limits.older);
    limits.bucketMs = qMax<qint64>(1, limits.bucketMs);
    recent.Reset(limits.recent);
    older.Reset(limits.older);
}

void HubHistory::Ring::Reset(int capacity)
{
    // The cells are allocated here in full, so Push doesn't grow the vector and cells.size()
    // doubles as the ring's capacity.
    cells.assign(size_t(capacity), StatusSample());
    head = 0;
    count = 0;
}

bool HubHistory::Ring::Push(const StatusSample &s, StatusSample *out)
{
    const int capacity = int(cells.size());
    if (count < capacity) {
        // At receives the count before the increment, which is the first free cell. While the ring
        // fills, out is left untouched.
        At(count++) = s;
        return false;
    }
    *out = cells[size_t(head)];
    // The newest sample takes the oldest one's cell, and moving head makes that cell the last.
    // With capacity 3 and head 2, cell 2 is written, head wraps to 0, and At(2) gives cell 2
    // again.
    cells[size_t(head)] = s;
    head = (head + 1) % capacity;
    return true;
}

void HubHistory::Record(const StatusBlock *status)
{
    const qint64 now = clock_();
    Add(status ? StatusSample::Decode(kind_, *status, now) : StatusSample::Silent(now));
}

void HubHistory::Add(const StatusSample &sample)
{
    StatusSample leaving;
    // leaving holds a real sample just when Push returns true, so Fold must not run otherwise.
    if (recent.Push(sample, &leaving))
        Fold(leaving);
}

// A bucket shows its latest answer, and keeps what the operator must not miss: a silence, a
// module error or a module that was not ready at any read within it.
void HubHistory::Fold(const StatusSample &s)
{
    if (older.count > 0) {
        StatusSample &last = older.At(older.count - 1);
        // Integer division numbers the buckets: with 60000 ms, 125000 and 179999 both give 2 and
        // are merged, while 180000 gives 3 and starts a new sample.
        if (last.timeMs / limits.bucketMs == s.timeMs / limits.bucketMs) {
            if (!s.answered) {
                // A silence has no readings, so the bucket keeps those it has and takes just the
                // time and the mark.
                last.missed = true;
                last.timeMs = s.timeMs;
                return;
            }
            StatusSample merged = s;
            // A sample made by Silent doesn't carry the missed flag, so an unanswered predecessor
            // has to be tested for separately, or its silence would be lost in the merge.
            merged.missed = s.missed || last.missed || !last.answered;
            if (last.answered) {
                for (int i = 0; i < StatusBlock::SLOT_COUNT; ++i) {
                    StatusSample::Module &m = merged.modules[i];
                    // Another type in the slot means another module, which must not inherit the
                    // former one's error or readiness.
                    if (last.modules[i].type != m.type)
                        continue;
                    // The newest non-zero error stays: 3 followed by 0 keeps 3, 3 followed by 5
                    // becomes 5.
                    if (m.error == 0)
                        m.error = last.modules[i].error;
                    m.ready = m.ready && last.modules[i].ready;
                }
            }
            last = merged;
            return;
        }
    }
    StatusSample dropped;
    // When the older ring is full too, its oldest bucket ends up in dropped and is gone for good.
    older.Push(s, &dropped);
}

void HubHistory::Clear()
{
    recent.Reset(limits.recent);
    older.Reset(limits.older);
}

QVector<StatusSample> HubHistory::Samples(qint64 sinceMs) const
{
    QVector<StatusSample> out;
    out.reserve(Count());
    for (const Ring *ring : {&older, &recent}) {
        for (int i = 0; i < ring->count; ++i) {
            // Each sample is tested rather than stopping at the first match, and copies are
            // returned, so later pushes don't alter the caller's list.
            if (ring->At(i).timeMs >= sinceMs)
                out.append(ring->At(i));
        }
    }
    return out;
}

const StatusSample *HubHistory::Latest() const
{
    // Looking at the recent ring is enough: older receives samples just when recent is full, and
    // Clear empties both. The pointer refers to a ring cell, which a later Add or Clear may
    // overwrite.
    if (recent.count > 0)
        return &recent.At(recent.count - 1);
    return nullptr;
}

size_t HubHistory::CapacityBytes() const
{
    return (recent.cells.capacity() + older.cells.capacity()) * sizeof(StatusSample);
}

HubHistory::Estimate HubHistory::ChargeEstimate(const StatusSample::Battery &battery, qint64 windowMs) const
{
    Estimate e;
    const StatusSample *latest = Latest();
    if (!latest)
        return e;
    // the battery's answered reads in the window, from the last jump on
    struct Point
    {
        qint64 timeMs;
        int charge;
    };
    QVector<Point> points;
    // The window counts back from the latest sample, not from the clock, so the estimate stays the
    // same until another read is added.
    for (const StatusSample &s : Samples(latest->timeMs - windowMs)) {
        const StatusSample::Battery *b = s.answered ? s.Find(battery) : nullptr;
        if (!b)
            continue;
        // Charges of 61, 40, 41 restart at 40, since the step of 21 reaches kJumpPercent. Silent
        // reads were skipped above, so the comparison is with the last answered one.
        if (!points.isEmpty() && qAbs(int(b->charge) - points.last().charge) >= kJumpPercent)
            points.clear();
        points.append({s.timeMs, int(b->charge)});
    }
    const qint64 span = points.isEmpty() ? 0 : points.last().timeMs - points.first().timeMs;
    if (points.size() < 3 || span < kSettleMs)
        return e;
    // without a clear trend, a charge that keeps still for a while longer is steady
    e.settled = span >= kSteadyMs;

    // least squares over (hours since the first point, percent)
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    int lowest = 255, highest = -1;
    for (const Point &pt : points) {
        // Hours from the first point keep the sums small; squares of epoch milliseconds would
        // exceed what a double holds exactly.
        const double x = double(pt.timeMs - points.first().timeMs) / 3.6e6;
        const double y = pt.charge;
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
        lowest = qMin(lowest, pt.charge);
        highest = qMax(highest, pt.charge);
    }
    // These are the variances and the covariance scaled by n squared, a factor that cancels in
    // both the slope and the test below.
    const double varX = n * sxx - sx * sx, varY = n * syy - sy * sy, cov = n * sxy - sx * sy;
    // A clear trend: the charge moved by more than the last digit's flicker, and the line
    // explains most of the movement.
    if (highest - lowest < 2 || varX <= 0 || varY <= 0 || cov * cov < 0.5 * varX * varY)
        return e;
    const double slope = cov / varX;  // percent per hour
    // A slope this flat would give times of up to 1000 hours. What settled says about a steady
    // charge is still returned.
    if (std::fabs(slope) < 0.1)
        return e;
    e.settled = true;
    e.valid = true;
    e.charging = slope > 0;
    e.percentPerHour = slope;
    // Counted from the last reading, not from the fitted line: 80 % at -20 % per hour gives 4
    // hours, or 14400000 ms. A charge above 100 while rising gives 0, not a negative time.
    const double left = e.charging ? 100.0 - points.last().charge : double(points.last().charge);
    e.remainingMs = qint64(qMax(0.0, left) / std::fabs(slope) * 3.6e6);
    return e;
}

QVector<StatusSample::Battery> HubHistory::BatteriesIn(const QVector<StatusSample> &samples)
{
    QVector<StatusSample::Battery> batteries;
    for (const StatusSample &s : samples) {
        for (int i = 0; i < s.batteryCount; ++i) {
            bool known = false;
            // SameBattery decides identity, so the entry kept is the first sighting, with the
            // readings of that moment.
            for (const StatusSample::Battery &b : batteries)
                known = known || b.SameBattery(s.batteries[i]);
            if (!known)
                batteries.append(s.batteries[i]);
        }
    }
    return batteries;
}

QString HubHistory::ToCsv() const
{
    // A first pass finds the columns, a second writes the rows, so that each row has as many cells
    // as the header.
    const QVector<StatusSample> all = Samples();
    // the batteries and modules that appear anywhere in the history, in their first order
    const QVector<StatusSample::Battery> batteries = BatteriesIn(all);
    bool moduleSeen[StatusBlock::SLOT_COUNT] = {};
    for (const StatusSample &s : all) {
        for (int m = 0; m < StatusBlock::SLOT_COUNT; ++m)
            moduleSeen[m] = moduleSeen[m] || (s.answered && s.modules[m].type != MODULE_NONE);
    }
    // The gauges follow the kind set now, while Record decoded each sample with the kind set then;
    // the two must agree for the columns to fit.
    const BaseStatus::Layout layout = BaseStatus::LayoutFor(int(kind_));
    const QVector<BaseStatus::Gauge> volts = BaseStatus::VoltageGauges(layout);
    const QVector<BaseStatus::Gauge> temps = BaseStatus::TemperatureGauges(layout);

    QStringList header{QStringLiteral("time"), QStringLiteral("answered"), QStringLiteral("missed")};
    for (const StatusSample::Battery &b : batteries) {
        const QString k = QStringLiteral("battery_") + StatusSample::BatteryKey(b);
        header << k + QStringLiteral("_charge_percent") << k + QStringLiteral("_voltage_volts")
               << k + QStringLiteral("_current_amperes") << k + QStringLiteral("_temperature_celsius");
    }
    for (const BaseStatus::Gauge &g : volts)
        header << QStringLiteral("base_%1_voltage_volts").arg(QLatin1String(g.key));
    for (const BaseStatus::Gauge &g : temps)
        header << QStringLiteral("base_%1_temperature_celsius").arg(QLatin1String(g.key));
    for (int m = 0; m < StatusBlock::SLOT_COUNT; ++m) {
        if (moduleSeen[m])
            header << QStringLiteral("slot_%1_ready").arg(StatusSample::SlotKey(m))
                   << QStringLiteral("slot_%1_error").arg(StatusSample::SlotKey(m));
    }

    auto temperature = [](quint8 t) { return t == StatusSample::kNoTemperature ? QString() : QString::number(t); };
    // Serves millivolts and milliamps alike: 12345 becomes 12.345. QString::number ignores the
    // locale, so no decimal comma can split a cell.
    auto volts3 = [](int mv) { return QString::number(mv / 1000.0, 'f', 3); };
    QStringList lines{header.join(QLatin1Char(','))};
    for (const StatusSample &s : all) {
        // an unanswered read is itself a missed one
        QStringList row{QDateTime::fromMSecsSinceEpoch(s.timeMs, Qt::UTC).toString(Qt::ISODateWithMs),
                        QString::number(s.answered ? 1 : 0), QString::number(s.missed || !s.answered ? 1 : 0)};
        for (const StatusSample::Battery &like : batteries) {
            const StatusSample::Battery *b = s.answered ? s.Find(like) : nullptr;
            if (b)
                row << QString::number(b->charge) << volts3(b->millivolts) << volts3(b->milliamps)
                    << temperature(b->temperature);
            else
                row << QString() << QString() << QString() << QString();
        }
        for (int i = 0; i < volts.size(); ++i)
            row << (s.answered ? volts3(s.voltages[i]) : QString());
        for (int i = 0; i < temps.size(); ++i)
            row << (s.answered ? temperature(s.temperatures[i]) : QString());
        for (int m = 0; m < StatusBlock::SLOT_COUNT; ++m) {
            // This has to skip the same slots as the header loop, or the cells after it would
            // shift.
            if (!moduleSeen[m])
                continue;
            const bool has = s.answered && s.modules[m].type != MODULE_NONE;
            row << (has ? QString::number(s.modules[m].ready ? 1 : 0) : QString())
                << (has ? QString::number(s.modules[m].error) : QString());
        }
        lines << row.join(QLatin1Char(','));
    }
    // An empty history still yields the header line.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
