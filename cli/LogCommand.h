#pragma once

#include <QCoreApplication>
#include <QStringList>

class CliContext;

// zoq-hub log HUB [--since TIME] [--json]: the hub's change journal on this PC, oldest first:
// the writes the window and zoq-hub made with their outcome, and the changes seen made
// elsewhere, each field before and after. A serial number names the hub without asking it.
class LogCommand
{
    Q_DECLARE_TR_FUNCTIONS(LogCommand)
public:
    static int Run(CliContext &ctx, const QStringList &args);
    // TIME as --since takes it: an ISO 8601 date or date and time (local unless it says), or a
    // span back from now ("90m", "2h", "3d"); -1 when it is neither.
    static qint64 ParseSince(const QString &text, qint64 nowMs);
};
