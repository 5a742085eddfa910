/*
 * Both constructors set Qt::NoFocus, so neither clicking nor tabbing moves the focus here.
 */
#include "devicelist/QPushButtonNF.h"

QPushButtonNF::QPushButtonNF(QWidget *parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

QPushButtonNF::QPushButtonNF(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setFocusPolicy(Qt::NoFocus);
}
