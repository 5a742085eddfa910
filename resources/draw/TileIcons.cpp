// Hub icons of the device tiles and the hub windows: each hub kind seen from the front in
// miniature. The checked variants light the lamps and underline the hub in the accent.
#include "Paint.h"
#include "Picture.h"

#include <QLinearGradient>
#include <QPainter>

using namespace Paint;

namespace {

// Paints 72 by 72 tile icons for three hub designs with QPainter calls, each in a plain and a
// checked variant. tilePictures() pairs each name with a lambda that fixes the checked flag and,
// for the mini design, the digit to print; nothing is painted until the caller invokes that
// lambda. Each draw function enlarges the painter first, then paints from back to front, so the
// order of calls decides what covers what, and finishes with underline().
const QSize kTile(72, 72);

// The shadow goes down first, shifted 2 units, so the body painted over it leaves only a strip
// showing at the bottom edge.
void box(QPainter &p, const QRectF &r, const QColor &base, qreal radius)
{
    Saved sv(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRoundedRect(r.translated(0, 2), radius, radius);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // The steep step within the top 15 percent reads as a lit upper edge; the rest darkens slowly
    // towards the bottom.
    g.setColorAt(0, base.lighter(150));
    g.setColorAt(0.15, base.lighter(115));
    g.setColorAt(1, base.darker(135));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x0A, 0x0A, 0x0B), 1.0));
    p.drawRoundedRect(r, radius, radius);
}

void dot(QPainter &p, const QPointF &c, bool lit, const QColor &colour = kLampGreen)
{
    // c is the centre of the lamp, so half its size of 5 is taken off: (14, 20.5) gives a square
    // from (11.5, 18) to (16.5, 23).
    lamp(p, QRectF(c - QPointF(2.5, 2.5), QSizeF(5, 5)), lit ? colour : kLampGray, lit);
}

void underline(QPainter &p, bool checked)
{
    if (!checked)
        return;
    Saved sv(p);
    p.resetTransform();
    p.setPen(QPen(kAccent, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 68), QPointF(60, 68));
}

// Grows a miniature about the centre of the tile so that it fills the icon.
void enlarge(QPainter &p, qreal factor)
{
    // Moving the centre (36, 36) to the origin before scaling keeps it in place. With factor 1.08
    // an edge at x = 4 lands at 36 - 32 * 1.08 = 1.44, still inside the tile.
    p.translate(kTile.width() / 2.0, kTile.height() / 2.0);
    p.scale(factor, factor);
    p.translate(-kTile.width() / 2.0, -kTile.height() / 2.0);
}

void drawRack(QPainter &p, const QSize &, bool checked)
{
    enlarge(p, 1.08);
    const QRectF frame(4, 14, 64, 44);
    box(p, frame, kChassis, 2);
    recess(p, QRectF(12, 18, 48, 36), 1.5);
    for (int i = 0; i < 5; ++i) {
        // A pitch of 9.5 for a width of 9 leaves a gap of 0.5. The fifth module ends at 12.5 + 38
        // + 9 = 59.5, just inside the recess that ends at 60.
        const QRectF m(12.5 + i * 9.5, 18.5, 9, 35);
        box(p, m, i == 0 ? kPanel.darker(110) : kPanel, 1);
        dot(p, QPointF(m.center().x(), m.top() + 5), checked);
        // The first module is the darker one and gets a lamp but no connectors, hence the test on
        // i.
        for (int k = 0; k < 3 && i > 0; ++k) {
            Saved sv(p);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x9A, 0x9E, 0xA2));
            p.drawEllipse(QPointF(m.center().x(), m.top() + 13 + k * 8), 2.2, 2.2);
        }
    }
    // handles on the ears
    for (qreal x : {8.0, 64.0}) {
        Saved sv(p);
        p.setPen(QPen(QColor(0xC8, 0xCA, 0xCC), 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(x, 24), QPointF(x, 48));
    }
    underline(p, checked);
}

void drawMini(QPainter &p, const QSize &, bool checked, int variant)
{
    enlarge(p, 1.12);
    const QRectF shell(6, 10, 60, 50);
    box(p, shell, kChassis, 4);
    // battery packs
    for (qreal y : {16.0, 46.0}) {
        box(p, QRectF(9, y, 54, 9), QColor(0x26, 0x28, 0x2B), 1.5);
        // The third lamp of each pack stays dark even in the checked variant.
        for (int g = 0; g < 3; ++g)
            dot(p, QPointF(14 + g * 5.5, y + 4.5), checked && g < 2);
    }
    // camera controller and base
    box(p, QRectF(9, 27, 34, 17), kPanel, 1.5);
    box(p, QRectF(44, 27, 19, 17), kPanel.darker(110), 1.5);
    for (int k = 0; k < 4; ++k) {
        dot(p, QPointF(14 + k * 8, 31), checked);
        Saved sv(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x9A, 0x9E, 0xA2));
        p.drawEllipse(QPointF(14 + k * 8, 38.5), 2.4, 2.4);
    }
    silk(p, 53.5, 32, QString::number(variant), checked ? kAccent : kSilk, Centre);
    underline(p, checked);
}

void drawTwelvePort(QPainter &p, const QSize &, bool checked)
{
    // The shell is 66 units wide, so a factor above 72 / 66, about 1.09, would push it out of the
    // tile.
    enlarge(p, 1.05);
    const QRectF shell(3, 18, 66, 36);
    box(p, shell, kChassis, 3);
    box(p, QRectF(4, 19, 16, 34), kPanel.darker(110), 3);
    for (int i = 0; i < 3; ++i) {
        const QRectF cam(21.5 + i * 11, 21, 10.5, 26);
        box(p, cam, kPanel, 1);
        // In the checked variant the sum k + i picks the lamp: 2 and 5 are dark, 3 is red, the
        // others are green. Module 1 thus shows green, dark, red, green from top to bottom.
        for (int k = 0; k < 4; ++k)
            dot(p, QPointF(cam.left() + 3, cam.top() + 4 + k * 6), checked && (k + i) % 3 != 2,
                (k + i) % 4 == 3 ? kLampRed : kLampGreen);
    }
    recess(p, QRectF(56, 22, 10, 12), 1.5, QColor(0x17, 0x18, 0x1A));
    silk(p, 61, 25, QStringLiteral("12"), checked ? kAccent : kSilk, Centre);
    underline(p, checked);
}

} // namespace

std::vector<Picture> tilePictures()
{
    // main() forms the PNG file name and the resource alias from the picture's name, so each name
    // must stay unique.
    return {
        {QStringLiteral("vx2"), kTile, [](QPainter &p, const QSize &s) { drawRack(p, s, false); }},
        {QStringLiteral("vx2_chk"), kTile, [](QPainter &p, const QSize &s) { drawRack(p, s, true); }},
        {QStringLiteral("mh2"), kTile, [](QPainter &p, const QSize &s) { drawMini(p, s, false, 2); }},
        {QStringLiteral("mh2_chk"), kTile, [](QPainter &p, const QSize &s) { drawMini(p, s, true, 2); }},
        {QStringLiteral("mh3"), kTile, [](QPainter &p, const QSize &s) { drawMini(p, s, false, 3); }},
        {QStringLiteral("mh3_chk"), kTile, [](QPainter &p, const QSize &s) { drawMini(p, s, true, 3); }},
        {QStringLiteral("twp"), kTile, [](QPainter &p, const QSize &s) { drawTwelvePort(p, s, false); }},
        {QStringLiteral("twp_chk"), kTile, [](QPainter &p, const QSize &s) { drawTwelvePort(p, s, true); }},
    };
}
