/*
 * Formats datagrams as hex text and passes them to the log category and to either a sink or a
 * file. The switch, the path and the sink share one mutex, which TraceLog holds from the check of
 * the switch to the last write. A sink must therefore not call back into the locking functions
 * here, or it would deadlock; TraceLines takes no lock and may be called from anywhere.
 */
#include "hub/wire/PacketTrace.h"

#include "hub/protocol/Logging.h"

#include <QFile>

#include <mutex>

namespace PacketTrace {

namespace {
std::mutex traceLock;  // keeps the two lines of one datagram together
bool traceOn = false;
QString tracePath;
Sink traceSink;
constexpr int TRACE_LINE_MAX = 4095;
}  // namespace

void SetTrace(bool enabled, const QString &path)
{
    std::lock_guard<std::mutex> locker(traceLock);
    traceOn = enabled;
    tracePath = path;
}

bool TraceEnabled()
{
    std::lock_guard<std::mutex> locker(traceLock);
    return traceOn;
}

void SetSink(Sink sink)
{
    std::lock_guard<std::mutex> locker(traceLock);
    traceSink = std::move(sink);
}

void TraceLog(const void *bytes, int length, bool received)
{
    std::lock_guard<std::mutex> locker(traceLock);
    if (!traceOn)
        return;
    const bool debug = lcTrace().isDebugEnabled();
    if (traceSink) {
        traceSink(QByteArray(static_cast<const char *>(bytes), bytes ? qMax(length, 0) : 0), received);
        // The lines are written out only where somebody reads them: a firmware upload traces
        // thousands of datagrams a second.
        if (!debug)
            return;
    }
    QString line1, line2;
    TraceLines(bytes, length, received, &line1, &line2);
    qCDebug(lcTrace).noquote() << line1;
    qCDebug(lcTrace).noquote() << line2;
    QFile file(tracePath);
    // A sink replaces the file even when debug output is on. If the file cannot be opened, the
    // lines have still gone to the log category.
    if (traceSink || tracePath.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QByteArray text = (line1 + QLatin1Char('\n') + line2 + QLatin1Char('\n')).toLatin1();
    file.write(text);
}

void TraceLines(const void *bytes, int length, bool received, QString *line1, QString *line2)
{
    const char *tag = "ETH ";
    const quint8 *p = static_cast<const quint8 *>(bytes);
    if (line1)
        *line1 = QString::asprintf(received ? "%s Recv %d bytes" : "%s Send %d bytes", tag, length);
    if (line2) {
        QString s = QString::asprintf("%s  Data: ", tag);
        static const char hex[] = "0123456789ABCDEF";
        // Stops before the line would pass TRACE_LINE_MAX: the prefix takes 12 characters and each
        // byte 3, so 1361 bytes fill the 4095 exactly. The first line still gives the full length.
        for (int i = 0; i < length && p && s.size() + 3 <= TRACE_LINE_MAX; ++i) {
            s += QLatin1Char(hex[p[i] >> 4]);
            s += QLatin1Char(hex[p[i] & 0xF]);
            s += QLatin1Char(' ');
        }
        *line2 = s;
    }
}

}  // namespace PacketTrace
