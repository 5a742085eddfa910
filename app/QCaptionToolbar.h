#pragma once

#include <QLabel>

// The main window's top bar: logo, program name, and a blank of the logo's size that keeps
// the name centred.
class QCaptionToolbar : public QLabel
{
    Q_OBJECT
public:
    explicit QCaptionToolbar(QWidget *parent = nullptr);
};
