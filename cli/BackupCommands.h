#pragma once

#include <QCoreApplication>
#include <QStringList>

class CliContext;
class CommandHub;
class HubSetup;

// backup and restore: a hub's whole setup (name, configuration block, five timing records)
// saved as JSON and written back through the same commands, then read back to confirm.
class BackupCommands
{
    Q_DECLARE_TR_FUNCTIONS(BackupCommands)
public:
    static int Backup(CliContext &ctx, const QStringList &args);
    static int Restore(CliContext &ctx, const QStringList &args);

private:
    // Reads the configuration and the timing records into setup (status read first).
    static int ReadBlocks(CommandHub &session, HubSetup *setup);
    // backup and restore once the hub's status is read
    static int Save(CliContext &ctx, CommandHub &session, const QString &path);
    static int Write(CliContext &ctx, CommandHub &session, const HubSetup &setup, const QString &path);
};
