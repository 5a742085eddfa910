#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Whether every text a window shows can be read whole: each visible label and push button
// under root (root included) is measured in the font it draws with (the program's own, so the
// answer does not depend on the machine's fonts), with its word wrap, margins and the program's
// style sheet, which the check applies while it runs. A text is cut when it needs more room than
// the widget gives it, or when it reaches outside a parent up to root.
namespace TextFit {

// One line per text that is cut: the widget, its text and the room it lacks; empty when all fit.
QStringList Cut(QWidget *root);
// The same as one message for QVERIFY2, with where it was looked at.
QString Report(QWidget *root, const QString &where = QString());

} // namespace TextFit
