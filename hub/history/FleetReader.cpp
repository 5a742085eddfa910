#include "hub/history/FleetReader.h"

#include "hub/protocol/HubCommands.h"
#include "hub/wire/HubLink.h"
#include "hub/wire/HubRequests.h"
#include "hub/model/ModuleStatus.h"
#include "hub/wire/TimingPolicy.h"

#include <QDateTime>

bool FleetReader::Hub::IsUp() const
{
    return everAnswered && misses < TimingPolicy::kMissesBeforeSilent;
}

FleetReader::FleetReader(int period, QObject *parent) : QObject(parent), periodMs(qMax(1, period))
{
    clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Reads fall due on a fine tick so that hubs spread over the period instead of in bursts.
    timer.setInterval(qBound(10, periodMs / 20, 250));
    connect(&timer, &QTimer::timeout, this, &FleetReader::Tick);
    timer.start();
}

FleetReader::~FleetReader()
{
    CancelAll();
}

void FleetReader::CancelAll()
{
    startedMs.clear();
    if (HubLink *link = HubLink::instance())
        link->CancelAll(this);
}

void FleetReader::SetHubs(const QVector<HubInfo> &found)
{
    std::vector<Hub> next;
    for (const HubInfo &info : found) {
        Hub h;
        h.info = info;
        for (const Hub &old : hubs) {
            if (old.info.hubAddress == info.hubAddress && old.info.serial == info.serial) {
                h = old;
                h.info = info;  // a new name or firmware
            }
        }
        next.push_back(h);
    }
    // reads under way belong to the old list; their hubs are asked again on the next tick
    CancelAll();
    hubs = next;
    Tick();
}

void FleetReader::Tick()
{
    const qint64 now = clock_();
    for (int i = 0; i < int(hubs.size()); ++i) {
        if (startedMs.count(i))
            continue;
        Hub &h = hubs[size_t(i)];
        if (h.reads > 0 && now - h.lastReadMs < periodMs)
            continue;
        const quint64 ticket = HubRequests::Submit(h.info, HubCommands::BuildGetStatus(), HubLink::Priority::Periodic,
                                                   this, [this, i](int code, const QByteArray &datagram) {
                                                       OnAnswered(i, code, datagram);
                                                   });
        if (ticket)
            startedMs.emplace(i, now);
    }
}

void FleetReader::OnAnswered(int index, int code, const QByteArray &datagram)
{
    startedMs.erase(index);
    if (index < 0 || index >= int(hubs.size()))
        return;
    Hub &h = hubs[size_t(index)];
    const qint64 now = clock_();
    StatusBlock status;
    if (ModuleStatus::TakeStatus(h.info, code, datagram, status)) {
        h.latest = StatusSample::Decode(h.info.kind, status, now);
        h.everAnswered = true;
        h.misses = 0;
        h.lastAnswerMs = now;
    } else {
        h.latest = StatusSample::Silent(now);
        ++h.misses;
    }
    if (h.reads > 0)
        h.longestGapMs = qMax(h.longestGapMs, now - h.lastReadMs);
    h.lastReadMs = now;
    ++h.reads;
    emit sampled(index);
}
