#include "app/MainWindow.h"

#include "app/CfgDialog.h"
#include "app/Modal.h"
#include "app/QBtnToolbar.h"
#include "app/QCaptionToolbar.h"
#include "app/QHubApplication.h"
#include "devicelist/VXLabel.h"
#include "hub/NetworkCmd.h"

#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <cstring>

namespace {

QString recordName(const HubInfo &record)
{
    return QString::fromLatin1(record.name, int(strnlen(record.name, sizeof record.name)));
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    setWindowIcon(QIcon(QStringLiteral(":/res/jw-icon.png")));
    setWindowTitle(tr("ZOQ Hub Control"));
    setMinimumSize(hubApp->FrameSize(0));
    setMaximumWidth(hubApp->FrameSize(0).width());
    setStyleSheet(QStringLiteral("font: normal %1pt \"Helvetica\"; ").arg(hubApp->windowFontPt));

    captionBar = new QCaptionToolbar(this);
    listArea = new QLabel(this);
    listArea->setObjectName(QStringLiteral("listArea"));
    listArea->setMinimumSize(hubApp->FrameSize(2));
    buttonBar = new QBtnToolbar(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(captionBar);
    column->addWidget(listArea);
    column->addWidget(buttonBar);

    connect(buttonBar, &QBtnToolbar::optionsPressed, this, &MainWindow::SystemConfiguration);
    connect(buttonBar, &QBtnToolbar::enumPressed, this, &MainWindow::EnumerateDevices);

    std::memset(static_cast<void *>(records), 0, sizeof records);
    for (int i = 0; i < maxHubs; ++i) {
        views[i] = nullptr;
        tiles[i] = nullptr;
    }
    count = 0;

    applyAdapterAndTrace();
}

MainWindow::~MainWindow()
{
    destroyViews();
}

void MainWindow::applyAdapterAndTrace()
{
    quint32 address = 0xFFFFFFFFu;
    if (!NetworkCmd::FindAdapter(hubApp->netAdapter, &address, nullptr))
        address = 0xFFFFFFFFu;
    NetworkCmd::SetAdapterFilter(address);
    NetworkCmd::SetTrace(hubApp->localTrace != 0, QDir::homePath() + QStringLiteral("/jw_trace.txt"));
}

void MainWindow::ShowMainWindow()
{
    setWindowOpacity(1.0);
    EnumerateDevices();
}

void MainWindow::EnumerateDevices()
{
    // A second request that arrives while the list is emptied (a double click on the
    // enumerate button) is answered by the discovery already under way.
    if (enumerating)
        return;
    QScopedValueRollback<bool> busy(enumerating, true);

    count = 0;
    for (VXLabel *&tile : tiles) {
        if (!tile)
            continue;
        // The tile may be the one whose click brought us here: let it finish first.
        tile->hide();
        tile->disconnect(this);
        tile->deleteLater();
        tile = nullptr;
    }
    parkViews();
    QCoreApplication::processEvents();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int found = NetworkCmd::DiscoverHubs(records, maxHubs);
    QApplication::restoreOverrideCursor();
    count = qBound(0, found, int(maxHubs));
    reclaimViews();
    if (count == 0)
        return;

    for (int i = 0; i < count; ++i) {
        tiles[i] = new VXLabel(records[i], listArea);
        connect(tiles[i], &VXLabel::clicked, this, &MainWindow::OpenDevice);
        tiles[i]->show();
    }
    layoutTiles();
}

// Views belong to hubs, not to list positions: before a discovery every view leaves its
// position, and afterwards each goes back to the position where its hub is now listed.
void MainWindow::parkViews()
{
    for (int i = 0; i < maxHubs; ++i) {
        if (!views[i])
            continue;
        parked.append({views[i], records[i].serial, records[i].hubAddress});
        views[i] = nullptr;
    }
}

void MainWindow::reclaimViews()
{
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < parked.size(); ++k) {
            if (parked[k].serial == records[i].serial && parked[k].address == records[i].hubAddress) {
                views[i] = parked.takeAt(k).view;
                break;
            }
        }
    }
    for (const ParkedView &p : qAsConst(parked))
        p.view->hide();
}

void MainWindow::layoutTiles()
{
    delete listArea->layout();
    auto *list = new QVBoxLayout(listArea);
    const int m = hubApp->Margin();
    list->setContentsMargins(m, m, m, m);
    for (int i = 0; i < count; ++i) {
        if (tiles[i])
            list->addWidget(tiles[i]);
    }
    list->addStretch();
    list->activate();

    // Eight tiles need more room than the list's minimum: grow the window rather than
    // squeeze the tiles.
    const int needed = captionBar->height() + qMax(listArea->minimumHeight(), list->totalMinimumSize().height())
                       + buttonBar->height();
    if (height() < needed)
        resize(width(), needed);
}

void MainWindow::OpenDevice()
{
    int i = 0;
    while (i < count && tiles[i] != sender())
        ++i;
    if (i >= count)
        return;
    VXLabel *tile = tiles[i];

    if (tile->AddressChanged()) {
        // The hub is taking its new address: give it time, then list the hubs again.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        WaitMs(3000);
        QApplication::restoreOverrideCursor();
        emit buttonBar->enumPressed();
        return;
    }

    if (!views[i]) {
        views[i] = ViewFactory::Create(records[i]);
        connect(views[i], &HubView::showMessage, this, &MainWindow::ShowMessageBox);
    }
    HubView *view = views[i];
    if (view->isMinimized())
        view->showNormal();
    else
        view->show();

    const QString name = tile->Name();
    if (name != recordName(records[i])) {
        if (view->Rename(name) == 0) {
            const QByteArray latin = name.toLatin1().left(int(sizeof records[i].name) - 1);
            std::memset(records[i].name, 0, sizeof records[i].name);
            std::memcpy(records[i].name, latin.constData(), size_t(latin.size()));
        }
    }
    view->raise();
}

void MainWindow::SystemConfiguration()
{
    CfgDialog dialog(hubApp->localTrace, hubApp->varUnits, hubApp->netAdapter, this);
    if (Modal::exec(&dialog) != 1)
        return;
    hubApp->netAdapter = dialog.AdapterText();
    hubApp->localTrace = dialog.Trace();
    hubApp->varUnits = dialog.Units();
    applyAdapterAndTrace();
    hubApp->SaveSettings();
    EnumerateDevices();
}

int MainWindow::ShowMessageBox(QString text, int type)
{
    return ShowMessageBoxOn(this, text, type);
}

int MainWindow::ShowMessageBoxOn(QWidget *parent, const QString &text, int type)
{
    QMessageBox box(parent);
    box.setStyleSheet(QStringLiteral("QPushButton { padding: 2px; min-width: 60px; min-height: 25px; }"));
    box.setWindowTitle(tr("ZOQ Hub Control"));
    // Texts may carry a hub's name, which comes from the network: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    static const char *const icons[] = {":/res/ico-err.png", ":/res/ico-inf.png", ":/res/ico-wrn.png"};
    if (type >= 0 && type <= 2)
        box.setIconPixmap(QPixmap(QLatin1String(icons[type])));
    return Modal::exec(&box);
}

void MainWindow::destroyViews()
{
    for (HubView *&view : views) {
        if (!view)
            continue;
        view->close();
        delete view;
        view = nullptr;
    }
    for (const ParkedView &p : qAsConst(parked)) {
        p.view->close();
        delete p.view;
    }
    parked.clear();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    destroyViews();
    hubApp->SaveSettings();
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (count > 0)
        layoutTiles();
}
