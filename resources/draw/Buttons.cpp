// Button faces: the tile's edit button, the previous/next arrows of the option rows and
// dialogs (normal, checked, disabled) and the icons of the message boxes. Backgrounds stay
// transparent so that the style sheet's hover and checked colours show through.
#include "Paint.h"
#include "Picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

using namespace Paint;

namespace {

// Everything is measured in u, a 32nd of the width. The origin moves to the middle and the axes
// turn by -45 degrees, so the pencil can be built from plain rectangles along x and still point to
// the lower left. The checked face takes the accent colour for the barrel and gains an underline.
void drawEdit(QPainter &p, const QSize &s, bool checked)
{
    Saved sv(p);
    const qreal u = s.width() / 32.0;
    p.translate(s.width() / 2.0, s.height() / 2.0);
    p.rotate(-45);
    // pencil along the x axis, tip to the left
    const qreal len = 26 * u, w = 7 * u;
    // At 32 pixels u is 1 and len is 26: the body runs from x = -7 to 9, the ferrule on to 11.5
    // and the eraser to 14, while the tip fills -13 to -7. The neighbours take their joints from
    // this rectangle and follow when it changes.
    const QRectF body(-len / 2 + 6 * u, -w / 2, len - 10 * u, w);
    const QColor barrel = checked ? kAccent : QColor(0xC8, 0xC8, 0xC8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    // The offset is in the turned axes: (0.8, 1.2) comes out as about (1.4, 0.3) on screen, so the
    // shadow falls mainly to the right.
    p.drawRect(body.translated(0.8 * u, 1.2 * u));
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0, barrel.lighter(125));
    g.setColorAt(1, barrel.darker(150));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x18, 0x18, 0x18), 0.8));
    p.drawRect(body);
    // ferrule and eraser
    const QRectF ferrule(body.right(), -w / 2, 2.5 * u, w);
    p.setBrush(QColor(0x9A, 0x9C, 0x9F));
    p.drawRect(ferrule);
    p.setBrush(checked ? QColor(0xF0, 0xF0, 0xF0) : QColor(0x7A, 0x7A, 0x7A));
    p.drawRect(QRectF(ferrule.right(), -w / 2, 2.5 * u, w));
    // sharpened tip
    QPolygonF tip;
    tip << QPointF(body.left(), -w / 2) << QPointF(body.left(), w / 2) << QPointF(-len / 2, 0);
    p.setBrush(QColor(0xE8, 0xD2, 0xA8));
    p.drawPolygon(tip);
    QPolygonF lead;
    // At its base the lead reaches 0.18 w either side of the axis, the cone there about 0.22 w, so
    // a rim of wood stays visible.
    lead << QPointF(-len / 2 + 2.6 * u, -w * 0.18) << QPointF(-len / 2 + 2.6 * u, w * 0.18) << QPointF(-len / 2, 0);
    p.setBrush(QColor(0x20, 0x20, 0x20));
    p.drawPolygon(lead);
    // The underline is laid out in upright picture coordinates, so the turn has to go first. This
    // clears the whole transform, and the coordinates below therefore count on a painter that came
    // in without one.
    p.resetTransform();
    if (checked) {
        // an underline: the tile is in edit mode
        p.setPen(QPen(kAccent, 2.0 * u, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6 * u, 28 * u), QPointF(26 * u, 28 * u));
    }
}

enum class ArrowState { Normal, Checked, Disabled };

void drawArrow(QPainter &p, const QSize &s, bool next, ArrowState state)
{
    Saved sv(p);
    const qreal u = s.width() / 50.0;
    const QPointF c(s.width() / 2.0, s.height() / 2.0);
    // a chevron-shaped arrow head with a short shaft
    QPainterPath arrow;
    const qreal h = 16 * u, d = 12.5 * u;
    arrow.moveTo(c + QPointF(d, 0));
    arrow.lineTo(c + QPointF(-2 * u, -h));
    arrow.lineTo(c + QPointF(-2 * u, -h * 0.42));
    arrow.lineTo(c + QPointF(-d - 2 * u, -h * 0.42));
    arrow.lineTo(c + QPointF(-d - 2 * u, h * 0.42));
    arrow.lineTo(c + QPointF(-2 * u, h * 0.42));
    arrow.lineTo(c + QPointF(-2 * u, h));
    arrow.closeSubpath();
    if (!next) {
        // The path is mirrored, not the painter. The last call acts first on a point, so x becomes
        // 2 * c.x - x: at 50 pixels the tip moves from 37.5 to 12.5.
        QTransform mirror;
        mirror.translate(c.x(), 0);
        mirror.scale(-1, 1);
        mirror.translate(-c.x(), 0);
        arrow = mirror.map(arrow);
    }
    // Each state has to set both colours. The switch has no default, so a state added without its
    // own case would leave them invalid.
    QColor top, bottom;
    switch (state) {
    case ArrowState::Normal:
        top = QColor(0xEE, 0xEE, 0xEE);
        bottom = QColor(0x9C, 0x9C, 0x9C);
        break;
    case ArrowState::Checked:
        top = kAccent.lighter(120);
        bottom = kAccent.darker(135);
        break;
    case ArrowState::Disabled:
        top = QColor(0x48, 0x48, 0x48);
        bottom = QColor(0x38, 0x38, 0x38);
        break;
    }
    p.setPen(Qt::NoPen);
    if (state != ArrowState::Disabled) {
        p.setBrush(QColor(0, 0, 0, 120));
        p.drawPath(arrow.translated(0, 1.5 * u));
    }
    QLinearGradient g(c - QPointF(0, h), c + QPointF(0, h));
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(QPen(state == ArrowState::Disabled ? QColor(0x2C, 0x2C, 0x2C) : QColor(0x16, 0x16, 0x16), 1.0));
    p.drawPath(arrow);
}

// The lambda holds copies of next and state because it leaves this call inside the Picture and can
// run after the arguments are gone.
Picture arrowPicture(const QString &name, bool next, ArrowState state)
{
    return {name, QSize(50, 50), [next, state](QPainter &p, const QSize &s) { drawArrow(p, s, next, state); }};
}

// Round or triangular signal plate with a symbol, for the message boxes.
enum class Sign { Error, Information, Warning };

void drawSign(QPainter &p, const QSize &s, Sign sign)
{
    Saved sv(p);
    const qreal u = s.width() / 48.0;
    const QPointF c(s.width() / 2.0, s.height() / 2.0);
    QPainterPath plate;
    QColor colour;
    if (sign == Sign::Warning) {
        QPolygonF tri;
        tri << QPointF(c.x(), 4 * u) << QPointF(45 * u, 42 * u) << QPointF(3 * u, 42 * u);
        plate.addPolygon(tri);
        plate.closeSubpath();
        QPainterPathStroker round;
        round.setWidth(5 * u);
        round.setJoinStyle(Qt::RoundJoin);
        // Joining the 5 u stroke to the triangle rounds its corners and grows it by 2.5 u on each
        // side. The subpath is closed beforehand, as otherwise the edge back to the apex would get
        // no stroke.
        plate = plate.united(round.createStroke(plate));
        colour = kAccent;
    } else {
        plate.addEllipse(c, 21 * u, 21 * u);
        colour = sign == Sign::Error ? QColor(0xD8, 0x30, 0x28) : QColor(0x2E, 0x7C, 0xE8);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawPath(plate.translated(0, 1.5 * u));
    const QRectF box = plate.boundingRect();
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, colour.lighter(125));
    g.setColorAt(1, colour.darker(140));
    p.setBrush(g);
    p.setPen(QPen(colour.darker(220), 1.0));
    p.drawPath(plate);
    // glassy top highlight, kept inside the plate
    {
        Saved clip(p);
        p.setClipPath(plate);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        // The triangle has too little width near its apex, so its highlight sits lower: at 48
        // pixels y is about 28.2, against 14.8 on the disc.
        const qreal y = sign == Sign::Warning ? box.top() + box.height() * 0.62 : box.top() + box.height() * 0.28;
        p.drawEllipse(QPointF(c.x(), y), box.width() * 0.34, box.height() * 0.16);
    }

    const QColor ink = sign == Sign::Warning ? QColor(0x1A, 0x1A, 0x1A) : Qt::white;
    // The pen here is again the plate's outline pen, restored when the clip block ended. The
    // information and warning symbols get their thin dark edge from it; the cross sets a thick pen
    // of its own.
    p.setBrush(ink);
    switch (sign) {
    case Sign::Error: {
        p.setPen(QPen(ink, 5.0 * u, Qt::SolidLine, Qt::RoundCap));
        const qreal d = 8.5 * u;
        p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
        p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
        break;
    }
    case Sign::Information:
        p.drawEllipse(QPointF(c.x(), 13.5 * u), 3.2 * u, 3.2 * u);
        p.drawRoundedRect(QRectF(c.x() - 3 * u, 19.5 * u, 6 * u, 17 * u), 1.5 * u, 1.5 * u);
        break;
    case Sign::Warning:
        p.drawRoundedRect(QRectF(c.x() - 2.6 * u, 15 * u, 5.2 * u, 15 * u), 2.2 * u, 2.2 * u);
        p.drawEllipse(QPointF(c.x(), 35.5 * u), 3 * u, 3 * u);
        break;
    }
}

Picture signPicture(const char *name, Sign sign)
{
    return {QString::fromLatin1(name), QSize(48, 48), [sign](QPainter &p, const QSize &s) { drawSign(p, s, sign); }};
}

} // namespace

// The sizes match the units of the drawing code: 32, 50 and 48 pixels make u equal to 1, so the
// numbers there read as pixels of these pictures.
std::vector<Picture> buttonPictures()
{
    return {
        {QStringLiteral("edit"), QSize(32, 32), [](QPainter &p, const QSize &s) { drawEdit(p, s, false); }},
        {QStringLiteral("edit_chk"), QSize(32, 32), [](QPainter &p, const QSize &s) { drawEdit(p, s, true); }},
        arrowPicture(QStringLiteral("arr_prv"), false, ArrowState::Normal),
        arrowPicture(QStringLiteral("arr_prv_chk"), false, ArrowState::Checked),
        arrowPicture(QStringLiteral("arr_prv_dsb"), false, ArrowState::Disabled),
        arrowPicture(QStringLiteral("arr_nxt"), true, ArrowState::Normal),
        arrowPicture(QStringLiteral("arr_nxt_chk"), true, ArrowState::Checked),
        arrowPicture(QStringLiteral("arr_nxt_dsb"), true, ArrowState::Disabled),
        signPicture("ico-err", Sign::Error),
        signPicture("ico-inf", Sign::Information),
        signPicture("ico-wrn", Sign::Warning),
    };
}
