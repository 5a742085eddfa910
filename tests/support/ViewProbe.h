#pragma once

#include "hub/protocol/HubInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QWidget>

class HubSim;
class HubWindow;

// Small helpers for driving a hub view against the emulator and reading what it shows.
namespace ViewProbe {

// A hub set of one hub, as the emulator reads it.
QByteArray HubSet(const QJsonObject &hub);
// (Re)starts the emulator with that one hub, without living status, and forgets its record;
// extraArgs go to the emulator as well.
bool StartStatic(HubSim &sim, const QJsonObject &hub, const QStringList &extraArgs = {});
// Applies the program's own style sheet to the test application (off: none), so that a
// picture shows the window as an operator sees it.
bool UseProgramStyle(bool on);
// Asks for a status read now and waits for its outcome; true when the hub answered.
bool Refresh(HubWindow *view);
// The picture a widget's style sheet names (":/res/NAME.png"), or "" when there is none.
QString PictureOf(const QWidget *widget);
// The colour name of the lamp with that object name.
QString LampColour(const QWidget *view, const QString &name);
// Channel 0's period of one record in a CMD_SET_TIMING request, in wire units (100 ns).
quint32 WirePeriod(const QByteArray &setTiming, int record);
// The milliseconds between two emulator records' arrival.
qint64 MsBetween(const QJsonObject &earlier, const QJsonObject &later);

template <class T>
T *Child(const QWidget *view, const QString &name)
{
    T *w = view->findChild<T *>(name);
    if (!w)
        qFatal("no widget %s", qPrintable(name));
    return w;
}

} // namespace ViewProbe
