#pragma once

// Where the views place module pictures on the chassis pictures and lamps on the module
// pictures, in picture pixels. The chassis drawings put their bays and the module drawings
// put their lamp sockets exactly here, so that everything lines up in the windows.

#include <QPointF>
#include <QRect>

namespace Layout {

// Rack hub: chassis 640 x 514, base 92 x 442 and four slots of 98 x 442.
const QSize kRackChassis(640, 514);
const QSize kRackBaseSize(92, 442);
const QSize kRackSlotSize(98, 442);
inline QRect rackBase() { return QRect(QPoint(77, 36), kRackBaseSize); }
inline QRect rackSlot(int i) { return QRect(QPoint(169 + 98 * i, 36), kRackSlotSize); }
// lamps, as top left corners inside the module pictures
const QPointF kRackBaseStatus(64, 36);
const QPointF kRackBaseSecond(64, 55);
const QPointF kRackStatus(15, 55);
inline QPointF rackPort(int k) { return QPointF(15, 133 + 80 * k); }
const QPointF kLedStatus(18, 55);
const QPointF kLedSecond(18, 90);
inline QPointF ledPort(int k) { return QPointF(18, 140 + 73 * k); }
// battery gauge: g = 0 at the bottom to 4 at the top; the charge text under it
inline QPointF batteryGauge(int g) { return QPointF(42, 324 - 13 * g); }
const QRect kBatteryCharge(0, 370, 94, 24);

// Mini hub: chassis 640 x 384; the picture sits 4 pixels into the window, the buttons are
// given here relative to the picture.
const QSize kMiniChassis(640, 384);
const QRect kMiniTopBattery(0, 36, 640, 90);
const QRect kMiniCamera(0, 128, 402, 134);
const QRect kMiniBase(402, 128, 238, 134);
const QRect kMiniBottomBattery(0, 264, 640, 90);
inline QPointF miniCameraPort(int k) { return QPointF(130 + 76 * k, 42); }
const QRect kMiniBatteryText(0, 33, 640, 24);
inline QPointF miniTopGauge(int g) { return QPointF(24 + 15 * g, 63); }
inline QPointF miniBottomGauge(int g) { return QPointF(24 + 15 * g, 16); }

// Twelve-port hub: chassis 640 x 230, relative to the picture as above.
const QSize kTwpChassis(640, 230);
const QRect kTwpBase(0, 0, 160, 230);
inline QRect twpCamera(int i) { return QRect(170 + 96 * i, 18, 96, 162); }
const QRect kTwpBatteryButton(164, 193, 90, 25);
const QRect kTwpFirmwareButton(348, 193, 135, 25);
inline QPointF twpPort(int k) { return QPointF(8, 16 + 40 * k); }

} // namespace Layout
