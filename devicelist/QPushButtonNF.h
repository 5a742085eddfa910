#pragma once

#include <QPushButton>

// A push button that never takes the keyboard focus: on a touch screen a tap must not
// steal the focus from the field being edited.
class QPushButtonNF : public QPushButton
{
    Q_OBJECT
public:
    explicit QPushButtonNF(QWidget *parent = nullptr);
    QPushButtonNF(const QString &text, QWidget *parent = nullptr);
};
