/*
 * Shows a rack hub as a row of module buttons with lamps, with a line of text under each, and
 * opens the dialog that suits the module clicked. The constructor builds the widgets for every
 * position before anything is known of the hub, then starts the reads through OpenHub. The first
 * status picks the picture and lamp places for each slot; that status and the later ones then set
 * colours and texts. Position 0 is the base and position p stands for hub slot p - 1, an offset
 * that arranging, showing and clicking must share.
 */
#include "views/VXWindow.h"

#include "gui/QHubApplication.h"
#include "devicelist/QPushButtonNF.h"
#include "hub/model/DialogRecords.h"
#include "hub/model/ModuleStatus.h"
#include "views/ChassisParts.h"
#include "views/StatusLamp.h"

#include <QLabel>

namespace {
using Lamp = ModuleStatus::Lamp;
using ChassisParts::MakeLamp;
using ChassisParts::ModuleStyle;

// The rack's base takes the light controllers along when its sync source changes.
const HubWindow::ModuleDialogs rackDialogs{
    [](const HubDevice &hub, const BaseInfo *baseInfo) {
        // The record filler needs the hub kind as well, so the lambda reads it from the hub's
        // identity to fit the two-argument callback.
        return DialogRecords::FillBaseCfg(hub, int(hub.Identity().kind), baseInfo);
    },
    DialogRecords::ApplyBaseCfg, DialogRecords::FillHubCfg, true};
} // namespace

VXWindow::VXWindow(const HubInfo &hubInfo, QWidget *parent) : HubWindow(rackDialogs, parent)
{
    const QSize frame = hubApp->FrameSize(7);
    const QSize text = hubApp->FrameSize(22);
    const QSize lamp = hubApp->FrameSize(21);

    // The extra height below the chassis picture holds the row of status texts.
    InitWindow(QStringLiteral(":/res/vx2.png"), QSize(frame.width(), frame.height() + text.height()));
    chassis = ChassisParts::MakeChassis(this, QStringLiteral("bkg"), QRect(QPoint(0, 0), frame));
    chassis->setObjectName(QStringLiteral("bkg"));

    // Buttons sit side by side from the base's corner; each slot starts where the last ended.
    const QPoint baseCorner(hubApp->ElementSize(8).width(), hubApp->ElementSize(8).height());
    int x = baseCorner.x();
    for (int p = 0; p < Positions; ++p) {
        const QSize size = hubApp->FrameSize(p == 0 ? 8 : 9);
        QPushButtonNF *button =
            ChassisParts::MakeModuleButton(this, QStringLiteral("ModuleBtn%1").arg(p), QRect(QPoint(x, baseCorner.y()), size),
                                           p == 0 ? QStringLiteral("bd-base") : QStringLiteral("bd-cam-l"));
        // What a slot holds is unknown until the first status, so all buttons start hidden; the
        // base's is shown after the loop.
        button->hide();
        connect(button, &QPushButton::clicked, this, &VXWindow::SlotConfig);
        moduleButtons[p] = button;

        // The base's lamps stand at the right of its picture, a slot's at the left.
        const QSize lampPlace = hubApp->ElementSize(p == 0 ? 10 : 11);
        const QPoint place(lampPlace.width(), lampPlace.height());
        const int portTop = hubApp->ElementSize(13).height();
        const int portStep = hubApp->FrameSize(13).height();

        statusLamps[p] = MakeLamp(button, QStringLiteral("StatusLamp%1").arg(p), place, lamp);
        // Starts on the same spot as the status lamp and stays hidden unless ArrangeModules finds
        // a light controller, which moves it clear and shows it.
        secondLamps[p] = MakeLamp(button, QStringLiteral("SecondLamp%1").arg(p), place, lamp);
        secondLamps[p]->hide();
        for (int k = 0; k < Ports; ++k) {
            StatusLamp *port = MakeLamp(button, QStringLiteral("PortLamp%1_%2").arg(p).arg(k),
                                        QPoint(place.x(), portTop + portStep * k), lamp);
            // The base has no ports to show, but its lamps are still created so that loops over
            // all positions, as in ShowSilent, meet no null pointer.
            if (p == 0)
                port->hide();
            portLamps[p][k] = port;
        }

        const int chargeTop = 370;
        chargeLabels[p] = new QLabel(button);
        chargeLabels[p]->setObjectName(QStringLiteral("ChargeLbl%1").arg(p));
        chargeLabels[p]->setGeometry(0, hubApp->Scaled(chargeTop), text.width(), text.height());
        chargeLabels[p]->setStyleSheet(ChassisParts::WhiteBoldStyle());
        chargeLabels[p]->setAlignment(Qt::AlignCenter);
        chargeLabels[p]->hide();

        // A child of the window, not of the button, so the text stays visible under a slot whose
        // button is hidden.
        statusTexts[p] = new QLabel(tr("N/A"), this);
        statusTexts[p]->setObjectName(QStringLiteral("StatusText%1").arg(p));
        statusTexts[p]->setGeometry(x, frame.height(), text.width(), text.height());
        statusTexts[p]->setAlignment(Qt::AlignCenter);
        statusTexts[p]->setStyleSheet(ChassisParts::WhiteBoldStyle());

        x += size.width();
    }

    moduleButtons[0]->show();
    // The base's second lamp shares the column of its status lamp but takes its height from the
    // place of the slots' status lamps.
    const QSize basePlace = hubApp->ElementSize(10);
    baseSecondLamp = MakeLamp(moduleButtons[0], QStringLiteral("BaseSecondLamp"),
                              QPoint(basePlace.width(), hubApp->ElementSize(11).height()), lamp);

    // The reads go to the hub link without waiting; the view arranges itself when the first status
    // arrives (and keeps asking while the hub is silent).
    OpenHub(hubInfo, [this] { OnRefreshStatus(); }, [this] { ShowSilent(); });
}

VXWindow::~VXWindow()
{
    // No status may land on a half-destroyed view; the session ends its requests.
    disconnect(&session, nullptr, this, nullptr);
}

// Runs once, on the first status. It moves and shows lamps and labels but never puts them back, so
// it relies on finding them as the constructor left them.
void VXWindow::ArrangeModules()
{
    const QSize lamp = hubApp->FrameSize(21);
    for (int p = 1; p < Positions; ++p) {
        const int s = p - 1;
        QPushButtonNF *button = moduleButtons[p];
        button->hide();
        switch (Hub().GetModuleType(s)) {
        case MODULE_LUMO_CAMERA_HUB:
            button->setStyleSheet(ModuleStyle(QStringLiteral("bd-cam-l")));
            button->show();
            break;
        case MODULE_VIRA_CAMERA_HUB:
            button->setStyleSheet(ModuleStyle(QStringLiteral("bd-cam-v")));
            button->show();
            break;
        case MODULE_LIGHT_CONTROLLER: {
            // The light controller's picture has its lamps a little further right and a
            // second lamp below the status lamp.
            const QSize place = hubApp->ElementSize(12);
            const int portTop = hubApp->ElementSize(14).height();
            const int portStep = hubApp->FrameSize(14).height();
            button->setStyleSheet(ModuleStyle(QStringLiteral("bd-led")));
            statusLamps[p]->move(place.width(), place.height());
            secondLamps[p]->move(place.width(), hubApp->Scaled(90));
            secondLamps[p]->show();
            for (int k = 0; k < Ports; ++k)
                portLamps[p][k]->move(place.width(), portTop + portStep * k);
            button->show();
            break;
        }
        case MODULE_MINI_SERVER:
            button->setStyleSheet(ModuleStyle(QStringLiteral("bd-svr")));
            button->show();
            break;
        case MODULE_RACK_BATTERY: {
            // Five lamps in a column form the charge gauge: port lamp 0 at the bottom, the
            // status lamp on top.
            const QSize bottom = hubApp->ElementSize(15);
            const int step = lamp.height() + hubApp->Scaled(2);
            button->setStyleSheet(ModuleStyle(QStringLiteral("bd-bat")));
            // y grows downwards, so subtracting climbs the column. With a lamp 11 high and a gap
            // of 2 the step is 13: port lamps stand 0, 13, 26 and 39 above the bottom place, and
            // the status lamp 52 above it.
            for (int k = 0; k < Ports; ++k)
                portLamps[p][k]->move(bottom.width(), bottom.height() - step * k);
            statusLamps[p]->move(bottom.width(), bottom.height() - step * Ports);
            chargeLabels[p]->show();
            button->show();
            break;
        }
        // An empty or unknown slot keeps its button hidden; only its status text is seen.
        default:
            break;
        }
    }
}

void VXWindow::ShowStatus()
{
    const ModuleStatus::Rack &rack = Hub().RackStatus();
    // Each slot writes to position s + 1, so Positions must be at least SLOT_COUNT + 1.
    for (int s = 0; s < StatusBlock::SLOT_COUNT; ++s) {
        const int p = s + 1;
        const ModuleStatus::Slot &slot = rack.modules[s];
        statusTexts[p]->setText(slot.text);
        statusLamps[p]->setColour(slot.status);
        if (slot.setsSecond)
            secondLamps[p]->setColour(slot.second);
        // Port lamps of a slot that does not set them keep their last colour, which is gray at the
        // start and after ShowSilent. The second lamp follows the same rule.
        if (slot.setsPorts) {
            for (int k = 0; k < Ports; ++k)
                portLamps[p][k]->setColour(slot.ports[k]);
        }
        // Only %1 is replaced and the last percent sign stays, so a charge of 80 reads "80%".
        if (slot.battery)
            chargeLabels[p]->setText(QStringLiteral("%1%").arg(slot.charge));
    }
    statusTexts[0]->setText(rack.baseText);
    statusLamps[0]->setColour(rack.baseLamp);
    baseSecondLamp->setColour(rack.baseSecond);
}

// Resets colours and texts only. The arrangement stays, so the next status fills the same buttons
// again.
void VXWindow::ShowSilent()
{
    // Nothing on screen may pass for the state of a hub that does not answer.
    for (int p = 0; p < Positions; ++p) {
        statusTexts[p]->setText(tr("N/A"));
        chargeLabels[p]->clear();
        statusLamps[p]->setColour(Lamp::Gray);
        secondLamps[p]->setColour(Lamp::Gray);
        for (StatusLamp *port : portLamps[p])
            port->setColour(Lamp::Gray);
    }
    baseSecondLamp->setColour(Lamp::Gray);
}

void VXWindow::OnRefreshStatus()
{
    // Arranging comes before ShowStatus, so the first colours land on lamps already in their final
    // places.
    if (!layoutDone) {
        layoutDone = true;
        ArrangeModules();
    }
    ShowStatus();
    UpdateOpenDialog();
}

void VXWindow::SlotConfig()
{
    // All module buttons share this slot, and the sender tells which was pressed. Called directly,
    // without a signal, sender() is null, matches no button and nothing opens.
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
    // The type is read from the hub at the time of the click, not remembered from the arrangement.
    switch (Hub().GetModuleType(s)) {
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
    // A mini server has a button but no dialog, so a click on it ends here.
    default:
        break;
    }
}
