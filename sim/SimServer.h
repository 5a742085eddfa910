#pragma once

#include "sim/HubModel.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVector>

class QUdpSocket;
class Recorder;
class SimHub;

// All emulated hubs of one run, plus the one socket on 0.0.0.0:8887 that receives the
// discovery broadcast and hands it to every hub; each hub answers from its own address.
class SimServer : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        bool frozen = false;     // no living status
        int tickMs = 1000;       // living status step
        QString firmwareDumpDir; // completed firmware images go here when set
    };

    explicit SimServer(Recorder *recorder, QObject *parent = nullptr);

    // Binds every socket. On failure returns false with a message; nothing stays bound.
    bool start(const QVector<HubModel> &hubs, const Options &options, QString *error);
    const QList<SimHub *> &hubs() const { return m_hubs; }

private:
    void onBroadcastReadyRead();
    bool addressInUse(quint32 address) const;

    Recorder *m_recorder;
    QList<SimHub *> m_hubs;
    QUdpSocket *m_shared = nullptr;
    QTimer m_tick;
};
