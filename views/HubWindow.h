#pragma once

#include "hub/model/DialogRecords.h"
#include "hub/session/HubSession.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QDialog;
class QLabel;
class TrendWindow;

// Common base of the chassis windows: ties one window to one hub session (its device, refresh
// timer and edit writer), the module dialogs and the one of them that may be running over it, and
// the banner that tells the operator when the hub is still being reached or has stopped
// answering. The hub's identity (name, serial, kind, addresses) is the device's: Hub().Identity().
class HubWindow : public QWidget
{
    Q_OBJECT
public:
    // What the module dialogs of one kind of chassis do differently; the rest is the same for
    // every view.
    struct ModuleDialogs
    {
        // The base's record from the device (with the base's PTP state when the hub told it),
        // and an edited one back into the device.
        BaseCfg (*fillBase)(const HubDevice &hub, const BaseInfo *baseInfo);
        void (*applyBase)(HubDevice &hub, const BaseCfg &record);
        // A camera controller's record for its slot.
        HubCfg (*fillHub)(const HubDevice &hub, int slot);
        // Whether the battery dialog's answer is taken (a mini hub's only shows the pack).
        bool batteryEdits;
    };
    // The open-dialog kind of the base dialog; the module dialogs' is their module type.
    enum { BaseDialogKind = 100 };

    HubWindow(const ModuleDialogs &dialogs, QWidget *parent = nullptr);
    ~HubWindow() override;

    // Asks the hub to take the new name and returns 0 at once (1 when the hub is not open).
    // The answer arrives as renamed(); a name taken is the identity's from then on and the
    // title becomes the name alone. The same name asked again while its request is under way
    // is not sent twice.
    virtual int Rename(QString name);

    HubDevice &Hub() { return session.Device(); }
    HubSession &Session() { return session; }
    bool IsRefreshing() const { return session.IsRefreshing(); }
    bool IsWriting() const { return session.IsWriting(); }
    QDialog *OpenDialog() const { return openDialog; }
    int OpenDialogKind() const { return openDialogKind; }
    // True once the module pictures have been chosen from a good status read.
    bool IsArranged() const { return layoutDone; }
    // The text of the banner over the chassis; empty while the hub answers normally.
    QString BannerText() const;

    // The hub did not answer the last discovery: show it as not responding until it answers.
    void HubMissing();
    // The last discovery listed the hub with this record: a name it reports that the identity
    // does not have yet (the hub was renamed elsewhere) becomes the identity's, and the title
    // becomes "name - serial" as for a view opened from this listing.
    void HubListed(const HubInfo &record);

    // The hub's trends over time, in a window of their own beside the view (right click on
    // the view, any module or battery): the chassis layout stays as it is. Opens it or brings
    // it forward.
    TrendWindow *ShowTrends();

signals:
    // Asks the main window for a message box: kind 0 error, 1 information, 2 warning.
    void showMessage(QString text, int kind);
    // The hub's answer to Rename: 0 taken, otherwise refused or unanswered.
    void renamed(QString name, int result);

public slots:
    // The module dialogs' answers, each a pointer to the dialog's own record, valid during the
    // call: the record goes into the device's blocks and the write is queued.
    void BaseConfiguration(void *pBase);
    // nSlot is the timing record's index (0 the base, 1 to 4 the slots).
    void TimingConfiguration(int nSlot, void *pTCfg);
    void LEDConfiguration(void *pLED);
    void BatteryConfiguration(void *pBat);

protected:
    // Opens the live hub, whose device keeps info as the hub's identity, and titles the window
    // "name - serial"; the view calls it once its widgets exist. After every good status
    // read showStatus runs (the view arranges itself once, then shows the status), and
    // showSilent when the hub stops answering; both after the banner is current.
    void OpenHub(const HubInfo &info, std::function<void()> showStatus, std::function<void()> showSilent);
    // What every chassis window shares: icon, font and fixed size.
    void InitWindow(const QString &icon, const QSize &size);

    // The module dialogs. Each opens only when the blocks it edits were read (CanConfigure);
    // the base dialog once the hub told its PTP state (or did not answer).
    void OpenBaseDialog();
    void OpenHubDialog(int slot);
    void OpenLEDDialog(int slot);
    void OpenBatteryDialog(int slot);

    // The base dialog shows the base's PTP state: asks the hub for it and then calls open with
    // the answer (null when the hub did not give one). A click while asking is not repeated.
    void RequestBaseInfo(std::function<void(const BaseInfo *)> open);

    // Runs a module dialog modally and remembers it while it runs, so that status refreshes
    // reach it through update and the hub's records, when a read changes them, through
    // showHub; kind is the module type, or BaseDialogKind.
    int RunDialog(QDialog *dialog, int kind, std::function<void()> update, std::function<void()> showHub);
    // Passes the newest status block to the open dialog, if one is open.
    void UpdateOpenDialog();
    // A dialog opens only once the blocks it edits were read, so that no edit starts from
    // blocks the hub never sent: the configuration, and the timing record timingIndex when
    // given (the base dialog opens without its record and then leaves its times alone).
    bool CanConfigure(int timingIndex = -1) const
    {
        return session.HasConfig() && (timingIndex < 0 || session.TimingReady(timingIndex));
    }
    // A timing record from a dialog is taken only when the hub's own was read (or is one the
    // writer asks of the hub first).
    bool CanEditTiming(int index) const { return session.TimingReady(index); }

    // Queue the current configuration block or timing records and wake the writer.
    void QueueConfig() { session.QueueConfig(); }
    void QueueTiming() { session.QueueTiming(); }

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

    HubSession session;
    QDialog *openDialog = nullptr;
    int openDialogKind = 0;
    bool layoutDone = false;

private:
    void UpdateBanner();
    // The notices about the last write, shown in the open dialog too (the banner is under it).
    void UpdateDialogNotice(const QString &text);
    void OnRenamed(const QString &name, int result);
    // "name - serial" from the identity.
    void ShowListedTitle();
    void RunBaseDialog(const BaseInfo *baseInfo);

    const ModuleDialogs dialogs;

    QLabel *banner = nullptr;
    QPointer<TrendWindow> trends;
    QString pendingRename;
    std::function<void(const BaseInfo *)> baseInfoWanted;
    std::function<void()> openDialogUpdate;
    std::function<void()> openDialogShowHub;
    QLabel *dialogNotice = nullptr;  // the write notices over the open dialog
};
