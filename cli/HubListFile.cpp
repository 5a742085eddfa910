/*
 * Holds the last good list of addresses from a text file and signals when a new one was read. A
 * timer compares the file's time and size with those of the last read, and only a difference, or a
 * missing file, leads to Read, which parses the text and replaces the list as a whole.
 */
#include "HubListFile.h"

#include "CliContext.h"

#include <QFile>
#include <QFileInfo>

HubListFile::HubListFile(const QString &p, QObject *parent) : QObject(parent), path(p)
{
    connect(&timer, &QTimer::timeout, this, &HubListFile::Look);
}

// Stops at the first bad line and sets out only when all lines are good. Repeated addresses are
// kept once, at their first place.
bool HubListFile::Parse(const QByteArray &text, QVector<quint32> *out, QString *error)
{
    QVector<quint32> list;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        const int comment = line.indexOf('#');
        if (comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        quint32 address = 0;
        if (!CliContext::ParseAddress(QString::fromLatin1(line), &address) || address == 0 || address == 0xFFFFFFFFu) {
            *error = tr("line %1: \"%2\" is not the address of one hub").arg(i + 1).arg(QString::fromLatin1(line));
            return false;
        }
        if (!list.contains(address))
            list.append(address);
    }
    *out = list;
    return true;
}

bool HubListFile::Read(QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = tr("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    const QFileInfo info(path);
    // Noted before the text is read and even if it then fails to parse, so an unchanged bad file
    // is not read again at each look.
    lastModified = info.lastModified();
    lastSize = info.size();
    const QByteArray text = f.readAll();
    // A file that was saved without a change of content emits no signal.
    if (text == lastText)
        return true;
    QVector<quint32> list;
    QString why;
    if (!Parse(text, &list, &why)) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    lastText = text;
    addresses = list;
    emit changed();
    return true;
}

void HubListFile::Watch(int intervalMs)
{
    timer.start(intervalMs);
}

void HubListFile::Look()
{
    // an editor may replace the file rather than write into it: look at the name each time
    const QFileInfo info(path);
    if (info.exists() && info.lastModified() == lastModified && info.size() == lastSize)
        return;
    QString error;
    const bool ok = Read(&error);
    if (!ok && error != lastProblem)
        CliContext::Note(tr("zoq-hub exporter: %1; the hubs listed before stay").arg(error));
    // Cleared by a good read, so that the same problem is told again if it returns later.
    lastProblem = ok ? QString() : error;
}
