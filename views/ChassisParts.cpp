/*
 * Builds the style sheets and child widgets the chassis views share. The style functions put a
 * picture's name into a resource path and return the text; the Make functions create a widget
 * under the given parent and place it, and buttons and chassis pictures get such a style too. The
 * parent owns the widget, so callers need not delete it.
 */
#include "views/ChassisParts.h"

#include "devicelist/QPushButtonNF.h"
#include "views/StatusLamp.h"

#include <QLabel>

namespace ChassisParts {

QString ModuleStyle(const QString &picture)
{
    // The name replaces %1: "base" gives url(:/res/base.png).
    return QStringLiteral("QPushButton {background-color: transparent; background-image: url(:/res/%1.png); "
                          "background-position: center center; background-repeat:no-repeat; border:none;}"
                          "QPushButton:hover { border: 1px solid #FFAA34; border-radius: 3px; }")
        .arg(picture);
}

QString PictureStyle(const QString &picture)
{
    // border-image scales the picture to the label's size, unlike the button's background-image.
    return QStringLiteral("QLabel {border-image: url(:/res/%1.png); background-position: center center; "
                          "background-repeat:no-repeat; }")
        .arg(picture);
}

QString WhiteBoldStyle()
{
    return QStringLiteral("QLabel {border: none; background: transparent; color: #fff; font-weight:bold; }");
}

QPushButtonNF *MakeModuleButton(QWidget *parent, const QString &name, const QRect &geometry, const QString &picture)
{
    auto *button = new QPushButtonNF(parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setStyleSheet(ModuleStyle(picture));
    return button;
}

QLabel *MakeChassis(QWidget *parent, const QString &picture, const QRect &geometry)
{
    auto *chassis = new QLabel(parent);
    chassis->setGeometry(geometry);
    chassis->setStyleSheet(PictureStyle(picture));
    return chassis;
}

StatusLamp *MakeLamp(QWidget *parent, const QString &name, QPoint at, QSize size)
{
    auto *lamp = new StatusLamp(parent);
    lamp->setObjectName(name);
    lamp->setGeometry(QRect(at, size));
    return lamp;
}

} // namespace ChassisParts
