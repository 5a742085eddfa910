#pragma once

#include <QLoggingCategory>

// What zoq-hub decides on its way (a request asked again, datagrams the link dropped); shown
// with --verbose beside the packet trace, or with QT_LOGGING_RULES="zoq.cli.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcCli)
