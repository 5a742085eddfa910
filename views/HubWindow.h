#pragma once

#include "hub/HubDevice.h"
#include "hub/QueueThread.h"
#include "hub/VXThread.h"

#include <QString>
#include <QWidget>
#include <functional>

class QDialog;

// Common base of the chassis windows: ties one window to one open hub, its refresh and
// write threads, and the one module dialog that may be running over it.
class HubWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HubWindow(QWidget *parent = nullptr);
    ~HubWindow() override;

    // Sends the new name to the hub; on success the title becomes the name alone.
    virtual int Rename(QString name);

    HubDevice &Hub() { return hub; }
    bool IsRefreshing() const { return refreshThread.isRunning(); }
    bool IsQueueRunning() const { return queueThread.isRunning(); }
    QDialog *OpenDialog() const { return openDialog; }
    int OpenDialogKind() const { return openDialogKind; }

    // Period handed to the refresh thread by views opened after this call. Hubs want the
    // 3000 ms of the field; tests shorten it so they need not wait for real ticks.
    static void SetRefreshPeriod(int periodMs);
    static int RefreshPeriod();

signals:
    // Asks the main window for a message box: kind 0 error, 1 information, 2 warning.
    void showMessage(QString text, int kind);

protected:
    // Runs a module dialog modally and remembers it while it runs, so that status refreshes
    // reach it through update; kind is the module type, or 100 for the base.
    int RunDialog(QDialog *dialog, int kind, std::function<void()> update);
    // Passes the newest status block to the open dialog, if one is open.
    void UpdateOpenDialog();

    // Queue the current configuration block or timing records and wake the writer.
    void QueueConfig();
    void QueueTiming();
    void StartRefresh();

    HubDevice hub;
    QDialog *openDialog = nullptr;
    int openDialogKind = 0;
    bool layoutDone = false;
    VXThread refreshThread;
    QueueThread queueThread;

private:
    std::function<void()> openDialogUpdate;
};
