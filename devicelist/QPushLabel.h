#pragma once

#include <QLabel>
#include <QPoint>

// A label that reports left-button clicks, used wherever a picture or a value is tapped.
class QPushLabel : public QLabel
{
    Q_OBJECT
public:
    explicit QPushLabel(QWidget *parent = nullptr);
    explicit QPushLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();
    void pressed(QPoint pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
