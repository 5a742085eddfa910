#pragma once

#include "MetricsServer.h"

#include "hub/history/FleetReader.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>
#include <vector>

class CliContext;
class HubListFile;

// The running exporter: a fleet reader fed by discovery broadcasts, a file of addresses and
// probes, and the HTTP server that answers from what it read.
//   /metrics             every hub found or listed, then the exporter's own figures
//   /probe?target=ADDR   the hub at one address (the multi-target pattern of device exporters)
class Exporter : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        bool discovery = true;  // broadcast from the adapters, at start and every minute
        QString hubsFile;       // addresses to ask one by one; empty: none
    };

    Exporter(CliContext &ctx, const Options &options, QObject *parent = nullptr);
    ~Exporter() override;

    // Reads the list of addresses and starts the reads; false with a message on a bad list.
    bool Start(QString *error);
    MetricsServer &Server() { return server; }

    // How often hubs are looked for again (discovery, listed addresses), scaled in tests.
    static int RediscoverMs();

private:
    struct PendingProbe
    {
        quint32 address;
        qint64 deadlineMs;
        MetricsServer::Respond respond;
    };

    void Metrics(const MetricsServer::Request &request, const MetricsServer::Respond &respond);
    void Probe(const MetricsServer::Request &request, const MetricsServer::Respond &respond);
    // A probe can be answered once the hub there was read, or a look-up found nobody there.
    bool Settled(quint32 address) const;
    void AnswerProbes(quint32 address, bool evenUnsettled);
    void ProbeDeadlines();
    FleetState::Target TargetFor(quint32 address) const;
    void ListChanged();
    void Discover();
    // One broadcast of a discovery round; the next follows its end while the round has some left.
    void StartBroadcast();

    CliContext &ctx;
    Options options;
    FleetReader reader;
    MetricsServer server;
    std::unique_ptr<HubListFile> list;
    QTimer rediscover;
    QTimer probeTimer;
    quint64 discovery = 0;
    int broadcastsLeft = 0;   // of the discovery round under way
    QSet<quint32> heard;      // serials that answered in it
    int discoveredHubs = 0;
    bool roundEnded = false;
    std::vector<PendingProbe> pending;
};
