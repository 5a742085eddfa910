/*
 * Sets itself as the packet trace's sink, so traced datagrams arrive in Traced, which counts and
 * keeps the incoming ones and writes both directions to the file if one is open. Begin notes the
 * count and LastReply compares against it, both under the lock that Traced takes.
 */
#include "ReplyWatch.h"

#include "hub/wire/PacketTrace.h"

ReplyWatch::~ReplyWatch()
{
    if (!started)
        return;
    // The sink points here: nothing may reach it once the watch is gone.
    PacketTrace::SetSink({});
    PacketTrace::SetTrace(false, QString());
}

bool ReplyWatch::Start(const QString &userTrace, QString *error)
{
    // Opened before the sink is set: a failed open leaves the trace as it was and the destructor
    // with nothing to undo.
    if (!userTrace.isEmpty()) {
        file.setFileName(userTrace);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            *error = file.errorString();
            return false;
        }
    }
    PacketTrace::SetSink([this](const QByteArray &datagram, bool in) { Traced(datagram, in); });
    PacketTrace::SetTrace(true, QString());
    started = true;
    return true;
}

void ReplyWatch::Traced(const QByteArray &datagram, bool in)
{
    std::lock_guard<std::mutex> locker(lock);
    if (in) {
        ++received;
        last = datagram;
    }
    if (!file.isOpen())
        return;
    QString line1, line2;
    PacketTrace::TraceLines(datagram.constData(), datagram.size(), in, &line1, &line2);
    file.write((line1 + QLatin1Char('\n') + line2 + QLatin1Char('\n')).toLatin1());
}

void ReplyWatch::Begin()
{
    std::lock_guard<std::mutex> locker(lock);
    receivedAtBegin = received;
}

QByteArray ReplyWatch::LastReply() const
{
    std::lock_guard<std::mutex> locker(lock);
    // Begin does not clear the stored datagram; the count alone tells whether it is newer than the
    // request.
    return received > receivedAtBegin ? last : QByteArray();
}
