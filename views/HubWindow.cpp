#include "views/HubWindow.h"

#include "dialogs/TrendWindow.h"
#include "gui/Modal.h"
#include "gui/QHubApplication.h"
#include "hub/NetHelpers.h"
#include "hub/TimingPolicy.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QHideEvent>
#include <QIcon>
#include <QLabel>

HubWindow::HubWindow(QWidget *parent) : QWidget(parent)
{
    banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("Banner"));
    banner->setAlignment(Qt::AlignCenter);
    banner->setStyleSheet(QStringLiteral("QLabel { background: rgba(20, 20, 20, 220); color: #FFAA34; "
                                         "border: 1px solid #FFAA34; border-radius: 4px; padding: 10px 16px; "
                                         "font-weight: bold; }"));
    banner->hide();

    connect(&live, &LiveHub::statusRead, this, &HubWindow::UpdateBanner);
    connect(&live, &LiveHub::respondingChanged, this, &HubWindow::UpdateBanner);
    connect(&live, &LiveHub::writeRefusedChanged, this, &HubWindow::UpdateBanner);
    connect(&live, &LiveHub::blocksMissingChanged, this, &HubWindow::UpdateBanner);
    connect(&live, &LiveHub::renamed, this, &HubWindow::OnRenamed);
    connect(&live, &LiveHub::baseInfoRead, this, [this](int result, const BaseInfo &info) {
        auto open = std::move(baseInfoWanted);
        baseInfoWanted = nullptr;
        if (open)
            open(result == 0 ? &info : nullptr);
    });
}

HubWindow::~HubWindow()
{
    // The live hub ends its threads, releases the hub and closes it as it goes.
    disconnect(&live, nullptr, this, nullptr);
}

void HubWindow::OpenHub(const HubInfo &info, std::function<void()> showStatus, std::function<void()> showSilent)
{
    connect(&live, &LiveHub::statusRead, this, [showStatus](bool ok) {
        if (ok)
            showStatus();
    });
    connect(&live, &LiveHub::respondingChanged, this, [showSilent](bool responding) {
        if (!responding)
            showSilent();
    });
    live.Open(info, TimingPolicy::RefreshPeriodMs());
    live.SetActive(isVisible());
    UpdateBanner();
}

void HubWindow::InitWindow(const HubInfo &info, const QString &icon, const QSize &size)
{
    setWindowIcon(QIcon(icon));
    setStyleSheet(QStringLiteral("font: normal %1pt \"Helvetica\"; ").arg(hubApp->windowFontPt));
    setFixedSize(size);
    setWindowTitle(QStringLiteral("%1 - %2").arg(info.nameText(), FormatSerial(info.serial)));
}

void HubWindow::RequestBaseInfo(std::function<void(const BaseInfo *)> open)
{
    if (baseInfoWanted)
        return;
    baseInfoWanted = std::move(open);
    live.RequestBaseInfo();
}

int HubWindow::Rename(QString name)
{
    if (!live.Device().IsOpen())
        return 1;
    if (name == pendingRename)
        return 0;
    pendingRename = name;
    live.RequestRename(name);
    return 0;
}

void HubWindow::OnRenamed(const QString &name, int result)
{
    if (name == pendingRename)
        pendingRename.clear();
    if (result == 0)
        setWindowTitle(name);
    emit renamed(name, result);
}

void HubWindow::HubMissing()
{
    live.MarkMissing();
}

QString HubWindow::BannerText() const
{
    return banner->isHidden() ? QString() : banner->text();
}

void HubWindow::UpdateBanner()
{
    QString text;
    if (!live.IsResponding())
        text = tr("Hub not responding \u2013 retrying");
    else if (live.IsStatusStale())  // never read, or too old to show as the hub's state now
        text = tr("Connecting to the hub\u2026");
    else if (live.IsWriteRefused())
        text = tr("The hub refused the last change");
    else if (live.MissingBlocks() == LiveHub::Missing::Config)
        text = tr("The hub does not send its configuration \u2013 retrying");
    else if (live.MissingBlocks() == LiveHub::Missing::Timing)
        text = tr("The hub does not send its timing records \u2013 retrying");
    if (text.isEmpty()) {
        banner->hide();
        return;
    }
    banner->setText(text);
    banner->adjustSize();
    // Over the middle of the chassis, clear of the lines under it.
    banner->move((width() - banner->width()) / 2, height() * 2 / 5 - banner->height() / 2);
    banner->raise();
    banner->show();
}

void HubWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    live.SetActive(true);
    UpdateBanner();
}

TrendWindow *HubWindow::ShowTrends()
{
    if (!trends) {
        trends = new TrendWindow(live.History(), windowTitle(), this);
        connect(&live, &LiveHub::statusRead, trends, &TrendWindow::Refresh);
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
        live.SetActive(false);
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
