/*
 * Turns a command line into one call of a command function and returns its exit code. commands()
 * builds a table of names, help texts, argument counts, accepted options and handlers. Run()
 * parses the arguments with one option list shared by all commands, answers help and version
 * requests, finds the table row, refuses options the row does not accept, and copies the checked
 * values into a CliContext that the handler receives with the remaining arguments. The help pages
 * are built from the same table and option list. Language, logging and packet trace are set up
 * before the handler runs.
 */
#include "CliApp.h"

#include "BackupCommands.h"
#include "CliContext.h"
#include "CliLogging.h"
#include "EditCommands.h"
#include "ExporterCommand.h"
#include "LogCommand.h"
#include "FirmwareCommands.h"
#include "MetricsServer.h"
#include "ReadCommands.h"
#include "WatchCommand.h"

#include "hub/protocol/NetHelpers.h"
#include "hub/wire/BlockingExchange.h"
#include "hub/wire/HubDiscovery.h"
#include "hub/wire/PacketTrace.h"
#include "hub/wire/TimingPolicy.h"

#include <QCommandLineParser>
#include <QLocale>
#include <QLoggingCategory>

#include <cstring>
#include <functional>

namespace {

// One row of the command table, used both to check a command line and to print its help. The texts
// point to string literals, so rows can be copied freely.
struct Command
{
    // find() compares it exactly, upper and lower case included.
    const char *name;
    // Also decides about the help page: when it contains "HUB", commandHelp() adds the paragraph
    // on how a hub is named.
    const char *usage;    // arguments after the name
    const char *summary;  // one line in the command list
    const char *help;     // what `zoq-hub help COMMAND` says about it
    // Both count the arguments after the command's name; equal values mean a fixed number.
    int minArgs, maxArgs;
    // Long names only: Run() turns a short form such as "a" into "adapter" before it looks here.
    QStringList options;  // command options it accepts, besides the common ones
    // Gets the arguments without the command's name, and its result is what Run() returns.
    std::function<int(CliContext &, const QStringList &)> run;
};

// Accepted by every command.
const QStringList kCommonOptions{QStringLiteral("timeout"), QStringLiteral("retries"), QStringLiteral("trace"),
                                 QStringLiteral("verbose"), QStringLiteral("help")};
// Joined to the row of each command that takes a HUB. discover and exporter take none and list
// adapter on their own, without kind.
const QStringList kHubOptions{QStringLiteral("adapter"), QStringLiteral("kind")};

// QT_TRANSLATE_NOOP only marks the texts for translation; they are translated by CliApp::tr() when
// a help page is built. The rows appear in the general help in this order. An option new to a
// command must be named in its row, or Run() refuses it, and it must also be declared in Run(), or
// the parser does not know it.
QVector<Command> commands()
{
    const QString json = QStringLiteral("json");
    const QString force = QStringLiteral("force");
    return {
        {"discover", "", QT_TRANSLATE_NOOP("CliApp", "list the hubs that answer (--adapter, --to ADDRESS)"),
         QT_TRANSLATE_NOOP("CliApp", "Lists the hubs that answer a discovery broadcast from every adapter, or from the "
                                     "one --adapter names: position, name, serial number, kind, firmware version, "
                                     "address, mask and the adapter that heard each hub. --to asks the hub at one "
                                     "address alone."),
         0, 0, {json, QStringLiteral("adapter"), QStringLiteral("to")}, ReadCommands::Discover},
        {"status", "HUB", QT_TRANSLATE_NOOP("CliApp", "modules, lamps, errors and batteries"),
         QT_TRANSLATE_NOOP("CliApp", "Reads the hub's status: the base and the four slots with their modules, "
                                     "revisions, error codes, temperatures, supply currents and batteries, and the "
                                     "lamps of the hub's view as colour words."),
         1, 1, kHubOptions + QStringList{json}, ReadCommands::Status},
        {"config", "HUB", QT_TRANSLATE_NOOP("CliApp", "the configuration, decoded"),
         QT_TRANSLATE_NOOP("CliApp", "Reads the configuration block and shows the settings the program's dialogs "
                                     "edit, and per slot the settings of its module."),
         1, 1, kHubOptions + QStringList{json}, ReadCommands::Config},
        {"timing", "HUB [INDEX]", QT_TRANSLATE_NOOP("CliApp", "timing records (0 base, 1 to 4 slots A to D)"),
         QT_TRANSLATE_NOOP("CliApp", "Reads timing record INDEX (0 the base, 1 to 4 the slots A to D), or all five: "
                                     "per channel the period with its frequency, the exposure and the phase with "
                                     "their angles, and the levels and presets of light controllers."),
         1, 2, kHubOptions + QStringList{json}, ReadCommands::Timing},
        {"set-timing", "HUB INDEX", QT_TRANSLATE_NOOP("CliApp", "change --period/--exposure/--phase of one --channel"),
         QT_TRANSLATE_NOOP("CliApp", "Changes the period, exposure and/or phase of one channel of timing record "
                                     "INDEX within the limits of the program's timing dialogs. Every byte not "
                                     "changed goes back as the hub held it, and the changed records are read back."),
         2, 2,
         kHubOptions + QStringList{QStringLiteral("channel"), QStringLiteral("period"), QStringLiteral("exposure"),
                                   QStringLiteral("phase"), force, json},
         EditCommands::SetTiming},
        {"rename", "HUB NAME", QT_TRANSLATE_NOOP("CliApp", "give the hub a new name"),
         QT_TRANSLATE_NOOP("CliApp", "Gives the hub a new name of 1 to 63 Latin-1 characters, then asks the hub for "
                                     "its name again."),
         2, 2, kHubOptions + QStringList{json}, EditCommands::Rename},
        {"firmware", "HUB FILE --image N", QT_TRANSLATE_NOOP("CliApp", "upload a firmware image (twelve-port hubs)"),
         QT_TRANSLATE_NOOP("CliApp", "Uploads a firmware image file into image area N of a twelve-port hub, block by "
                                     "block. The first block the hub does not acknowledge ends the upload; blocks "
                                     "are not sent twice."),
         2, 2, kHubOptions + QStringList{QStringLiteral("image")}, FirmwareCommands::Firmware},
        {"reboot", "HUB --image N", QT_TRANSLATE_NOOP("CliApp", "reboot from CFM0 or CFM1 (twelve-port hubs)"),
         QT_TRANSLATE_NOOP("CliApp", "Restarts a twelve-port hub from configuration image CFM0 or CFM1. The request "
                                     "is sent once; a hub that restarts before it answers counts as done."),
         1, 1, kHubOptions + QStringList{QStringLiteral("image")}, FirmwareCommands::Reboot},
        {"backup", "HUB FILE", QT_TRANSLATE_NOOP("CliApp", "save name, configuration and timing as JSON (- for stdout)"),
         QT_TRANSLATE_NOOP("CliApp", "Saves the hub's name, configuration block and five timing records as a JSON "
                                     "setup file (- writes it to standard output)."),
         2, 2, kHubOptions, BackupCommands::Backup},
        {"restore", "HUB FILE", QT_TRANSLATE_NOOP("CliApp", "write a saved setup back and read it back to confirm"),
         QT_TRANSLATE_NOOP("CliApp", "Writes a saved setup to the hub (name, configuration, timing records), then "
                                     "reads every block back and compares it with the file. A setup of another hub "
                                     "kind or module layout is refused unless --force."),
         2, 2, kHubOptions + QStringList{force, json}, BackupCommands::Restore},
        {"log", "HUB", QT_TRANSLATE_NOOP("CliApp", "what changed on the hub, from this PC's change journal"),
         QT_TRANSLATE_NOOP("CliApp", "Prints the hub's change journal on this PC, oldest first: every write the "
                                     "program or zoq-hub made (when, host and user, each field before and after, "
                                     "and whether the hub kept it) and every change seen made elsewhere. --since "
                                     "TIME starts at a date, a date and time, or a span back from now (90m, 2h, "
                                     "3d). A serial number names the hub without asking it."),
         1, 1, kHubOptions + QStringList{json, QStringLiteral("since")}, LogCommand::Run},
        {"watch", "HUB...", QT_TRANSLATE_NOOP("CliApp", "a line whenever a hub's status changes, until interrupted"),
         QT_TRANSLATE_NOOP("CliApp", "Reads the status of each hub at the views' refresh rate and prints a line (a "
                                     "JSON line with --json) whenever its decoded status changes or it stops or "
                                     "starts answering, until interrupted. Never writes to a hub."),
         1, 256, kHubOptions + QStringList{json}, WatchCommand::Run},
        {"exporter", "", QT_TRANSLATE_NOOP("CliApp", "serve every hub found to Prometheus (--listen, --adapter)"),
         QT_TRANSLATE_NOOP("CliApp", "Serves /metrics in the Prometheus text format on --listen (127.0.0.1:9877 "
                                     "unless told otherwise), and /probe?target=ADDRESS for one hub. Finds the hubs "
                                     "at start and every 60 s (unless --no-discovery), asks the addresses of "
                                     "--hubs-file one by one, and reads each hub's status in the background, asking "
                                     "again as --retries and --timeout say, so a scrape answers at once from the "
                                     "latest reads. A hub once found stays until it has answered nothing for 24 "
                                     "hours. --web.config.file turns on TLS and basic authentication. Never writes "
                                     "to a hub."),
         0, 0,
         QStringList{QStringLiteral("adapter"), QStringLiteral("listen"), QStringLiteral("hubs-file"),
                     QStringLiteral("web.config.file"), QStringLiteral("max-connections"), QStringLiteral("no-discovery")},
         ExporterCommand::Run},
    };
}

const char DESCRIPTION_HEAD[] = QT_TRANSLATE_NOOP(
    "CliApp", "Finds, reads and configures ZOQ camera synchronisation hubs from the command line.");
// The exit status list repeats in words the values of the Exit constants that the commands return,
// so the two have to be changed together.
const char DESCRIPTION_TAIL[] = QT_TRANSLATE_NOOP(
    "CliApp",
    "HUB is an address (192.168.1.20), a serial number (H1-1234-5678) or a hub name.\n"
    "Times take a unit: 10ms, 250us, 4000ns (a plain number is in ns).\n"
    "zoq-hub help COMMAND (or zoq-hub COMMAND --help) tells more about one command.\n"
    "\n"
    "Exit status: 0 success, 1 bad argument, 2 hub not found, 3 no answer, 4 refused,\n"
    "5 file not readable or writable, 6 the hub holds something else than was written.");

QString commandLine(const Command &c)
{
    // trimmed() removes the space left at the end when usage is empty, as for discover and
    // exporter.
    return (QLatin1String(c.name) + QLatin1Char(' ') + QLatin1String(c.usage)).trimmed();
}

QString description(const QVector<Command> &all)
{
    QStringList lines{CliApp::tr(DESCRIPTION_HEAD), QString(), CliApp::tr("Commands:")};
    // leftJustified pads but does not cut. The longest entry, "firmware HUB FILE --image N", has
    // 27 characters and fits the 28; a longer one would push its summary out of the column.
    for (const Command &c : all)
        lines << QStringLiteral("  ") + commandLine(c).leftJustified(28) + QStringLiteral("  ") + CliApp::tr(c.summary);
    lines << QString() << CliApp::tr(DESCRIPTION_TAIL);
    return lines.join(QLatin1Char('\n'));
}

// text cut into lines of at most width characters at spaces; the lines after the first are
// indented to stand under it
QString wrapped(const QString &text, int width, int indent)
{
    QStringList lines;
    QString line;
    // Splitting at spaces and skipping empty parts turns a run of spaces into one. A line break
    // inside the text is no split point and stays within its word.
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the space before the word. With width 10, "one two" has 7 characters and "
        // three" would make 13, so "three" starts a new line. A word longer than width is not cut:
        // it gets a line to itself, and the isEmpty test prevents an empty line before it.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // Added even when empty, so an empty text gives one empty line and an option without a
    // description still shows its names.
    lines << line;
    // The indent comes on top of width, so a caller that indents must pass a width already reduced
    // by it.
    return lines.join(QLatin1Char('\n') + QString(indent, QLatin1Char(' ')));
}

constexpr int kHelpWidth = 79;  // as QCommandLineParser's own help

// "-a, --adapter <adapter>" and its description, as QCommandLineParser lists options.
QString optionLines(const QList<QCommandLineOption> &options)
{
    constexpr int column = 28;
    QStringList lines;
    for (const QCommandLineOption &o : options) {
        QStringList names;
        // One-letter names get one dash and longer ones two: the names a and adapter become "-a,
        // --adapter".
        for (const QString &n : o.names())
            names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        QString left = names.join(QStringLiteral(", "));
        if (!o.valueName().isEmpty())
            left += QStringLiteral(" <%1>").arg(o.valueName());
        // The names are padded to the column where the descriptions start. Longer names are not
        // cut, which is why the next line measures head instead of using column.
        const QString head = (QStringLiteral("  ") + left).leftJustified(column);
        // With a head of 28 characters the description gets 79 - 28 = 51 per line, and its further
        // lines are indented by 28.
        lines << head + wrapped(o.description(), kHelpWidth - head.size(), head.size());
    }
    return lines.join(QLatin1Char('\n'));
}

// Builds the page of one command from its table row and the full option list. The options are
// sorted by the same two lists that Run() checks against, so the page names the options the
// command accepts.
QString commandHelp(const Command &c, const QList<QCommandLineOption> &options)
{
    QList<QCommandLineOption> own, common;
    for (const QCommandLineOption &o : options) {
        // The last name is the long one, because options with a short form are declared with the
        // short name first. The lists compared below hold long names, so an option declared the
        // other way round would be missing from the page.
        const QString name = o.names().constLast();
        if (c.options.contains(name))
            own << o;
        else if (kCommonOptions.contains(name))
            common << o;
    }
    QStringList parts{CliApp::tr("Usage: zoq-hub %1 [options]").arg(commandLine(c)), QString(),
                      wrapped(CliApp::tr(c.help), kHelpWidth, 0)};
    // A search within the usage text, so it also matches "HUB..." and "HUB [INDEX]".
    if (QByteArray(c.usage).contains("HUB"))
        parts << QString()
              << wrapped(CliApp::tr("HUB is an address (192.168.1.20), a serial number (H1-1234-5678) or a hub name."),
                         kHelpWidth, 0);
    if (!own.isEmpty())
        parts << QString() << CliApp::tr("Options:") << optionLines(own);
    parts << QString() << CliApp::tr("Options of every command:") << optionLines(common);
    return parts.join(QLatin1Char('\n'));
}

// --verbose turns on the debug output of every zoq.* category, whatever the logging rules of
// the environment say (a test run or a quiet qtlogging.ini turns it off).
QLoggingCategory::CategoryFilter previousFilter = nullptr;
// Stands in for the filter installed before it and calls that one first, so the usual rules still
// apply to the other categories. The order matters: called last, the earlier filter could turn the
// zoq.* debug output off again.
void verboseFilter(QLoggingCategory *category)
{
    // installFilter passes the existing categories to the new filter before it returns the old
    // one. During that first pass previousFilter is still null, so the test cannot be dropped.
    if (previousFilter)
        previousFilter(category);
    // The four characters compared include the dot, so a category whose name merely begins with
    // "zoq" does not match.
    if (std::strncmp(category->categoryName(), "zoq.", 4) == 0)
        category->setEnabled(QtDebugMsg, true);
}

// Returns a pointer into all, or null for an unknown name. The pointer is valid only while that
// vector lives unchanged; Run() keeps it const until the command has finished.
const Command *find(const QVector<Command> &all, const QString &name)
{
    for (const Command &c : all) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

}  // namespace

// The order of the checks decides which message the operator sees: parse errors come first, then
// help, version, a missing or unknown command, the number of arguments, options that do not apply,
// and last the option values. The handler runs only when all of them have passed, so a mistyped
// option cannot leave a hub half changed.
int CliApp::Run(const QStringList &arguments)
{
    CliContext ctx;
    // Messages in the operator's language, as in the window (see --json below).
    ctx.translation.Load(QLocale());

    // Built after the language is loaded, because description() and the option texts below call
    // tr() right away.
    const QVector<Command> all = commands();
    QCommandLineParser parser;
    // The parser knows only one positional argument, "command", so the list of commands has to
    // reach its help page through the description.
    parser.setApplicationDescription(description(all));
    parser.addPositionalArgument(QStringLiteral("command"), tr("One of the commands above, then its arguments."));
    // addHelpOption registers the option with the parser at once. It is therefore left out of the
    // options list below and added by hand where commandHelp() is called.
    const QCommandLineOption helpOpt = parser.addHelpOption();
    const QCommandLineOption versionOpt = parser.addVersionOption();
    const QCommandLineOption jsonOpt(QStringLiteral("json"),
                                     tr("Print the result as JSON (discover, status, config, timing, set-timing, "
                                        "rename, restore, watch)."));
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
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout"),
                                        tr("How long each try waits for a hub's reply, in milliseconds (default: each "
                                           "request's own, 1000 to 3000)."),
                                        tr("ms"));
    // The default shown comes from the constant itself, so the help text follows when the constant
    // changes; --max-connections does the same.
    const QCommandLineOption retriesOpt(QStringLiteral("retries"),
                                        tr("How often a read or a whole-block write is sent again when the hub stays "
                                           "silent (default %1); firmware blocks and reboots are sent once.")
                                            .arg(CliContext::kDefaultRetries),
                                        tr("n"));
    const QCommandLineOption traceOpt(QStringLiteral("trace"), tr("Append every datagram sent and received to this file."),
                                      tr("file"));
    const QCommandLineOption listenOpt(QStringLiteral("listen"),
                                       tr("exporter: serve /metrics on this address and port (default 127.0.0.1:9877)."),
                                       tr("address:port"));
    const QCommandLineOption hubsFileOpt(QStringLiteral("hubs-file"),
                                         tr("exporter: also watch the hubs at the addresses in this file, one a line "
                                            "(read again when it changes)."),
                                         tr("file"));
    const QCommandLineOption webConfigOpt(QStringLiteral("web.config.file"),
                                          tr("exporter: TLS and basic authentication from this file (the web "
                                             "configuration of Prometheus exporters)."),
                                          tr("file"));
    const QCommandLineOption maxConnectionsOpt(QStringLiteral("max-connections"),
                                               tr("exporter: connections served at once (default %1); more wait.")
                                                   .arg(MetricsServer::kDefaultMaxConnections),
                                               tr("n"));
    const QCommandLineOption sinceOpt(QStringLiteral("since"),
                                      tr("log: start at this date, date and time, or span back from now."), tr("time"));
    const QCommandLineOption noDiscoveryOpt(QStringLiteral("no-discovery"),
                                            tr("exporter: send no discovery broadcast; watch only the listed and "
                                               "probed hubs."));
    const QCommandLineOption verboseOpt(QStringLiteral("verbose"),
                                        tr("Show the datagrams sent and received and what the tool decides (requests "
                                           "asked again, datagrams dropped) on standard error."));
    // Used twice: the parser learns the options from this list, and commandHelp() picks a
    // command's options out of it. An option declared above but left out here would be reported as
    // unknown.
    const QList<QCommandLineOption> options{jsonOpt,  adapterOpt, toOpt,      kindOpt,    channelOpt,
                                            periodOpt, exposureOpt, phaseOpt, imageOpt,  forceOpt,
                                            timeoutOpt, retriesOpt, traceOpt, verboseOpt, listenOpt,
                                            hubsFileOpt, webConfigOpt, maxConnectionsOpt, noDiscoveryOpt,
                                            sinceOpt};
    parser.addOptions(options);

    // parse() only reports an error, where process() would print a message and end the program
    // itself. That leaves the exit code and the help pages to this function.
    if (!parser.parse(arguments))
        return CliContext::Fail(ExitBadArgument, parser.errorText() + tr(" (see zoq-hub --help)"));
    // Read only after parsing has succeeded, so a parse error is still reported in the operator's
    // language.
    ctx.json = parser.isSet(jsonOpt);
    // What a script reads does not change with the locale: with --json the tool speaks English.
    if (ctx.json)
        ctx.translation.Remove();
    QStringList args = parser.positionalArguments();
    // Qt may register help-all together with the help option. addHelpOption does not return an
    // object for it, so it has to be looked up by name.
    const bool help = parser.isSet(helpOpt) || parser.optionNames().contains(QStringLiteral("help-all"));
    // "help COMMAND", "COMMAND --help": the command's own page; "help" or --help alone: all.
    if (!args.isEmpty() && args.first() == QLatin1String("help")) {
        // args still includes the word "help", so a size of 2 means help with one command name.
        if (args.size() > 2)
            return CliContext::Fail(ExitBadArgument, tr("usage: zoq-hub help [COMMAND]"));
        if (args.size() == 1) {
            CliContext::Print(parser.helpText());
            return ExitOk;
        }
        const Command *c = find(all, args[1]);
        if (!c)
            return CliContext::Fail(ExitBadArgument, tr("unknown command \"%1\" (see zoq-hub --help)").arg(args[1]));
        CliContext::Print(commandHelp(*c, options + QList<QCommandLineOption>{helpOpt}));
        return ExitOk;
    }
    if (help) {
        // An unknown command with --help falls back to the general page, whereas "help NAME"
        // reports it as an error.
        const Command *c = args.isEmpty() ? nullptr : find(all, args.first());
        CliContext::Print(c ? commandHelp(*c, options + QList<QCommandLineOption>{helpOpt}) : parser.helpText());
        return ExitOk;
    }
    // Comes after the help test, so help wins when both are given, and before the test for a
    // missing command, because --version needs none.
    if (parser.isSet(versionOpt)) {
        CliContext::Print(QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion());
        return ExitOk;
    }
    if (args.isEmpty())
        return CliContext::Fail(ExitBadArgument, tr("no command given (see zoq-hub --help)"));
    // takeFirst removes the command's name, so that args holds what minArgs and maxArgs count and
    // what the handler receives.
    const QString name = args.takeFirst();
    const Command *command = find(all, name);
    if (!command)
        return CliContext::Fail(ExitBadArgument, tr("unknown command \"%1\" (see zoq-hub --help)").arg(name));
    const QString usage = tr("usage: zoq-hub %1 %2").arg(QLatin1String(command->name), QLatin1String(command->usage));
    // The limits are inclusive: timing allows 1 to 2, so HUB alone and HUB with INDEX both pass.
    if (args.size() < command->minArgs || args.size() > command->maxArgs)
        return CliContext::Fail(ExitBadArgument, usage);
    // optionNames() gives the names as they were typed, so -a arrives as "a". Each short form is
    // turned into its long name here because the table rows hold long names only. A new option
    // with a short form needs a line in this chain too, or the check below would refuse the short
    // form.
    for (const QString &option : parser.optionNames()) {
        const QString longName = option == QLatin1String("a")   ? QStringLiteral("adapter")
                                 : option == QLatin1String("k") ? QStringLiteral("kind")
                                 : option == QLatin1String("i") ? QStringLiteral("image")
                                 : option == QLatin1String("f") ? QStringLiteral("force")
                                                                : option;
        // Refuses an option that is valid in itself but means nothing to this command, such as
        // --period with status, rather than ignoring it silently.
        if (!kCommonOptions.contains(longName) && !command->options.contains(longName))
            return CliContext::Fail(ExitBadArgument, tr("--%1 does not apply to %2").arg(longName, name));
    }

    ctx.force = parser.isSet(forceOpt);
    // An option that was not given yields an empty string here, as it does for listen, hubsFile,
    // since and webConfigFile below. What an empty value means is left to the command.
    ctx.to = parser.value(toOpt);
    if (parser.isSet(timeoutOpt)) {
        bool ok = false;
        ctx.timeoutMs = parser.value(timeoutOpt).toInt(&ok);
        // toInt gives 0 and clears ok for text that is no number, so "abc" and "0" both end here.
        // The upper limit of 600000 ms is ten minutes.
        if (!ok || ctx.timeoutMs < 1 || ctx.timeoutMs > 600000)
            return CliContext::Fail(ExitBadArgument, tr("--timeout is 1 to 600000 milliseconds"));
        // Set through a static call that names no hub, so it does not depend on which session
        // sends a request. Without --timeout it is not called, and each request keeps its own
        // waiting time.
        TimingPolicy::SetReplyTimeoutMs(ctx.timeoutMs);
    }
    if (parser.isSet(retriesOpt)) {
        bool ok = false;
        ctx.retries = parser.value(retriesOpt).toInt(&ok);
        // Unlike the timeout, 0 is allowed here: the request is sent once and not repeated.
        if (!ok || ctx.retries < 0 || ctx.retries > 100)
            return CliContext::Fail(ExitBadArgument, tr("--retries is 0 to 100"));
    }
    ctx.listen = parser.value(listenOpt);
    ctx.hubsFile = parser.value(hubsFileOpt);
    ctx.since = parser.value(sinceOpt);
    ctx.webConfigFile = parser.value(webConfigOpt);
    ctx.noDiscovery = parser.isSet(noDiscoveryOpt);
    if (parser.isSet(maxConnectionsOpt)) {
        bool ok = false;
        ctx.maxConnections = parser.value(maxConnectionsOpt).toInt(&ok);
        // At least 1, since the number says how many connections are served at once.
        if (!ok || ctx.maxConnections < 1 || ctx.maxConnections > 10000)
            return CliContext::Fail(ExitBadArgument, tr("--max-connections is 1 to 10000"));
    }
    if (parser.isSet(adapterOpt)) {
        const QString adapter = parser.value(adapterOpt);
        quint32 address = 0;
        bool found = false;
        QStringList known;
        // The table's size and the limit passed to GetAdapters must stay the same number.
        AdapterInfo table[32];
        const int n = HubDiscovery::GetAdapters(table, 32);
        // Decides how the loop compares: text that parses as an address is matched by number,
        // anything else as an adapter name without regard to case.
        const bool byAddress = CliContext::ParseAddress(adapter, &address);
        // The loop goes on after a match. known thereby collects every adapter for the error
        // message, and if several adapters have the same name the last one counts.
        for (int i = 0; i < n; ++i) {
            known << QStringLiteral("%1 (%2)").arg(table[i].name, FormatIPv4(table[i].address));
            if (byAddress ? table[i].address == address : table[i].name.compare(adapter, Qt::CaseInsensitive) == 0) {
                found = true;
                // A name match still needs the adapter's address, since ctx.adapter holds an
                // address; for a match by address this assigns the same value again.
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
        // hasKind tells the command that ctx.kind was given. A value that cannot be parsed ends
        // the run here, so the flag is false further on only when the option is absent.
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
    // Pairs each time option with its flag and its target in ctx, so the three share one loop and
    // one message. A further time option needs only another row.
    const struct {
        const QCommandLineOption &option;
        bool *given;
        qint64 *ns;
    } times[] = {{periodOpt, &ctx.hasPeriod, &ctx.periodNs},
                 {exposureOpt, &ctx.hasExposure, &ctx.exposureNs},
                 {phaseOpt, &ctx.hasPhase, &ctx.phaseNs}};
    for (const auto &t : times) {
        // An option not given leaves its flag and value as they were; the command has to go by the
        // flag, not by the value.
        if (!parser.isSet(t.option))
            continue;
        *t.given = CliContext::ParseTime(parser.value(t.option), t.ns);
        // ParseTime has already stored its result in the flag. On failure the message names the
        // option and repeats the text that was typed.
        if (!*t.given)
            return CliContext::Fail(ExitBadArgument, tr("--%1 %2 is not a time such as 10ms, 250us or 4000ns")
                                                         .arg(t.option.names().constLast(), parser.value(t.option)));
    }
    if (parser.isSet(imageOpt)) {
        // The 4 stands for the areas 0 to 3, which go with CFM0, CFM1, UFM0 and UFM1 in the
        // message. Any narrower choice a command makes, such as CFM0 or CFM1 for reboot, is not
        // checked here.
        ctx.hasImage = FirmwareCommands::ParseImage(parser.value(imageOpt), 4, &ctx.image);
        if (!ctx.hasImage)
            return CliContext::Fail(ExitBadArgument, tr("--image is 0 to 3 or CFM0, CFM1, UFM0, UFM1"));
    }

    // The packet trace goes to the trace file; on screen only with --verbose.
    ctx.verbose = parser.isSet(verboseOpt);
    // The old filter is kept because verboseFilter calls it for each category, including those
    // created later in the run.
    if (ctx.verbose)
        previousFilter = QLoggingCategory::installFilter(verboseFilter);
    else
        QLoggingCategory::setFilterRules(QStringLiteral("zoq.*.debug=false"));
    QString error;
    // Called without --trace too, then with an empty path. It has to come before the command, so
    // that the first datagram is already traced and a file that cannot be written stops the run
    // before anything is sent.
    if (!ctx.watch.Start(parser.value(traceOpt), &error))
        return CliContext::Fail(ExitFile, tr("cannot write the trace file: %1").arg(error));
    const int rc = command->run(ctx, args);
    // Asks the category and not ctx.verbose, because logging rules can enable it as well. The text
    // is fetched after the command has run, so it covers the whole run, and it does not affect rc.
    if (lcCli().isDebugEnabled()) {
        const QString dropped = CliContext::DroppedText();
        // noquote() prints the text as it is; otherwise QDebug would put the QString in quotes and
        // escape special characters.
        if (!dropped.isEmpty())
            qCDebug(lcCli).noquote() << dropped;
    }
    return rc;
}
