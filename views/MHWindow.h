#pragma once

#include "hub/protocol/HubInfo.h"
#include "hub/model/ModuleStatus.h"
#include "views/HubWindow.h"

#include <QStringList>

class QLabel;
class QPushButtonNF;
class StatusLamp;

// The mini hub: a top battery bay, the camera controller beside the base, and a bottom
// battery bay. It shows the camera ports, each battery's state and charge, and warns the
// operator once about each battery condition the hub reports.
class MHWindow : public HubWindow
{
    Q_OBJECT
public:
    explicit MHWindow(const HubInfo &info, QWidget *parent = nullptr);

    enum { Ports = 4, GaugeLamps = 5 };
    // Module clicks open their dialogs once the hub's blocks were read and the timing-mode
    // pulse has gone out, so that no edit is overtaken by the pulse's second write.
    bool Configurable() const { return CanConfigure() && pulseDone; }

public slots:
    void OnRefreshStatus();
    void BaseConfig();
    void HubConfig();
    void BatteryConfig();

private:
    // One battery bay: its button, the state line and the charge gauge.
    struct Bay {
        QPushButtonNF *button = nullptr;
        QLabel *text = nullptr;
        StatusLamp *gauge[GaugeLamps] = {};
    };

    void MakeBay(Bay &bay, const QString &name, int number, bool top);
    void PulseTimingMode();
    void ShowBatteries();
    void ShowMiniStatus(bool withMessages);
    void ShowWarnings(const QStringList &texts);
    void ShowSilent();

    QLabel *chassis = nullptr;
    QPushButtonNF *baseButton = nullptr;
    QPushButtonNF *cameraButton = nullptr;
    Bay topBay;
    Bay bottomBay;
    StatusLamp *portLamps[Ports] = {};
    ModuleStatus::BatteryMarks marks;
    int batteryCount = 0;
    // The pulse has been written: edits may start (none may be overtaken by its second write).
    bool pulseDone = false;
    bool pulseStarted = false;  // once per view
    // A battery message box is open; refreshes meanwhile keep counting but bring no further
    // message.
    bool warningOpen = false;
};
