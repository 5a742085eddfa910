/*
 * Helpers that start an emulated hub, make a view read it and look at what the view shows. They
 * turn pictures, lamps, sent bytes and record times into plain values that a test can compare.
 * UseProgramStyle() acts on the whole application, so its effect lasts until it is called again or
 * the sheet is set elsewhere.
 */
#include "support/ViewProbe.h"

#include "hub/protocol/HubBlocks.h"
#include "support/HubSim.h"
#include "views/HubWindow.h"
#include "views/StatusLamp.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <cstring>

namespace ViewProbe {

QByteArray HubSet(const QJsonObject &hub)
{
    return QJsonDocument(QJsonObject{{"hubs", QJsonArray{hub}}}).toJson(QJsonDocument::Compact);
}

bool StartStatic(HubSim &sim, const QJsonObject &hub, const QStringList &extraArgs)
{
    if (!sim.start(HubSet(hub), QStringList{QStringLiteral("--static")} + extraArgs)) {
        qWarning("%s", qPrintable(sim.output()));
        return false;
    }
    // The test then sees only what its own steps send.
    sim.clearRecords();
    return true;
}

bool UseProgramStyle(bool on)
{
    if (!on) {
        qApp->setStyleSheet(QString());
        return true;
    }
    QFile style(QStringLiteral(":/res/csstyle.qss"));
    // On failure the style sheet in force stays.
    if (!style.open(QIODevice::ReadOnly))
        return false;
    qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
    return true;
}

bool Refresh(HubWindow *view)
{
    QSignalSpy read(&view->Session(), &HubSession::statusRead);
    view->Session().RefreshNow();
    // Needs a signal that arrives within 8 s of waiting and whose first argument is true; a read
    // reported as failed gives false.
    return read.wait(8000) && read.last().at(0).toBool();
}

QString PictureOf(const QWidget *widget)
{
    // "url(:/res/lamp-on.png)" gives "lamp-on". The first match counts, and a style sheet without
    // one gives an empty string.
    static const QRegularExpression url(QStringLiteral("url\\(:/res/([\\w-]+)\\.png\\)"));
    return url.match(widget->styleSheet()).captured(1);
}

QString LampColour(const QWidget *view, const QString &name)
{
    return Child<StatusLamp>(view, name)->colourName();
}

quint32 WirePeriod(const QByteArray &setTiming, int record)
{
    const auto *b = reinterpret_cast<const quint8 *>(setTiming.constData());
    // Skips the header and the records before this one, then reads the period of channel 0. The
    // length is not checked here, so the caller must pass a command that holds the record.
    return HubBytes::u32(b, HDR_PAYLOAD + TIMING_RECORD_SIZE * record + TimingRecord::channelOffset(0, TimingRecord::CH_PERIOD));
}

qint64 MsBetween(const QJsonObject &earlier, const QJsonObject &later)
{
    const auto at = [](const QJsonObject &o) {
        return QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    };
    // Negative when the second record is the older one, and 0 when either time cannot be parsed.
    return at(earlier).msecsTo(at(later));
}

} // namespace ViewProbe
