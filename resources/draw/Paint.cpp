/*
 * Paints the surfaces, connectors, lamps and lettering from which the pictures are composed,
 * straight onto the caller's painter. Larger parts stack smaller ones from back to front: panels
 * add the brushed grain, vents and the rocker sit in recesses, and the connectors are built from
 * nuts and discs. The public drawing functions hold a Saved, so the caller gets its pen, brush,
 * clip and hints back; the private nut and disc helpers do not and rely on their callers for it.
 * Lettering comes in two kinds, a built-in pixel alphabet that needs no font and ordinary text in
 * one shared font family.
 */
#include "Paint.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cstring>
#include <random>

namespace Paint {

// Saves the painter's state for the length of a scope. Nested objects end in reverse order, which
// is the order QPainter's state stack needs. Only a reference is kept, so the painter has to
// outlive the object.
Saved::Saved(QPainter &p) : m_p(p)
{
    m_p.save();
}

Saved::~Saved()
{
    m_p.restore();
}

// ---------------------------------------------------------------------------------------------
// Surfaces

void brushed(QPainter &p, const QRectF &r, bool vertical, int seed, int strength)
{
    // A fixed seed keeps the pictures identical from build to build.
    std::mt19937 rng(static_cast<unsigned>(seed) * 2654435761u + 17u);
    std::uniform_int_distribution<int> alpha(0, strength);
    std::uniform_int_distribution<int> light(0, 1);
    Saved s(p);
    // Intersecting keeps a clip that is already set; panel relies on this to hold the grain inside
    // its rounded corners.
    p.setClipRect(r, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, false);
    // One line is drawn per pixel. Rounding up covers a fractional last pixel, and the clip cuts
    // off what goes beyond. An empty rectangle gives no lines.
    const int n = vertical ? qCeil(r.width()) : qCeil(r.height());
    for (int i = 0; i < n; ++i) {
        // The generator is asked twice per line, first for light or dark and then for the alpha.
        // Another call or another order would change the grain of all brushed surfaces.
        const QColor c = light(rng) ? QColor(255, 255, 255, alpha(rng)) : QColor(0, 0, 0, alpha(rng) + strength / 2);
        p.setPen(c);
        if (vertical)
            p.drawLine(QPointF(r.left() + i, r.top()), QPointF(r.left() + i, r.bottom()));
        else
            p.drawLine(QPointF(r.left(), r.top() + i), QPointF(r.right(), r.top() + i));
    }
}

// The layers depend on their order: gradient, then grain clipped to the shape, then the edges
// without a clip, with the dark outline last so that it closes the rim.
void panel(QPainter &p, const QRectF &r, const QColor &base, qreal radius, int seed)
{
    Saved s(p);
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);

    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, base.lighter(122));
    g.setColorAt(0.08, base.lighter(108));
    g.setColorAt(0.85, base);
    g.setColorAt(1.0, base.darker(125));
    p.fillPath(shape, g);

    p.setClipPath(shape);
    brushed(p, r, true, seed, 9);
    // The clip has done its work once the grain is in. Left on, it would also trim the outline
    // along the shape's border.
    p.setClipping(false);

    // chamfer: lit top and left edge, shaded bottom and right edge, dark outline
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 46), 1.0));
    // The edge lines begin and end one radius from the corners, so they do not run across the
    // rounding.
    p.drawLine(QPointF(r.left() + radius, r.top() + 1.5), QPointF(r.right() - radius, r.top() + 1.5));
    p.drawLine(QPointF(r.left() + 1.5, r.top() + radius), QPointF(r.left() + 1.5, r.bottom() - radius));
    p.setPen(QPen(QColor(0, 0, 0, 110), 1.0));
    p.drawLine(QPointF(r.left() + radius, r.bottom() - 1.5), QPointF(r.right() - radius, r.bottom() - 1.5));
    p.drawLine(QPointF(r.right() - 1.5, r.top() + radius), QPointF(r.right() - 1.5, r.bottom() - radius));
    p.setPen(QPen(QColor(0x08, 0x08, 0x09), 1.0));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void recess(QPainter &p, const QRectF &r, qreal radius, const QColor &floor)
{
    Saved s(p);
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, floor.darker(160));
    // The shadow under the upper edge is 6 pixels deep whatever the height: at 90 pixels the stop
    // lies at 0.067. Low pockets stop at 0.5, so a height of 10 gives 0.5 and not 0.6, and the
    // inner qMax keeps a height of zero from dividing.
    g.setColorAt(qMin(0.5, 6.0 / qMax<qreal>(1.0, r.height())), floor);
    g.setColorAt(1.0, floor.lighter(118));
    p.fillPath(shape, g);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1.0));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // the lit lower lip of the pocket
    p.setPen(QPen(QColor(255, 255, 255, 34), 1.0));
    // This line lies just below the rectangle, so the caller has to leave a pixel free there for
    // it to show.
    p.drawLine(QPointF(r.left() + radius, r.bottom() + 0.5), QPointF(r.right() - radius, r.bottom() + 0.5));
}

void groove(QPainter &p, const QPointF &a, const QPointF &b)
{
    Saved s(p);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The longer extent decides the direction, and a tie counts as vertical. The light lip then
    // runs one pixel below a horizontal groove or to the right of a vertical one.
    const bool horizontal = qAbs(b.y() - a.y()) < qAbs(b.x() - a.x());
    const QPointF lip = horizontal ? QPointF(0, 1) : QPointF(1, 0);
    p.setPen(QColor(0, 0, 0, 150));
    p.drawLine(a, b);
    p.setPen(QColor(255, 255, 255, 30));
    p.drawLine(a + lip, b + lip);
}

void vents(QPainter &p, const QRectF &r, bool verticalSlots, qreal pitch, qreal slotWidth)
{
    Saved s(p);
    // As many whole slots as fit are used, at least one, and the remainder is shared between both
    // ends. A width of 220 with pitch 7 gives 31 slots over 217 pixels; with slots 3 wide the
    // first starts 1.5 + 2 = 3.5 pixels in. The pitch must be greater than zero.
    const int n = qMax(1, int((verticalSlots ? r.width() : r.height()) / pitch));
    const qreal used = n * pitch;
    const qreal start = (verticalSlots ? r.left() + (r.width() - used) / 2 : r.top() + (r.height() - used) / 2) +
                        (pitch - slotWidth) / 2;
    for (int i = 0; i < n; ++i) {
        const qreal o = start + i * pitch;
        const QRectF slot = verticalSlots ? QRectF(o, r.top(), slotWidth, r.height())
                                          : QRectF(r.left(), o, r.width(), slotWidth);
        recess(p, slot, slotWidth / 2, QColor(0x05, 0x05, 0x06));
    }
}

// ---------------------------------------------------------------------------------------------
// Hardware

void screw(QPainter &p, const QPointF &c, qreal r)
{
    Saved s(p);
    p.setPen(Qt::NoPen);
    // countersink shadow
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawEllipse(c + QPointF(0.4, 0.6), r + 0.9, r + 0.9);
    // The highlight lies up and to the left of the centre. Nuts, discs and lamps are lit from the
    // same side, so mixed hardware looks lit by one source.
    QRadialGradient head(c - QPointF(r * 0.35, r * 0.45), r * 1.5);
    head.setColorAt(0.0, QColor(0xE4, 0xE6, 0xE8));
    head.setColorAt(0.55, QColor(0x8E, 0x92, 0x96));
    head.setColorAt(1.0, QColor(0x3C, 0x3E, 0x41));
    p.setBrush(head);
    p.setPen(QPen(QColor(0x14, 0x14, 0x15), 0.8));
    p.drawEllipse(c, r, r);
    // hex socket
    QPolygonF hex;
    const qreal h = r * 0.48;
    for (int i = 0; i < 6; ++i) {
        const qreal a = qDegreesToRadians(30.0 + 60.0 * i);
        hex << c + QPointF(h * qCos(a), h * qSin(a));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1A, 0x1B, 0x1D));
    p.drawPolygon(hex);
    p.setPen(QPen(QColor(255, 255, 255, 60), 0.6));
    p.setBrush(Qt::NoBrush);
    // With y pointing down, corners 3, 4 and 5 lie at 210, 270 and 330 degrees, the upper half of
    // the socket. Only its two top edges get the light line.
    p.drawLine(hex[3], hex[4]);
    p.drawLine(hex[4], hex[5]);
}

namespace {

// Here r is the distance to the corners, and the first corner lies at 0 degrees, so the nut has
// flat sides above and below. Pen and brush are left changed, so the caller must hold a Saved.
void hexNut(QPainter &p, const QPointF &c, qreal r, const QColor &metal)
{
    QPolygonF hex;
    for (int i = 0; i < 6; ++i) {
        const qreal a = qDegreesToRadians(60.0 * i);
        hex << c + QPointF(r * qCos(a), r * qSin(a));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawPolygon(hex.translated(0.6, 0.9));
    QLinearGradient g(c - QPointF(r, r), c + QPointF(r, r));
    g.setColorAt(0.0, metal.lighter(150));
    g.setColorAt(0.5, metal);
    g.setColorAt(1.0, metal.darker(190));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x10, 0x10, 0x11), 0.8));
    p.drawPolygon(hex);
}

// Colour a is at the upper left and b at the lower right. A light a makes the disc look raised,
// while a dark a makes it look sunken, as for the insulator in circular.
void disc(QPainter &p, const QPointF &c, qreal r, const QColor &a, const QColor &b, const QColor &edge = Qt::transparent)
{
    QLinearGradient g(c - QPointF(r, r), c + QPointF(r, r));
    g.setColorAt(0.0, a);
    g.setColorAt(1.0, b);
    p.setBrush(g);
    // Transparent stands for no outline. Such a disc leaves the painter without a pen, which the
    // pin drawn last in bnc makes use of.
    p.setPen(edge == Qt::transparent ? QPen(Qt::NoPen) : QPen(edge, 0.8));
    p.drawEllipse(c, r, r);
}

} // namespace

// Each layer covers the middle of the one before, so the order from nut to contacts matters. Radii
// are shares of r: for 20 the collar is 16, the chrome ring 12 and the insulator 8.8.
void circular(QPainter &p, const QPointF &c, qreal r, int pins, const QColor &collar)
{
    Saved s(p);
    // panel nut
    hexNut(p, c, r, QColor(0x5E, 0x61, 0x65));
    // knurled coupling collar
    const qreal k = r * 0.80;
    disc(p, c, k, collar.lighter(150), collar.darker(170), QColor(0x0E, 0x0E, 0x0F));
    p.setPen(QPen(QColor(0, 0, 0, 90), 0.7));
    for (int i = 0; i < 28; ++i) {
        const qreal a = qDegreesToRadians(360.0 * i / 28);
        const QPointF d(qCos(a), qSin(a));
        p.drawLine(c + d * (k - 1.6), c + d * (k - 0.3));
    }
    // chrome front ring
    disc(p, c, r * 0.60, QColor(0xEC, 0xEE, 0xF0), QColor(0x60, 0x64, 0x68), QColor(0x18, 0x18, 0x19));
    // insulator with contacts
    const qreal ins = r * 0.44;
    disc(p, c, ins, QColor(0x12, 0x12, 0x13), QColor(0x26, 0x27, 0x29));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD9, 0xB0, 0x52));
    // Contacts never get smaller than 0.7 pixels in radius, so they stay visible on small
    // connectors; the share of r takes over from about 12.7 upwards.
    const qreal pr = qMax<qreal>(0.7, r * 0.055);
    for (int i = 0; i < pins; ++i) {
        // Half a step is added so that a gap, not a contact, is at the top: four pins lie at -45,
        // 45, 135 and 225 degrees. With no pins the loop does not run, so nothing is divided by
        // zero.
        const qreal a = qDegreesToRadians(-90.0 + 360.0 * i / pins + 180.0 / pins);
        p.drawEllipse(c + QPointF(qCos(a), qSin(a)) * ins * 0.62, pr, pr);
    }
    // red alignment dot on the collar
    p.setBrush(QColor(0xE0, 0x2A, 0x22));
    // At 0.70 r the dot lies on the visible band of the collar, between the chrome ring at 0.60
    // and the collar's edge at 0.80.
    p.drawEllipse(c + QPointF(0, -(r * 0.70)), qMax<qreal>(0.9, r * 0.07), qMax<qreal>(0.9, r * 0.07));
}

void bnc(QPainter &p, const QPointF &c, qreal r)
{
    Saved s(p);
    hexNut(p, c, r, QColor(0x9A, 0x9E, 0xA3));
    // barrel with its two bayonet studs
    const qreal b = r * 0.66;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xCC, 0xCF, 0xD2));
    // The studs reach from 0.64 r to 0.92 r, and the barrel drawn next has a radius of 0.66 r. It
    // covers their inner ends, so they seem to grow out of it.
    p.drawEllipse(c + QPointF(-b - r * 0.12, 0), r * 0.14, r * 0.14);
    p.drawEllipse(c + QPointF(b + r * 0.12, 0), r * 0.14, r * 0.14);
    disc(p, c, b, QColor(0xF2, 0xF3, 0xF4), QColor(0x74, 0x78, 0x7C), QColor(0x1A, 0x1A, 0x1B));
    disc(p, c, b * 0.72, QColor(0x24, 0x25, 0x27), QColor(0x0C, 0x0C, 0x0D));
    // PTFE insulator and centre pin
    disc(p, c, b * 0.46, QColor(0xF4, 0xF1, 0xE8), QColor(0xB8, 0xB4, 0xA8));
    p.setBrush(QColor(0xD9, 0xB0, 0x52));
    p.drawEllipse(c, qMax<qreal>(0.8, b * 0.14), qMax<qreal>(0.8, b * 0.14));
}

void dsub(QPainter &p, const QRectF &r, int pins)
{
    Saved s(p);
    // flange
    QLinearGradient fl(r.topLeft(), r.bottomLeft());
    fl.setColorAt(0, QColor(0xC8, 0xCB, 0xCE));
    fl.setColorAt(1, QColor(0x6C, 0x70, 0x74));
    p.setBrush(fl);
    p.setPen(QPen(QColor(0x12, 0x12, 0x13), 0.8));
    p.drawRoundedRect(r, 2, 2);
    // jack screws
    const qreal js = r.height() * 0.22;
    for (qreal x : {r.left() + r.height() * 0.30, r.right() - r.height() * 0.30}) {
        hexNut(p, QPointF(x, r.center().y()), js * 1.25, QColor(0x90, 0x94, 0x98));
        p.setBrush(QColor(0x1A, 0x1A, 0x1B));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(x, r.center().y()), js * 0.5, js * 0.5);
    }
    // trapezoid shell
    const qreal w = r.width() - r.height() * 1.25;
    const qreal h = r.height() * 0.62;
    const QPointF c = r.center();
    QPolygonF shell;
    shell << c + QPointF(-w / 2, -h / 2) << c + QPointF(w / 2, -h / 2) << c + QPointF(w / 2 - h * 0.22, h / 2)
          << c + QPointF(-w / 2 + h * 0.22, h / 2);
    p.setBrush(QColor(0x2A, 0x2B, 0x2D));
    p.setPen(QPen(QColor(0xE0, 0xE2, 0xE4), 1.0));
    p.drawPolygon(shell);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD9, 0xB0, 0x52));
    // The upper row takes the odd pin: 9 pins split into 5 and 4. The lower row is spread over
    // less width, which keeps the spacing nearly equal, 0.18 w above and about 0.19 w below.
    const int top = (pins + 1) / 2;
    const int bottom = pins - top;
    const qreal pr = qMax<qreal>(0.6, h * 0.08);
    // qMax avoids a division by zero when a row has a single pin; that pin then sits at the left
    // end of its row.
    for (int i = 0; i < top; ++i)
        p.drawEllipse(QPointF(c.x() - w * 0.36 + (w * 0.72) * i / qMax(1, top - 1), c.y() - h * 0.2), pr, pr);
    for (int i = 0; i < bottom; ++i)
        p.drawEllipse(QPointF(c.x() - w * 0.28 + (w * 0.56) * i / qMax(1, bottom - 1), c.y() + h * 0.2), pr, pr);
}

void rj45(QPainter &p, const QRectF &r)
{
    Saved s(p);
    // metal shield
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xBE, 0xC2, 0xC6));
    g.setColorAt(1, QColor(0x70, 0x74, 0x78));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x12, 0x12, 0x13), 0.8));
    p.drawRect(r);
    // opening with the latch notch at the bottom
    const QRectF o = r.adjusted(r.width() * 0.12, r.height() * 0.22, -r.width() * 0.12, -r.height() * 0.12);
    QPainterPath hole;
    hole.addRect(o);
    QPainterPath notch;
    // The notch starts half a pixel inside the opening, so the union is one shape without a seam
    // between them.
    notch.addRect(QRectF(o.center().x() - o.width() * 0.2, o.bottom() - 0.5, o.width() * 0.4, r.height() * 0.08));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x08, 0x08, 0x09));
    p.drawPath(hole.united(notch));
    // contacts
    p.setPen(QPen(QColor(0xD9, 0xB0, 0x52), 0.6));
    for (int i = 0; i < 8; ++i) {
        // Eight contacts have seven gaps, hence the 7: the first lies at 14 % of the opening's
        // width and the last at 86 %.
        const qreal x = o.left() + o.width() * (0.14 + 0.72 * i / 7.0);
        p.drawLine(QPointF(x, o.top() + 0.8), QPointF(x, o.top() + o.height() * 0.28));
    }
    // link and activity lights (unlit)
    p.setPen(Qt::NoPen);
    // The lights cover 5 % to 17 % of the height and so fit into the strip of shield above the
    // opening, which starts at 22 %.
    const qreal lw = r.width() * 0.16, lh = r.height() * 0.12;
    p.setBrush(QColor(0x3C, 0x5A, 0x2C));
    p.drawRect(QRectF(r.left() + r.width() * 0.08, r.top() + r.height() * 0.05, lw, lh));
    p.setBrush(QColor(0x6A, 0x52, 0x1C));
    p.drawRect(QRectF(r.right() - r.width() * 0.08 - lw, r.top() + r.height() * 0.05, lw, lh));
}

void usb(QPainter &p, const QRectF &r)
{
    Saved s(p);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xD0, 0xD3, 0xD6));
    g.setColorAt(1, QColor(0x74, 0x78, 0x7C));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x12, 0x12, 0x13), 0.8));
    p.drawRoundedRect(r, 1, 1);
    // The rim is 1.5 pixels and the tongue sits one more inside it, both whatever the size, so the
    // rectangle has to be wider than 5 pixels for a tongue to remain.
    const QRectF o = r.adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x08, 0x08, 0x09));
    p.drawRect(o);
    // the tongue
    p.setBrush(QColor(0x1D, 0x4E, 0x9E));
    p.drawRect(QRectF(o.left() + 1, o.top() + 1, o.width() - 2, o.height() * 0.42));
}

void cardSlot(QPainter &p, const QRectF &r)
{
    Saved s(p);
    recess(p, r, 1.0, QColor(0x04, 0x04, 0x05));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4A, 0x4C, 0x50));
    // The mark reaches 1.4 pixels below the rectangle, so the caller should count that as part of
    // the slot's height.
    p.drawRect(QRectF(r.center().x() - r.width() * 0.18, r.bottom() - 0.2, r.width() * 0.36, 1.6));
}

void handleBar(QPainter &p, const QRectF &bar, qreal radius)
{
    Saved s(p);
    // The shading runs from left to right with the brightest point at 35 %, which makes an upright
    // bar look round.
    QLinearGradient g(bar.topLeft(), bar.topRight());
    g.setColorAt(0, QColor(0x9A, 0x9E, 0xA2));
    g.setColorAt(0.35, QColor(0xDA, 0xDC, 0xDE));
    g.setColorAt(1, QColor(0x4C, 0x4F, 0x52));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x12, 0x12, 0x13), 1.0));
    p.drawRoundedRect(bar, radius, radius);
}

void rocker(QPainter &p, const QRectF &r)
{
    Saved s(p);
    recess(p, r.adjusted(-1.5, -1.5, 1.5, 1.5), 2.0, QColor(0x06, 0x06, 0x07));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, QColor(0x48, 0x4A, 0x4D));
    g.setColorAt(0.48, QColor(0x26, 0x27, 0x29));
    // The two stops close to the middle turn the gradient into a sharp crease where the halves of
    // the rocker meet.
    g.setColorAt(0.52, QColor(0x1A, 0x1B, 0x1C));
    g.setColorAt(1.0, QColor(0x2C, 0x2D, 0x2F));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x0A, 0x0A, 0x0B), 0.8));
    p.drawRoundedRect(r, 1.5, 1.5);
    // "I" and "O" marks
    p.setPen(QPen(kSilk, 1.0));
    const QPointF c = r.center();
    p.drawLine(QPointF(c.x(), r.top() + r.height() * 0.14), QPointF(c.x(), r.top() + r.height() * 0.36));
    p.setBrush(Qt::NoBrush);
    const qreal o = r.width() * 0.14;
    p.drawEllipse(QPointF(c.x(), r.bottom() - r.height() * 0.25), o, o);
}

void lampSocket(QPainter &p, const QPointF &lamp)
{
    Saved s(p);
    // The argument is the top left corner of an 11 pixel lamp, just as Layout gives it, not the
    // middle of the socket: (130, 42) is drawn around (135.5, 47.5). With a radius of 7.6 the rim
    // shows about 2 pixels around the lamp.
    const QPointF c = lamp + QPointF(5.5, 5.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 30));
    p.drawEllipse(c + QPointF(0.3, 0.6), 8.0, 8.0);
    QLinearGradient g(c - QPointF(8, 8), c + QPointF(8, 8));
    g.setColorAt(0.0, QColor(0x08, 0x08, 0x09));
    g.setColorAt(1.0, QColor(0x3C, 0x3E, 0x41));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x05, 0x05, 0x05), 0.8));
    p.drawEllipse(c, 7.6, 7.6);
    // the empty lens seat, in case no lamp is placed on it
    p.setBrush(QColor(0x15, 0x16, 0x17));
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, 5.6, 5.6);
}

void lamp(QPainter &p, const QRectF &r, const QColor &colour, bool lit)
{
    Saved s(p);
    const QPointF c = r.center();
    const qreal R = qMin(r.width(), r.height()) / 2.0;
    // black bezel ring so that the lamp reads on any panel
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x06, 0x06, 0x06));
    p.drawEllipse(c, R, R);
    // lens
    const qreal L = R - qMax<qreal>(0.9, R * 0.16);
    QRadialGradient g(c - QPointF(L * 0.28, L * 0.30), L * 1.25);
    if (lit) {
        g.setColorAt(0.0, colour.lighter(175));
        g.setColorAt(0.35, colour.lighter(115));
        g.setColorAt(0.75, colour);
        g.setColorAt(1.0, colour.darker(165));
    } else {
        g.setColorAt(0.0, colour.lighter(135));
        g.setColorAt(0.6, colour.darker(130));
        g.setColorAt(1.0, colour.darker(230));
    }
    p.setBrush(g);
    p.drawEllipse(c, L, L);
    // specular glint
    p.setBrush(QColor(255, 255, 255, lit ? 210 : 120));
    p.drawEllipse(c - QPointF(L * 0.38, L * 0.42), L * 0.30, L * 0.24);
}

// ---------------------------------------------------------------------------------------------
// Silkscreen lettering

namespace {

// All seven rows of a glyph need the same length: the width is read from the first row only, and
// silk uses it to index into the others.
struct Glyph {
    char ch;
    const char *rows[7];
};

// 5 x 7 capitals; '#' is ink. Narrow glyphs are trimmed to their inked columns when drawn.
const Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'-', {"....", "....", "....", "####", "....", "....", "...."}},
    {'.', {".", ".", ".", ".", ".", ".", "#"}},
    {':', {".", ".", "#", ".", ".", "#", "."}},
    {'/', {"....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#...."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'%', {"##..#", "##.#.", "...#.", "..#..", ".#...", ".#.##", "#..##"}},
    {'\'', {"#", "#", ".", ".", ".", ".", "."}},
    {' ', {"..", "..", "..", "..", "..", "..", ".."}},
};

// Small letters are looked up as capitals, so text may come in either case. A character without a
// drawing gives a null pointer, which both glyphWidth and silk accept.
const Glyph *glyphFor(QChar ch)
{
    const char c = ch.toUpper().toLatin1();
    for (const Glyph &g : kGlyphs)
        if (g.ch == c)
            return &g;
    return nullptr;
}

int glyphWidth(const Glyph *g)
{
    // An unknown character counts as 3 pixels wide, so it leaves a visible gap and does not pull
    // its neighbours together.
    return g ? int(std::strlen(g->rows[0])) : 3;
}

} // namespace

// Adds the glyph widths and one column between neighbours, none after the last. DC IN gives 5 + 5
// + 2 + 3 + 5 plus 4 gaps, which is 24, and an empty text gives 0.
int silkWidth(const QString &text, int scale)
{
    int w = 0;
    for (int i = 0; i < text.size(); ++i)
        w += glyphWidth(glyphFor(text.at(i))) + (i + 1 < text.size() ? 1 : 0);
    return w * scale;
}

void silk(QPainter &p, qreal x, qreal y, const QString &text, const QColor &colour, Align align, int scale)
{
    Saved s(p);
    // The letters are made of whole squares; smoothing would blur their edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const int w = silkWidth(text, scale);
    qreal left = x;
    if (align == Centre)
        left = x - w / 2.0;
    else if (align == Right)
        left = x - w;
    // Rounding happens once, before the first letter, so all squares stay on the pixel grid with
    // even spacing. CAM 1 is 24 wide: centred on 135.5 it would start at 123.5 and is moved to
    // 124.
    int cx = qRound(left);
    const int cy = qRound(y);
    for (QChar ch : text) {
        const Glyph *g = glyphFor(ch);
        const int gw = glyphWidth(g);
        if (g) {
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < gw; ++col)
                    if (g->rows[row][col] == '#')
                        p.drawRect(QRect(cx + col * scale, cy + row * scale, scale, scale));
        }
        // The position moves on for unknown characters too, by the same width silkWidth counted,
        // so centred and right-aligned text stays true to its measure.
        cx += (gw + 1) * scale;
    }
}

namespace {
// The family is a local static handed out by reference, so setFace can replace it and it exists
// from the first use on, whichever function asks first.
QString &faceName()
{
    static QString family = QStringLiteral("Liberation Sans");
    return family;
}
} // namespace

// An empty name is ignored and the present family stays. A new one counts only for text printed
// afterwards, so it has to be set before the pictures are drawn.
void setFace(const QString &family)
{
    if (!family.isEmpty())
        faceName() = family;
}

QString face()
{
    return faceName();
}

void print(QPainter &p, const QRectF &r, const QString &text, int pixelSize, const QColor &colour, bool bold, int flags,
           qreal letterSpacing)
{
    Saved s(p);
    QFont f(face());
    // A size in pixels, not points, keeps the lettering independent of the resolution of the
    // device it is drawn on.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    // The spacing is in extra pixels between letters; zero leaves the font's own spacing alone.
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, flags, text);
}

} // namespace Paint
