#pragma once

#include "hub/history/FleetReader.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QStringList>

class CliContext;

// zoq-hub watch HUB...: a line (or a JSON line) whenever a hub's decoded status changes or it
// stops or starts answering, until interrupted. It only reads.
class WatchCommand
{
    Q_DECLARE_TR_FUNCTIONS(WatchCommand)
public:
    static int Run(CliContext &ctx, const QStringList &args);

    // One line of text for a hub's read.
    static QString Line(const FleetReader::Hub &hub);
    static QJsonObject Json(const FleetReader::Hub &hub);
};
