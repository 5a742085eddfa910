#include "gui/Placement.h"

#include "gui/QHubApplication.h"

#include <QWidget>

void PlaceDialog(QWidget *dialog, QWidget *parent)
{
    if (parent) {
        const QPoint origin = parent->isWindow() ? parent->pos() : parent->mapToGlobal(QPoint(0, 0));
        dialog->move(origin.x() + (parent->width() - dialog->width()) / 2,
                     origin.y() + (parent->height() - dialog->height()) / 2 + 20);
    }
    hubApp->FitWidget(dialog);
}
