/*
 * Writes the record as compact JSON lines: open picks the target, and write stamps each object
 * with the UTC time and pushes it out.
 */
#include "sim/Recorder.h"

#include <QDateTime>
#include <QJsonDocument>
#include <cstdio>

bool Recorder::open(const QString &path, QString *error)
{
    // A closed file is what write takes as recording switched off, so nothing is opened and this
    // counts as success.
    if (path.isEmpty())
        return true;
    const bool ok = path == QLatin1String("-")
                        ? m_file.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)
                        : (m_file.setFileName(path), m_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (!ok)
        *error = QStringLiteral("cannot write the record file %1: %2").arg(path, m_file.errorString());
    return ok;
}

void Recorder::write(QJsonObject line)
{
    if (!m_file.isOpen())
        return;
    line.insert(QStringLiteral("time"),
                QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    m_file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    m_file.flush();
}
