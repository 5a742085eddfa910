#pragma once

#include "hub/model/ModuleStatus.h"

#include <QWidget>

// One 11 x 11 status lamp of a chassis picture. It repaints only when its colour changes,
// from pictures loaded once for the whole program.
class StatusLamp : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString colourName READ colourName)
public:
    using Colour = ModuleStatus::Lamp;

    explicit StatusLamp(QWidget *parent = nullptr);

    Colour colour() const { return current; }
    void setColour(Colour colour);
    // "gray", "green", "red" or "blue": the name of the picture shown.
    QString colourName() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Colour current = Colour::Gray;
};
