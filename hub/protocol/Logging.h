#pragma once

#include <QLoggingCategory>

// Debug output per subsystem; enable with QT_LOGGING_RULES, e.g. "zoq.trace.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcTrace)   // the packet trace
Q_DECLARE_LOGGING_CATEGORY(lcHub)     // exchanges, discovery and devices
Q_DECLARE_LOGGING_CATEGORY(lcTelnet)  // telnet console and FTP start-up file
