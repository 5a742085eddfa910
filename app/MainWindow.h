#pragma once

#include "hub/wire/HubLink.h"
#include "hub/protocol/HubInfo.h"
#include "views/ViewFactory.h"

#include <QList>
#include <QWidget>

#include <mutex>

class QBtnToolbar;
class QCaptionToolbar;
class QLabel;
class QScrollArea;
class VXLabel;

// The program's first window: caption bar, the list of discovered hubs (one tile each) and
// the bar with the options and enumerate buttons. It opens the view of a hub whose tile is
// clicked, passes an edited name on to the hub and applies the general options.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxHubs = 8;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    int Count() const { return count; }
    VXLabel *Tile(int i) const { return i >= 0 && i < count ? tiles[i] : nullptr; }
    HubWindow *View(int i) const { return i >= 0 && i < maxHubs ? views[i] : nullptr; }
    // The hub listed at i as the last discovery found it; an open hub's identity is its view's.
    const HubInfo &Record(int i) const { return records[i]; }
    QBtnToolbar *ButtonBar() const { return buttonBar; }
    // A discovery runs in the background; the window keeps answering meanwhile.
    bool IsEnumerating() const { return enumerating; }
    // Hubs that answered the last discovery beyond the eight listed.
    int ExtraHubs() const { return extraHubs; }
    // True while a tile changes its hub's address; a discovery waits until it has ended.
    bool AddressChangeRunning() const;

    // Test seam: the height the window must keep within (0: the screen's available height).
    static void SetAvailableHeight(int pixels);

signals:
    // A discovery has ended and the list shows its hubs.
    void enumerated(int count);

public slots:
    void EnumerateDevices();
    void OpenDevice();
    void SystemConfiguration();
    void ShowMainWindow();
    int ShowMessageBox(QString text, int type);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyAdapterAndTrace();
    void discoveryFinished(const QVector<HubLink::Collected> &replies);
    void rediscoverAfterAddressChange();
    void addressChangeStateChanged();
    void showExtraHubs(int extra, bool atLeast);
    QRect availableArea() const;
    void fitToScreen();
    void layoutTiles();
    void parkViews();
    void reclaimViews();
    void destroyViews();
    void closeViewOf(VXLabel *tile);
    // Asks before closing while an edit has not reached its hub; true: close.
    bool confirmUnsentEdits();

    HubInfo records[maxHubs];
    HubWindow *views[maxHubs];
    int count = 0;
    QCaptionToolbar *captionBar = nullptr;
    QScrollArea *listScroll = nullptr;
    QLabel *listArea = nullptr;
    QLabel *moreHubs = nullptr;
    QBtnToolbar *buttonBar = nullptr;
    VXLabel *tiles[maxHubs];
    // Views whose hubs the last discovery did not find (or one under way has not yet), each
    // kept until its hub, by serial and address, is listed again.
    QList<HubWindow *> parked;
    bool enumerating = false;
    bool rediscoverPending = false;
    bool enumerateDeferred = false;
    int extraHubs = 0;
    QString shownPortNotice;  // what the link last said about port 9999, once shown
    quint64 discoveryTicket = 0;  // the link's discovery under way
};
