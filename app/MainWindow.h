#pragma once

#include "hub/HubInfo.h"
#include "views/ViewFactory.h"

#include <QList>
#include <QWidget>

class QBtnToolbar;
class QCaptionToolbar;
class QLabel;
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

    // Modal message box over parent: type 0 error, 1 information, 2 warning, other no icon.
    static int ShowMessageBoxOn(QWidget *parent, const QString &text, int type);

    int Count() const { return count; }
    VXLabel *Tile(int i) const { return i >= 0 && i < count ? tiles[i] : nullptr; }
    HubView *View(int i) const { return i >= 0 && i < maxHubs ? views[i] : nullptr; }
    const HubInfo &Record(int i) const { return records[i]; }
    QBtnToolbar *ButtonBar() const { return buttonBar; }

public slots:
    void EnumerateDevices();
    void OpenDevice();
    void SystemConfiguration();
    void ShowMainWindow();
    int ShowMessageBox(QString text, int type);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A view whose hub was not found by the last discovery, kept hidden until it returns.
    struct ParkedView {
        HubView *view;
        quint32 serial;
        quint32 address;
    };

    void applyAdapterAndTrace();
    void layoutTiles();
    void parkViews();
    void reclaimViews();
    void destroyViews();

    HubInfo records[maxHubs];
    HubView *views[maxHubs];
    int count = 0;
    QCaptionToolbar *captionBar = nullptr;
    QLabel *listArea = nullptr;
    QBtnToolbar *buttonBar = nullptr;
    VXLabel *tiles[maxHubs];
    QList<ParkedView> parked;
    bool enumerating = false;
};
