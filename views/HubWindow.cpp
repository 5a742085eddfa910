#include "views/HubWindow.h"

#include "app/Modal.h"

#include <QDialog>

namespace {
int refreshPeriodMs = 3000;
}

HubWindow::HubWindow(QWidget *parent) : QWidget(parent)
{
}

HubWindow::~HubWindow()
{
    // The refresh ticks and the writer both use the device, so they end before it closes;
    // the release tells the hub that this program no longer holds it.
    if (refreshThread.isRunning())
        refreshThread.Stop();
    if (queueThread.isRunning())
        queueThread.Stop();
    hub.Release();
    hub.Close();
}

int HubWindow::Rename(QString name)
{
    const int result = hub.SetName(name);
    if (result != 0)
        return result;
    setWindowTitle(name);
    return 0;
}

void HubWindow::SetRefreshPeriod(int periodMs)
{
    refreshPeriodMs = periodMs;
}

int HubWindow::RefreshPeriod()
{
    return refreshPeriodMs;
}

int HubWindow::RunDialog(QDialog *dialog, int kind, std::function<void()> update)
{
    openDialog = dialog;
    openDialogKind = kind;
    openDialogUpdate = std::move(update);
    const int result = Modal::exec(dialog);
    openDialog = nullptr;
    openDialogKind = 0;
    openDialogUpdate = nullptr;
    return result;
}

void HubWindow::UpdateOpenDialog()
{
    if (openDialog && openDialogKind != 0 && openDialogUpdate)
        openDialogUpdate();
}

void HubWindow::QueueConfig()
{
    hub.QueueConfig();
    if (!queueThread.isRunning())
        queueThread.start();
}

void HubWindow::QueueTiming()
{
    hub.QueueTiming();
    if (!queueThread.isRunning())
        queueThread.start();
}

void HubWindow::StartRefresh()
{
    refreshThread.Start(refreshPeriodMs);
}
