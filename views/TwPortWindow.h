#pragma once

#include "hub/protocol/HubInfo.h"
#include "views/HubWindow.h"

class QLabel;
class QPushButtonNF;
class StatusLamp;

// The twelve-port crash hub: the base at the left and three camera modules of four ports,
// with a button for the battery when the hub carries one and, in production mode, one for
// the firmware upload.
class TwPortWindow : public HubWindow
{
    Q_OBJECT
public:
    explicit TwPortWindow(const HubInfo &info, QWidget *parent = nullptr);

    enum { Cameras = 3, Ports = 4 };

public slots:
    void OnRefreshStatus();
    void BaseConfig();
    void CameraConfig(int index);
    void BatteryConfig();
    void FirmwareUpgrade();

private:
    void ShowPorts();
    void ShowSilent();

    QLabel *chassis = nullptr;
    QPushButtonNF *baseButton = nullptr;
    QPushButtonNF *cameraButtons[Cameras] = {};
    QPushButtonNF *batteryButton = nullptr;
    QPushButtonNF *firmwareButton = nullptr;
    StatusLamp *portLamps[Cameras][Ports] = {};
};
