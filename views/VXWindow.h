#pragma once

#include "hub/protocol/HubInfo.h"
#include "views/HubWindow.h"

class QLabel;
class QPushButtonNF;
class StatusLamp;

// The rack hub: a base module and four module slots, each shown as a picture with its
// lamps, with one status line per position under the chassis.
class VXWindow : public HubWindow
{
    Q_OBJECT
public:
    explicit VXWindow(const HubInfo &info, QWidget *parent = nullptr);
    ~VXWindow() override;

    enum { Positions = 5, Ports = 4 };

public slots:
    // A fresh status block is in the device: lamps and texts follow it, and so does the open
    // dialog's status page.
    void OnRefreshStatus();
    void SlotConfig();

private:
    void ShowSilent();
    void ArrangeModules();
    void ShowStatus();

    QLabel *chassis = nullptr;
    QPushButtonNF *moduleButtons[Positions] = {};
    QLabel *statusTexts[Positions] = {};
    StatusLamp *statusLamps[Positions] = {};
    StatusLamp *secondLamps[Positions] = {};
    StatusLamp *portLamps[Positions][Ports] = {};
    QLabel *chargeLabels[Positions] = {};
    StatusLamp *baseSecondLamp = nullptr;
};
