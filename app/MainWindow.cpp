#include "app/MainWindow.h"

#include "app/CfgDialog.h"
#include "gui/Modal.h"
#include "app/QBtnToolbar.h"
#include "app/QCaptionToolbar.h"
#include "gui/QHubApplication.h"
#include "devicelist/VXLabel.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/wire/HubDiscovery.h"
#include "hub/wire/PacketTrace.h"
#include "hub/wire/TimingPolicy.h"

#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cstring>

namespace {

int availableHeightOverride = 0;

} // namespace

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    setWindowIcon(QIcon(QStringLiteral(":/res/jw-icon.png")));
    setWindowTitle(tr("ZOQ Hub Control"));
    setMinimumSize(hubApp->FrameSize(0));
    setMaximumWidth(hubApp->FrameSize(0).width());
    setStyleSheet(hubApp->WindowStyleSheet());

    captionBar = new QCaptionToolbar(this);

    // The tiles scroll under a finger when more of them are listed than the screen holds;
    // the bars stay in reach. No frame and no scroll bars: it reads as the window itself.
    listScroll = new QScrollArea(this);
    listScroll->setObjectName(QStringLiteral("listScroll"));
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listScroll->setWidgetResizable(true);
    listScroll->setMinimumSize(hubApp->FrameSize(2));
    listScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    listArea = new QLabel;
    listArea->setObjectName(QStringLiteral("listArea"));
    listScroll->setWidget(listArea);
    QScroller::grabGesture(listScroll->viewport(), QScroller::LeftMouseButtonGesture);

    // Says that more hubs answered than the list shows.
    moreHubs = new QLabel(this);
    moreHubs->setObjectName(QStringLiteral("moreHubs"));
    moreHubs->setWordWrap(true);
    moreHubs->setTextFormat(Qt::PlainText);
    moreHubs->setStyleSheet(QStringLiteral("QLabel { color: #FFAA34; background: transparent; border: none; "
                                           "border-top: 1px solid #444; border-radius: 0px; padding: 4px 8px; }"));
    moreHubs->hide();

    buttonBar = new QBtnToolbar(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(captionBar);
    column->addWidget(listScroll);
    column->addWidget(moreHubs);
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
    if (!HubDiscovery::FindAdapter(hubApp->netAdapter, &address, nullptr))
        address = 0xFFFFFFFFu;
    HubDiscovery::SetAdapterFilter(address);
    PacketTrace::SetTrace(hubApp->localTrace != 0, QDir::homePath() + QStringLiteral("/jw_trace.txt"));
}

void MainWindow::ShowMainWindow()
{
    setWindowOpacity(1.0);
    EnumerateDevices();
}

// The discovery runs on the hub link; the list is rebuilt when it ends, and the window (open
// hub views included) keeps answering meanwhile.
void MainWindow::EnumerateDevices()
{
    // A second request while one runs (a double click on the enumerate button) is answered
    // by the discovery already under way.
    if (enumerating)
        return;
    // Rebuilding the list would end an address change half way: the discovery runs when
    // the change has reported its result.
    if (AddressChangeRunning()) {
        enumerateDeferred = true;
        return;
    }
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
    discoveryTicket = HubDiscovery::Start(this, [this](int, const QVector<HubLink::Collected> &replies) {
        if (enumerating)
            discoveryFinished(replies);
    });
    if (discoveryTicket == 0) {
        // No adapter to send from: an empty list, after the window has shown the wait.
        QTimer::singleShot(0, this, [this] {
            if (enumerating && discoveryTicket == 0)
                discoveryFinished({});
        });
    }
}

void MainWindow::discoveryFinished(const QVector<HubLink::Collected> &replies)
{
    discoveryTicket = 0;
    QApplication::restoreOverrideCursor();
    // Every reply the discovery keeps is decoded, so that the list can say how many hubs it
    // leaves out.
    HubInfo found[DISCOVERY_MAX_REPLIES];
    const int n = qBound(0, HubDiscovery::Records(replies, found, DISCOVERY_MAX_REPLIES), DISCOVERY_MAX_REPLIES);
    count = qMin(n, int(maxHubs));
    std::memcpy(static_cast<void *>(records), found, sizeof records);
    extraHubs = n - count;
    const bool full = n == DISCOVERY_MAX_REPLIES;
    reclaimViews();
    for (int i = 0; i < count; ++i) {
        tiles[i] = new VXLabel(records[i], listArea);
        connect(tiles[i], &VXLabel::clicked, this, &MainWindow::OpenDevice);
        connect(tiles[i], &VXLabel::addressChangeFinished, this, [this, tile = tiles[i]](bool changed) {
            if (!changed)
                return;
            // The hub no longer answers at its old address: its view would only keep asking.
            closeViewOf(tile);
            rediscoverAfterAddressChange();
        });
        connect(tiles[i], &VXLabel::changingAddressChanged, this, &MainWindow::addressChangeStateChanged);
        tiles[i]->show();
    }
    if (count > 0)
        layoutTiles();
    showExtraHubs(extraHubs, full);
    listScroll->verticalScrollBar()->setValue(0);
    fitToScreen();
    enumerating = false;
    emit enumerated(count);
    // Hubs that answer another program look absent here: say so once, not at every search.
    HubLink *link = HubLink::instance();
    const QString notice = link ? link->PortNotice() : QString();
    if (notice != shownPortNotice) {
        shownPortNotice = notice;
        if (!notice.isEmpty())
            ShowMessageBox(notice, 2);
    }
}

bool MainWindow::AddressChangeRunning() const
{
    for (int i = 0; i < count; ++i) {
        if (tiles[i] && tiles[i]->ChangingAddress())
            return true;
    }
    return false;
}

void MainWindow::addressChangeStateChanged()
{
    const bool running = AddressChangeRunning();
    buttonBar->BlockEnumerate(running ? tr("A hub's IP address is being changed; "
                                           "the devices can be enumerated again when the change has ended.")
                                      : QString());
    if (running || !enumerateDeferred)
        return;
    enumerateDeferred = false;
    // A successful change brings its own discovery once the hub has moved.
    if (!rediscoverPending)
        EnumerateDevices();
}

void MainWindow::showExtraHubs(int extra, bool atLeast)
{
    if (extra <= 0) {
        moreHubs->hide();
        moreHubs->clear();
        return;
    }
    QString text;
    if (atLeast)
        text = tr("At least %1 more hubs answered; choose an adapter under General options to narrow the search.")
                   .arg(extra);
    else if (extra == 1)
        text = tr("1 more hub answered; choose an adapter under General options to narrow the search.");
    else
        text = tr("%1 more hubs answered; choose an adapter under General options to narrow the search.").arg(extra);
    moreHubs->setText(text);
    moreHubs->show();
}

void MainWindow::SetAvailableHeight(int pixels)
{
    availableHeightOverride = qMax(0, pixels);
}

QRect MainWindow::availableArea() const
{
    QScreen *where = screen();
    QRect area = where ? where->availableGeometry() : QRect(QPoint(0, 0), hubApp->FrameSize(0));
    if (availableHeightOverride > 0)
        area.setHeight(availableHeightOverride);
    return area;
}

// The window grows with the list but never past the screen's available height, so that the
// bars stay in reach on a small touch panel; the list scrolls instead.
void MainWindow::fitToScreen()
{
    const QRect area = availableArea();
    const int frame = isVisible() ? frameGeometry().height() - height() : 0;
    const int limit = area.height() - frame;
    const int notice = moreHubs->isHidden() ? 0 : moreHubs->heightForWidth(width());
    const int bars = captionBar->minimumHeight() + buttonBar->minimumHeight() + notice;
    const int listMinimum = qMax(0, qMin(hubApp->FrameSize(2).height(), limit - bars));
    listScroll->setMinimumHeight(listMinimum);
    setMinimumHeight(bars + listMinimum);

    const int listed = listArea->layout() ? listArea->layout()->totalMinimumSize().height() : 0;
    const int wanted = qMin(limit, bars + qMax(listMinimum, listed));
    if (height() < wanted || height() > limit)
        resize(width(), qMax(minimumHeight(), wanted));

    if (!isVisible())
        return;
    const QRect outer = frameGeometry();
    int y = outer.y();
    if (outer.bottom() > area.bottom())
        y -= outer.bottom() - area.bottom();
    y = qMax(y, area.top());
    if (y != outer.y())
        move(outer.x(), y);
}

// A hub that takes a new address needs a moment before it answers there; the wait cursor
// shows it, and the window goes on meanwhile.
void MainWindow::rediscoverAfterAddressChange()
{
    if (rediscoverPending)
        return;
    rediscoverPending = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTimer::singleShot(TimingPolicy::RediscoverDelayMs(), this, [this] {
        rediscoverPending = false;
        QApplication::restoreOverrideCursor();
        EnumerateDevices();
    });
}

// Views belong to hubs, not to list positions: before a discovery every view leaves its
// position, and afterwards each goes back to the position where its hub is now listed.
void MainWindow::parkViews()
{
    for (HubWindow *&view : views) {
        if (!view)
            continue;
        parked.append(view);
        view = nullptr;
    }
}

void MainWindow::reclaimViews()
{
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < parked.size(); ++k) {
            const HubInfo &hub = parked[k]->Hub().Identity();
            if (hub.serial == records[i].serial && hub.hubAddress == records[i].hubAddress) {
                views[i] = parked.takeAt(k);
                views[i]->HubListed(records[i]);
                break;
            }
        }
    }
    // A hub missing from this discovery may only have missed it: its view stays where it is
    // and says that the hub does not answer, until the hub answers again.
    for (HubWindow *view : qAsConst(parked))
        view->HubMissing();
}

void MainWindow::layoutTiles()
{
    delete listArea->layout();
    auto *list = new QVBoxLayout(listArea);
    const int m = hubApp->Margin();
    list->setContentsMargins(m, m, m, m);
    // The list area is a label, whose own minimum ignores its layout: the layout sets it, so
    // that the scroll area scrolls rather than squeezing the tiles.
    list->setSizeConstraint(QLayout::SetMinimumSize);
    for (int i = 0; i < count; ++i) {
        if (tiles[i])
            list->addWidget(tiles[i]);
    }
    list->addStretch();
    list->activate();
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
        HubWindow *view = ViewFactory::Create(records[i]);
        views[i] = view;
        connect(view, &HubWindow::showMessage, this, &MainWindow::ShowMessageBox);
    }
    HubWindow *view = views[i];
    if (view->isMinimized())
        view->showNormal();
    else
        view->show();

    // A name edited in the tile goes to the hub, which answers later; once it took the name
    // the hub's identity has it, and until then the next opening asks again.
    const QString name = tile->Name();
    if (name != view->Hub().Identity().nameText())
        view->Rename(name);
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
    return Modal::message(this, text, type);
}

void MainWindow::destroyViews()
{
    // Every view goes off screen and stops asking its hub first; then each is destroyed,
    // which waits for its last exchange. A silent hub holds up the end by one time-out, not
    // one per view.
    for (HubWindow *view : views) {
        if (view) {
            view->close();
            view->Session().BeginClose();
        }
    }
    for (HubWindow *view : qAsConst(parked)) {
        view->close();
        view->Session().BeginClose();
    }
    for (HubWindow *&view : views) {
        delete view;
        view = nullptr;
    }
    qDeleteAll(parked);
    parked.clear();
}

bool MainWindow::confirmUnsentEdits()
{
    QStringList hubs;
    for (HubWindow *view : views) {
        if (view && view->Session().HasUnsentEdits())
            hubs << view->Hub().Identity().nameText();
    }
    for (HubWindow *view : qAsConst(parked)) {
        if (view->Session().HasUnsentEdits())
            hubs << view->Hub().Identity().nameText();
    }
    if (hubs.isEmpty())
        return true;
    // Closing sends nothing more, so an edit still on its way would be lost without a word.
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    tr("Changes to %1 have not reached the hub yet.").arg(hubs.join(QStringLiteral(", "))),
                    QMessageBox::Cancel | QMessageBox::Discard, this);
    box.setInformativeText(tr("Wait for them, or close without sending them?"));
    box.button(QMessageBox::Cancel)->setText(tr("Wait"));
    box.button(QMessageBox::Discard)->setText(tr("Close Anyway"));
    box.setDefaultButton(QMessageBox::Cancel);
    return Modal::exec(&box) == QMessageBox::Discard;
}

void MainWindow::closeViewOf(VXLabel *tile)
{
    for (int i = 0; i < count; ++i) {
        if (tiles[i] != tile || !views[i])
            continue;
        HubWindow *view = views[i];
        views[i] = nullptr;
        view->close();
        delete view;
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!confirmUnsentEdits()) {
        event->ignore();
        return;
    }
    // What is left to wait for (a discovery, the views' last exchanges) happens off screen.
    hide();
    if (enumerating) {
        // its end is of no interest any more
        if (HubLink *link = HubLink::instance())
            link->Cancel(this, discoveryTicket);
        discoveryTicket = 0;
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

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitToScreen();
    // A window moved to another screen keeps within that one.
    if (QWindow *handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, &MainWindow::fitToScreen, Qt::UniqueConnection);
}
