/*
 * Joins one hub session to a chassis window. Session signals refresh the banner, and the callbacks
 * given to OpenHub let the view redraw itself after a good status read or when the hub falls
 * silent. A module dialog is filled from the device's records and runs inside RunDialog, which
 * keeps its callbacks so that later reads reach it. Its answers come back through the
 * Configuration slots, which change the device's records and queue a write.
 */
#include "views/HubWindow.h"

#include "dialogs/BaseCfgDialog.h"
#include "dialogs/BatteryCfgDialog.h"
#include "dialogs/HubCfgDialog.h"
#include "dialogs/LEDCfgDialog.h"
#include "dialogs/TrendWindow.h"
#include "gui/Modal.h"
#include "gui/QHubApplication.h"
#include "hub/protocol/NetHelpers.h"
#include "hub/wire/TimingPolicy.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QHideEvent>
#include <QIcon>
#include <QLabel>

HubWindow::HubWindow(const ModuleDialogs &moduleDialogs, QWidget *parent) : QWidget(parent), dialogs(moduleDialogs)
{
    banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("Banner"));
    banner->setAlignment(Qt::AlignCenter);
    banner->setStyleSheet(QStringLiteral("QLabel { background: rgba(20, 20, 20, 220); color: #FFAA34; "
                                         "border: 1px solid #FFAA34; border-radius: 4px; padding: 10px 16px; "
                                         "font-weight: bold; }"));
    banner->hide();

    // Connected here, ahead of OpenHub's callbacks: Qt calls slots in the order they were
    // connected, so the banner is current before the view redraws.
    connect(&session, &HubSession::statusRead, this, &HubWindow::UpdateBanner);
    connect(&session, &HubSession::respondingChanged, this, &HubWindow::UpdateBanner);
    connect(&session, &HubSession::noticesChanged, this, &HubWindow::UpdateBanner);
    connect(&session, &HubSession::blocksMissingChanged, this, &HubWindow::UpdateBanner);
    connect(&session, &HubSession::renamed, this, &HubWindow::OnRenamed);
    connect(&session, &HubSession::blocksChanged, this, [this] {
        if (openDialog && openDialogShowHub)
            openDialogShowHub();
    });
    connect(&session, &HubSession::baseInfoRead, this, [this](int result, const BaseInfo &info) {
        // Taken out and cleared before the call, because open may run a modal dialog and return
        // only when it closes. A callback left in place would make RequestBaseInfo ignore requests
        // until then.
        auto open = std::move(baseInfoWanted);
        baseInfoWanted = nullptr;
        if (open)
            open(result == 0 ? &info : nullptr);
    });
}

// The session is a member, destroyed after this body but after members such as pendingRename too.
// Without the disconnect, a signal sent as it ends could reach slots that use them.
HubWindow::~HubWindow()
{
    // The session ends its requests, releases the hub and closes it as it goes.
    disconnect(&session, nullptr, this, nullptr);
}

// Call once per window: each call adds connections, so a second would run callbacks twice. They
// are connected before Open so that no early result is missed.
void HubWindow::OpenHub(const HubInfo &info, std::function<void()> showStatus, std::function<void()> showSilent)
{
    connect(&session, &HubSession::statusRead, this, [showStatus](bool ok) {
        if (ok)
            showStatus();
    });
    connect(&session, &HubSession::respondingChanged, this, [showSilent](bool responding) {
        if (!responding)
            showSilent();
    });
    session.Open(info, TimingPolicy::RefreshPeriodMs());
    ShowListedTitle();
    // A view opened before it is shown starts inactive; showEvent activates the session later.
    session.SetActive(isVisible());
    UpdateBanner();
}

void HubWindow::InitWindow(const QString &icon, const QSize &size)
{
    setWindowIcon(QIcon(icon));
    setStyleSheet(hubApp->WindowStyleSheet());
    setFixedSize(size);
}

void HubWindow::RequestBaseInfo(std::function<void(const BaseInfo *)> open)
{
    // The waiting callback doubles as the mark of a request under way. A second caller's callback
    // is dropped, and the mark goes when baseInfoRead arrives, whatever its result.
    if (baseInfoWanted)
        return;
    baseInfoWanted = std::move(open);
    session.RequestBaseInfo();
}

int HubWindow::Rename(QString name)
{
    if (!session.Device().IsOpen())
        return 1;
    if (name == pendingRename)
        return 0;
    pendingRename = name;
    session.RequestRename(name);
    return 0;
}

void HubWindow::OnRenamed(const QString &name, int result)
{
    // Only the answer to the newest name clears it: after asking for "A" and then "B", the answer
    // for "A" leaves "B" pending.
    if (name == pendingRename)
        pendingRename.clear();
    if (result == 0)
        setWindowTitle(Hub().Identity().nameText());
    emit renamed(name, result);
}

void HubWindow::HubMissing()
{
    session.MarkMissing();
}

void HubWindow::HubListed(const HubInfo &record)
{
    const QString name = record.nameText();
    // A listing that repeats the known name leaves the title alone, so one that OnRenamed set to
    // the bare name stays that way.
    if (name == Hub().Identity().nameText())
        return;
    Hub().TakeName(name);
    ShowListedTitle();
}

void HubWindow::ShowListedTitle()
{
    const HubInfo &identity = Hub().Identity();
    setWindowTitle(QStringLiteral("%1 - %2").arg(identity.nameText(), FormatSerial(identity.serial)));
}

QString HubWindow::BannerText() const
{
    // isHidden looks at the banner's own state; isVisible would also be false whenever the window
    // itself is not shown.
    return banner->isHidden() ? QString() : banner->text();
}

// The first matching state wins, so only one message shows: a refused write hides a missing
// configuration, and a silent hub hides both.
void HubWindow::UpdateBanner()
{
    QString text;
    if (!session.IsResponding()) {
        text = tr("Hub not responding \u2013 retrying");
        const QString notice = session.PortNotice();
        if (!notice.isEmpty())
            text += QLatin1Char('\n') + notice;
    }
    else if (session.IsStatusStale())  // never read, or too old to show as the hub's state now
        text = tr("Connecting to the hub\u2026");
    else if (session.IsWriteRefused())
        text = tr("The hub refused the last change");
    else if (session.IsWriteNotTaken())
        text = tr("The hub did not take the last change");
    else if (session.MissingBlocks() == HubSession::Missing::Config)
        text = tr("The hub does not send its configuration \u2013 retrying");
    else if (session.MissingBlocks() == HubSession::Missing::Timing)
        text = tr("The hub does not send its timing records \u2013 retrying");
    else if (session.IsChangedElsewhere())
        text = tr("Changed on the hub from elsewhere");
    // Done before the early return below, so that a notice that has cleared is hidden in the
    // dialog too. States that are not about a change, such as connecting, pass an empty text.
    UpdateDialogNotice(session.IsWriteRefused() || session.IsWriteNotTaken() || session.IsChangedElsewhere() ? text
                                                                                                               : QString());
    if (text.isEmpty()) {
        banner->hide();
        return;
    }
    banner->setText(text);
    // A long notice wraps within the view rather than running off its sides.
    banner->setWordWrap(text.contains(QLatin1Char('\n')));
    // Set before adjustSize, which respects the limit. A view 700 wide allows 660, one 220 wide
    // still allows 200.
    banner->setMaximumWidth(qMax(200, width() - 40));
    banner->adjustSize();
    // Over the middle of the chassis, clear of the lines under it.
    banner->move((width() - banner->width()) / 2, height() * 2 / 5 - banner->height() / 2);
    banner->raise();
    banner->show();
}

void HubWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    session.SetActive(true);
    // The status may have grown too old while the window was hidden.
    UpdateBanner();
}

TrendWindow *HubWindow::ShowTrends()
{
    // The QPointer turns null when the trend window is deleted, so the next call makes a new one;
    // until then the same window is reused.
    if (!trends) {
        trends = new TrendWindow(session.History(), windowTitle(), this);
        connect(&session, &HubSession::statusRead, trends, &TrendWindow::Refresh);
        connect(this, &QWidget::windowTitleChanged, trends, &TrendWindow::SetHubTitle);
    }
    trends->show();
    trends->raise();
    return trends;
}

void HubWindow::contextMenuEvent(QContextMenuEvent *event)
{
    ShowTrends();
    event->accept();
}

void HubWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window still counts as shown.
    if (!isVisible())
        session.SetActive(false);
}

// Blocks until the dialog closes. There is room for one open dialog, so calls must not nest.
int HubWindow::RunDialog(QDialog *dialog, int kind, std::function<void()> update, std::function<void()> showHub)
{
    openDialog = dialog;
    openDialogKind = kind;
    openDialogUpdate = std::move(update);
    openDialogShowHub = std::move(showHub);
    // With openDialog set, a write notice that already stands appears on the new dialog at once.
    UpdateBanner();
    const int result = Modal::exec(dialog);
    // The callbacks refer to a dialog on the caller's stack, so everything about it is cleared
    // before the caller's frame ends.
    openDialog = nullptr;
    dialogNotice = nullptr;  // a child of the dialog, gone with it
    openDialogKind = 0;
    openDialogUpdate = nullptr;
    openDialogShowHub = nullptr;
    return result;
}

void HubWindow::UpdateDialogNotice(const QString &text)
{
    if (!openDialog)
        return;
    // Made anew for each dialog, on the first update while it runs, and then reused.
    if (!dialogNotice) {
        dialogNotice = new QLabel(openDialog);
        dialogNotice->setObjectName(QStringLiteral("DialogNotice"));
        dialogNotice->setAlignment(Qt::AlignCenter);
        dialogNotice->setStyleSheet(banner->styleSheet());
        // Clicks pass through to the controls the notice covers.
        dialogNotice->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (text.isEmpty()) {
        dialogNotice->hide();
        return;
    }
    dialogNotice->setText(text);
    dialogNotice->adjustSize();
    // Along the dialog's lower edge, where it covers the least of what the operator edits.
    dialogNotice->move((openDialog->width() - dialogNotice->width()) / 2,
                       openDialog->height() - dialogNotice->height() - 6);
    dialogNotice->raise();
    dialogNotice->show();
}

void HubWindow::UpdateOpenDialog()
{
    // Kind 0 counts as no dialog here.
    if (openDialog && openDialogKind != 0 && openDialogUpdate)
        openDialogUpdate();
}

// ---- module dialogs ----------------------------------------------------------------------
// Each dialog works on records filled from the device and runs through RunDialog(), which keeps
// it as the open dialog so that each refresh reaches its status page. Its answers come back
// through the slots below while it runs.

void HubWindow::OpenBaseDialog()
{
    if (!CanConfigure())
        return;
    RequestBaseInfo([this](const BaseInfo *baseInfo) { RunBaseDialog(baseInfo); });
}

void HubWindow::RunBaseDialog(const BaseInfo *baseInfo)
{
    // The answer can arrive after the operator closed the window: then nothing opens.
    if (!isVisible())
        return;
    BaseCfg cfg = dialogs.fillBase(Hub(), baseInfo);
    TimingRecord timing;
    Hub().GetTimingRecord(0, &timing);
    // The dialog is given the addresses of cfg and timing, which are declared before it and so
    // outlive it.
    BaseCfgDialog dialog(&cfg, &timing, &Hub().GetStatusBlock(), this);
    connect(&dialog, &BaseCfgDialog::baseConfigure, this, &HubWindow::BaseConfiguration);
    connect(&dialog, &BaseCfgDialog::baseTimeConfigure, this, &HubWindow::TimingConfiguration);
    // Copied, with a flag for a missing answer, so that later refreshes do not depend on the
    // signal's argument while the dialog runs.
    const BaseInfo info = baseInfo ? *baseInfo : BaseInfo();
    const bool told = baseInfo != nullptr;
    RunDialog(&dialog, BaseDialogKind, [this, &dialog] { dialog.UpdateStatus(&Hub().GetStatusBlock()); },
              [this, &dialog, info, told] {
                  BaseCfg hub = dialogs.fillBase(Hub(), told ? &info : nullptr);
                  TimingRecord record;
                  Hub().GetTimingRecord(0, &record);
                  dialog.ShowHub(hub, record);
              });
}

void HubWindow::OpenHubDialog(int slot)
{
    // Timing record 0 is the base's, so slot 0 uses record 1 and slot 3 uses record 4.
    if (!CanConfigure(slot + 1))
        return;
    const HubCfg cfg = dialogs.fillHub(Hub(), slot);
    TimingRecord timing;
    Hub().GetTimingRecord(slot + 1, &timing);
    HubCfgDialog dialog(cfg, timing, Hub().GetStatusBlock(), this);
    connect(&dialog, &HubCfgDialog::hubTimeConfigure, this, &HubWindow::TimingConfiguration);
    RunDialog(&dialog, Hub().GetModuleType(slot), [this, &dialog] { dialog.UpdateStatus(Hub().GetStatusBlock()); },
              [this, &dialog, slot] {
                  TimingRecord record;
                  Hub().GetTimingRecord(slot + 1, &record);
                  dialog.ShowHub(record);
              });
}

void HubWindow::OpenLEDDialog(int slot)
{
    if (!CanConfigure(slot + 1))
        return;
    // This record is a snapshot; when the hub's blocks change, the second callback below fills a
    // fresh one for the dialog.
    const LEDCfg cfg = DialogRecords::FillLEDCfg(Hub(), slot);
    TimingRecord timing;
    Hub().GetTimingRecord(slot + 1, &timing);
    LEDCfgDialog dialog(cfg, timing, Hub().GetStatusBlock(), this);
    connect(&dialog, &LEDCfgDialog::ledConfigure, this, &HubWindow::LEDConfiguration);
    connect(&dialog, &LEDCfgDialog::ledTimeConfigure, this, &HubWindow::TimingConfiguration);
    RunDialog(&dialog, MODULE_LIGHT_CONTROLLER, [this, &dialog] { dialog.UpdateStatus(Hub().GetStatusBlock()); },
              [this, &dialog, slot] {
                  TimingRecord record;
                  Hub().GetTimingRecord(slot + 1, &record);
                  dialog.ShowHub(DialogRecords::FillLEDCfg(Hub(), slot), record);
              });
}

void HubWindow::OpenBatteryDialog(int slot)
{
    // No timing index is given, since this dialog works without a timing record.
    if (!CanConfigure())
        return;
    const BatteryCfg cfg = DialogRecords::FillBatteryCfg(Hub(), slot);
    BatteryCfgDialog dialog(cfg, Hub().GetStatusBlock(), this);
    // Left unconnected, the dialog still opens and follows the status, but its answer changes
    // nothing.
    if (dialogs.batteryEdits)
        connect(&dialog, &BatteryCfgDialog::batteryConfigure, this, &HubWindow::BatteryConfiguration);
    RunDialog(&dialog, Hub().GetModuleType(slot), [this, &dialog] { dialog.UpdateStatus(Hub().GetStatusBlock()); },
              [this, &dialog, slot] { dialog.ShowHub(DialogRecords::FillBatteryCfg(Hub(), slot)); });
}

void HubWindow::BaseConfiguration(void *pBase)
{
    // The cast is unchecked, here and in the slots below: connect each slot only to a signal that
    // carries its own record type.
    dialogs.applyBase(Hub(), *static_cast<const BaseCfg *>(pBase));
    QueueConfig();
}

void HubWindow::TimingConfiguration(int nSlot, void *pTCfg)
{
    // The range is tested first, so CanEditTiming sees only valid indexes. The base dialog can
    // open without its timing record; its times are then dropped here.
    if (nSlot < 0 || nSlot >= HubDevice::kTimingRecords || !CanEditTiming(nSlot))
        return;
    DialogRecords::ApplyTimingEdit(Hub(), nSlot, *static_cast<const TimingRecord *>(pTCfg));
    QueueTiming();
}

void HubWindow::LEDConfiguration(void *pLED)
{
    const LEDCfg &record = *static_cast<const LEDCfg *>(pLED);
    // A slot outside the range changes nothing and queues no write.
    if (record[LEDCfg::Slot] < 0 || record[LEDCfg::Slot] >= StatusBlock::SLOT_COUNT)
        return;
    DialogRecords::ApplyLEDCfg(Hub(), record);
    QueueConfig();
}

void HubWindow::BatteryConfiguration(void *pBat)
{
    // A write is queued only when ApplyBatteryCfg returns true.
    if (DialogRecords::ApplyBatteryCfg(Hub(), *static_cast<const BatteryCfg *>(pBat)))
        QueueConfig();
}
