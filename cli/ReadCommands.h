#pragma once

#include <QCoreApplication>
#include <QStringList>

class CliContext;

// The reading commands of zoq-hub: discover, status, config and timing. Each prints text, or
// JSON with --json, and returns the exit code.
class ReadCommands
{
    Q_DECLARE_TR_FUNCTIONS(ReadCommands)
public:
    static int Discover(CliContext &ctx, const QStringList &args);
    static int Status(CliContext &ctx, const QStringList &args);
    static int Config(CliContext &ctx, const QStringList &args);
    static int Timing(CliContext &ctx, const QStringList &args);
};
