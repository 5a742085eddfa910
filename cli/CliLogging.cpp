/*
 * Defines the lcCli category, whose debug messages stay off by default.
 */
#include "CliLogging.h"

Q_LOGGING_CATEGORY(lcCli, "zoq.cli", QtInfoMsg)
