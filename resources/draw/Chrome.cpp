// The program's own chrome: splash picture, application icon, caption bar logo and the two
// buttons of the main window's button bar.
#include "Paint.h"
#include "Picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

using namespace Paint;

namespace {

// The mark of the program: a sync pulse train, the thing every hub exists to deliver.
QPainterPath pulsePath(const QRectF &r, int pulses)
{
    // The width is cut into 2 * pulses + 1 equal steps, low and high in turn, so the trace starts
    // and ends low. With a width of 50 and two pulses a step is 10, and the line is high from 10
    // to 20 and from 30 to 40.
    QPainterPath path;
    const qreal low = r.bottom(), high = r.top();
    const qreal step = r.width() / (pulses * 2 + 1);
    path.moveTo(r.left(), low);
    for (int i = 0; i < pulses; ++i) {
        const qreal x = r.left() + step * (1 + 2 * i);
        path.lineTo(x, low);
        path.lineTo(x, high);
        path.lineTo(x + step, high);
        path.lineTo(x + step, low);
    }
    path.lineTo(r.right(), low);
    return path;
}

void strokePulse(QPainter &p, const QRectF &r, int pulses, const QColor &colour, qreal width)
{
    Saved s(p);
    // a soft glow under the trace
    p.setBrush(Qt::NoBrush);
    // The glow strokes go from wide to narrow and overlap, so it grows denser towards the trace.
    // Its alpha follows the colour's own: 255 gives 22 and 90 gives 7, which keeps faint traces
    // from glowing like bright ones.
    for (const qreal spread : {3.4, 2.4, 1.7}) {
        QColor glow = colour;
        glow.setAlpha(colour.alpha() * 22 / 255);
        p.setPen(QPen(glow, width * spread, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(pulsePath(r, pulses));
    }
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(pulsePath(r, pulses));
}

// Painted from back to front: gradient, grain, grid, traces, lettering and frame. Widths follow s,
// but the heights of traces and lettering are fixed pixels meant for a picture 240 high, so
// another height means placing them anew.
void drawSplash(QPainter &p, const QSize &s)
{
    const QRectF all(QPointF(0, 0), s);
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, QColor(0x34, 0x34, 0x36));
    g.setColorAt(0.55, QColor(0x1C, 0x1C, 0x1D));
    g.setColorAt(1, QColor(0x12, 0x12, 0x13));
    p.fillRect(all, g);
    brushed(p, all, false, 7, 6);

    // faint measurement grid behind the traces
    {
        Saved sv(p);
        // Without antialiasing each grid line stays one pixel wide and keeps its faint alpha,
        // where it would otherwise be spread over two pixels.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(255, 255, 255, 14));
        for (int x = 20; x < s.width(); x += 20)
            p.drawLine(x, 0, x, s.height());
        for (int y = 20; y < s.height(); y += 20)
            p.drawLine(0, y, s.width(), y);
    }

    // three channels of trigger pulses, each one phase-shifted
    const qreal top = 26;
    for (int ch = 0; ch < 3; ++ch) {
        QColor c = ch == 0 ? kAccent : QColor(0xC0, 0xC0, 0xC0);
        c.setAlpha(ch == 0 ? 255 : 120 - ch * 30);
        // Each lane starts 14 pixels further right than the one above, but all end 20 pixels
        // before the right edge. At a width of 400 the steps shrink from 40 to about 38.4 and 36.9
        // pixels, and that is what shifts the pulses against each other.
        const QRectF lane(20 + ch * 14, top + ch * 22, s.width() - 40 - ch * 14, 12);
        strokePulse(p, lane, 4, c, 2.0);
    }

    print(p, QRectF(0, 104, s.width(), 56), QStringLiteral("ZOQ"), 48, Qt::white, true, Qt::AlignCenter, 6);
    print(p, QRectF(0, 156, s.width(), 30), QStringLiteral("HUB CONTROL"), 20, kAccent, true, Qt::AlignCenter, 4);
    {
        Saved sv(p);
        p.setPen(QPen(QColor(0xFF, 0xAA, 0x34, 150), 1.0));
        p.drawLine(QPointF(90, 190.5), QPointF(s.width() - 90, 190.5));
    }
    silk(p, s.width() / 2.0, 200, QStringLiteral("CAMERA SYNCHRONISATION HUBS"), kSilkDim, Centre);

    // thin frame
    Saved sv(p);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kBorder, 1.0));
    // The half pixel inset puts the one pixel pen wholly inside the picture; on the edge itself
    // half of it would be cut off.
    p.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(QPen(QColor(0xFF, 0xAA, 0x34, 200), 3.0));
    // Three pixels wide and centred 1.5 above the edge, the line fills the last three rows. It
    // comes after the frame and covers its bottom side.
    p.drawLine(QPointF(0, s.height() - 1.5), QPointF(s.width(), s.height() - 1.5));
}

// The badge of the application icon: a dark instrument face with a pulse train.
void drawIcon(QPainter &p, const QSize &s)
{
    // One u is a 256th of the width. At 256 pixels the face spans 12 to 244 both ways, the screen
    // 38 to 218 across and 52 to 174 down, and the lamps are centred at y = 208 below it.
    const qreal u = s.width() / 256.0;
    const QRectF face = QRectF(QPointF(0, 0), s).adjusted(12 * u, 12 * u, -12 * u, -12 * u);
    const qreal radius = 40 * u;
    {
        Saved sv(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawRoundedRect(face.translated(0, 4 * u), radius, radius);
        QLinearGradient g(face.topLeft(), face.bottomLeft());
        g.setColorAt(0, QColor(0x46, 0x47, 0x4A));
        g.setColorAt(0.5, QColor(0x26, 0x26, 0x28));
        g.setColorAt(1, QColor(0x17, 0x17, 0x18));
        p.setBrush(g);
        p.setPen(QPen(QColor(0x0A, 0x0A, 0x0B), 2 * u));
        p.drawRoundedRect(face, radius, radius);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 40), 2 * u));
        // The radius shrinks by the same 3 u as the rectangle, which keeps the highlight parallel
        // to the outer edge around the corners.
        p.drawRoundedRect(face.adjusted(3 * u, 3 * u, -3 * u, -3 * u), radius - 3 * u, radius - 3 * u);
    }
    // the screen of the instrument
    const QRectF screen = face.adjusted(26 * u, 40 * u, -26 * u, -70 * u);
    recess(p, screen, 10 * u, QColor(0x0E, 0x0E, 0x0F));
    {
        Saved sv(p);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(255, 255, 255, 18));
        for (qreal x = screen.left() + 20 * u; x < screen.right(); x += 20 * u)
            p.drawLine(QPointF(x, screen.top() + 2), QPointF(x, screen.bottom() - 2));
    }
    strokePulse(p, screen.adjusted(14 * u, 22 * u, -14 * u, -22 * u), 2, kAccent, 9 * u);
    // three trigger lamps under the screen: the cameras the pulse reaches
    for (int i = 0; i < 3; ++i) {
        const QPointF c(face.center().x() + (i - 1) * 38 * u, face.bottom() - 36 * u);
        lamp(p, QRectF(c - QPointF(11 * u, 11 * u), QSizeF(22 * u, 22 * u)), i == 1 ? kAccent : kLampGreen, true);
    }
}

// Caption bar logo: a small pulse badge that sits on the bar's dark gradient.
void drawLogo(QPainter &p, const QSize &s)
{
    // Insets and pen widths are plain pixels here, not fractions of the size. In the 38 x 24
    // picture the trace gets 28 x 10 pixels, which makes one pulse step 5.6 pixels.
    const QRectF r = QRectF(QPointF(0, 0), s).adjusted(1, 2, -1, -2);
    {
        Saved sv(p);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(0x3A, 0x3A, 0x3C));
        g.setColorAt(1, QColor(0x12, 0x12, 0x13));
        p.setBrush(g);
        p.setPen(QPen(QColor(0x9A, 0x9A, 0x9A, 160), 1.0));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
    strokePulse(p, r.adjusted(4, 5, -4, -5), 2, kAccent, 1.8);
}

// Gear for the general options.
void drawSystem(QPainter &p, const QSize &s)
{
    const QPointF c(s.width() / 2.0, s.height() / 2.0);
    const qreal R = s.width() * 0.36, r = s.width() * 0.27;
    QPainterPath gear;
    const int teeth = 8;
    // Four points make one tooth, two on the outer radius R and two on the inner r, 11.25 degrees
    // apart. Points 0 and 1 lie at about -84.4 and -73.1 degrees on R, points 2 and 3 drop to r,
    // and point 4 begins the next tooth.
    for (int i = 0; i < teeth * 4; ++i) {
        const qreal a = qDegreesToRadians(360.0 * i / (teeth * 4) - 90.0 + 360.0 / teeth / 8);
        const qreal rad = (i % 4 == 0 || i % 4 == 1) ? R : r;
        const QPointF pt = c + QPointF(qCos(a), qSin(a)) * rad;
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, s.width() * 0.12, s.width() * 0.12);
    // The hole is cut out of the path instead of being painted over, so the background shows
    // through it. The shadow is drawn from the same path and has the hole as well.
    gear = gear.subtracted(hole);

    Saved sv(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawPath(gear.translated(0, 1.5));
    QLinearGradient g(c - QPointF(R, R), c + QPointF(R, R));
    g.setColorAt(0, QColor(0xE8, 0xE8, 0xE8));
    g.setColorAt(1, QColor(0x8C, 0x8C, 0x8C));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.0));
    p.drawPath(gear);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kAccent, 2.0));
    p.drawEllipse(c, s.width() * 0.19, s.width() * 0.19);
}

// Discovery: a hub sending its broadcast and hearing the answers.
void drawEnum(QPainter &p, const QSize &s)
{
    Saved sv(p);
    const qreal u = s.width() / 56.0;
    // the hub
    const QRectF box(8 * u, 32 * u, 22 * u, 14 * u);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawRoundedRect(box.translated(0, 1.5 * u), 2 * u, 2 * u);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, QColor(0xE0, 0xE0, 0xE0));
    g.setColorAt(1, QColor(0x90, 0x90, 0x90));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.0));
    p.drawRoundedRect(box, 2 * u, 2 * u);
    for (int i = 0; i < 3; ++i)
        lamp(p, QRectF(box.left() + (3 + 6.5 * i) * u, box.top() + 4.5 * u, 5 * u, 5 * u),
             i == 0 ? kLampGreen : kLampGray, i == 0);
    // waves
    const QPointF c(box.center().x() + 4 * u, box.top() - 2 * u);
    p.setBrush(Qt::NoBrush);
    // The waves share one centre above the hub, with radii of 10, 18 and 26 u, and fade through
    // alpha 255, 205 and 155.
    for (int i = 0; i < 3; ++i) {
        const qreal rr = (10 + 8 * i) * u;
        QColor col = i == 0 ? kAccent : QColor(0xD0, 0xD0, 0xD0);
        col.setAlpha(255 - i * 50);
        p.setPen(QPen(col, 3.0 * u, Qt::SolidLine, Qt::RoundCap));
        // Angles count in sixteenths of a degree, counterclockwise from three o'clock: the arc
        // starts at 10 degrees and spans 70, so the waves open to the upper right.
        p.drawArc(QRectF(c - QPointF(rr, rr), QSizeF(2 * rr, 2 * rr)), 10 * 16, 70 * 16);
    }
}

} // namespace

// The drawing functions already have the signature a Picture wants and need no lambda. The icon
// and the discovery picture divide by 256 and 56, so their units are single pixels at the sizes
// given here.
std::vector<Picture> chromePictures()
{
    return {
        {QStringLiteral("splash"), QSize(400, 240), drawSplash},
        {QStringLiteral("jw-icon"), QSize(256, 256), drawIcon},
        {QStringLiteral("logo"), QSize(38, 24), drawLogo},
        {QStringLiteral("system"), QSize(56, 56), drawSystem},
        {QStringLiteral("enum"), QSize(56, 56), drawEnum},
    };
}
