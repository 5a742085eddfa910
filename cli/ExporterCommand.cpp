/*
 * Turns the command-line options into a running exporter and then stays in the event loop, where
 * all further work takes place. Settings are checked before the network is opened, and the port is
 * opened last, so a bad option or list ends the command before any client can connect.
 */
#include "ExporterCommand.h"

#include "CliContext.h"
#include "Exporter.h"
#include "MetricsServer.h"
#include "WebConfig.h"

#include "hub/wire/HubLink.h"
#include "hub/wire/HubDiscovery.h"

#include <QFileInfo>

int ExporterCommand::Run(CliContext &ctx, const QStringList &)
{
    const QString listen = ctx.listen.isEmpty() ? QLatin1String(kDefaultListen) : ctx.listen;
    QHostAddress address;
    quint16 port = 0;
    if (!MetricsServer::ParseListen(listen, &address, &port))
        return CliContext::Fail(ExitBadArgument, tr("--listen takes ADDRESS:PORT, e.g. %1").arg(QLatin1String(kDefaultListen)));
    WebConfig web;
    QString error;
    // Without a file, web keeps its defaults and is still handed to the server.
    if (!ctx.webConfigFile.isEmpty() && !WebConfig::Load(ctx.webConfigFile, &web, &error))
        return CliContext::Fail(ExitBadArgument, tr("--web.config.file: %1").arg(error));

    HubLink *link = HubLink::instance();
    if (!link)
        return CliContext::Fail(ExitNoAnswer, tr("the network could not be opened"));
    // Set before Start, which sends its first broadcast right away.
    HubDiscovery::SetAdapterFilter(ctx.adapter);

    Exporter::Options options;
    options.discovery = !ctx.noDiscovery;
    options.hubsFile = ctx.hubsFile;
    Exporter exporter(ctx, options);
    exporter.Server().SetWebConfig(web);
    if (ctx.maxConnections > 0)
        exporter.Server().SetMaxConnections(ctx.maxConnections);
    // The message alone does not tell the cause, so the file is looked at again: if it can be
    // read, its contents were at fault.
    if (!exporter.Start(&error))
        return CliContext::Fail(QFileInfo(ctx.hubsFile).isReadable() ? ExitBadArgument : ExitFile, error);
    if (!exporter.Server().Listen(address, port))
        return CliContext::Fail(ExitBadArgument, tr("cannot listen on %1: %2").arg(listen, exporter.Server().ErrorString()));
    QStringList how;
    if (web.tls)
        how << tr("TLS");
    if (!web.users.isEmpty())
        how << tr("basic authentication");
    CliContext::Note(tr("zoq-hub exporter: serving /metrics and /probe on %1%2")
                         .arg(listen, how.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(how.join(QStringLiteral(", ")))));
    return QCoreApplication::exec();
}
