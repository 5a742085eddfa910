#include "hub/protocol/Logging.h"

// Debug output is off unless QT_LOGGING_RULES turns it on: a busy network must not fill the
// terminal, and a hub view runs for hours.
Q_LOGGING_CATEGORY(lcTrace, "zoq.trace", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHub, "zoq.hub", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTelnet, "zoq.telnet", QtInfoMsg)
