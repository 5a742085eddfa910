#include "hub/LiveHub.h"

#include "hub/HubRequests.h"
#include "hub/ModuleStatus.h"
#include "hub/QueueCall.h"

#include <memory>

// What one refresh read, handed from the refresh thread to the view's thread.
struct LiveHub::Reads
{
    int statusResult = 1;
    StatusBlock status;
    bool attemptedLoad = false;
    bool loaded = false;
    bool configRead = false;
    ConfigBlock config;
    bool timingRead[TIMING_RECORD_COUNT] = {};
    TimingRecord timing[TIMING_RECORD_COUNT];  // as the hub sent them
};

LiveHub::LiveHub(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<BaseInfo>();
    connect(this, &LiveHub::resultsWaiting, this, &LiveHub::TakeResults, Qt::QueuedConnection);
    connect(&queueThread, &QueueThread::written, this, [this](bool accepted) {
        if (writeRefused == accepted) {
            writeRefused = !accepted;
            emit writeRefusedChanged(writeRefused);
        }
    }, Qt::QueuedConnection);
}

void LiveHub::BeginClose()
{
    refreshThread.RequestStop();
    queueThread.RequestStop();
}

LiveHub::~LiveHub()
{
    // Both threads use the device, so they end before it is released and closed.
    refreshThread.Stop();
    queueThread.Stop();
    if (device.IsOpen()) {
        device.Release();
        device.Close();
    }
}

void LiveHub::Open(const HubInfo &hubInfo, int refreshPeriodMs)
{
    Q_ASSERT(!refreshThread.isRunning());
    info = hubInfo;
    device.Open(hubInfo);
    queueThread.Setup(&device, 20);
    refreshThread.SetRefreshWork([this] { RefreshInThread(); });
    refreshThread.Start(refreshPeriodMs);
}

void LiveHub::SetActive(bool active)
{
    refreshThread.SetActive(active);
}

void LiveHub::RefreshNow()
{
    refreshThread.RefreshSoon();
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

// The first good status read is followed by the configuration and the timing records the hub
// keeps, in that order. Until all of them have arrived they are asked for again after each
// good status read: an edit must never start from a block that was not read. Once they are
// in, refreshes wait until the view has taken them, so that what the view asks in answer to
// loaded() reaches the hub before the next status read.
void LiveHub::RefreshInThread()
{
    Reads r;
    r.status.clear();
    r.statusResult = HubCommands::ReadStatus(info, r.status);
    const bool mini = ModuleStatus::KindOf(info.kind) == ModuleStatus::HubKind::Mini;
    if (r.statusResult == 0 && mini)
        ModuleStatus::PatchMiniStatus(r.status);
    if (r.statusResult == 0 && !loadedInThread) {
        r.attemptedLoad = true;
        r.config.clear();
        r.configRead = HubCommands::ReadConfig(info, r.config) == 0;
        bool allRead = r.configRead;
        for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
            if (!timingToLoad(info.kind, r.status, i))
                continue;
            r.timing[i].clear();
            r.timingRead[i] = HubCommands::ReadTimingWire(info, i, r.timing[i]) == 0;
            allRead = allRead && r.timingRead[i];
        }
        r.loaded = loadedInThread = allRead;
        if (r.loaded)
            refreshThread.HoldRefreshes(true);
    }
    Deliver([this, r] { TakeReads(r); });
}

// Results cross from the threads under our own lock; the queued signal only wakes this
// thread, so every hand-over of data is a plain mutex hand-over.
void LiveHub::Deliver(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> guard(resultLock);
        results.push_back(std::move(work));
    }
    QtHandOver handOver;
    emit resultsWaiting();  // queued: no slot runs here
}

void LiveHub::TakeResults()
{
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> guard(resultLock);
            if (results.empty())
                return;
            work = std::move(results.front());
            results.pop_front();
        }
        work();
    }
}

void LiveHub::TakeReads(const Reads &r)
{
    if (r.statusResult != 0) {
        if (++misses >= kMissesBeforeSilent)
            SetResponding(false);
        emit statusRead(false);
        return;
    }
    device.AcceptStatus(r.status);
    hasStatus = true;
    if (r.attemptedLoad) {
        if (r.configRead)
            device.AcceptConfig(r.config);
        for (int i = 0; i < TIMING_RECORD_COUNT; ++i) {
            if (r.timingRead[i])
                device.AcceptWireTiming(i, r.timing[i]);
        }
    }
    misses = 0;
    SetResponding(true);
    if (r.loaded && !loadedInView) {
        loadedInView = true;
        emit loaded();
        refreshThread.HoldRefreshes(false);
    }
    emit statusRead(true);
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
    // done is moved, never copied, in the refresh thread: what it holds (a QPointer to a
    // dialog, say) is made and destroyed in this thread only.
    refreshThread.Post([this, exchange = std::move(exchange), done = std::move(done)]() mutable {
        const int result = exchange(info);
        Deliver([done = std::move(done), result] {
            if (done)
                done(result);
        });
    });
}

void LiveHub::RequestBaseInfo()
{
    auto read = std::make_shared<BaseInfo>();
    Request([read](const HubInfo &hub) {
        return HubCommands::ReadBaseInfo(hub, read->ptpMode, read->ptpAddress, read->ptpSecondAddress);
    }, [this, read](int result) { emit baseInfoRead(result, result == 0 ? *read : BaseInfo()); });
}

void LiveHub::RequestRename(const QString &name)
{
    Request([name](const HubInfo &hub) { return HubCommands::SetName(hub, name); },
            [this, name](int result) { emit renamed(name, result); });
}
