#include "views/VXWindow.h"

#include "app/QHubApplication.h"
#include "devicelist/QPushButtonNF.h"
#include "dialogs/DialogRecords.h"
#include "hub/HubBlocks.h"
#include "hub/NetworkCmd.h"

#include <QLabel>

namespace {

enum LampColour { Gray, Green, Red, Blue };

const char *const lampStyles[] = {
    "QLabel { background: transparent; border-image: url(:/res/led_gray.png); }",
    "QLabel { background: transparent; border-image: url(:/res/led_green.png); }",
    "QLabel { background: transparent; border-image: url(:/res/led_red.png); }",
    "QLabel { background: transparent; border-image: url(:/res/led_blue.png); }",
};

void setLamp(QLabel *lamp, LampColour colour)
{
    lamp->setStyleSheet(QLatin1String(lampStyles[colour]));
}

QString moduleStyle(const char *picture)
{
    return QStringLiteral("QPushButton {background-color: transparent; background-image: url(:/res/%1.png); "
                          "background-position: center center; background-repeat:no-repeat; border:none;}"
                          "QPushButton:hover { border: 1px solid #FFAA34; border-radius: 3px; }")
        .arg(QLatin1String(picture));
}

const QString whiteBold = QStringLiteral("QLabel {border: none; background: transparent; color: #fff; font-weight:bold; }");

QString errorText(int code)
{
    return VXWindow::tr("Error 0x%1").arg(code, 2, 16, QLatin1Char('0'));
}

} // namespace

VXWindow::VXWindow(const HubInfo &hubInfo, QWidget *parent) : HubWindow(parent), info(hubInfo)
{
    const QSize frame = hubApp->FrameSize(7);
    const QSize text = hubApp->FrameSize(22);
    const QSize lamp = hubApp->FrameSize(21);

    setWindowIcon(QIcon(QStringLiteral(":/res/vx2.png")));
    setStyleSheet(QStringLiteral("font: normal %1pt \"Helvetica\"; ").arg(hubApp->windowFontPt));
    setFixedSize(frame.width(), frame.height() + text.height());

    chassis = new QLabel(this);
    chassis->setObjectName(QStringLiteral("bkg"));
    chassis->setGeometry(0, 0, frame.width(), frame.height());
    chassis->setStyleSheet(QStringLiteral("QLabel {border-image: url(:/res/%1.png); background-position: center center; "
                                          "background-repeat:no-repeat; }")
                               .arg(QStringLiteral("bkg")));

    setWindowTitle(QStringLiteral("%1 - %2").arg(hubInfo.nameText(), FormatSerial(hubInfo.serial)));

    // Buttons sit side by side from the base's corner; each slot starts where the last ended.
    const QPoint baseCorner(hubApp->ElementSize(8).width(), hubApp->ElementSize(8).height());
    int x = baseCorner.x();
    for (int p = 0; p < Positions; ++p) {
        const QSize size = hubApp->FrameSize(p == 0 ? 8 : 9);
        QPushButtonNF *button = new QPushButtonNF(this);
        button->setObjectName(QStringLiteral("ModuleBtn%1").arg(p));
        button->hide();
        button->setGeometry(x, baseCorner.y(), size.width(), size.height());
        button->setStyleSheet(moduleStyle(p == 0 ? "bd-base" : "bd-cam-l"));
        connect(button, &QPushButton::clicked, this, &VXWindow::SlotConfig);
        moduleButtons[p] = button;

        // The base's lamps stand at the right of its picture, a slot's at the left.
        const QSize lampPlace = hubApp->ElementSize(p == 0 ? 10 : 11);
        const int portTop = hubApp->ElementSize(13).height();
        const int portStep = hubApp->FrameSize(13).height();

        statusLamps[p] = new QLabel(button);
        statusLamps[p]->setObjectName(QStringLiteral("StatusLamp%1").arg(p));
        statusLamps[p]->setGeometry(lampPlace.width(), lampPlace.height(), lamp.width(), lamp.height());
        setLamp(statusLamps[p], Gray);

        secondLamps[p] = new QLabel(button);
        secondLamps[p]->setObjectName(QStringLiteral("SecondLamp%1").arg(p));
        secondLamps[p]->setGeometry(lampPlace.width(), lampPlace.height(), lamp.width(), lamp.height());
        setLamp(secondLamps[p], Gray);
        secondLamps[p]->hide();

        for (int k = 0; k < Ports; ++k) {
            QLabel *port = new QLabel(button);
            port->setObjectName(QStringLiteral("PortLamp%1_%2").arg(p).arg(k));
            port->setGeometry(lampPlace.width(), portTop + portStep * k, lamp.width(), lamp.height());
            setLamp(port, Gray);
            if (p == 0)
                port->hide();
            portLamps[p][k] = port;
        }

        const int chargeTop = 370;
        chargeLabels[p] = new QLabel(button);
        chargeLabels[p]->setObjectName(QStringLiteral("ChargeLbl%1").arg(p));
        chargeLabels[p]->setGeometry(0, hubApp->Scaled(chargeTop), text.width(), text.height());
        chargeLabels[p]->setStyleSheet(whiteBold);
        chargeLabels[p]->setAlignment(Qt::AlignCenter);
        chargeLabels[p]->hide();

        statusTexts[p] = new QLabel(tr("N/A"), this);
        statusTexts[p]->setObjectName(QStringLiteral("StatusText%1").arg(p));
        statusTexts[p]->setGeometry(x, frame.height(), text.width(), text.height());
        statusTexts[p]->setAlignment(Qt::AlignCenter);
        statusTexts[p]->setStyleSheet(whiteBold);

        x += size.width();
    }

    moduleButtons[0]->show();
    const QSize basePlace = hubApp->ElementSize(10);
    baseSecondLamp = new QLabel(moduleButtons[0]);
    baseSecondLamp->setObjectName(QStringLiteral("BaseSecondLamp"));
    baseSecondLamp->setGeometry(basePlace.width(), hubApp->ElementSize(11).height(), lamp.width(), lamp.height());
    setLamp(baseSecondLamp, Gray);

    hub.Open(info);

    // A hub that does not answer now keeps the static picture for the life of this view.
    if (hub.ReadStatus() != 0)
        return;

    hub.ReadConfig();
    hub.ReadTiming(0);
    for (int s = 0; s < 4; ++s) {
        if (hub.GetModuleType(s) != MODULE_NONE)
            hub.ReadTiming(s + 1);
    }

    layoutDone = true;
    ArrangeModules();
    ShowStatus();

    connect(&refreshThread, &VXThread::refreshedStatus, this, &VXWindow::OnRefreshStatus);
    StartRefresh();
    queueThread.Setup(&hub, 20);

    openDialog = nullptr;
    openDialogKind = 0;
}

VXWindow::~VXWindow()
{
    // No refresh may land on a half-destroyed view; the base class ends the threads.
    disconnect(&refreshThread, nullptr, this, nullptr);
}

void VXWindow::ArrangeModules()
{
    const QSize lamp = hubApp->FrameSize(21);
    for (int p = 1; p < Positions; ++p) {
        const int s = p - 1;
        QPushButtonNF *button = moduleButtons[p];
        button->hide();
        switch (hub.GetModuleType(s)) {
        case MODULE_LUMO_CAMERA_HUB:
            button->setStyleSheet(moduleStyle("bd-cam-l"));
            button->show();
            break;
        case MODULE_VIRA_CAMERA_HUB:
            button->setStyleSheet(moduleStyle("bd-cam-v"));
            button->show();
            break;
        case MODULE_LIGHT_CONTROLLER: {
            // The light controller's picture has its lamps a little further right and a
            // second lamp below the status lamp.
            const QSize place = hubApp->ElementSize(12);
            const int portTop = hubApp->ElementSize(14).height();
            const int portStep = hubApp->FrameSize(14).height();
            button->setStyleSheet(moduleStyle("bd-led"));
            statusLamps[p]->move(place.width(), place.height());
            secondLamps[p]->move(place.width(), hubApp->Scaled(90));
            secondLamps[p]->show();
            for (int k = 0; k < Ports; ++k)
                portLamps[p][k]->move(place.width(), portTop + portStep * k);
            button->show();
            break;
        }
        case MODULE_MINI_SERVER:
            button->setStyleSheet(moduleStyle("bd-svr"));
            button->show();
            break;
        case MODULE_RACK_BATTERY: {
            // Five lamps in a column form the charge gauge: port lamp 0 at the bottom, the
            // status lamp on top.
            const QSize bottom = hubApp->ElementSize(15);
            const int step = lamp.height() + hubApp->Scaled(2);
            button->setStyleSheet(moduleStyle("bd-bat"));
            for (int k = 0; k < Ports; ++k)
                portLamps[p][k]->move(bottom.width(), bottom.height() - step * k);
            statusLamps[p]->move(bottom.width(), bottom.height() - step * Ports);
            chargeLabels[p]->show();
            button->show();
            break;
        }
        default:
            break;
        }
    }
}

void VXWindow::ShowStatus()
{
    const StatusBlock &status = hub.GetStatusBlock();
    bool allOk = true;
    for (int s = 0; s < 4; ++s) {
        const int p = s + 1;
        const quint8 *entry = status.bytes + StatusBlock::slotOffset(s);
        const int type = entry[StatusBlock::SLOT_TYPE];
        if (type == MODULE_NONE) {
            statusTexts[p]->setText(tr("N/A"));
            setLamp(statusLamps[p], Gray);
            continue;
        }
        if (type == MODULE_RACK_BATTERY) {
            const quint8 level = entry[StatusBlock::RBAT_LEVEL];
            int lit = 5;
            if (level < 15)
                lit = 0;
            else if (level < 35)
                lit = 1;
            else if (level < 55)
                lit = 2;
            else if (level < 75)
                lit = 3;
            else if (level < 95)
                lit = 4;
            for (int g = 0; g < 5; ++g)
                setLamp(g < Ports ? portLamps[p][g] : statusLamps[p], g < lit ? Green : Gray);
            chargeLabels[p]->setText(QStringLiteral("%1%").arg(level));
            statusTexts[p]->setText(tr("OK"));
            continue;
        }

        const int error = entry[StatusBlock::SLOT_ERROR];
        if (error != 0) {
            statusTexts[p]->setText(errorText(error));
            setLamp(statusLamps[p], Gray);
            allOk = false;
        } else {
            statusTexts[p]->setText(tr("OK"));
            if (entry[StatusBlock::SLOT_GLOBAL_READY] == 0xFF) {
                setLamp(statusLamps[p], Green);
            } else {
                setLamp(statusLamps[p], Red);
                allOk = false;
            }
        }

        const bool light = type == MODULE_LIGHT_CONTROLLER;
        // A light controller with none of its four flags raised shows the blue lamp.
        setLamp(secondLamps[p], light && (entry[StatusBlock::SLOT_CONFIG_REGS] & 0x0F) == 0 ? Blue : Gray);

        const int ready = entry[StatusBlock::SLOT_PORT_READY];
        for (int k = 0; k < Ports; ++k) {
            const int v = (ready >> (2 * k)) & 3;
            LampColour colour = Gray;
            if (light)
                colour = v != 0 ? Green : Gray;
            else if (v == 2)
                colour = Green;
            else if (v == 1)
                colour = Red;
            setLamp(portLamps[p][k], colour);
        }
    }

    const int baseError = status.u8(StatusBlock::ERROR);
    if (baseError == 0) {
        statusTexts[0]->setText(tr("OK"));
        setLamp(statusLamps[0], status.u8(StatusBlock::READY) == 0xFF && allOk ? Green : Red);
        setLamp(baseSecondLamp, Gray);
    } else {
        statusTexts[0]->setText(baseError == 16 ? tr("No modules") : errorText(baseError));
        setLamp(statusLamps[0], Gray);
        setLamp(baseSecondLamp, Red);
    }
}

void VXWindow::OnRefreshStatus()
{
    if (!isVisible())
        return;
    if (hub.ReadStatus() != 0)
        return;
    if (!layoutDone) {
        layoutDone = true;
        ArrangeModules();
    }
    ShowStatus();
    UpdateOpenDialog();
}

void VXWindow::SlotConfig()
{
    int p = 0;
    while (p < Positions && sender() != moduleButtons[p])
        ++p;
    if (p == Positions)
        return;
    if (p == 0) {
        OpenBaseDialog();
        return;
    }
    const int s = p - 1;
    switch (hub.GetModuleType(s)) {
    case MODULE_LUMO_CAMERA_HUB:
    case MODULE_VIRA_CAMERA_HUB:
        OpenHubDialog(s);
        break;
    case MODULE_LIGHT_CONTROLLER:
        OpenLEDDialog(s);
        break;
    case MODULE_RACK_BATTERY:
        OpenBatteryDialog(s);
        break;
    default:
        break;
    }
}

// The module dialogs take their records by value and run through RunDialog(), which keeps
// them as the open dialog so that each refresh reaches their status page; a dialog that is
// not part of the program yet leaves its module's click without a window.
void VXWindow::OpenBaseDialog()
{
    BaseCfg cfg = DialogRecords::FillBaseCfg(hub, info.kind);
    TimingRecord timing;
    hub.GetTimingRecord(0, &timing);
    Q_UNUSED(cfg)
    Q_UNUSED(timing)
}

void VXWindow::OpenHubDialog(int slot)
{
    HubCfg cfg = DialogRecords::FillHubCfg(hub, slot);
    TimingRecord timing;
    hub.GetTimingRecord(slot + 1, &timing);
    Q_UNUSED(cfg)
    Q_UNUSED(timing)
}

void VXWindow::OpenLEDDialog(int slot)
{
    LEDCfg cfg = DialogRecords::FillLEDCfg(hub, slot);
    TimingRecord timing;
    hub.GetTimingRecord(slot + 1, &timing);
    Q_UNUSED(cfg)
    Q_UNUSED(timing)
}

void VXWindow::OpenBatteryDialog(int slot)
{
    BatteryCfg cfg = DialogRecords::FillBatteryCfg(hub, slot);
    Q_UNUSED(cfg)
}

void VXWindow::BaseConfiguration(void *pBase)
{
    const BaseCfg &r = *static_cast<const BaseCfg *>(pBase);
    hub.SetCloneMode(r[10]);
    hub.SetShockTrigger(r[5], r[6]);
    hub.SetSyncOutMode(r[3]);
    hub.SetMotionTrigger(r[7]);
    hub.SetPtpTimeSource(r[8]);
    hub.SetBootOption(r[9]);
    // Light controllers follow the base: timing mode for the base's own clocks, sync mode
    // for an external signal.
    if (r[1] != hub.GetTimingMode()) {
        for (int s = 0; s < 4; ++s) {
            if (hub.GetModuleType(s) == MODULE_LIGHT_CONTROLLER)
                hub.SetLedSyncMode(s, r[1] < 5 ? 4 : 2);
        }
    }
    if (r[1] < 5) {
        hub.SetTimingMode(r[1]);
        hub.SetSyncInput(0);
    } else {
        hub.SetSyncInput(r[1] - 5);
        hub.SetTimingMode(r[2] + 5);
    }
    QueueConfig();
}

void VXWindow::LEDConfiguration(void *pLED)
{
    const LEDCfg &r = *static_cast<const LEDCfg *>(pLED);
    const int s = r[0];
    if (s < 0 || s > 3)
        return;
    hub.SetLedGate(s, r[1]);
    hub.SetLedGateMode(s, r[2]);
    hub.SetLedGateTime(s, r[3]);
    hub.SetLedSyncMode(s, r[4]);
    QueueConfig();
}

void VXWindow::BatteryConfiguration(void *pBat)
{
    const BatteryCfg &r = *static_cast<const BatteryCfg *>(pBat);
    if (r[0] < 0 || r[0] > 3)
        return;
    hub.SetBatteryMode(r[0], r[1]);
    QueueConfig();
}

bool VXWindow::IsSharedCameraHub(int slot)
{
    const int type = hub.GetModuleType(slot);
    return (type == MODULE_LUMO_CAMERA_HUB || type == MODULE_VIRA_CAMERA_HUB) && (hub.GetModuleRev(slot) >> 4) == 1;
}

void VXWindow::TimingConfiguration(int nSlot, void *pTCfg)
{
    if (nSlot < 0 || nSlot > 4)
        return;
    const TimingRecord &record = *static_cast<const TimingRecord *>(pTCfg);
    hub.SetTimingRecord(nSlot, &record);
    // Camera hubs that share one timing, and every slot in clone mode, carry the same record.
    if (nSlot > 0) {
        const bool clone = hub.GetCloneMode() != 0;
        if (clone || IsSharedCameraHub(nSlot - 1)) {
            for (int i = 1; i <= 4; ++i) {
                if (i != nSlot && (clone || IsSharedCameraHub(i - 1)))
                    hub.SetTimingRecord(i, &record);
            }
        }
    }
    QueueTiming();
}
