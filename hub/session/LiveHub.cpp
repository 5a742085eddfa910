#include "hub/session/LiveHub.h"

#include "hub/protocol/ExchangeResult.h"
#include "hub/protocol/HubCommands.h"
#include "hub/wire/HubRequests.h"
#include "hub/model/ModuleStatus.h"
#include "hub/wire/QtHandOver.h"
#include "hub/wire/TimingPolicy.h"

#include <QThread>

LiveHub::LiveHub(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<BaseInfo>();
    if (HubLink *link = HubLink::instance())
        connect(link, &HubLink::answered, this, &LiveHub::OnAnswered);
    connect(&refresh, &VXThread::refreshedStatus, this, &LiveHub::StartRefresh);
    connect(&queueThread, &QueueThread::written, this, [this](bool accepted) {
        QtHandOver::Arrived();
        if (writeRefused == accepted) {
            writeRefused = !accepted;
            emit writeRefusedChanged(writeRefused);
        }
    }, Qt::QueuedConnection);
}

void LiveHub::BeginClose()
{
    refresh.Stop();
    queueThread.RequestStop();
    // Reads still waiting in the link are not sent; one in flight runs out.
    QVector<quint64> tickets;
    for (const auto &a : asked)
        tickets.append(a.first);
    asked.clear();
    if (HubLink *link = HubLink::instance()) {
        link->Cancel(tickets);
        if (device.IsOpen())
            link->CloseHub(device.Identity().hubAddress);
    }
    if (worker)
        worker->quit();
}

LiveHub::~LiveHub()
{
    BeginClose();
    // The writer and the worker use the device and the hub, so they end before it is released.
    queueThread.Stop();
    StopWorker();
    if (device.IsOpen()) {
        device.Release();
        device.Close();
    }
}

void LiveHub::StopWorker()
{
    if (!worker)
        return;
    worker->quit();
    worker->wait();
    delete workerContext;
    delete worker;
    workerContext = nullptr;
    worker = nullptr;
}

void LiveHub::Open(const HubInfo &hubInfo, int refreshPeriodMs)
{
    Q_ASSERT(!refresh.isRunning());
    if (HubLink *link = HubLink::instance())
        link->OpenHub(hubInfo.hubAddress);
    device.Open(hubInfo);
    history.SetKind(hubInfo.kind);
    queueThread.Setup(&device, TimingPolicy::WriterPassMs());
    refresh.Start(refreshPeriodMs);
}

void LiveHub::SetActive(bool active)
{
    refresh.SetActive(active);
}

void LiveHub::RefreshNow()
{
    refresh.RefreshSoon();
}

void LiveHub::Ask(const QByteArray &request, HubLink::Priority priority, Answer answer)
{
    const quint64 ticket = HubRequests::Submit(device.Identity(), request, priority);
    if (ticket)
        asked.emplace(ticket, std::move(answer));
}

void LiveHub::OnAnswered(quint64 ticket, int code, const QByteArray &datagram)
{
    QtHandOver::Arrived();
    const auto it = asked.find(ticket);
    if (it == asked.end())
        return;  // another hub's, or asked before a close
    const Answer answer = std::move(it->second);
    asked.erase(it);
    answer(code, datagram);
}

namespace {
// A mini hub keeps timing records for its base, camera and aux/light controller only; other
// hubs for the base and every occupied slot.
bool timingToLoad(quint32 kind, const StatusBlock &status, int index)
{
    if (ModuleStatus::KindOf(kind) == ModuleStatus::HubKind::Mini)
        return index <= 2;
    return index == 0 || status.moduleType(index - 1) != MODULE_NONE;
}
} // namespace

// Each status read is one refresh; the configuration and the timing records the hub keeps
// are read beside it, one at a time, until all of them have arrived: an edit must never start
// from a block that was not read. A block the hub does not send is asked for again after the
// next good status read, so that a hub that keeps its configuration or timing to itself costs
// one time-out per refresh and its status still arrives at the refresh rate.
void LiveHub::StartRefresh()
{
    if (refreshing || !jobsDone.empty()) {
        refreshAgain = true;
        return;
    }
    refreshing = true;
    refreshAgain = false;
    Ask(HubCommands::BuildGetStatus(), HubLink::Priority::Periodic, [this](int code, const QByteArray &datagram) {
        StatusBlock status;
        status.clear();
        const bool ok = HubRequests::TakeStatus(device.Identity(), code, datagram, status);
        EndRefresh(ok, status);
    });
}

void LiveHub::EndRefresh(bool ok, const StatusBlock &status)
{
    refreshing = false;
    history.Record(ok ? &status : nullptr);
    if (!ok) {
        if (++misses >= kMissesBeforeSilent)
            SetResponding(false);
        emit statusRead(false);
    } else {
        device.AcceptStatus(status);
        hasStatus = true;
        statusAge.start();
        misses = 0;
        SetResponding(true);
        emit statusRead(true);
        if (!loaded_ && !loading)
            ReadNextBlock();
    }
    if (refreshAgain && refresh.isRunning())
        refresh.RefreshSoon();
}

void LiveHub::ReadNextBlock()
{
    if (!configRead) {
        loading = true;
        Ask(HubCommands::BuildGetConfig(), HubLink::Priority::Periodic, [this](int code, const QByteArray &datagram) {
            QByteArray reply;
            ConfigBlock config;
            config.clear();
            const bool ok = HubRequests::TakeReply(code, datagram, REPLY_GET_CONFIG, &reply) == SENDRECV_OK &&
                            HubCommands::DecodeConfigReply(reply, config);
            if (ok) {
                device.AcceptConfig(config);
                configRead = true;
            }
            BlockRead(Missing::Config, ok);
        });
        return;
    }
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
        if (timingRead[i] || !timingToLoad(device.Identity().kind, device.GetStatusBlock(), i))
            continue;
        loading = true;
        Ask(HubCommands::BuildGetTiming(quint32(i)), HubLink::Priority::Periodic,
            [this, i](int code, const QByteArray &datagram) {
                QByteArray reply;
                TimingWire wire;
                wire.clear();
                const bool ok = HubRequests::TakeReply(code, datagram, REPLY_GET_TIMING, &reply) == SENDRECV_OK &&
                                HubCommands::DecodeTimingWire(reply, wire);
                if (ok) {
                    device.AcceptWireTiming(i, wire);
                    timingRead[i] = true;
                }
                BlockRead(Missing::Timing, ok);
            });
        return;
    }
    loading = false;
    SetMissing(Missing::None);
    if (!loaded_) {
        loaded_ = true;
        emit loaded();
    }
}

void LiveHub::BlockRead(Missing kind, bool ok)
{
    if (ok) {
        ReadNextBlock();
        return;
    }
    // Asked again after the next good status read.
    loading = false;
    SetMissing(kind);
}

void LiveHub::SetMissing(Missing kind)
{
    if (missing == kind)
        return;
    missing = kind;
    emit blocksMissingChanged();
}

bool LiveHub::TimingReady(int index) const
{
    if (index < 0 || index >= TIMING_RECORD_COUNT)
        return false;
    return timingRead[index] || (hasStatus && !timingToLoad(device.Identity().kind, device.GetStatusBlock(), index));
}

bool LiveHub::IsStatusStale() const
{
    return !hasStatus || statusAge.elapsed() > 2 * qint64(TimingPolicy::RefreshPeriodMs());
}

void LiveHub::SetResponding(bool on)
{
    if (responding == on)
        return;
    responding = on;
    emit respondingChanged(on);
}

void LiveHub::MarkMissing()
{
    misses = qMax(misses, kMissesBeforeSilent);
    SetResponding(false);
}

void LiveHub::QueueConfig()
{
    device.QueueConfig();
    if (!queueThread.isRunning())
        queueThread.start();
}

void LiveHub::QueueTiming()
{
    device.QueueTiming();
    if (!queueThread.isRunning())
        queueThread.start();
}

void LiveHub::Request(std::function<int(const HubInfo &)> exchange, std::function<void(int)> done)
{
    if (!worker) {
        worker = new QThread;
        worker->setObjectName(QStringLiteral("hub requests"));
        workerContext = new QObject;
        workerContext->moveToThread(worker);
        worker->start();
    }
    // done stays in this thread; the worker gets the exchange and the hub's record only.
    const int job = nextJob++;
    jobsDone.emplace(job, std::move(done));
    refresh.HoldRefreshes(true);
    QtHandOver handOver;
    QMetaObject::invokeMethod(workerContext, [this, job, exchange = std::move(exchange), hub = device.Identity()] {
        QtHandOver::Arrived();
        const int result = exchange(hub);
        QtHandOver back;
        QMetaObject::invokeMethod(this, [this, job, result] {
            QtHandOver::Arrived();
            const auto it = jobsDone.find(job);
            if (it == jobsDone.end())
                return;
            const std::function<void(int)> finished = std::move(it->second);
            jobsDone.erase(it);
            if (jobsDone.empty())
                refresh.HoldRefreshes(false);
            if (finished)
                finished(result);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void LiveHub::RequestBaseInfo()
{
    Ask(HubCommands::BuildGetBaseInfo(), HubLink::Priority::Operator, [this](int code, const QByteArray &datagram) {
        QByteArray reply;
        BaseInfo read;
        const bool ok = HubRequests::TakeReply(code, datagram, REPLY_GET_BASE_INFO, &reply) == SENDRECV_OK &&
                        HubCommands::DecodeBaseInfoReply(reply, read.ptpMode, read.ptpAddress, read.ptpSecondAddress);
        emit baseInfoRead(ok ? 0 : 1, ok ? read : BaseInfo());
    });
}

void LiveHub::RequestRename(const QString &name)
{
    // The hub's status byte is not examined for a rename. A name it took is the hub's name
    // from then on, before anyone hears of it.
    Ask(HubCommands::BuildSetName(name), HubLink::Priority::Operator, [this, name](int code, const QByteArray &datagram) {
        const int result = HubRequests::TakeReply(code, datagram, REPLY_SET_NAME, nullptr) == SENDRECV_OK ? 0 : 1;
        if (result == 0)
            device.TakeName(name);
        emit renamed(name, result);
    });
}
