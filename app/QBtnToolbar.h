#pragma once

#include <QLabel>

class QPushButtonNF;

// The main window's bottom bar with the general options and enumerate buttons.
class QBtnToolbar : public QLabel
{
    Q_OBJECT
public:
    explicit QBtnToolbar(QWidget *parent = nullptr);

    // Disables the enumerate button, dimmed, with the reason as its tooltip; an empty reason
    // enables it again with its usual tooltip.
    void BlockEnumerate(const QString &reason);

signals:
    void optionsPressed();
    void enumPressed();

private:
    QPushButtonNF *enumerate = nullptr;

    QPushButtonNF *makeButton(const QString &picture, const QString &toolTip, const QString &name);
};
