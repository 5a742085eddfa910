#pragma once

#include "HubTarget.h"

#include "hub/history/FleetState.h"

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
    static QString Line(const FleetState::Hub &hub);
    // The same as JSON: the keys of status --json (null while the hub does not answer), its
    // time and whether it answers.
    static QJsonObject Json(const HubTarget &target, const FleetState::Hub &hub);
};
