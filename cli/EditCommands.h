#pragma once

#include <QCoreApplication>
#include <QStringList>

class CliContext;
class CommandHub;

// The commands that change a hub's settings as the program's dialogs do: set-timing and
// rename. Each reads back what it wrote.
class EditCommands
{
    Q_DECLARE_TR_FUNCTIONS(EditCommands)
public:
    static int SetTiming(CliContext &ctx, const QStringList &args);
    static int Rename(CliContext &ctx, const QStringList &args);

private:
    // set-timing once the values are checked and the hub's status is read
    static int SetTimingOn(CliContext &ctx, CommandHub &session, int index);
};
