/*
 * Centres a dialog over its parent in global coordinates: a 200 wide dialog over a 400 wide parent
 * at x 100 lands at x 200.
 */
#include "gui/DialogPlacement.h"

#include <QWidget>

namespace DialogPlacement {

void PlaceOverParent(QWidget *dialog, const QWidget *parent)
{
    if (!parent)
        return;
    // A child's pos() is relative to its own parent, so it has to be mapped to the screen first.
    const QPoint origin = parent->isWindow() ? parent->pos() : parent->mapToGlobal(QPoint(0, 0));
    dialog->move(origin.x() + (parent->width() - dialog->width()) / 2,
                 origin.y() + (parent->height() - dialog->height()) / 2 + 20);
}

} // namespace DialogPlacement
