#include "ExporterCommand.h"

#include "CliContext.h"
#include "MetricsServer.h"
#include "MetricsText.h"

#include "hub/history/FleetReader.h"
#include "hub/wire/HubLink.h"
#include "hub/wire/BlockingExchange.h"
#include "hub/wire/HubDiscovery.h"
#include "hub/wire/PacketTrace.h"
#include "hub/wire/TimingPolicy.h"

#include <QTimer>

int ExporterCommand::Run(CliContext &ctx, const QStringList &)
{
    const QString listen = ctx.listen.isEmpty() ? QLatin1String(kDefaultListen) : ctx.listen;
    QHostAddress address;
    quint16 port = 0;
    if (!MetricsServer::ParseListen(listen, &address, &port))
        return CliContext::Fail(ExitBadArgument, tr("--listen takes ADDRESS:PORT, e.g. %1").arg(QLatin1String(kDefaultListen)));

    HubLink *link = HubLink::instance();
    if (!link)
        return CliContext::Fail(ExitNoAnswer, tr("the network could not be opened"));
    HubDiscovery::SetAdapterFilter(ctx.adapter);

    // Each hub is read at the views' refresh rate, well inside the ten seconds a scrape's
    // figures may be old.
    FleetReader reader(TimingPolicy::RefreshPeriodMs());
    MetricsServer server([&reader] { return MetricsText::Render(reader.Hubs()); });
    if (!server.Listen(address, port))
        return CliContext::Fail(ExitBadArgument, tr("cannot listen on %1: %2").arg(listen, server.ErrorString()));
    CliContext::Note(tr("zoq-hub exporter: serving /metrics on %1").arg(listen));

    quint64 discovery = 0;
    auto discovered = [&](int count, const QVector<HubLink::Collected> &replies) {
        discovery = 0;
        // no adapter could send: keep reading the hubs already known
        if (count < 0)
            return;
        QVector<HubInfo> found(FleetReader::kMaxHubs);
        const int n = HubDiscovery::Records(replies, found.data(), found.size());
        found.resize(qMax(0, n));
        reader.SetHubs(found);
    };
    auto discover = [&] {
        if (discovery == 0)
            discovery = HubDiscovery::Start(&reader, discovered, FleetReader::kMaxHubs);
    };
    QTimer rediscover;
    rediscover.setInterval(kRediscoverMs);
    QObject::connect(&rediscover, &QTimer::timeout, &reader, discover);
    rediscover.start();
    discover();
    return QCoreApplication::exec();
}
