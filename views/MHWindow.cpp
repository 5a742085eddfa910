#include "views/MHWindow.h"

#include "devicelist/QPushButtonNF.h"
#include "gui/QHubApplication.h"
#include "hub/model/DialogRecords.h"
#include "hub/protocol/Logging.h"
#include "hub/protocol/NetHelpers.h"
#include "hub/wire/TimingPolicy.h"
#include "views/ChassisParts.h"
#include "views/StatusLamp.h"

#include <QLabel>
#include <QPointer>

namespace {

using Lamp = ModuleStatus::Lamp;

// The three chassis variants: kind 11 is the first, 10 the second, every other kind the third.
int variantOf(quint32 kind)
{
    return kind == 11 ? 1 : kind == 10 ? 2 : 3;
}

QRect place(int element, int frame)
{
    const QSize at = hubApp->ElementSize(element);
    return QRect(QPoint(at.width(), at.height()), hubApp->FrameSize(frame));
}

// The mini hub's base shows the hub's own address and mask and leaves the light modes alone;
// its camera controller (slot 0) shows the clone mode. Its battery dialog shows the pack and
// changes nothing: its answer is not taken.
const HubWindow::ModuleDialogs miniDialogs{
    DialogRecords::FillMiniBaseCfg, DialogRecords::ApplyMiniBaseCfg,
    [](const HubDevice &hub, int) { return DialogRecords::FillMiniHubCfg(hub); }, false};

} // namespace

MHWindow::MHWindow(const HubInfo &hubInfo, QWidget *parent) : HubWindow(miniDialogs, parent)
{
    const int m = hubApp->Margin();
    const QSize frame = hubApp->FrameSize(23);
    const QSize lamp = hubApp->FrameSize(21);
    const int variant = variantOf(hubInfo.kind);

    InitWindow(QStringLiteral(":/res/mh2.png"), frame + QSize(2 * m, 2 * m));
    chassis = ChassisParts::MakeChassis(this, QStringLiteral("bkg-tc%1").arg(variant), QRect(QPoint(m, m), frame));
    chassis->setObjectName(QStringLiteral("Chassis"));

    baseButton = ChassisParts::MakeModuleButton(this, QStringLiteral("BaseBtn"), place(24, 24),
                                                QStringLiteral("bd-mbase%1").arg(variant));
    connect(baseButton, &QPushButton::clicked, this, &MHWindow::BaseConfig);
    cameraButton = ChassisParts::MakeModuleButton(this, QStringLiteral("CameraBtn"), place(25, 25),
                                                  QStringLiteral("bd-mcam%1").arg(variant));
    connect(cameraButton, &QPushButton::clicked, this, &MHWindow::HubConfig);

    const QSize firstPort = hubApp->ElementSize(26);
    const int portStep = hubApp->FrameSize(26).width();
    for (int k = 0; k < Ports; ++k)
        portLamps[k] = ChassisParts::MakeLamp(cameraButton, QStringLiteral("PortLamp%1").arg(k),
                                              QPoint(firstPort.width() + portStep * k, firstPort.height()), lamp);

    MakeBay(topBay, QStringLiteral("Top"), 27, true);
    MakeBay(bottomBay, QStringLiteral("Bottom"), 28, false);

    // The pulse follows the opening reads; a hub that keeps its timing records to itself gets
    // it once the configuration is there, since the pulse needs nothing else.
    connect(&session, &HubSession::loaded, this, &MHWindow::PulseTimingMode);
    connect(&session, &HubSession::blocksMissingChanged, this, [this] {
        if (session.MissingBlocks() == HubSession::Missing::Timing && session.HasConfig())
            PulseTimingMode();
    });
    OpenHub(hubInfo, [this] { OnRefreshStatus(); }, [this] { ShowSilent(); });
}

void MHWindow::MakeBay(Bay &bay, const QString &name, int number, bool top)
{
    const QSize lamp = hubApp->FrameSize(21);
    const QSize size = hubApp->FrameSize(number);
    const QSize text = hubApp->FrameSize(22);
    bay.button = ChassisParts::MakeModuleButton(this, name + QStringLiteral("BatteryBtn"), place(number, number),
                                                top ? QStringLiteral("bd-mbat-top") : QStringLiteral("bd-mbat-bot"));
    bay.button->hide();
    connect(bay.button, &QPushButton::clicked, this, &MHWindow::BatteryConfig);

    bay.text = new QLabel(bay.button);
    bay.text->setObjectName(name + QStringLiteral("BatteryText"));
    bay.text->setGeometry(0, (size.height() - text.height()) / 2, hubApp->FrameSize(23).width(), text.height());
    bay.text->setAlignment(Qt::AlignCenter);
    bay.text->setStyleSheet(
        QStringLiteral("QLabel { border: none; background: transparent; color: rgba(255,170,52,192);}"));
    // The line spans the bay: a press on it is a press on the bay.
    bay.text->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The gauge sits at the lower edge of the top bay and the upper edge of the bottom one.
    const QSize first = hubApp->ElementSize(29);
    const int y = top ? size.height() - lamp.height() - first.height() : first.height();
    for (int g = 0; g < GaugeLamps; ++g)
        bay.gauge[g] = ChassisParts::MakeLamp(bay.button, QStringLiteral("%1Gauge%2").arg(name).arg(g),
                                              QPoint(first.width() + (lamp.width() + hubApp->Margin()) * g, y), lamp);
}

// On opening a mini hub's timing mode is moved away and back once: two immediate writes, the
// second carrying the values read from the hub. The session runs them as a job right after the
// opening reads, so the window does not wait and no status read comes in between.
void MHWindow::PulseTimingMode()
{
    if (pulseStarted)
        return;
    pulseStarted = true;
    const DialogRecords::TimingPulse pulse = DialogRecords::MakeTimingPulse(Hub());
    session.PulseTimingMode(pulse.away, pulse.back, [this](int) { pulseDone = true; });
}

void MHWindow::ShowBatteries()
{
    // Bays are chosen from the first good status read and never hidden again.
    batteryCount = 0;
    const StatusBlock &status = Hub().GetStatusBlock();
    for (int slot = 2; slot < StatusBlock::SLOT_COUNT; ++slot) {
        const int type = status.moduleType(slot);
        if (type == MODULE_MINI_TOP_BATTERY) {
            topBay.button->show();
            ++batteryCount;
        } else if (type == MODULE_MINI_BOTTOM_BATTERY) {
            bottomBay.button->show();
            ++batteryCount;
        }
    }
}

void MHWindow::ShowMiniStatus(bool withMessages)
{
    const ModuleStatus::Mini &mini = Hub().MiniStatus();
    for (int k = 0; k < Ports; ++k)
        portLamps[k]->setColour(mini.ports[k]);
    if (batteryCount == 0)
        return;

    QStringList warnings;
    for (const ModuleStatus::MiniBattery &battery : mini.batteries) {
        if (!battery.present)
            continue;
        Bay &bay = battery.top ? topBay : bottomBay;
        bay.text->setText(QStringLiteral("<p align=center><font color=white><b>%1</b></font></p>").arg(battery.text));
        for (int g = 0; g < GaugeLamps; ++g)
            bay.gauge[g]->setColour(battery.gauge[g]);
        if (withMessages) {
            const int warning = ModuleStatus::NextBatteryWarning(battery.flags, marks);
            // Under an open box the out-of-sync count goes on, but a warning chosen now is
            // left unmarked, to be chosen again by the first refresh after the box.
            if (warning >= 0 && warningOpen)
                marks.shown &= quint8(~(1u << warning));
            else if (warning >= 0)
                warnings << ModuleStatus::BatteryWarningText(warning);
        }
    }
    ShowWarnings(warnings);
}

// Each message box runs a nested event loop in which refreshes go on; they show the hub and
// keep the out-of-sync count but bring no message of their own until the box is closed, and
// the boxes come one at a time.
void MHWindow::ShowWarnings(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    QPointer<MHWindow> self(this);
    warningOpen = true;
    for (const QString &text : texts) {
        emit showMessage(text, 0);
        if (!self)
            return;
    }
    warningOpen = false;
}

void MHWindow::ShowSilent()
{
    // Nothing on screen may pass for the state of a hub that does not answer.
    for (StatusLamp *port : portLamps)
        port->setColour(Lamp::Gray);
    for (Bay *bay : {&topBay, &bottomBay}) {
        bay->text->clear();
        for (StatusLamp *g : bay->gauge)
            g->setColour(Lamp::Gray);
    }
}

void MHWindow::OnRefreshStatus()
{
    // The opening read arranges the bays and shows the hub without messages; the refreshes
    // after it may warn.
    if (!layoutDone) {
        layoutDone = true;
        ShowBatteries();
        ShowMiniStatus(false);
    } else {
        ShowMiniStatus(true);
    }
    UpdateOpenDialog();
}

// A module's dialog opens only once the pulse has gone out (and what it edits was read).
void MHWindow::BaseConfig()
{
    if (pulseDone)
        OpenBaseDialog();
}

void MHWindow::HubConfig()
{
    if (pulseDone)
        OpenHubDialog(0);
}

void MHWindow::BatteryConfig()
{
    if (!pulseDone)
        return;
    const int type = sender() == topBay.button ? MODULE_MINI_TOP_BATTERY : MODULE_MINI_BOTTOM_BATTERY;
    int slot = 2;
    while (slot < StatusBlock::SLOT_COUNT && Hub().GetModuleType(slot) != type)
        ++slot;
    if (slot < StatusBlock::SLOT_COUNT)
        OpenBatteryDialog(slot);
}
