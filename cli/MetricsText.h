#pragma once

#include "hub/history/FleetReader.h"

#include <QByteArray>
#include <QString>

// The fleet's latest reads in the Prometheus text exposition format (version 0.0.4): one
// family per metric with its HELP and TYPE lines, every hub's series labelled with its serial,
// name, address and kind.
class MetricsText
{
public:
    static QByteArray Render(const std::vector<FleetReader::Hub> &hubs);
    // A label value with backslash, double quote and line feed escaped.
    static QString Escape(const QString &value);
    // "rack", "mini" or "twelve-port": the words zoq-hub takes for --kind.
    static QString KindLabel(quint32 kind);
};
