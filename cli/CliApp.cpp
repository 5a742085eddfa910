#include "CliApp.h"

#include "BackupCommands.h"
#include "CliContext.h"
#include "EditCommands.h"
#include "ExporterCommand.h"
#include "FirmwareCommands.h"
#include "ReadCommands.h"
#include "WatchCommand.h"

#include "hub/NetHelpers.h"
#include "hub/NetworkCmd.h"

#include <QCommandLineParser>
#include <QLoggingCategory>

#include <cstdio>
#include <functional>

namespace {

struct Command
{
    const char *name;
    const char *usage;  // arguments after the name
    int minArgs, maxArgs;
    QStringList options;  // command options it accepts, besides the common ones
    std::function<int(CliContext &, const QStringList &)> run;
};

const QStringList kHubOptions{QStringLiteral("adapter"), QStringLiteral("kind")};

QVector<Command> commands()
{
    const QString json = QStringLiteral("json");
    return {
        {"discover", "", 0, 0, {json, QStringLiteral("adapter"), QStringLiteral("to")}, ReadCommands::Discover},
        {"status", "HUB", 1, 1, kHubOptions + QStringList{json}, ReadCommands::Status},
        {"config", "HUB", 1, 1, kHubOptions + QStringList{json}, ReadCommands::Config},
        {"timing", "HUB [INDEX]", 1, 2, kHubOptions + QStringList{json}, ReadCommands::Timing},
        {"set-timing", "HUB INDEX", 2, 2,
         kHubOptions + QStringList{QStringLiteral("channel"), QStringLiteral("period"), QStringLiteral("exposure"),
                                   QStringLiteral("phase"), QStringLiteral("force")},
         EditCommands::SetTiming},
        {"rename", "HUB NAME", 2, 2, kHubOptions, EditCommands::Rename},
        {"firmware", "HUB FILE", 2, 2, kHubOptions + QStringList{QStringLiteral("image")}, FirmwareCommands::Firmware},
        {"reboot", "HUB", 1, 1, kHubOptions + QStringList{QStringLiteral("image")}, FirmwareCommands::Reboot},
        {"backup", "HUB FILE", 2, 2, {QStringLiteral("adapter"), QStringLiteral("kind")}, BackupCommands::Backup},
        {"restore", "HUB FILE", 2, 2, {QStringLiteral("adapter"), QStringLiteral("kind"), QStringLiteral("force")},
         BackupCommands::Restore},
        {"watch", "HUB...", 1, 256, kHubOptions + QStringList{json}, WatchCommand::Run},
        {"exporter", "", 0, 0, {QStringLiteral("adapter"), QStringLiteral("listen")}, ExporterCommand::Run},
    };
}

const char DESCRIPTION[] =
    "Finds, reads and configures ZOQ camera synchronisation hubs from the command line.\n"
    "\n"
    "Commands:\n"
    "  discover                      list the hubs that answer (--adapter, --to ADDRESS)\n"
    "  status HUB                    modules, lamps, errors and batteries\n"
    "  config HUB                    the configuration, decoded\n"
    "  timing HUB [INDEX]            timing records (0 base, 1 to 4 slots A to D)\n"
    "  set-timing HUB INDEX          change --period/--exposure/--phase of one --channel\n"
    "  rename HUB NAME               give the hub a new name\n"
    "  firmware HUB FILE --image N   upload a firmware image (twelve-port hubs)\n"
    "  reboot HUB --image N          reboot from CFM0 or CFM1 (twelve-port hubs)\n"
    "  backup HUB FILE               save name, configuration and timing as JSON (- for stdout)\n"
    "  restore HUB FILE              write a saved setup back and read it back to confirm\n"
    "  watch HUB...                  a line whenever a hub's status changes, until interrupted\n"
    "  exporter                      serve every hub found to Prometheus (--listen, --adapter)\n"
    "\n"
    "HUB is an address (192.168.1.20), a serial number (H1-1234-5678) or a hub name.\n"
    "Times take a unit: 10ms, 250us, 4000ns (a plain number is in ns).\n"
    "\n"
    "Exit status: 0 success, 1 bad argument, 2 hub not found, 3 no answer, 4 refused,\n"
    "5 file not readable or writable, 6 the hub holds something else than was written.";

}  // namespace

int CliApp::Run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(DESCRIPTION));
    parser.addPositionalArgument(QStringLiteral("command"), tr("One of the commands above, then its arguments."));
    const QCommandLineOption helpOpt = parser.addHelpOption();
    const QCommandLineOption versionOpt = parser.addVersionOption();
    const QCommandLineOption jsonOpt(QStringLiteral("json"), tr("Print the result as JSON (discover, status, config, timing)."));
    const QCommandLineOption adapterOpt({QStringLiteral("a"), QStringLiteral("adapter")},
                                        tr("Talk through this network adapter only (name or address)."), tr("adapter"));
    const QCommandLineOption toOpt(QStringLiteral("to"), tr("discover: ask the hub at this address alone."), tr("address"));
    const QCommandLineOption kindOpt({QStringLiteral("k"), QStringLiteral("kind")},
                                     tr("The hub's kind (rack, mini, twelve-port or its number), for a hub that does not "
                                        "answer discovery."),
                                     tr("kind"));
    const QCommandLineOption channelOpt(QStringLiteral("channel"), tr("set-timing: the channel 0 to 3 (default 0)."), tr("n"));
    const QCommandLineOption periodOpt(QStringLiteral("period"), tr("set-timing: the period."), tr("time"));
    const QCommandLineOption exposureOpt(QStringLiteral("exposure"), tr("set-timing: the exposure (pulse width)."), tr("time"));
    const QCommandLineOption phaseOpt(QStringLiteral("phase"), tr("set-timing: the phase (delay)."), tr("time"));
    const QCommandLineOption imageOpt({QStringLiteral("i"), QStringLiteral("image")},
                                      tr("firmware, reboot: the image area 0 to 3 (CFM0, CFM1, UFM0, UFM1)."), tr("n"));
    const QCommandLineOption forceOpt({QStringLiteral("f"), QStringLiteral("force")},
                                      tr("restore: write a setup of another hub kind or module layout; set-timing: write "
                                         "the timing of an empty or externally synced slot."));
    const QCommandLineOption traceOpt(QStringLiteral("trace"), tr("Append every datagram sent and received to this file."),
                                      tr("file"));
    const QCommandLineOption verboseOpt(QStringLiteral("verbose"), tr("Show the debug output, the datagrams included."));
    const QCommandLineOption listenOpt(QStringLiteral("listen"),
                                       tr("exporter: serve /metrics on this address and port (default 127.0.0.1:9877)."),
                                       tr("address:port"));
    parser.addOptions({jsonOpt, adapterOpt, toOpt, kindOpt, channelOpt, periodOpt, exposureOpt, phaseOpt, imageOpt,
                       forceOpt, traceOpt, verboseOpt, listenOpt});

    if (!parser.parse(arguments))
        return CliContext::Fail(ExitBadArgument, parser.errorText() + tr(" (see zoq-hub --help)"));
    if (parser.isSet(helpOpt) || parser.optionNames().contains(QStringLiteral("help-all"))) {
        CliContext::Print(parser.helpText());
        return ExitOk;
    }
    if (parser.isSet(versionOpt)) {
        CliContext::Print(QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion());
        return ExitOk;
    }
    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return CliContext::Fail(ExitBadArgument, tr("no command given (see zoq-hub --help)"));
    const QString name = args.takeFirst();
    const QVector<Command> all = commands();
    const Command *command = nullptr;
    for (const Command &c : all) {
        if (name == QLatin1String(c.name))
            command = &c;
    }
    if (!command)
        return CliContext::Fail(ExitBadArgument, tr("unknown command \"%1\" (see zoq-hub --help)").arg(name));
    const QString usage = tr("usage: zoq-hub %1 %2").arg(QLatin1String(command->name), QLatin1String(command->usage));
    if (args.size() < command->minArgs || args.size() > command->maxArgs)
        return CliContext::Fail(ExitBadArgument, usage);
    for (const QString &option : parser.optionNames()) {
        const QString longName = option == QLatin1String("a")   ? QStringLiteral("adapter")
                                 : option == QLatin1String("k") ? QStringLiteral("kind")
                                 : option == QLatin1String("i") ? QStringLiteral("image")
                                 : option == QLatin1String("f") ? QStringLiteral("force")
                                                                : option;
        if (longName != QLatin1String("trace") && longName != QLatin1String("verbose") && !command->options.contains(longName))
            return CliContext::Fail(ExitBadArgument, tr("--%1 does not apply to %2").arg(longName, name));
    }

    CliContext ctx;
    ctx.json = parser.isSet(jsonOpt);
    ctx.force = parser.isSet(forceOpt);
    ctx.to = parser.value(toOpt);
    ctx.listen = parser.value(listenOpt);
    if (parser.isSet(adapterOpt)) {
        const QString adapter = parser.value(adapterOpt);
        quint32 address = 0;
        bool found = false;
        QStringList known;
        AdapterInfo table[32];
        const int n = NetworkCmd::GetAdapters(table, 32);
        const bool byAddress = CliContext::ParseAddress(adapter, &address);
        for (int i = 0; i < n; ++i) {
            known << QStringLiteral("%1 (%2)").arg(table[i].name, FormatIPv4(table[i].address));
            if (byAddress ? table[i].address == address : table[i].name.compare(adapter, Qt::CaseInsensitive) == 0) {
                found = true;
                address = table[i].address;
            }
        }
        if (!found)
            return CliContext::Fail(ExitBadArgument,
                                    tr("no adapter %1; adapters: %2").arg(adapter, known.join(QStringLiteral(", "))));
        // an adapter without an address sends nothing, as in the program
        ctx.adapter = address;
    }
    if (parser.isSet(kindOpt)) {
        ctx.hasKind = CliContext::ParseKind(parser.value(kindOpt), &ctx.kind);
        if (!ctx.hasKind)
            return CliContext::Fail(ExitBadArgument, tr("--kind is rack, mini, twelve-port or a number 0 to 255"));
    }
    if (parser.isSet(channelOpt)) {
        bool ok = false;
        ctx.channel = parser.value(channelOpt).toInt(&ok);
        if (!ok || ctx.channel < 0 || ctx.channel > 3)
            return CliContext::Fail(ExitBadArgument, tr("--channel is 0 to 3"));
    }
    const struct {
        const QCommandLineOption &option;
        bool *given;
        qint64 *ns;
    } times[] = {{periodOpt, &ctx.hasPeriod, &ctx.periodNs},
                 {exposureOpt, &ctx.hasExposure, &ctx.exposureNs},
                 {phaseOpt, &ctx.hasPhase, &ctx.phaseNs}};
    for (const auto &t : times) {
        if (!parser.isSet(t.option))
            continue;
        *t.given = CliContext::ParseTime(parser.value(t.option), t.ns);
        if (!*t.given)
            return CliContext::Fail(ExitBadArgument, tr("--%1 %2 is not a time such as 10ms, 250us or 4000ns")
                                                         .arg(t.option.names().constLast(), parser.value(t.option)));
    }
    if (parser.isSet(imageOpt)) {
        ctx.hasImage = FirmwareCommands::ParseImage(parser.value(imageOpt), 4, &ctx.image);
        if (!ctx.hasImage)
            return CliContext::Fail(ExitBadArgument, tr("--image is 0 to 3 or CFM0, CFM1, UFM0, UFM1"));
    }

    // The packet trace goes to the trace file; on screen only with --verbose.
    if (!parser.isSet(verboseOpt))
        QLoggingCategory::setFilterRules(QStringLiteral("zoq.*.debug=false"));
    QString error;
    if (!ctx.watch.Start(parser.value(traceOpt), &error))
        return CliContext::Fail(ExitFile, tr("cannot write the trace file: %1").arg(error));
    return command->run(ctx, args);
}
