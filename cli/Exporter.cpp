/*
 * Keeps a fleet reader supplied with hubs from three sources, broadcasts, a list file and probes,
 * and answers HTTP requests from what the reader holds. A metrics request is rendered at once,
 * while a probe for a hub not yet read is parked in pending. The reader's signals release parked
 * probes as soon as their address is settled, and a single timer releases the rest at their
 * deadlines. Everything is driven by signals, timers and callbacks of the event loop, so nothing
 * here blocks while a hub is slow.
 */
#include "Exporter.h"

#include "CliContext.h"
#include "HubListFile.h"
#include "HubTarget.h"
#include "MetricsText.h"

#include "hub/wire/HubLink.h"
#include "hub/wire/HubDiscovery.h"
#include "hub/wire/TimingPolicy.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace {

constexpr int kRediscoverMs = 60000;
constexpr int kListLookMs = 2000;
// Without Prometheus' header, a probe waits as long as its default scrape time-out allows.
constexpr double kProbeWaitS = 10.0;

}  // namespace

// The scaled time is kept at 1 ms or more: a very small scale would round to 0, and a QTimer with
// interval 0 fires on every pass of the event loop.
int Exporter::RediscoverMs()
{
    return qMax(1, qRound(kRediscoverMs * TimingPolicy::Scale()));
}

Exporter::Exporter(CliContext &c, const Options &o, QObject *parent)
    : QObject(parent), ctx(c), options(o),
      // each hub is read at the views' refresh rate, well inside the ten seconds a scrape's
      // figures may be old
      reader(TimingPolicy::RefreshPeriodMs(), c.retries, RediscoverMs())
{
    server.Route("/metrics", [this](const MetricsServer::Request &r, const MetricsServer::Respond &respond) { Metrics(r, respond); });
    server.Route("/probe", [this](const MetricsServer::Request &r, const MetricsServer::Respond &respond) { Probe(r, respond); });
    connect(&reader, &FleetReader::looked, this, [this](quint32 address) { AnswerProbes(address, false); });
    // This signal carries a hub id, whereas probes wait by address, so the hub is looked up first;
    // one that is no longer in the state is passed over.
    connect(&reader, &FleetReader::sampled, this, [this](quint32 id) {
        if (const FleetState::Hub *h = reader.State().Find(id))
            AnswerProbes(h->info.hubAddress, false);
    });
    probeTimer.setSingleShot(true);
    connect(&probeTimer, &QTimer::timeout, this, &Exporter::ProbeDeadlines);
}

// Defined here because the header only declares HubListFile, and unique_ptr needs the complete
// type to delete it.
Exporter::~Exporter() = default;

bool Exporter::Start(QString *error)
{
    if (!options.hubsFile.isEmpty()) {
        list = std::make_unique<HubListFile>(options.hubsFile);
        // Connected before the first Read, since Read itself emits changed and that is how the
        // initial list reaches the reader.
        connect(list.get(), &HubListFile::changed, this, &Exporter::ListChanged);
        if (!list->Read(error))
            return false;
        list->Watch(kListLookMs);
    }
    if (options.discovery) {
        rediscover.setInterval(RediscoverMs());
        connect(&rediscover, &QTimer::timeout, this, &Exporter::Discover);
        rediscover.start();
        // The timer first fires after a whole interval, so the first round is started by hand.
        Discover();
    }
    return true;
}

// Starts a round of 1 + retries broadcasts; with 2 retries that is 3. If the timer fires while a
// broadcast is still out, the round under way is left to finish, as a restart would clear heard in
// the middle of it.
void Exporter::Discover()
{
    if (discovery != 0)
        return;
    // as zoq-hub discover does: a hub whose reply was lost is heard in the next broadcast
    broadcastsLeft = 1 + ctx.retries;
    heard.clear();
    StartBroadcast();
}

void Exporter::StartBroadcast()
{
    discovery = HubDiscovery::Start(this, [this](int count, const QVector<HubLink::Collected> &replies) {
        discovery = 0;
        // no adapter could send: the hubs already known are read as before
        if (count < 0)
            return;
        // Records fills a buffer of fixed size and returns how many entries it used; the vector is
        // then cut to that number, with a negative result taken as none.
        QVector<HubInfo> found(FleetReader::kMaxHubs);
        const int n = HubDiscovery::Records(replies, found.data(), found.size());
        found.resize(qMax(0, n));
        // A set of serials, so that a hub answering several broadcasts of one round counts once.
        for (const HubInfo &h : found)
            heard.insert(h.serial);
        // a hub missing from this discovery stays: a lost reply is not a lost hub
        reader.Discovered(found);
        // until a round has ended, the hubs heard so far
        if (!roundEnded)
            discoveredHubs = heard.size();
        // With 1 retry, the first reply set takes the count from 2 to 1 and sends again, and the
        // second takes it to 0 and ends the round. After the first full round discoveredHubs
        // changes only at the end of a round, so the figure does not dip while a new one is
        // filling up.
        if (--broadcastsLeft > 0) {
            StartBroadcast();
        } else {
            discoveredHubs = heard.size();
            roundEnded = true;
            heard.clear();
        }
    }, FleetReader::kMaxHubs);
}

FleetState::Target Exporter::TargetFor(quint32 address) const
{
    FleetState::Target t;
    t.address = address;
    HubTarget::LocalAdapter(ctx, address, &t.adapter, &t.mask);
    return t;
}

void Exporter::ListChanged()
{
    QVector<FleetState::Target> targets;
    // A target the reader already has is passed on as it stands; the local adapter is worked out
    // only for addresses new to it.
    for (const quint32 address : list->Addresses()) {
        const FleetState::Target *known = reader.State().TargetAt(address);
        targets.append(known ? *known : TargetFor(address));
    }
    if (!reader.SetTargets(targets))
        CliContext::Note(tr("zoq-hub exporter: %1 lists more than %2 hubs; the rest are left out")
                             .arg(options.hubsFile)
                             .arg(FleetState::kMaxHubs));
}

// Sends nothing to the hubs. The pointers collected here refer into the reader's state and are
// used up by Render before control returns to the event loop.
void Exporter::Metrics(const MetricsServer::Request &, const MetricsServer::Respond &respond)
{
    const FleetState &state = reader.State();
    std::vector<const FleetState::Hub *> hubs;
    hubs.reserve(state.Hubs().size());
    for (const auto &entry : state.Hubs()) {
        // a hub only probes asked for is served on /probe, so that it is not scraped twice
        if (entry.second.origins & (FleetState::Discovered | FleetState::Listed))
            hubs.push_back(&entry.second);
    }
    MetricsText::Exporter self;
    self.version = QCoreApplication::applicationVersion();
    self.qtVersion = QLatin1String(qVersion());
    self.discoveredHubs = discoveredHubs;
    if (HubLink *link = HubLink::instance()) {
        const HubLink::Dropped d = link->dropped();
        self.dropped[0] = d.stale;
        self.dropped[1] = d.unsolicited;
        self.dropped[2] = d.malformed;
        self.dropped[3] = d.beforeRequest;
    }
    self.durations = &state.ReadDurations();
    for (const auto &t : state.Targets()) {
        // Listed addresses appear with a flag for whether a hub is known there, so one that does
        // not answer still shows up in the figures.
        if (t.second.origins & FleetState::Listed)
            self.targets.append({t.first, state.AtAddress(t.first) != nullptr});
    }
    self.openConnections = server.OpenConnections();
    for (int i = 0; i < 5; ++i)
        self.requests[i] = server.Answered()[i];
    respond(200, MetricsText::Render(hubs, reader.Now(), self));
}

// Registers the address with the reader in every valid case, then either answers at once or parks
// the request. The respond callback is copied into pending, so the reply can be sent long after
// this method has returned.
void Exporter::Probe(const MetricsServer::Request &request, const MetricsServer::Respond &respond)
{
    const QString text = QString::fromUtf8(request.query.value("target"));
    quint32 address = 0;
    if (!CliContext::ParseAddress(text, &address) || address == 0 || address == 0xFFFFFFFFu) {
        respond(400, "target must be the address of one hub, e.g. /probe?target=10.1.2.3\n");
        return;
    }
    const FleetState::Target *known = reader.State().TargetAt(address);
    if (!reader.Probe(known ? *known : TargetFor(address))) {
        respond(503, "the exporter watches as many hubs as it can\n");
        return;
    }
    if (Settled(address)) {
        respond(200, MetricsText::RenderProbe(reader.State().AtAddress(address), reader.Now()));
        return;
    }
    // a hub not read yet: wait for its first read, within the scrape's own time-out
    const double waitS = request.scrapeTimeoutS > 0 ? request.scrapeTimeoutS - 0.5 : kProbeWaitS;
    // Half a second is kept back for the reply to arrive: a time-out of 10 s waits 9.5 s. The
    // bounds catch the extremes, so 0.5 s gives 0.2 s and 100 s gives 60 s.
    const qint64 deadline = reader.Now() + qint64(qBound(0.2, waitS, 60.0) * 1000);
    pending.push_back({address, deadline, respond});
    // Arms the timer again, since the new probe may be due before the one it was set for.
    ProbeDeadlines();
}

// With a hub at the address, a first read or any earlier answer is enough. Without one, the
// look-up must have been made and be over; an address still being asked is not settled.
bool Exporter::Settled(quint32 address) const
{
    const FleetState &state = reader.State();
    if (const FleetState::Hub *h = state.AtAddress(address))
        return h->reads > 0 || h->everAnswered;
    const FleetState::Target *t = state.TargetAt(address);
    return t && t->everAsked && !t->asking;
}

// Answers all probes waiting for one address with a single rendered text and keeps the others in
// their order. evenUnsettled is for expired deadlines, where the state is sent as it is.
void Exporter::AnswerProbes(quint32 address, bool evenUnsettled)
{
    if (pending.empty() || (!evenUnsettled && !Settled(address)))
        return;
    const QByteArray text = MetricsText::RenderProbe(reader.State().AtAddress(address), reader.Now());
    std::vector<PendingProbe> waiting;
    for (PendingProbe &p : pending) {
        if (p.address == address)
            p.respond(200, text);
        else
            waiting.push_back(std::move(p));
    }
    pending.swap(waiting);
}

// Addresses that are due are collected first, because AnswerProbes replaces pending and must not
// run inside the loop over it. next stays 0 if no probe remains, and the timer is then not
// started. At time 1000 with deadlines 900 and 4000, the first is answered and the timer set to
// 3000 ms.
void Exporter::ProbeDeadlines()
{
    const qint64 now = reader.Now();
    std::vector<quint32> due;
    qint64 next = 0;
    for (const PendingProbe &p : pending) {
        if (p.deadlineMs <= now)
            due.push_back(p.address);
        else if (next == 0 || p.deadlineMs < next)
            next = p.deadlineMs;
    }
    for (const quint32 address : due)
        AnswerProbes(address, true);
    if (next > 0)
        probeTimer.start(int(qBound<qint64>(qint64(1), next - now, qint64(60000))));
}
