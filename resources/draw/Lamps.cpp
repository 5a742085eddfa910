// Status lamps: 11 x 11 domed indicators, one picture per colour. A black bezel ring and a
// saturated lens with a glint keep them readable at their small size on any panel.
#include "Paint.h"
#include "Picture.h"

#include <QPainter>

namespace {

Picture lampPicture(const char *name, const QColor &colour, bool lit)
{
    return {QString::fromLatin1(name), QSize(11, 11), [colour, lit](QPainter &p, const QSize &s) {
                Paint::lamp(p, QRectF(QPointF(0, 0), s), colour, lit);
            }};
}

} // namespace

std::vector<Picture> lampPictures()
{
    return {
        lampPicture("led_gray", Paint::kLampGray, false),
        lampPicture("led_green", Paint::kLampGreen, true),
        lampPicture("led_red", Paint::kLampRed, true),
        lampPicture("led_blue", Paint::kLampBlue, true),
    };
}
