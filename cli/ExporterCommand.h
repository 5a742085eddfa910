#pragma once

#include <QCoreApplication>
#include <QStringList>

class CliContext;

// zoq-hub exporter: serves every hub the adapters find (and the hubs of a list of addresses)
// to Prometheus, and any one hub by its address on /probe. Hubs are read in the background; a
// scrape answers from the latest reads.
class ExporterCommand
{
    Q_DECLARE_TR_FUNCTIONS(ExporterCommand)
public:
    static constexpr const char *kDefaultListen = "127.0.0.1:9877";

    // Runs until the process is ended; returns the exit code only when it could not start.
    static int Run(CliContext &ctx, const QStringList &args);
};
