#pragma once

#include "hub/protocol/HubBlocks.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>

// Timing records as `zoq-hub timing` shows them: per channel the period with its frequency,
// the exposure and the phase in nanoseconds with their angles, and the light levels and
// presets on the program's 0 to 25 scale.
class TimingReport
{
    Q_DECLARE_TR_FUNCTIONS(TimingReport)
public:
    // record in the program's units (ns, levels 0 to 25); moduleType of the record's slot
    // (ignored for record 0, the base).
    static QJsonObject ToJson(int index, const TimingRecord &record, int moduleType);
    static QString ToText(int index, const TimingRecord &record, int moduleType);
    // "base" or "slot A" to "slot D".
    static QString Owner(int index);
};
