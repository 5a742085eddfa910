/*
 * Rewrites start-up text in one pass: each line containing ipconfig is rebuilt from the numeric
 * address and mask plus the gateway cut out of the old line, and the rest is copied through.
 */
#include "devicelist/StartupIni.h"

#include <QList>

const char *StartupIni::DefaultGateway = "10.10.10.1";

namespace {
// Most significant byte first: 0x0A0A0A01 gives 10.10.10.1.
QByteArray dotted(quint32 a)
{
    return QByteArray::number(a >> 24) + '.' + QByteArray::number((a >> 16) & 0xFF) + '.'
        + QByteArray::number((a >> 8) & 0xFF) + '.' + QByteArray::number(a & 0xFF);
}
} // namespace

QByteArray StartupIni::GatewayOf(const QByteArray &line)
{
    const int g = line.indexOf("-g");
    if (g < 0)
        return QByteArray();
    int a = g + 2;
    while (a < line.size() && line.at(a) == ' ')
        ++a;
    int e = a;
    while (e < line.size() && e - a < 127 && line.at(e) != ' ' && line.at(e) != '\r' && line.at(e) != '\n')
        ++e;
    return line.mid(a, e - a);
}

QByteArray StartupIni::IpconfigLine(quint32 address, const QByteArray &gateway, quint32 mask)
{
    return "ipconfig -a " + dotted(address) + " -g " + gateway + " -m " + dotted(mask) + " -c";
}

QByteArray StartupIni::RewriteIpconfig(const QByteArray &original, quint32 address, quint32 mask, int *replaced)
{
    QByteArray out;
    out.reserve(original.size() + 64);
    int count = 0;
    int pos = 0;
    while (pos < original.size()) {
        int nl = original.indexOf('\n', pos);
        const bool hasEnd = nl >= 0;
        if (!hasEnd)
            nl = original.size();
        QByteArray line = original.mid(pos, nl - pos);
        // Dropping the CR here keeps CR LF input from coming out as CR CR LF.
        if (line.endsWith('\r'))
            line.chop(1);
        pos = nl + 1;

        if (line.contains("ipconfig")) {
            QByteArray gateway = GatewayOf(line);
            if (gateway.isEmpty())
                gateway = DefaultGateway;
            // A rebuilt line gets CR LF even when it was the last one and had no line end; a
            // copied last line stays without.
            out += IpconfigLine(address, gateway, mask) + "\r\n";
            ++count;
        } else {
            out += line;
            if (hasEnd)
                out += "\r\n";
        }
    }
    if (replaced)
        *replaced = count;
    return out;
}
