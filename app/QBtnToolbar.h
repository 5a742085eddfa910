#pragma once

#include <QLabel>

class QPushButtonNF;

// The main window's bottom bar with the general options and enumerate buttons.
class QBtnToolbar : public QLabel
{
    Q_OBJECT
public:
    explicit QBtnToolbar(QWidget *parent = nullptr);

signals:
    void optionsPressed();
    void enumPressed();

private:
    QPushButtonNF *makeButton(const QString &picture, const QString &toolTip, const QString &name);
};
