#include "app/MainWindow.h"

#include "app/QHubApplication.h"

#include <QCloseEvent>
#include <QIcon>

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    setWindowIcon(QIcon(QStringLiteral(":/res/jw-icon.png")));
    setWindowTitle(tr("ZOQ Hub Control"));
    setMinimumSize(hubApp->FrameSize(0));
    setMaximumWidth(hubApp->FrameSize(0).width());
    setStyleSheet(QStringLiteral("font: normal %1pt \"Helvetica\"; ").arg(hubApp->windowFontPt));
}

void MainWindow::EnumerateDevices()
{
}

void MainWindow::ShowMainWindow()
{
    setWindowOpacity(1.0);
    EnumerateDevices();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    hubApp->SaveSettings();
    event->accept();
}
