#include "app/MainWindow.h"

#include "app/CfgDialog.h"
#include "gui/Modal.h"
#include "app/QBtnToolbar.h"
#include "app/QCaptionToolbar.h"
#include "gui/QHubApplication.h"
#include "devicelist/VXLabel.h"
#include "hub/NetworkCmd.h"

#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QThread>
#include <QTimer>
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
    waitForDiscovery();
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

// The discovery runs in a thread of its own; the list is rebuilt when it ends, and the window
// (open hub views included) keeps answering meanwhile.
void MainWindow::EnumerateDevices()
{
    // A second request while one runs (a double click on the enumerate button) is answered
    // by the discovery already under way.
    if (enumerating)
        return;
    enumerating = true;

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

    QApplication::setOverrideCursor(Qt::WaitCursor);
    discovery = QThread::create([this] {
        HubInfo found[maxHubs];
        const int n = NetworkCmd::DiscoverHubs(found, maxHubs);
        std::lock_guard<std::mutex> guard(discoveredLock);
        std::memcpy(static_cast<void *>(discovered), found, sizeof found);
        discoveredCount = qBound(0, n, int(maxHubs));
    });
    discovery->setObjectName(QStringLiteral("Discovery"));
    connect(discovery, &QThread::finished, this, &MainWindow::discoveryFinished);
    discovery->start();
}

void MainWindow::waitForDiscovery()
{
    if (!discovery)
        return;
    discovery->wait();
    delete discovery;
    discovery = nullptr;
}

void MainWindow::discoveryFinished()
{
    if (!discovery)
        return;
    waitForDiscovery();
    QApplication::restoreOverrideCursor();
    {
        std::lock_guard<std::mutex> guard(discoveredLock);
        std::memcpy(static_cast<void *>(records), discovered, sizeof records);
        count = discoveredCount;
    }
    reclaimViews();
    for (int i = 0; i < count; ++i) {
        tiles[i] = new VXLabel(records[i], listArea);
        connect(tiles[i], &VXLabel::clicked, this, &MainWindow::OpenDevice);
        connect(tiles[i], &VXLabel::addressChangeFinished, this, [this](bool changed) {
            if (changed)
                rediscoverAfterAddressChange();
        });
        tiles[i]->show();
    }
    if (count > 0)
        layoutTiles();
    enumerating = false;
    emit enumerated(count);
}

// A hub that takes a new address needs a moment before it answers there; the wait cursor
// shows it, and the window goes on meanwhile.
void MainWindow::rediscoverAfterAddressChange()
{
    if (rediscoverPending)
        return;
    rediscoverPending = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTimer::singleShot(3000, this, [this] {
        rediscoverPending = false;
        QApplication::restoreOverrideCursor();
        EnumerateDevices();
    });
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
    // A hub missing from this discovery may only have missed it: its view stays where it is
    // and says that the hub does not answer, until the hub answers again.
    for (const ParkedView &p : qAsConst(parked))
        p.view->HubMissing();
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
        rediscoverAfterAddressChange();
        return;
    }

    if (!views[i]) {
        HubView *view = ViewFactory::Create(records[i]);
        views[i] = view;
        connect(view, &HubView::showMessage, this, &MainWindow::ShowMessageBox);
        connect(view, &HubView::renamed, this,
                [this, view](const QString &name, int result) { viewRenamed(view, name, result); });
    }
    HubView *view = views[i];
    if (view->isMinimized())
        view->showNormal();
    else
        view->show();

    // The hub answers the rename later; the record takes the name once it has (viewRenamed).
    const QString name = tile->Name();
    if (name != recordName(records[i]))
        view->Rename(name);
    view->raise();
}

void MainWindow::viewRenamed(HubView *view, const QString &name, int result)
{
    if (result != 0)
        return; // the record keeps its old name, so the next opening tries again
    for (int i = 0; i < count; ++i) {
        if (views[i] != view)
            continue;
        const QByteArray latin = name.toLatin1().left(int(sizeof records[i].name) - 1);
        std::memset(records[i].name, 0, sizeof records[i].name);
        std::memcpy(records[i].name, latin.constData(), size_t(latin.size()));
    }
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
    return Modal::message(this, text, type);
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
    if (discovery) {
        waitForDiscovery();
        QApplication::restoreOverrideCursor();
        enumerating = false;
    }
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
