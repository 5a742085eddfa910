/*
 * Defines the logging categories zoq.trace, zoq.hub and zoq.telnet for the program.
 */
#include "hub/Logging.h"

Q_LOGGING_CATEGORY(lcTrace, "zoq.trace")
Q_LOGGING_CATEGORY(lcHub, "zoq.hub")
Q_LOGGING_CATEGORY(lcTelnet, "zoq.telnet")
