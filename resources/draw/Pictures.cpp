#include "Picture.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

const QColor kAccent(0xFF, 0xAA, 0x34);

void drawSplash(QPainter &p, const QSize &s)
{
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, QColor(0x3a, 0x3a, 0x3a));
    g.setColorAt(1, QColor(0x12, 0x12, 0x12));
    p.fillRect(QRect(QPoint(0, 0), s), g);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(s.height() / 6);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, s.width(), s.height() / 2 + s.height() / 8), Qt::AlignHCenter | Qt::AlignBottom,
               QStringLiteral("ZOQ"));
    p.setPen(kAccent);
    f.setPixelSize(s.height() / 10);
    p.setFont(f);
    p.drawText(QRect(0, s.height() / 2 + s.height() / 8, s.width(), s.height() / 4), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Hub Control"));
}

void drawIcon(QPainter &p, const QSize &s)
{
    p.setBrush(QColor(0x20, 0x1F, 0x1F));
    p.setPen(QPen(kAccent, s.width() / 16.0));
    p.drawRoundedRect(QRectF(QPointF(0, 0), s).adjusted(8, 8, -8, -8), s.width() / 8.0, s.width() / 8.0);
}

} // namespace

std::vector<Picture> allPictures()
{
    return {
        {QStringLiteral("splash"), QSize(400, 240), drawSplash},
        {QStringLiteral("jw-icon"), QSize(256, 256), drawIcon},
    };
}
