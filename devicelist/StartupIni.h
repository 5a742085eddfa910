#pragma once

#include <QByteArray>
#include <QtGlobal>

// The "ipconfig" line of a mini hub's start-up file, which sets the hub's address, gateway
// and mask when it boots.
class StartupIni
{
public:
    static const char *DefaultGateway; // used when the old line names no gateway

    // Replaces every line containing "ipconfig" by the line for the new address and mask,
    // keeping the old line's gateway; every other line stays as it was. All line ends of
    // the result are CR LF. `replaced` receives the number of lines replaced.
    static QByteArray RewriteIpconfig(const QByteArray &original, quint32 address, quint32 mask,
                                      int *replaced = nullptr);

    // The gateway of an ipconfig line: the word after the first "-g", at most 127 characters;
    // empty when the line has no "-g" or nothing follows it.
    static QByteArray GatewayOf(const QByteArray &line);

    // "ipconfig -a <address> -g <gateway> -m <mask> -c", without a line end.
    static QByteArray IpconfigLine(quint32 address, const QByteArray &gateway, quint32 mask);
};
