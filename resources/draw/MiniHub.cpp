// Mini hub: the three chassis variants (a top battery bay, the camera controller beside the
// base, a bottom battery bay), their camera and base panels and the two battery packs.
#include "Layout.h"
#include "Paint.h"
#include "Picture.h"

#include <QLinearGradient>
#include <QPainter>

using namespace Paint;

namespace {

QString variantName(int variant)
{
    return QStringLiteral("TC%1").arg(variant);
}

void cornerScrews(QPainter &p, const QRectF &r, qreal inset, qreal radius)
{
    // The inset is applied towards the middle from each corner, so one distance serves all four
    // screws.
    for (const QPointF &c : {r.topLeft() + QPointF(inset, inset), r.topRight() + QPointF(-inset, inset),
                             r.bottomLeft() + QPointF(inset, -inset), r.bottomRight() + QPointF(-inset, -inset)})
        screw(p, c, radius);
}

// An empty battery bay: rails, contact pads and its name, seen until a battery is found.
void emptyBay(QPainter &p, const QRectF &bay, const QString &name)
{
    recess(p, bay, 4);
    Saved sv(p);
    p.setPen(QPen(QColor(0x24, 0x25, 0x27), 2.0));
    // The rails stop 60 pixels before the right end, which leaves the contact pads, 40 to 18
    // pixels from that end, free.
    p.drawLine(QPointF(bay.left() + 12, bay.top() + 10), QPointF(bay.right() - 60, bay.top() + 10));
    p.drawLine(QPointF(bay.left() + 12, bay.bottom() - 10), QPointF(bay.right() - 60, bay.bottom() - 10));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const QRectF pad(bay.right() - 40, bay.center().y() - 22 + i * 16, 22, 10);
        QLinearGradient g(pad.topLeft(), pad.bottomLeft());
        g.setColorAt(0, QColor(0xC8, 0xA4, 0x50));
        g.setColorAt(1, QColor(0x7A, 0x5E, 0x26));
        p.setBrush(g);
        p.drawRect(pad);
    }
    // The y given to silk is the top of the lettering. Its letters are 7 pixels high, so starting
    // 3 above the middle centres the name.
    silk(p, bay.center().x(), bay.center().y() - 3, name, QColor(0x50, 0x52, 0x56), Centre);
}

void drawChassis(QPainter &p, const QSize &s, int variant)
{
    const QRectF shell(1, 1, s.width() - 2, s.height() - 2);
    // The seed picks the brushed grain. Chassis, camera and base panels use 31 to 33, 41 to 43 and
    // 51 to 53, the batteries 60 and 61, so no two of these panels are seeded alike; keep new
    // seeds apart too.
    panel(p, shell, kChassis, 8, 30 + variant);
    cornerScrews(p, shell, 11, 4.2);

    silk(p, 28, 12, QStringLiteral("ZOQ"), kSilk, Left, 2);
    silk(p, 68, 16, QStringLiteral("MINI HUB"), kAccent, Left);
    vents(p, QRectF(250, 10, 220, 16), true, 7, 3);
    // variant plate
    recess(p, QRectF(536, 9, 72, 18), 3, QColor(0x14, 0x14, 0x15));
    silk(p, 572, 15, variantName(variant), kAccent, Centre);

    // The bay is trimmed by 2 pixels at either end and spans 2 to 638. The plate of the battery
    // picture spans 1 to 639, so once placed at the layout position it covers the ends of the bay.
    emptyBay(p, QRectF(Layout::kMiniTopBattery).adjusted(2, 0, -2, 0), QStringLiteral("TOP BATTERY BAY"));
    // Camera and base panels lie side by side, 402 and 238 pixels wide, so their union is one
    // pocket 640 pixels wide without a wall between them.
    const QRectF middle = QRectF(Layout::kMiniCamera).united(QRectF(Layout::kMiniBase));
    recess(p, middle.adjusted(2, 0, -2, 0), 4);
    emptyBay(p, QRectF(Layout::kMiniBottomBattery).adjusted(2, 0, -2, 0), QStringLiteral("BOTTOM BATTERY BAY"));

    vents(p, QRectF(250, 360, 220, 14), true, 7, 3);
    silk(p, 28, 364, QStringLiteral("CAMERA SYNCHRONISATION"), kSilkDim, Left);
}

void drawCamera(QPainter &p, const QSize &s, int variant)
{
    const QRectF plate(1, 1, s.width() - 2, s.height() - 2);
    panel(p, plate, kPanel, 3, 40 + variant);
    cornerScrews(p, plate, 8, 3.4);

    silk(p, 18, 18, QStringLiteral("CAMERA"), kAccent);
    silk(p, 18, 28, QStringLiteral("CONTROLLER"), kSilkDim);
    silk(p, 18, 38, variantName(variant), kSilkDim);
    silk(p, 55, 62, QStringLiteral("SYNC"), kSilk, Centre);
    bnc(p, QPointF(55, 92), 15);
    groove(p, QPointF(108, 10), QPointF(108, s.height() - 10));

    // Seen on variants 1 and 3 only, since variant 2 has D-sub connectors, which take no collar.
    const QColor collar = variant == 3 ? QColor(0x24, 0x48, 0x7A) : QColor(0x50, 0x53, 0x57);
    for (int k = 0; k < 4; ++k) {
        const QPointF l = Layout::miniCameraPort(k);
        // The layout gives the top left corner of an 11 pixel lamp, so its centre is 5.5 further
        // on: port 0 at x = 130 has its axis at 135.5. Label and connector are centred on the same
        // axis.
        const qreal cx = l.x() + 5.5;
        silk(p, cx, l.y() - 16, QStringLiteral("CAM %1").arg(k + 1), kSilk, Centre);
        lampSocket(p, l);
        // Variant 2 gets 9-pin D-subs, variant 3 circular connectors with 10 pins and variant 1
        // with 8. Both shapes are centred at y = 92, level with the SYNC socket.
        if (variant == 2)
            dsub(p, QRectF(cx - 30, 80, 60, 24), 9);
        else
            circular(p, QPointF(cx, 92), 20, variant == 3 ? 10 : 8, collar);
    }
}

void drawBase(QPainter &p, const QSize &s, int variant)
{
    const QRectF plate(1, 1, s.width() - 2, s.height() - 2);
    panel(p, plate, kPanel.darker(108), 3, 50 + variant);
    cornerScrews(p, plate, 8, 3.4);
    silk(p, 20, 18, QStringLiteral("BASE"), kAccent);
    silk(p, 50, 18, variantName(variant), kSilkDim);
    groove(p, QPointF(10, 36), QPointF(s.width() - 10, 36));

    struct Slot {
        qreal x;
        const char *label;
    };
    // This table holds only the labels. The connectors below repeat its x values as their centres,
    // for example 68 + 32 / 2 = 84 for LAN and 204 + 16 / 2 = 212 for PWR, so a move has to be
    // made in both places.
    const Slot places[] = {{36, "DC IN"}, {84, "LAN"}, {130, variant == 3 ? "TRIG" : "SYNC"}, {172, "OUT"},
                          {212, "PWR"}};
    for (const Slot &sl : places)
        silk(p, sl.x, 48, QString::fromLatin1(sl.label), kSilk, Centre);
    circular(p, QPointF(36, 84), 18, 4, QColor(0x7A, 0x22, 0x1E));
    rj45(p, QRectF(68, 71, 32, 26));
    // This choice has to agree with the TRIG or SYNC label in the table above.
    if (variant == 3)
        circular(p, QPointF(130, 84), 15, 6);
    else
        bnc(p, QPointF(130, 84), 14);
    bnc(p, QPointF(172, 84), 14);
    rocker(p, QRectF(204, 70, 16, 28));
}

// The two packs are near mirror images: the top one has its name at the upper edge and the gauge
// below, the bottom one the reverse. The gauge positions come from Layout, so the sockets sit
// where the view puts the lamps.
void drawBattery(QPainter &p, const QSize &s, bool top)
{
    const QRectF plate(1, 1, s.width() - 2, s.height() - 2);
    panel(p, plate, QColor(0x26, 0x28, 0x2B), 4, top ? 60 : 61);
    screw(p, QPointF(10, top ? 14 : s.height() - 14), 3.4);

    // gauge on the side the view puts it, name on the other
    const QPointF first = top ? Layout::miniTopGauge(0) : Layout::miniBottomGauge(0);
    const QPointF last = top ? Layout::miniTopGauge(4) : Layout::miniBottomGauge(4);
    // The pocket leaves 7 pixels around the row of lamps. For the top pack the first lamp is at
    // (24, 63) and the last at x = 84, which gives a pocket from 17 to 102 and, with 7 + 11 + 7, a
    // height of 25.
    recess(p, QRectF(first.x() - 7, first.y() - 7, last.x() - first.x() + 25, 25), 6, QColor(0x14, 0x14, 0x15));
    for (int g = 0; g < 5; ++g)
        lampSocket(p, top ? Layout::miniTopGauge(g) : Layout::miniBottomGauge(g));
    silk(p, last.x() + 24, first.y() + 2, QStringLiteral("CHARGE"), kSilkDim);
    silk(p, 24, top ? 12 : s.height() - 19, top ? QStringLiteral("TOP BATTERY") : QStringLiteral("BOTTOM BATTERY"),
         kAccent);

    // read-out window behind the state text
    const QRect text = Layout::kMiniBatteryText;
    recess(p, QRectF(text.center().x() - 95, text.top() - 3, 190, text.height() + 6), 4, QColor(0x10, 0x11, 0x12));

    // The second label begins 8 pixels after the first ends, measured with silkWidth. The name
    // must therefore be the same string here as in the call that drew it.
    silk(p, 24 + silkWidth(top ? QStringLiteral("TOP BATTERY") : QStringLiteral("BOTTOM BATTERY")) + 8,
         top ? 12 : s.height() - 19, QStringLiteral("LI-ION PACK"), kSilkDim);

    // power contacts, cooling ribs and the pull handle at the far end
    circular(p, QPointF(470, s.height() / 2.0), 16, 4, QColor(0x7A, 0x22, 0x1E));
    silk(p, 470, top ? 70 : 12, QStringLiteral("DC"), kSilkDim, Centre);
    for (int i = 0; i < 7; ++i) {
        const qreal x = 512 + i * 9;
        groove(p, QPointF(x, 16), QPointF(x, s.height() - 17));
    }
    const QRectF grip(582, 14, 40, s.height() - 28);
    recess(p, grip, 6, QColor(0x0A, 0x0A, 0x0B));
    handleBar(p, QRectF(grip.center().x() - 5, grip.top() + 6, 10, grip.height() - 12), 5);
    screw(p, QPointF(s.width() - 10, top ? 14 : s.height() - 14), 3.4);
}

// Draw functions that need a variant have one parameter more than a Picture passes. The lambda
// keeps the function pointer and the number and supplies the third argument.
Picture variantPicture(const QString &name, QSize size, void (*draw)(QPainter &, const QSize &, int), int variant)
{
    return {name, size, [draw, variant](QPainter &p, const QSize &s) { draw(p, s, variant); }};
}

} // namespace

// The sizes are taken from Layout, the same rectangles the chassis drawing uses for its bays, so
// panels and bays change together. The number in each name is also the variant passed to the
// drawing function.
std::vector<Picture> miniPictures()
{
    std::vector<Picture> list;
    for (int v = 1; v <= 3; ++v)
        list.push_back(variantPicture(QStringLiteral("bkg-tc%1").arg(v), Layout::kMiniChassis, drawChassis, v));
    for (int v = 1; v <= 3; ++v)
        list.push_back(variantPicture(QStringLiteral("bd-mbase%1").arg(v), Layout::kMiniBase.size(), drawBase, v));
    for (int v = 1; v <= 3; ++v)
        list.push_back(variantPicture(QStringLiteral("bd-mcam%1").arg(v), Layout::kMiniCamera.size(), drawCamera, v));
    list.push_back({QStringLiteral("bd-mbat-top"), Layout::kMiniTopBattery.size(),
                    [](QPainter &p, const QSize &s) { drawBattery(p, s, true); }});
    list.push_back({QStringLiteral("bd-mbat-bot"), Layout::kMiniBottomBattery.size(),
                    [](QPainter &p, const QSize &s) { drawBattery(p, s, false); }});
    return list;
}
