#pragma once

#include <QCoreApplication>
#include <QStringList>

class CliContext;

// The command line of zoq-hub: finds the command, checks its arguments and options, and runs it.
class CliApp
{
    Q_DECLARE_TR_FUNCTIONS(CliApp)
public:
    // Returns the exit status (see ExitCode.h).
    static int Run(const QStringList &arguments);
};
