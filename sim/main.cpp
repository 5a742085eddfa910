// zoq-hub-sim: emulates ZOQ hubs on loopback addresses for demos, training and tests.
#include "sim/HubSetParser.h"
#include "sim/Recorder.h"
#include "sim/SignalWatcher.h"
#include "sim/SimHub.h"
#include "sim/SimServer.h"
#include "ZoqVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/resource.h>

#include <cstdio>

namespace {

// Turns the command line into a running set of emulated hubs. main first serves the options that
// print and exit, then checks the values, reads and parses the hub set, opens the recorder,
// connects the signal watcher and last of all lets SimServer bind its sockets. A stage that fails
// writes a line to stderr and returns a status from ExitCode, so bad input is found before a
// socket is bound. The ready line follows a successful start, and the event loop then runs until a
// stop signal ends it.
enum ExitCode { ExitOk = 0, ExitUsage = 1, ExitInvalidSet = 2, ExitTaken = 3 };

const char DESCRIPTION[] =
    "Emulates ZOQ camera-sync hubs on loopback addresses (127.0.0.x): each answers the hub\n"
    "protocol on UDP port 8887 and runs the telnet console on TCP port 9999 of its address;\n"
    "one socket on 0.0.0.0:8887 receives the discovery broadcast. Only loopback peers are\n"
    "answered. Without --config the built-in set is used (see --print-default): a rack hub,\n"
    "a mini hub and a twelve-port hub on 127.0.0.2 to 127.0.0.4.\n"
    "\n"
    "Run it inside a private network namespace together with the program, for example\n"
    "  tests/netns-run.sh sh -c 'zoq-hub-sim & zoq-hub-control'\n"
    "\n"
    "Refusal status bytes: 1 malformed request, 2 unknown command, 3 argument out of range or\n"
    "out of order, 4 firmware data without a begun upload, 5 firmware block failed (fault).\n"
    "Exit status: 0 stopped by SIGINT/SIGTERM, 1 bad command line or record file, 2 invalid\n"
    "hub set, 3 an address or port is taken.";

// Messages go to stderr, which leaves standard output free for the records that "--record -"
// writes there. Errors in main are printed directly and so appear with --quiet too.
void say(bool quiet, const QString &text)
{
    if (!quiet) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::fflush(stderr);
    }
}

// Two sockets a hub: a large set needs more open files than a shell usually allows.
void allowSockets(int hubs)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // Two descriptors a hub plus 64 spare for everything else the process holds open: 500 hubs ask
    // for 1064.
    const rlim_t wanted = rlim_t(hubs) * 2 + 64;
    if (limit.rlim_cur >= wanted)
        return;
    // A process without privileges may raise its soft limit up to the hard limit and no further,
    // so the wish is capped there: 1064 wanted under a hard limit of 1024 becomes 1024.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : qMin(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zoq-hub-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZOQ_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(DESCRIPTION));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption configOpt({QStringLiteral("c"), QStringLiteral("config")},
                                       QStringLiteral("Hub set in JSON (\"-\" reads standard input)."),
                                       QStringLiteral("file"));
    const QCommandLineOption recordOpt({QStringLiteral("r"), QStringLiteral("record")},
                                       QStringLiteral("Write one JSON line per received datagram or telnet session to file, replacing it (\"-\" = standard output)."),
                                       QStringLiteral("file"));
    const QCommandLineOption printOpt(QStringLiteral("print-default"),
                                      QStringLiteral("Print the built-in hub set as JSON and exit."));
    const QCommandLineOption checkOpt(QStringLiteral("check"),
                                      QStringLiteral("Check the hub set, print its hubs and exit without opening sockets."));
    const QCommandLineOption staticOpt(QStringLiteral("static"),
                                       QStringLiteral("Freeze the status: no battery drift, no wandering temperatures."));
    const QCommandLineOption tickOpt(QStringLiteral("tick"),
                                     QStringLiteral("Step of the living status in ms (default 1000)."),
                                     QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption dumpOpt(QStringLiteral("fw-dump"),
                                     QStringLiteral("Write each completely uploaded firmware image to dir/hub<N>-image<K>.bin."),
                                     QStringLiteral("dir"));
    const QCommandLineOption quietOpt({QStringLiteral("q"), QStringLiteral("quiet")},
                                      QStringLiteral("No messages except errors."));
    parser.addOptions({configOpt, recordOpt, printOpt, checkOpt, staticOpt, tickOpt, dumpOpt, quietOpt});
    // parse() reports a bad option back instead of ending the process as process() would, so the
    // message carries the program's prefix and the status comes from ExitCode. In exchange, help
    // and version have to be served by hand below.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "zoq-hub-sim: %s\n", qPrintable(parser.errorText()));
        return ExitUsage;
    }
    // showHelp and showVersion end the process themselves, which is why no return follows. They
    // stand before the check for stray arguments, so "--help something" still prints the help.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(ExitOk);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "zoq-hub-sim: unexpected argument %s (see --help)\n",
                     qPrintable(parser.positionalArguments().first()));
        return ExitUsage;
    }
    if (parser.isSet(printOpt)) {
        const QByteArray json = HubSetParser::defaultJson();
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        return ExitOk;
    }
    const bool quiet = parser.isSet(quietOpt);
    bool tickOk = false;
    const int tickMs = parser.value(tickOpt).toInt(&tickOk);
    // toInt clears tickOk for text that is no whole number or does not fit an int. Both ends are
    // accepted: 50 and 600000 pass, 49 does not. The default "1000" takes the same path.
    if (!tickOk || tickMs < 50 || tickMs > 600000) {
        std::fprintf(stderr, "zoq-hub-sim: --tick must be 50 to 600000 ms\n");
        return ExitUsage;
    }

    QByteArray json = HubSetParser::defaultJson();
    QString source = QStringLiteral("built-in hub set");
    if (parser.isSet(configOpt)) {
        source = parser.value(configOpt);
        QFile f;
        // "-" wraps the already open stdin; any other text is a file name, set by the left side of
        // the comma before the right side opens it. A file really named "-" has to be given as
        // "./-".
        const bool opened = source == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                                          : (f.setFileName(source), f.open(QIODevice::ReadOnly));
        if (!opened) {
            std::fprintf(stderr, "zoq-hub-sim: cannot read %s: %s\n", qPrintable(source), qPrintable(f.errorString()));
            return ExitInvalidSet;
        }
        json = f.readAll();
    }
    QVector<HubModel> hubs;
    QString error;
    if (!HubSetParser::parse(json, &hubs, &error)) {
        std::fprintf(stderr, "zoq-hub-sim: invalid hub set in %s: %s\n", qPrintable(source), qPrintable(error));
        return ExitInvalidSet;
    }
    if (parser.isSet(checkOpt)) {
        for (int i = 0; i < hubs.size(); ++i) {
            // The hub is built just for its description, with no recorder, and is gone at the end
            // of the turn. Reaching this loop means that the set has parsed, hence the status 0.
            SimHub h(i, hubs[i], nullptr);
            std::printf("hub %d: %s\n", i, qPrintable(h.describe()));
        }
        return ExitOk;
    }

    SimServer::Options options;
    options.frozen = parser.isSet(staticOpt);
    options.tickMs = tickMs;
    if (parser.isSet(dumpOpt)) {
        options.firmwareDumpDir = parser.value(dumpOpt);
        // Checked before start, so a mistyped folder ends the run at once and not after a whole
        // firmware upload.
        if (!QDir(options.firmwareDumpDir).exists()) {
            std::fprintf(stderr, "zoq-hub-sim: --fw-dump folder %s does not exist\n", qPrintable(options.firmwareDumpDir));
            return ExitUsage;
        }
    }

    Recorder recorder;
    if (!recorder.open(parser.value(recordOpt), &error)) {
        std::fprintf(stderr, "zoq-hub-sim: %s\n", qPrintable(error));
        return ExitUsage;
    }
    SignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &SignalWatcher::stopRequested, &app, [quiet](int sig) {
        say(quiet, QStringLiteral("zoq-hub-sim: stopping (signal %1)").arg(sig));
        QCoreApplication::exit(ExitOk);
    });

    // The limit has to be raised before start, because it counts when a descriptor is opened.
    allowSockets(hubs.size());
    // server holds a pointer to recorder and is declared after it, so it is destroyed first and
    // the pointer stays valid for its whole life.
    SimServer server(&recorder);
    if (!server.start(hubs, options, &error)) {
        std::fprintf(stderr, "zoq-hub-sim: %s\n", qPrintable(error));
        return ExitTaken;
    }
    for (SimHub *h : server.hubs()) {
        say(quiet, QStringLiteral("zoq-hub-sim: hub %1: %2").arg(h->index()).arg(h->describe()));
        // describe() is called when the signal arrives, not now, so the message shows the hub as
        // it is after the move.
        QObject::connect(h, &SimHub::addressChanged, &app, [quiet, h](int index, quint32) {
            say(quiet, QStringLiteral("zoq-hub-sim: hub %1 moved: %2").arg(index).arg(h->describe()));
        });
    }
    // Always printed, also with --quiet: the test fixture waits for this line.
    std::fprintf(stderr, "zoq-hub-sim: ready, %d hubs\n", int(server.hubs().size()));
    std::fflush(stderr);
    return app.exec();
}
