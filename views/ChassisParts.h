#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;
class QPushButtonNF;
class QWidget;
class StatusLamp;

// The pieces every chassis view is built from, so that the three views look and behave alike:
// module buttons showing a picture, the chassis picture, lamps and the white status lines.
namespace ChassisParts {

// A transparent, borderless button showing :/res/<picture>.png, outlined in the accent
// colour under the pointer.
QString ModuleStyle(const QString &picture);
// A label stretched over by :/res/<picture>.png.
QString PictureStyle(const QString &picture);
// White bold text on the chassis: the lines under the modules and the charge texts.
QString WhiteBoldStyle();

QPushButtonNF *MakeModuleButton(QWidget *parent, const QString &name, const QRect &geometry, const QString &picture);
QLabel *MakeChassis(QWidget *parent, const QString &picture, const QRect &geometry);
// A gray lamp.
StatusLamp *MakeLamp(QWidget *parent, const QString &name, QPoint at, QSize size);

} // namespace ChassisParts
