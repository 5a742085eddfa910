#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The packet trace: every datagram sent and received, as two text lines, to the zoq.trace
// category and appended to a file. One process-wide switch, safe to use from any thread.
namespace PacketTrace {

void SetTrace(bool enabled, const QString &path);
bool TraceEnabled();
// Logs one datagram (both lines together) when the trace is on.
void TraceLog(const void *bytes, int length, bool received);
// The two trace lines of a datagram, as they are written.
void TraceLines(const void *bytes, int length, bool received, QString *line1, QString *line2);

// Takes every traced datagram in place of the trace file, for a program that keeps a file
// open for its whole run or looks at what arrived. Called with the trace's lock held, in the
// thread that traced the datagram; an empty sink puts the file back.
using Sink = std::function<void(const QByteArray &datagram, bool received)>;
void SetSink(Sink sink);

}  // namespace PacketTrace
