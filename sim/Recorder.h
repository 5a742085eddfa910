#pragma once

#include <QFile>
#include <QJsonObject>
#include <QString>

// The record of everything the hubs received: one JSON object per line and per datagram or
// telnet session, flushed at once so that a test can read it while the emulator runs.
class Recorder
{
public:
    // path "-" writes to standard output; an empty path records nothing.
    bool open(const QString &path, QString *error);
    bool isOpen() const { return m_file.isOpen(); }
    void write(QJsonObject line);

private:
    QFile m_file;
};
