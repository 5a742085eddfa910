#include "devicelist/QPushLabel.h"

#include <QMouseEvent>

QPushLabel::QPushLabel(QWidget *parent) : QLabel(parent)
{
}

QPushLabel::QPushLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
}

void QPushLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    // Accepted, so that a label inside another clickable label reports the click once.
    event->accept();
    emit pressed(event->pos());
}

void QPushLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    emit clicked();
}
