#include "gui/Placement.h"

#include "gui/QHubApplication.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace {

// Along one side: the start that keeps the length within the area, moved the least; a length
// larger than the area starts at its edge.
int keepWithin(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return qBound(areaStart, start, areaStart + areaLength - length);
}

} // namespace

void PlaceDialog(QWidget *dialog, QWidget *parent)
{
    if (parent) {
        const QPoint origin = parent->isWindow() ? parent->pos() : parent->mapToGlobal(QPoint(0, 0));
        dialog->move(origin.x() + (parent->width() - dialog->width()) / 2,
                     origin.y() + (parent->height() - dialog->height()) / 2 + 20);
    }
    hubApp->FitWidget(dialog);
    QScreen *screen = parent ? parent->screen() : dialog->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame, when the window system has given the dialog one already, stays on screen too.
    const QSize frame = dialog->frameGeometry().size();
    const QRect area = screen->availableGeometry();
    dialog->move(keepWithin(dialog->x(), frame.width(), area.x(), area.width()),
                 keepWithin(dialog->y(), frame.height(), area.y(), area.height()));
}
