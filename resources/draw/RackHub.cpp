// Rack hub: the chassis with its base bay and four module slots, and the front panels of
// the base and of every module that can sit in a slot. Lamp sockets sit where the view puts
// the lamps.
#include "Layout.h"
#include "Paint.h"
#include "Picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace Paint;

namespace {

// Common front of a rack module: anodised plate, four captive screws and a two-line title.
void moduleFront(QPainter &p, const QSize &s, const QString &title, const QString &subtitle, int seed)
{
    // Keeps one pixel free all round, so the chamfered edge of the plate stays inside the picture.
    const QRectF plate(1, 1, s.width() - 2, s.height() - 2);
    panel(p, plate, kPanel, 2.5, seed);
    // One screw row 10 pixels from the top and one 10 from the bottom, so the screws follow the
    // picture's height.
    for (qreal y : {10.0, s.height() - 10.0}) {
        screw(p, QPointF(9, y), 3.6);
        screw(p, QPointF(s.width() - 9, y), 3.6);
    }
    // Letters are 7 pixels high: the title takes rows 17 to 23 and the subtitle 27 to 33, both
    // clear of the groove at 42.
    silk(p, s.width() / 2.0, 17, title, kAccent, Centre);
    silk(p, s.width() / 2.0, 27, subtitle, kSilkDim, Centre);
    groove(p, QPointF(7, 42), QPointF(s.width() - 8, 42));
}

void lampWithLabel(QPainter &p, const QPointF &lamp, const QString &label)
{
    lampSocket(p, lamp);
    // The lamp is 11 pixels wide, so 17 leaves a gap of 6. Two pixels down centres the 7-pixel
    // letters on its height: (11 - 7) / 2 = 2.
    silk(p, lamp.x() + 17, lamp.y() + 2, label, kSilk);
}

// Generic port column of camera hubs and the server: a divider and a caption per port.
void portCells(QPainter &p, const QSize &s, const QStringList &captions)
{
    // Everything in a cell is measured from its lamp position, so moving a port in Layout moves
    // its divider, caption and socket together.
    for (int k = 0; k < 4; ++k) {
        const QPointF l = Layout::rackPort(k);
        groove(p, QPointF(7, l.y() - 34), QPointF(s.width() - 8, l.y() - 34));
        // value() gives an empty string past the end of the list, so a short caption list leaves a
        // cell unnamed and does not read out of range.
        silk(p, 62, l.y() - 26, captions.value(k), kSilk, Centre);
        lampSocket(p, l);
    }
    groove(p, QPointF(7, Layout::rackPort(3).y() + 46), QPointF(s.width() - 8, Layout::rackPort(3).y() + 46));
}

// Draws both camera hubs on one layout; the flag changes the title, the panel seed, the connector
// type and the type line at the foot.
void drawCameraHub(QPainter &p, const QSize &s, bool vira)
{
    moduleFront(p, s, vira ? QStringLiteral("VIRA") : QStringLiteral("LUMO"), QStringLiteral("CAMERA HUB"),
                vira ? 12 : 11);
    lampWithLabel(p, Layout::kRackStatus, QStringLiteral("STATUS"));
    vents(p, QRectF(12, 76, 74, 14), true, 6, 2.6);
    portCells(p, s, {QStringLiteral("CAM 1"), QStringLiteral("CAM 2"), QStringLiteral("CAM 3"), QStringLiteral("CAM 4")});
    for (int k = 0; k < 4; ++k) {
        // Adds half of the 11-pixel lamp, so the connector is level with the lamp's middle: a lamp
        // at y = 200 gives a centre of 205.5.
        const QPointF c(62, Layout::rackPort(k).y() + 5.5);
        if (vira)
            dsub(p, QRectF(c.x() - 27, c.y() - 11, 54, 22), 9);
        else
            circular(p, c, 17, 8);
    }
    silk(p, s.width() / 2.0, s.height() - 30, vira ? QStringLiteral("TYPE V") : QStringLiteral("TYPE L"), kSilkDim,
         Centre);
}

// Has its own lamp positions and closer cells than the camera hubs, so it draws its port column
// itself and does not call portCells().
void drawLed(QPainter &p, const QSize &s)
{
    moduleFront(p, s, QStringLiteral("LIGHT"), QStringLiteral("CONTROLLER"), 13);
    lampSocket(p, Layout::kLedStatus);
    silk(p, Layout::kLedStatus.x() + 17, Layout::kLedStatus.y() + 2, QStringLiteral("STATUS"));
    lampSocket(p, Layout::kLedSecond);
    silk(p, Layout::kLedSecond.x() + 17, Layout::kLedSecond.y() + 2, QStringLiteral("MODE"));
    bnc(p, QPointF(80, 80), 9.5);
    // The connector reaches down to 80 + 9.5 = 89.5, so the caption at 92 just clears it.
    silk(p, 80, 92, QStringLiteral("GATE"), kSilkDim, Centre);
    const QColor collar(0x8A, 0x5A, 0x1E); // light outputs wear an amber collar
    for (int k = 0; k < 4; ++k) {
        const QPointF l = Layout::ledPort(k);
        groove(p, QPointF(7, l.y() - 26), QPointF(s.width() - 8, l.y() - 26));
        silk(p, 64, l.y() - 20, QStringLiteral("LED %1").arg(k + 1), kSilk, Centre);
        lampSocket(p, l);
        // The centre lies 11 pixels below the lamp's top, so this connector sits lower than the
        // lamp's middle at 5.5.
        circular(p, QPointF(64, l.y() + 11), 14, 4, collar);
    }
    groove(p, QPointF(7, Layout::ledPort(3).y() + 47), QPointF(s.width() - 8, Layout::ledPort(3).y() + 47));
}

// Reuses the port cells of the camera hubs, but fits each with a different kind of socket. All of
// them are centred on x = 62, under the captions: 46 + 16, 48 + 14 and 44 + 18.
void drawServer(QPainter &p, const QSize &s)
{
    moduleFront(p, s, QStringLiteral("MINI"), QStringLiteral("SERVER"), 14);
    lampWithLabel(p, Layout::kRackStatus, QStringLiteral("STATUS"));
    vents(p, QRectF(12, 76, 74, 14), true, 6, 2.6);
    portCells(p, s, {QStringLiteral("LAN 1"), QStringLiteral("LAN 2"), QStringLiteral("USB"), QStringLiteral("DATA")});
    for (int k = 0; k < 2; ++k) {
        const qreal y = Layout::rackPort(k).y() + 5.5;
        rj45(p, QRectF(46, y - 12, 32, 26));
    }
    usb(p, QRectF(48, Layout::rackPort(2).y() + 0.5, 28, 11));
    cardSlot(p, QRectF(44, Layout::rackPort(3).y() + 3.5, 36, 4));
}

void drawBattery(QPainter &p, const QSize &s)
{
    moduleFront(p, s, QStringLiteral("BATTERY"), QStringLiteral("BACKUP"), 15);
    silk(p, s.width() / 2.0, 56, QStringLiteral("DC IN"), kSilk, Centre);
    circular(p, QPointF(s.width() / 2.0, 88), 18, 4, QColor(0x7A, 0x22, 0x1E));
    groove(p, QPointF(7, 118), QPointF(s.width() - 8, 118));
    vents(p, QRectF(14, 130, 70, 96), false, 8, 3.2);
    groove(p, QPointF(7, 238), QPointF(s.width() - 8, 238));

    // charge gauge: five lamps from the bottom (g = 0) to the top (g = 4)
    silk(p, s.width() / 2.0, 247, QStringLiteral("CHARGE"), kSilk, Centre);
    const QPointF top = Layout::batteryGauge(4), bottom = Layout::batteryGauge(0);
    // Leaves 7 pixels around the lamps: 7 + 11 + 7 = 25 across, and the same 25 added to the
    // distance between the top and bottom lamps. It must be drawn before the sockets, which it
    // would otherwise cover.
    recess(p, QRectF(top.x() - 7, top.y() - 7, 25, bottom.y() - top.y() + 25), 5, QColor(0x14, 0x14, 0x15));
    // the lamp thresholds on the left, a fill wedge on the right
    const char *marks[] = {"15%", "35%", "55%", "75%", "95%"};
    for (int g = 0; g < 5; ++g) {
        const QPointF l = Layout::batteryGauge(g);
        lampSocket(p, l);
        // The text ends 11 pixels left of the lamp, and the recess begins at 7, so the marks stay
        // 4 pixels outside it.
        silk(p, l.x() - 11, l.y() + 2, QString::fromLatin1(marks[g]), kSilkDim, Right);
    }
    {
        // The block ends the guard early, so the wedge's pen and brush are gone before the
        // read-out window is drawn.
        Saved sv(p);
        const qreal x = top.x() + 24;
        QPolygonF wedge;
        // The wedge is 2 pixels wide at the bottom and 9 at the top, and starts 6 pixels right of
        // the recess.
        wedge << QPointF(x, bottom.y() + 10) << QPointF(x + 2, bottom.y() + 10) << QPointF(x + 9, top.y())
              << QPointF(x, top.y());
        // The gradient runs upwards, so stop 0 is the dark lower end and stop 1 the light upper
        // end.
        QLinearGradient wg(0, bottom.y() + 10, 0, top.y());
        wg.setColorAt(0, QColor(0x4A, 0x4C, 0x50));
        wg.setColorAt(1, QColor(0x9A, 0x9D, 0xA0));
        p.setBrush(wg);
        p.setPen(QPen(QColor(0x0A, 0x0A, 0x0B), 0.8));
        p.drawPolygon(wedge);
    }

    // window of the charge read-out
    const QRect charge = Layout::kBatteryCharge;
    // This is the rectangle in which the preview centres its charge text; the window is 6 pixels
    // narrower on each side and 1 pixel taller above and below.
    recess(p, QRectF(charge.x() + 6, charge.y() - 1, charge.width() - 12, charge.height() + 2), 3,
           QColor(0x10, 0x11, 0x12));
    silk(p, s.width() / 2.0, 358, QStringLiteral("LEVEL"), kSilkDim, Centre);
}

// Does not use moduleFront(), because it has a slightly darker plate, a single title line and two
// lamps above its first groove, which therefore lies at 78 and not at 42.
void drawBase(QPainter &p, const QSize &s)
{
    const QRectF plate(1, 1, s.width() - 2, s.height() - 2);
    panel(p, plate, kPanel.darker(108), 2.5, 10);
    for (qreal y : {10.0, s.height() - 10.0}) {
        screw(p, QPointF(9, y), 3.6);
        screw(p, QPointF(s.width() - 9, y), 3.6);
    }
    silk(p, s.width() / 2.0, 17, QStringLiteral("BASE"), kAccent, Centre);
    lampSocket(p, Layout::kRackBaseStatus);
    // Labels stand left of the lamps here, right-aligned so that both end 6 pixels before the lamp
    // whatever their length.
    silk(p, Layout::kRackBaseStatus.x() - 6, Layout::kRackBaseStatus.y() + 2, QStringLiteral("STATUS"), kSilk, Right);
    lampSocket(p, Layout::kRackBaseSecond);
    silk(p, Layout::kRackBaseSecond.x() - 6, Layout::kRackBaseSecond.y() + 2, QStringLiteral("FAULT"), kSilk, Right);
    groove(p, QPointF(7, 78), QPointF(s.width() - 8, 78));

    // From here down the positions are fixed numbers, not taken from Layout, since these
    // connectors carry no lamps. Moving one means moving its caption and the groove below it by
    // hand.
    const qreal cx = s.width() / 2.0;
    silk(p, cx, 88, QStringLiteral("SYNC IN"), kSilk, Centre);
    bnc(p, QPointF(cx, 114), 14);
    silk(p, cx, 138, QStringLiteral("SYNC OUT"), kSilk, Centre);
    bnc(p, QPointF(cx, 164), 14);
    groove(p, QPointF(7, 186), QPointF(s.width() - 8, 186));
    silk(p, cx, 194, QStringLiteral("TRIGGER"), kSilk, Centre);
    circular(p, QPointF(cx, 222), 16, 6);
    silk(p, cx, 246, QStringLiteral("LAN"), kSilk, Centre);
    rj45(p, QRectF(cx - 16, 258, 32, 26));
    groove(p, QPointF(7, 296), QPointF(s.width() - 8, 296));
    silk(p, cx, 304, QStringLiteral("DC IN"), kSilk, Centre);
    circular(p, QPointF(cx, 334), 18, 4, QColor(0x7A, 0x22, 0x1E));
    silk(p, cx, 362, QStringLiteral("POWER"), kSilk, Centre);
    rocker(p, QRectF(cx - 8, 374, 16, 28));
}

// Chassis: rack ears with handles, a top rail with the name, the module bay and a bottom
// rail that names each position under its slot.
void drawChassis(QPainter &p, const QSize &s)
{
    // Painted from back to front: bare metal, ears, top rail, bay, then the fittings inside the
    // bay. Each layer covers what lies beneath, so the order matters.
    const QRectF all(QPointF(0, 0), s);
    {
        QLinearGradient g(0, 0, 0, s.height());
        g.setColorAt(0, kChassis.lighter(115));
        g.setColorAt(1, kChassis.darker(130));
        p.fillRect(all, g);
        brushed(p, all, false, 3, 8);
    }
    const QRect base = Layout::rackBase();
    const QRect last = Layout::rackSlot(3);
    // QRect::right() is the last pixel column, one short of the true edge, hence the + 1: left 400
    // and width 94 give 493, and the edge is 494. The bay's height comes from the base alone.
    const QRectF bay(base.left(), base.top(), last.right() + 1 - base.left(), base.height());

    // ears
    for (const QRectF &ear : {QRectF(1, 1, bay.left() - 3, s.height() - 2),
                              QRectF(bay.right() + 2, 1, s.width() - bay.right() - 3, s.height() - 2)}) {
        // The ear's left edge feeds the seed, so the two ears get different ones; the left ear
        // gets 1 + 5 = 6.
        panel(p, ear, kChassis, 3, int(ear.left()) + 5);
        const qreal cx = ear.center().x();
        for (qreal y : {30.0, s.height() - 30.0}) {
            recess(p, QRectF(cx - 12, y - 5, 24, 10), 5, QColor(0x06, 0x06, 0x07));
            screw(p, QPointF(cx, y), 3.4);
        }
        // pull handle on two stand-offs
        const QRectF bar(cx - 6, 118, 12, s.height() - 236);
        // The guard lives for one pass of the loop, so the shadow's brush and missing outline
        // don't carry over to the next ear.
        Saved sv(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 110));
        // The shadow is drawn before the bar and shifted right and down, in keeping with light
        // from the top left.
        p.drawRoundedRect(bar.translated(3, 4), 6, 6);
        handleBar(p, bar, 6);
        for (qreal y : {bar.top() + 12, bar.bottom() - 12})
            screw(p, QPointF(cx, y), 3.0);
    }

    // top rail
    silk(p, bay.left() + 10, 11, QStringLiteral("ZOQ"), kSilk, Left, 2);
    silk(p, bay.left() + 50, 15, QStringLiteral("RACK HUB"), kAccent, Left);
    silk(p, bay.left() + 110, 15, QStringLiteral("CAMERA SYNCHRONISATION"), kSilkDim, Left);
    vents(p, QRectF(bay.right() - 150, 11, 140, 14), true, 7, 3);

    // bay with card guides and backplane sockets, seen when a slot is empty
    recess(p, bay.adjusted(-2, -2, 2, 2), 3);
    // Index -1 stands for the base and 0 to 3 for the slots, so one loop fits out all five
    // positions.
    for (int i = -1; i < 4; ++i) {
        const QRect slot = i < 0 ? base : Layout::rackSlot(i);
        // QRect::center() names a whole pixel; the extra half moves to that pixel's middle.
        const qreal cx = slot.center().x() + 0.5;
        Saved sv(p);
        p.setPen(Qt::NoPen);
        // bottom() is the last pixel row, so starting 13 above it with a height of 14 ends the
        // lower guide flush with the slot.
        for (const QRectF &guide : {QRectF(cx - 4, slot.top(), 8, 14), QRectF(cx - 4, slot.bottom() - 13, 8, 14)}) {
            QLinearGradient gg(guide.topLeft(), guide.topRight());
            gg.setColorAt(0, QColor(0x2A, 0x2B, 0x2D));
            gg.setColorAt(0.5, QColor(0x46, 0x48, 0x4B));
            gg.setColorAt(1, QColor(0x1E, 0x1F, 0x21));
            p.setBrush(gg);
            p.drawRect(guide);
            p.setBrush(QColor(0x05, 0x05, 0x05));
            p.drawRect(QRectF(cx - 1, guide.top(), 2, guide.height()));
        }
        // backplane connector
        const QRectF socket(cx - 9, slot.top() + 150, 18, 140);
        p.setBrush(QColor(0x17, 0x18, 0x1A));
        p.setPen(QPen(QColor(0x2C, 0x2D, 0x30), 1.0));
        p.drawRect(socket);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x6A, 0x5A, 0x32));
        // The contacts fit the socket: the last row starts at 5 + 21 * 6 = 131 and ends at 133 of
        // 140, and the two columns leave 5 pixels on either side.
        for (int row = 0; row < 22; ++row)
            for (int col = 0; col < 2; ++col)
                p.drawRect(QRectF(socket.left() + 5 + col * 6, socket.top() + 5 + row * 6, 2, 2));
        // slot separators
        if (i >= 0) {
            p.setPen(QPen(QColor(0x26, 0x27, 0x29), 1.0));
            // Half a pixel puts the 1-pixel line on a pixel column; on a whole coordinate
            // antialiasing would smear it over two.
            p.drawLine(QPointF(slot.left() + 0.5, slot.top() + 16), QPointF(slot.left() + 0.5, slot.bottom() - 15));
        }
        silk(p, cx, slot.top() + 110, i < 0 ? QStringLiteral("BASE") : QString::number(i + 1), kSilkDim, Centre);
    }

    // bottom rail: position names under the slots
    for (int i = -1; i < 4; ++i) {
        const QRect slot = i < 0 ? base : Layout::rackSlot(i);
        const qreal cx = slot.center().x() + 0.5;
        Saved sv(p);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        QPolygonF tick;
        // A triangle pointing up at the slot: its tip is 6 pixels below the bay and its 8-pixel
        // base 11 below, clear of the name at 16.
        tick << QPointF(cx, bay.bottom() + 6) << QPointF(cx + 4, bay.bottom() + 11) << QPointF(cx - 4, bay.bottom() + 11);
        p.drawPolygon(tick);
        silk(p, cx, bay.bottom() + 16, i < 0 ? QStringLiteral("BASE") : QStringLiteral("SLOT %1").arg(i + 1), kSilk,
             Centre);
    }
}

} // namespace

// The names are the keys by which pictures are looked up, as the rack preview does, so a renamed
// entry must be renamed there too. The two lambdas fix the camera hub's flag, because a Picture's
// draw function takes only a painter and a size.
std::vector<Picture> rackPictures()
{
    return {
        {QStringLiteral("bkg"), Layout::kRackChassis, drawChassis},
        {QStringLiteral("bd-base"), Layout::kRackBaseSize, drawBase},
        {QStringLiteral("bd-cam-l"), Layout::kRackSlotSize, [](QPainter &p, const QSize &s) { drawCameraHub(p, s, false); }},
        {QStringLiteral("bd-cam-v"), Layout::kRackSlotSize, [](QPainter &p, const QSize &s) { drawCameraHub(p, s, true); }},
        {QStringLiteral("bd-led"), Layout::kRackSlotSize, drawLed},
        {QStringLiteral("bd-svr"), Layout::kRackSlotSize, drawServer},
        {QStringLiteral("bd-bat"), Layout::kRackSlotSize, drawBattery},
    };
}
