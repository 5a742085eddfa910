/*
 * Shows a status colour as a picture: setColour stores the colour and schedules a repaint, and
 * paintEvent then takes the matching picture for the screen's pixel ratio from a cache shared by
 * all lamps.
 */
#include "views/StatusLamp.h"

#include <QPainter>
#include <QPixmap>

namespace {

// Indexed by the integer value of the colour, so the order here must follow ModuleStatus::Lamp.
const char *const names[] = {"gray", "green", "red", "blue"};

// The lamp pictures, at twice their size on screens that need it.
const QPixmap &picture(StatusLamp::Colour colour, qreal pixelRatio)
{
    static QPixmap normal[4];
    static QPixmap twice[4];
    const int i = int(colour);
    const bool large = pixelRatio > 1.0;
    QPixmap &p = large ? twice[i] : normal[i];
    // A double-size picture that cannot be loaded is replaced by the normal one in the same entry;
    // if that fails too, the entry stays null and the next paint tries again.
    if (p.isNull()) {
        const QString base = QStringLiteral(":/res/led_%1").arg(QLatin1String(names[i]));
        if (!large || !p.load(base + QStringLiteral("@2x.png")))
            p.load(base + QStringLiteral(".png"));
    }
    return p;
}

} // namespace

StatusLamp::StatusLamp(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

void StatusLamp::setColour(Colour colour)
{
    if (colour == current)
        return;
    current = colour;
    update();
}

QString StatusLamp::colourName() const
{
    return QLatin1String(names[int(current)]);
}

void StatusLamp::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched over the whole lamp, as a border image would be.
    painter.drawPixmap(rect(), picture(current, devicePixelRatioF()));
}
