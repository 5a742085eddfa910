#pragma once

#include "hub/history/FleetState.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <vector>

// The fleet in the Prometheus text exposition format (version 0.0.4): one family per metric
// with its HELP and TYPE lines. Every hub's series carry its serial number alone, so that they
// keep their identity when the hub is renamed or given another address; its name, address,
// kind and firmware are the labels of zoq_hub_info, to be joined in where wanted.
class MetricsText
{
public:
    // What the exporter says about itself on /metrics.
    struct Exporter
    {
        QString version;
        QString qtVersion;
        int discoveredHubs = 0;       // by the last discovery
        quint64 dropped[4] = {};      // datagrams the link dropped: late, not awaited, malformed, queued before a request
        const FleetState::Durations *durations = nullptr;
        QVector<QPair<quint32, bool>> targets;  // listed addresses, and whether a hub is known there
        int openConnections = 0;
        quint64 requests[5] = {};     // answered with 200, 400, 401, 404, other
    };

    // /metrics: every hub given, then the exporter's own figures.
    static QByteArray Render(const std::vector<const FleetState::Hub *> &hubs, qint64 nowMs, const Exporter &self);
    // /probe: the hub found at the probed address (nullptr: none answers there yet).
    static QByteArray RenderProbe(const FleetState::Hub *hub, qint64 nowMs);

    // A label value with backslash, double quote and line feed escaped.
    static QString Escape(const QString &value);
    // "rack", "mini" or "twelve-port": the words zoq-hub takes for --kind.
    static QString KindLabel(quint32 kind);
};
