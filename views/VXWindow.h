#pragma once

#include "hub/HubInfo.h"
#include "views/HubWindow.h"

class QLabel;
class QPushButtonNF;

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
    void OnRefreshStatus();
    void SlotConfig();
    void BaseConfiguration(void *pBase);
    void LEDConfiguration(void *pLED);
    void TimingConfiguration(int nSlot, void *pTCfg);
    void BatteryConfiguration(void *pBat);

private:
    void ArrangeModules();
    void ShowStatus();
    void OpenBaseDialog();
    void OpenHubDialog(int slot);
    void OpenLEDDialog(int slot);
    void OpenBatteryDialog(int slot);
    bool IsSharedCameraHub(int slot);

    HubInfo info;
    QLabel *chassis = nullptr;
    QPushButtonNF *moduleButtons[Positions] = {};
    QLabel *statusTexts[Positions] = {};
    QLabel *statusLamps[Positions] = {};
    QLabel *secondLamps[Positions] = {};
    QLabel *portLamps[Positions][Ports] = {};
    QLabel *chargeLabels[Positions] = {};
    QLabel *baseSecondLamp = nullptr;
};
