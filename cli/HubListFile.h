#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QVector>

// A file of hub addresses for the exporter, one a line ("#" starts a comment), for hubs that a
// discovery broadcast does not reach (behind a router). It is looked at every few seconds and
// read again when it changed; a version that does not read keeps the list as it was.
class HubListFile : public QObject
{
    Q_OBJECT
public:
    explicit HubListFile(const QString &path, QObject *parent = nullptr);

    // Reads the file now: false with a message when it cannot be read or a line is no address.
    bool Read(QString *error);
    const QVector<quint32> &Addresses() const { return addresses; }
    // Watches the file from now on, looking every intervalMs.
    void Watch(int intervalMs);

    static bool Parse(const QByteArray &text, QVector<quint32> *out, QString *error);

signals:
    // A new list was read.
    void changed();

private:
    void Look();

    QString path;
    QVector<quint32> addresses;
    QByteArray lastText;
    QDateTime lastModified;
    qint64 lastSize = -1;
    QString lastProblem;  // told once, not at every look
    QTimer timer;
};
