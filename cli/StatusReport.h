#pragma once

#include "hub/protocol/HubBlocks.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>

// A status block as `zoq-hub status` shows it: the base and the four slots with their modules,
// texts, error codes and batteries, and the lamps as their colour words. What a lamp shows is
// decided in hub/ModuleStatus; this only puts it into words.
class StatusReport
{
    Q_DECLARE_TR_FUNCTIONS(StatusReport)
public:
    StatusReport(quint32 kind, const StatusBlock &status);

    QJsonObject ToJson() const;
    QString ToText() const;
    // The lamp colours are decoded for this kind of hub.
    bool HasLamps() const { return lamps; }

private:
    QJsonObject Base() const;
    QJsonObject Module(int slot) const;
    QJsonObject Battery(int slot) const;

    quint32 kind;
    StatusBlock status;
    void DecodeMini();
    void DecodeTwelve();

    bool lamps = false;
    QJsonObject decoded;  // "base" and "slots" lamps and texts, for the kinds that have them
};
