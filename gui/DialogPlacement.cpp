#include "gui/DialogPlacement.h"

#include "gui/QHubApplication.h"

#include <QWidget>

namespace DialogPlacement {

void PlaceAndScale(QWidget *dialog, QWidget *parent)
{
    if (parent) {
        const QPoint origin = parent->isWindow() ? parent->pos() : parent->mapToGlobal(QPoint(0, 0));
        dialog->move(origin.x() + (parent->width() - dialog->width()) / 2,
                     origin.y() + (parent->height() - dialog->height()) / 2 + 20);
    }
    hubApp->FitWidget(dialog);
}

} // namespace DialogPlacement
