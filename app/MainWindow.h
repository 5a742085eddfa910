#pragma once

#include <QWidget>

// The program's first window. This is the start-up shell; the device list is built on it.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

public slots:
    void EnumerateDevices();
    void ShowMainWindow();

protected:
    void closeEvent(QCloseEvent *event) override;
};
