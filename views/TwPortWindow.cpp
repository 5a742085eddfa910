#include "views/TwPortWindow.h"

#include "devicelist/QPushButtonNF.h"
#include "firmware/FwUpdDlg.h"
#include "gui/Modal.h"
#include "gui/QHubApplication.h"
#include "hub/model/DialogRecords.h"
#include "hub/model/ModuleStatus.h"
#include "views/ChassisParts.h"
#include "views/StatusLamp.h"

#include <QLabel>

namespace {
// The twelve-port hub's base carries the port gate.
const HubWindow::ModuleDialogs twelveDialogs{DialogRecords::FillTwelveBaseCfg, DialogRecords::ApplyTwelveBaseCfg,
                                             DialogRecords::FillHubCfg, true};
} // namespace

TwPortWindow::TwPortWindow(const HubInfo &hubInfo, QWidget *parent) : HubWindow(twelveDialogs, parent)
{
    const int m = hubApp->Margin();
    const QSize frame = hubApp->FrameSize(16);
    const QSize base = hubApp->FrameSize(17);
    const QSize camera = hubApp->FrameSize(18);
    const QSize small = hubApp->FrameSize(19);
    const QSize lamp = hubApp->FrameSize(21);

    InitWindow(QStringLiteral(":/res/twp.png"), frame + QSize(2 * m, 2 * m));
    chassis = ChassisParts::MakeChassis(this, QStringLiteral("bkg-12p"), QRect(QPoint(m, m), frame));
    chassis->setObjectName(QStringLiteral("Chassis"));

    baseButton = ChassisParts::MakeModuleButton(this, QStringLiteral("BaseBtn"), QRect(QPoint(m, m), base),
                                                QStringLiteral("bd-tbase"));
    connect(baseButton, &QPushButton::clicked, this, &TwPortWindow::BaseConfig);

    // The two text buttons sit on the strip under the camera cage, in the program's button
    // style with side padding narrow enough for "Firmware upgrade..." in 135 pixels.
    const QPoint batteryAt(base.width() + 2 * m, base.height() - small.height() - 2 * m);
    const QString narrow = QStringLiteral("QPushButton { padding: 2px 3px; }");
    batteryButton = new QPushButtonNF(tr("Battery"), this);
    batteryButton->setObjectName(QStringLiteral("BatteryBtn"));
    batteryButton->setGeometry(QRect(batteryAt, small));
    batteryButton->setStyleSheet(narrow);
    batteryButton->hide();
    connect(batteryButton, &QPushButton::clicked, this, &TwPortWindow::BatteryConfig);

    firmwareButton = new QPushButtonNF(tr("Firmware upgrade..."), this);
    firmwareButton->setObjectName(QStringLiteral("FirmwareBtn"));
    firmwareButton->setGeometry(batteryAt.x() + m + 2 * small.width(), batteryAt.y(), small.width() * 3 / 2,
                                small.height());
    firmwareButton->setStyleSheet(narrow);
    firmwareButton->setVisible(hubApp->productionMode);
    connect(firmwareButton, &QPushButton::clicked, this, &TwPortWindow::FirmwareUpgrade);

    const QSize firstCamera = hubApp->ElementSize(18);
    const QSize firstPort = hubApp->ElementSize(20);
    const int portStep = hubApp->FrameSize(20).height();
    for (int i = 0; i < Cameras; ++i) {
        const QPoint at(firstCamera.width() + m + camera.width() * i, firstCamera.height() + m);
        cameraButtons[i] = ChassisParts::MakeModuleButton(this, QStringLiteral("CameraBtn%1").arg(i), QRect(at, camera),
                                                          QStringLiteral("bd-tcam"));
        connect(cameraButtons[i], &QPushButton::clicked, this, [this, i] { CameraConfig(i); });
        for (int k = 0; k < Ports; ++k)
            portLamps[i][k] = ChassisParts::MakeLamp(cameraButtons[i], QStringLiteral("PortLamp%1_%2").arg(i).arg(k),
                                                     QPoint(firstPort.width(), firstPort.height() + portStep * k), lamp);
    }

    OpenHub(hubInfo, [this] { OnRefreshStatus(); }, [this] { ShowSilent(); });
}

void TwPortWindow::OnRefreshStatus()
{
    // The battery button is decided by the first good read and stays.
    if (!layoutDone) {
        layoutDone = true;
        if (Hub().TwelveStatus().battery)
            batteryButton->show();
    }
    ShowPorts();
    UpdateOpenDialog();
}

void TwPortWindow::ShowPorts()
{
    const ModuleStatus::Twelve &twelve = Hub().TwelveStatus();
    for (int i = 0; i < Cameras; ++i) {
        if (!twelve.setsPorts[i])
            continue;
        for (int k = 0; k < Ports; ++k)
            portLamps[i][k]->setColour(twelve.ports[i][k]);
    }
}

void TwPortWindow::ShowSilent()
{
    // Nothing on screen may pass for the state of a hub that does not answer.
    for (auto &camera : portLamps)
        for (StatusLamp *port : camera)
            port->setColour(ModuleStatus::Lamp::Gray);
}

void TwPortWindow::BaseConfig()
{
    OpenBaseDialog();
}

void TwPortWindow::CameraConfig(int index)
{
    if (index >= 0 && index < Cameras)
        OpenHubDialog(index);
}

void TwPortWindow::BatteryConfig()
{
    // The battery, when the hub carries one, is in slot 3.
    OpenBatteryDialog(3);
}

void TwPortWindow::FirmwareUpgrade()
{
    // Outside the open-dialog bookkeeping: the upload dialog shows no module status. It works
    // on this view's hub session, so its blocks queue behind the view's own requests.
    FwUpdDlg dialog(Session(), this);
    Modal::exec(&dialog);
}
