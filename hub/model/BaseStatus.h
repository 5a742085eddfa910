#pragma once

#include "hub/protocol/HubBlocks.h"

#include <QString>
#include <QStringList>
#include <QVector>

// What the base area of a status block (bytes 1 to 30) means for the operator, as the base
// dialog's status page lists it: one row name and one value text per row. Each chassis kind
// has its own rows; the page only paints them.
namespace BaseStatus {

enum class Layout { Rack, Mini, TwelvePort };

// Below 10 rack, 10 to 19 mini hub, 20 and above twelve-port. Kinds above 20 open in the rack
// view, yet their base reports the twelve-port registers, so they take the twelve-port rows.
Layout LayoutFor(int hubKind);

// The base's PTP state as the view handed it to the dialog. For mini hubs the view puts the
// hub's own address and mask into the two addresses.
struct Ptp
{
    quint32 address = 0;        // 0 and 0xFFFFFFFF: none
    quint32 secondAddress = 0;
    int mode = 0;               // 0 Secondary, 1 Master, anything else not available
};

QStringList RowNames(Layout layout);

// A base reading followed over time: a voltage (u16 mV) or a temperature (degC, 255 not
// available) at offset. key names it in exported data, name on screen (short, translated).
struct Gauge
{
    const char *key;
    const char *name;
    int offset;
};
// The voltages and the temperatures the base of this layout reports (a twelve-port hub none).
QVector<Gauge> VoltageGauges(Layout layout);
QVector<Gauge> TemperatureGauges(Layout layout);
QString GaugeName(const Gauge &gauge);
// One text per row of RowNames(layout), in the same order.
QStringList Values(Layout layout, const StatusBlock &status, const Ptp &ptp);

// Value texts, shared by the rows.
QString Revision(quint8 revision);                 // 0x21: "2.1"
QString Register(quint8 value);                    // "0x0a"
QString Voltage(quint16 millivolts);               // 12345: "12.345 V"
QString Temperature(quint8 celsius);               // 255: "N/A"
QString TemperatureRange(quint8 low, quint8 high); // low 255: "N/A"
QString PtpMode(const Ptp &ptp);
QString PtpAddress(const Ptp &ptp);

}  // namespace BaseStatus
