/*
 * Edits the base's settings and timing on copies and hands them out by signals. Two copies of the
 * settings carry the logic: cfg is what the screen shows, applied is what baseConfigure() sends. A
 * choice button writes both and sends at once, while impact and gate edits stay in cfg until
 * ApplyImpact() or ApplyGate() copies them over. Timing has one copy, and each change to it is
 * sent straight away. ShowHub() brings in new hub values without losing edits that still wait.
 * After a change to cfg, UpdateWidgets() and the Refresh methods must run to bring the screen in
 * line.
 */
#include "dialogs/BaseCfgDialog.h"
#include "ui_BaseCfgDialog.h"

#include "dialogs/StatusTable.h"
#include "dialogs/TouchPad.h"
#include "gui/Placement.h"
#include "gui/Modal.h"
#include "gui/QHubApplication.h"
#include "hub/model/TimingLimits.h"
#include "hub/model/HubMath.h"


namespace {

using F = BaseCfg::Field;

// Channel 0 of the base's record is the main sync-out; channel 1's exposure and phase apply
// to the external sync signal.
constexpr int MainChannel = 0;
constexpr int ExtChannel = 1;
constexpr int ExtLimitNs = int(TimingLimits::kExternalSyncMaxNs);
// In seconds, as the gate label shows it.
constexpr int GateTimeMax = 1000;
// Steps of the shock threshold (milli-g) and duration (µs) per unit of the field.
constexpr int ThresholdStep = 780;
constexpr int DurationStep = 625;

const QString checkedStyle = QStringLiteral("QPushButton:checked { color: #FFAA34; font-weight:bold; }"
                                            "QPushButton:checked:disabled { color: #444; font-weight:normal; }");
const QString fieldLabelStyle =
    QStringLiteral("QLabel { border: none; background: transparent; color: rgba(255,170,52,192);}");
const QString headingStyle =
    QStringLiteral("QLabel { border: none; background: transparent; font-weight:bold; color: rgba(255,170,52,192);}");
// The numbers the operator taps to type a new one.
const QString valueStyle = QStringLiteral("QLabel { border: 1px solid #3A3939; border-radius: 2px; "
                                          "background-color: #2A2929; color: #fff; font-weight:bold; }"
                                          "QLabel:disabled { color: #444; border-color: #2E2D2D; }");

QString arrowStyle(const char *picture)
{
    return QStringLiteral("QPushButton { border-image: url(:/res/%1.png); border:1px solid #3A3939; border-radius:2px; }"
                          "QPushButton:hover { background-color: #585959; }"
                          "QPushButton:checked { border-image: url(:/res/%1_chk.png); }"
                          "QPushButton:disabled { border-image: url(:/res/%1_dsb.png); }")
        .arg(QLatin1String(picture));
}

// Steps down and goes round from 0 to max. A stored value beyond the range is pulled back in: 300
// with a max of 255 gives 255.
int wrapDown(int v, int max)
{
    return v <= 0 ? max : qMin(v - 1, max);
}

// Steps up and goes round from max to 0; a negative value gives 0.
int wrapUp(int v, int max)
{
    return v >= max ? 0 : qMax(v + 1, 0);
}

// A negative max counts as 0, so the upper bound cannot fall below the lower one: clampNs(500,
// -1000) gives 0.
qint64 clampNs(qint64 v, qint64 max)
{
    return qBound<qint64>(0, v, qMax<qint64>(0, max));
}

// The arrows of every time value move it by 2 µs.
constexpr qint64 TimeStepNs = 2000;

void enable(const QList<QWidget *> &widgets, bool on)
{
    for (QWidget *w : widgets)
        w->setEnabled(on);
}

} // namespace

BaseCfgDialog::BaseCfgDialog(const BaseCfg *settings, const TimingRecord *timingRecord, const StatusBlock *status,
                             QWidget *parent)
    : QDialog(parent), ui(new Ui::BaseCfgDialog), cfg(*settings), applied(*settings), timing(*timingRecord)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("BaseCfgDialog"));
    setWindowTitle(tr("Base"));
    setFixedSize(475, 460);
    // Two-line button texts need the room the general button padding takes.
    setStyleSheet(QStringLiteral("QPushButton { padding: 2px; }"));
    PlaceDialog(this, parent);

    // The form follows the hub kind. Kinds above 20 open in the rack view, but their base
    // speaks the twelve-port registers: they get the twelve-port form without the gate group,
    // which only the twelve-port hub itself has.
    const int kind = cfg[F::Kind];
    // Chosen before the Setup methods run, since they, the status rows and UpdateWidgets() all
    // depend on it.
    layout = BaseStatus::LayoutFor(kind);
    twelvePort = layout == BaseStatus::Layout::TwelvePort;
    gate = quint32(kind) == KIND_TWELVE_PORT;

    ui->Title->setStyleSheet(QStringLiteral("QLabel { font-size:%1pt; }").arg(hubApp->dialogFontPt));
    ui->Title->setText(QStringLiteral("<p align=center><font color=#FFAA34><b>%1</b></font></p>").arg(tr("Base")));

    // The order matters: the Setup methods fill the button groups, SetupMisc() styles the groups
    // filled before it, and UpdateWidgets() then marks the current values in them. UpdateStatus()
    // needs the table that SetupStatusPage() prepares.
    SetupSyncIn(*status);
    SetupSyncOut();
    SetupTrigger();
    SetupMisc();
    SetupStatusPage();
    StyleLabels();
    UpdateWidgets();
    RefreshTiming();
    RefreshImpact();

    UpdateStatus(status);
    ui->Tab->setCurrentIndex(0);
}

BaseCfgDialog::~BaseCfgDialog()
{
    delete ui;
}

// ---- set-up ----------------------------------------------------------------------------

void BaseCfgDialog::ConnectGroup(const Group &group, void (BaseCfgDialog::*handler)(int))
{
    // The handler receives the button's position in the group, counted from 0.
    for (int i = 0; i < group.size(); ++i)
        connect(group[i], &QPushButton::clicked, this, [this, handler, i] { (this->*handler)(i); });
}

void BaseCfgDialog::ConnectChoice(const Group &group, int field)
{
    // The position in the group is the value stored in the field, so reordering a group's list
    // would change what is sent to the hub.
    for (int i = 0; i < group.size(); ++i)
        connect(group[i], &QPushButton::clicked, this, [this, field, i] { OnChoice(field, i); });
}

void BaseCfgDialog::SetupSyncIn(const StatusBlock &status)
{
    // Btn4_6 stands at position 5, the first value that UpdateWidgets() and OnChoice() treat as an
    // external signal. The list must keep that boundary.
    syncSource = {ui->Btn4_1, ui->Btn4_2, ui->Btn4_3, ui->Btn4_4, ui->Btn4_5,
                  ui->Btn4_6, ui->Btn4_7, ui->Btn4_8, ui->Btn4_9};
    extSyncMode = {ui->Btn10_1, ui->Btn10_2, ui->Btn10_3, ui->Btn10_4};
    ptpSource = {ui->Btn6_1, ui->Btn6_2};

    if (layout == BaseStatus::Layout::Rack) {
        // A slot can be the sync source only when it holds a module that drives a sync out.
        QPushButton *const slotButtons[] = {ui->Btn4_7, ui->Btn4_8, ui->Btn4_9};
        for (int s = 0; s < 3; ++s) {
            QString type;
            // Slot 0 with a light controller reads "Slot A (LED)" above "Sync Out". Any module
            // type not listed leaves the text empty, and the button is then disabled with the text
            // of the form.
            switch (status.moduleType(s)) {
            case MODULE_LUMO_CAMERA_HUB: type = tr("Lumo"); break;
            case MODULE_VIRA_CAMERA_HUB: type = tr("VIRA"); break;
            case MODULE_LIGHT_CONTROLLER: type = tr("LED"); break;
            default: break;
            }
            if (type.isEmpty())
                slotButtons[s]->setEnabled(false);
            else
                slotButtons[s]->setText(tr("Slot %1 (%2)\n%3").arg(QString(QChar('A' + s)), type, tr("Sync Out")));
        }
    } else {
        // Outside the rack the same four positions, values 5 to 8, mean three channels and the
        // main input.
        ui->Btn4_6->setText(tr("Channel 1"));
        ui->Btn4_7->setText(tr("Channel %1").arg(2));
        ui->Btn4_8->setText(tr("Channel %1").arg(3));
        ui->Btn4_9->setText(tr("Main\nSync In"));
        // The twelve-port form leaves the main input, value 8, as the one external source that can
        // be chosen.
        if (twelvePort) {
            for (QPushButton *b : {ui->Btn4_6, ui->Btn4_7, ui->Btn4_8})
                b->setEnabled(false);
        }
    }

    ConnectChoice(syncSource, F::SyncSource);
    ConnectChoice(extSyncMode, F::ExtSyncMode);
    ConnectChoice(ptpSource, F::PtpTimeSource);
}

void BaseCfgDialog::SetupSyncOut()
{
    syncOutMode = {ui->BtnSO1, ui->BtnSO2};
    gateMode = {ui->BtnG1, ui->BtnG2, ui->BtnG3};
    ConnectChoice(syncOutMode, F::SyncOutMode);

    const QString sizeStyle = QStringLiteral("QPushButton { font-size:%1pt; }").arg(hubApp->dialogFontPt);
    // Both lists follow the same order, with the gate button last, so that one index names a
    // matching pair.
    const QList<QPushButton *> minus = {ui->TBtnF1_Mi, ui->TBtnW1_Mi, ui->TBtnD1_Mi,
                                        ui->TBtnW2_Mi, ui->TBtnD2_Mi, ui->BtnGTimeMi};
    const QList<QPushButton *> plus = {ui->TBtnF1_Pl, ui->TBtnW1_Pl, ui->TBtnD1_Pl,
                                       ui->TBtnW2_Pl, ui->TBtnD2_Pl, ui->BtnGTimePl};
    for (QPushButton *b : minus) {
        b->setStyleSheet(sizeStyle);
        b->setText(QStringLiteral("\u2013"));
    }
    for (QPushButton *b : plus) {
        b->setStyleSheet(sizeStyle);
        b->setText(QStringLiteral("+"));
    }
    // Five pairs, not six: the gate pair at the end of the lists has its own handlers, connected
    // below.
    for (int i = 0; i < 5; ++i) {
        connect(minus[i], &QPushButton::clicked, this, &BaseCfgDialog::OnTMinus);
        connect(plus[i], &QPushButton::clicked, this, &BaseCfgDialog::OnTPlus);
    }
    for (QPushLabel *value : {ui->TBtnF1_Lb, ui->TBtnW1_Lb, ui->TBtnD1_Lb, ui->TBtnW2_Lb, ui->TBtnD2_Lb}) {
        value->setStyleSheet(valueStyle);
        connect(value, &QPushLabel::clicked, this, &BaseCfgDialog::OnTEdit);
    }

    ui->GateWidget->setVisible(gate);
    ui->LblGTime->setStyleSheet(valueStyle);
    // Without the gate group its buttons stay unconnected, so a hidden control cannot change the
    // gate fields.
    if (!gate)
        return;
    // Holding a button repeats the step. Nothing is sent meanwhile, because the steps change cfg
    // and the label alone.
    ui->BtnGTimeMi->setAutoRepeat(true);
    ui->BtnGTimePl->setAutoRepeat(true);
    ConnectGroup(gateMode, &BaseCfgDialog::OnGateMode);
    connect(ui->BtnGTimeMi, &QPushButton::clicked, this, &BaseCfgDialog::OnGateMinus);
    connect(ui->BtnGTimePl, &QPushButton::clicked, this, &BaseCfgDialog::OnGatePlus);
    connect(ui->LblGTime, &QPushLabel::clicked, this, &BaseCfgDialog::OnGateEdit);
    connect(ui->BtnGApply, &QPushButton::clicked, this, &BaseCfgDialog::ApplyGate);
}

void BaseCfgDialog::SetupTrigger()
{
    motionTrigger = {ui->Btn8_1, ui->Btn8_2};
    backupTrigger = {ui->Btn1_1, ui->Btn1_2};
    if (twelvePort) {
        // The twelve-port hub has no motion trigger: shown, but neither chosen nor choosable.
        for (QPushButton *b : motionTrigger) {
            b->setChecked(false);
            b->setEnabled(false);
        }
        ui->Lbl8->setEnabled(false);
    } else {
        ConnectChoice(motionTrigger, F::MotionTrigger);
    }
    // Not a ConnectChoice() group: a choice there is sent at once, but this one waits for the
    // Apply button.
    ConnectGroup(backupTrigger, &BaseCfgDialog::OnBackupTrigger);

    ui->Btn2_Mi->setStyleSheet(arrowStyle("arr_prv"));
    ui->Btn3_Mi->setStyleSheet(arrowStyle("arr_prv"));
    ui->Btn2_Pl->setStyleSheet(arrowStyle("arr_nxt"));
    ui->Btn3_Pl->setStyleSheet(arrowStyle("arr_nxt"));
    ui->Btn2_Lbl->setStyleSheet(valueStyle);
    ui->Btn3_Lbl->setStyleSheet(valueStyle);
    for (QPushButton *b : {ui->Btn2_Mi, ui->Btn3_Mi})
        connect(b, &QPushButton::clicked, this, &BaseCfgDialog::OnMinus);
    for (QPushButton *b : {ui->Btn2_Pl, ui->Btn3_Pl})
        connect(b, &QPushButton::clicked, this, &BaseCfgDialog::OnPlus);
    connect(ui->Btn2_Lbl, &QPushLabel::clicked, this, &BaseCfgDialog::OnImpactThresholdEdit);
    connect(ui->Btn3_Lbl, &QPushLabel::clicked, this, &BaseCfgDialog::OnImpactMaxTimeEdit);
    connect(ui->BtnImpApply, &QPushButton::clicked, this, &BaseCfgDialog::ApplyImpact);
}

void BaseCfgDialog::SetupMisc()
{
    bootOption = {ui->Btn7_1, ui->Btn7_2};
    cloneMode = {ui->Btn9_1, ui->Btn9_2};
    ConnectChoice(bootOption, F::BootOption);
    ConnectChoice(cloneMode, F::CloneMode);

    // Must run after the other Setup methods; a group still empty here would get no style.
    for (const Group *group : {&syncSource, &extSyncMode, &ptpSource, &syncOutMode, &motionTrigger, &backupTrigger,
                               &bootOption, &cloneMode, &gateMode}) {
        for (QPushButton *b : *group)
            b->setStyleSheet(checkedStyle);
    }
}

void BaseCfgDialog::SetupStatusPage()
{
    // The row names and the values in UpdateStatus() use the same layout, which keeps each value
    // beside its name.
    StatusTable::Setup(ui->StsTbl, BaseStatus::RowNames(layout));
}

void BaseCfgDialog::StyleLabels()
{
    for (QLabel *label : {ui->Lbl2, ui->Lbl3, ui->Lbl4, ui->Lbl5, ui->Lbl7, ui->Lbl8, ui->Lbl9, ui->TLbl1, ui->TLbl2,
                          ui->TLbl3, ui->TLbl4, ui->TLbl5, ui->LblGate})
        label->setStyleSheet(fieldLabelStyle);
    for (QLabel *label : {ui->Lbl1, ui->Lbl6, ui->Lbl10, ui->Lbl11, ui->PortLbl, ui->MstLbl})
        label->setStyleSheet(headingStyle);
}

// ---- what the records show -------------------------------------------------------------

void BaseCfgDialog::Mark(const Group &group, int value)
{
    // Exactly the button at that position ends up checked. A value outside the group leaves them
    // all unchecked.
    for (int i = 0; i < group.size(); ++i)
        group[i]->setChecked(i == value);
}

void BaseCfgDialog::UpdateWidgets()
{
    Mark(syncSource, cfg[F::SyncSource]);
    Mark(extSyncMode, cfg[F::ExtSyncMode]);
    Mark(ptpSource, cfg[F::PtpTimeSource]);
    if (!twelvePort)
        Mark(motionTrigger, cfg[F::MotionTrigger]);
    Mark(backupTrigger, cfg[F::ImpactOn]);
    Mark(bootOption, cfg[F::BootOption]);
    Mark(cloneMode, cfg[F::CloneMode]);
    Mark(gateMode, cfg[F::GateMode]);

    // An external sync input is read with a mode, a phase and, for edges, an exposure.
    const bool external = cfg[F::SyncSource] >= 5;
    // Modes 0 and 1 are the edge modes, and they count only with an external source.
    const bool edge = external && cfg[F::ExtSyncMode] <= 1;
    enable({ui->TLbl5, ui->TBtnD2_Mi, ui->TBtnD2_Lb, ui->TBtnD2_Pl}, external);
    for (QPushButton *b : extSyncMode)
        b->setEnabled(external);
    enable({ui->TLbl4, ui->TBtnW2_Mi, ui->TBtnW2_Lb, ui->TBtnW2_Pl}, edge);

    // The sync-out mode follows the sync source; only its current value is shown as choosable.
    for (int i = 0; i < syncOutMode.size(); ++i) {
        // OnChoice() derives this mode from the sync source, so the other button is disabled
        // instead of being offered.
        syncOutMode[i]->setChecked(i == cfg[F::SyncOutMode]);
        syncOutMode[i]->setEnabled(i == cfg[F::SyncOutMode]);
    }
    // The main timing can be edited only with mode 1, which OnChoice() sets for sources 0 to 4.
    enable({ui->TLbl1, ui->TLbl2, ui->TLbl3, ui->TBtnF1_Mi, ui->TBtnF1_Lb, ui->TBtnF1_Pl, ui->TBtnW1_Mi,
            ui->TBtnW1_Lb, ui->TBtnW1_Pl, ui->TBtnD1_Mi, ui->TBtnD1_Lb, ui->TBtnD1_Pl},
           cfg[F::SyncOutMode] == 1);

    // The gate time counts only while the gate opens from the trigger.
    enable({ui->BtnGTimeMi, ui->LblGTime, ui->BtnGTimePl}, cfg[F::GateMode] == 1);
    // Comes after the enabling above, because the colour of the gate label is picked from its
    // enabled state.
    RefreshGate();
}

void BaseCfgDialog::RefreshTiming()
{
    // Times reach 429 s: no int on the way to the labels.
    const qint64 period = timing.period(MainChannel);
    const qint64 exposure = timing.exposure(MainChannel);
    const qint64 phase = timing.phase(MainChannel);
    ui->TBtnF1_Lb->setText(QString::number(ShownFrequency(period)));
    // The record holds nanoseconds and the label cuts them to whole microseconds: 2999 ns shows as
    // 2 µs.
    ui->TBtnW1_Lb->setText(
        QStringLiteral("%1 \u00B5s\n(%2\u00BA)").arg(exposure / 1000).arg(PhaseDegrees(exposure, period)));
    ui->TBtnD1_Lb->setText(QStringLiteral("%1 \u00B5s\n(%2\u00BA)").arg(phase / 1000).arg(PhaseDegrees(phase, period)));
    ui->TBtnW2_Lb->setText(QStringLiteral("%1 \u00B5s").arg(timing.exposure(ExtChannel) / 1000));
    ui->TBtnD2_Lb->setText(QStringLiteral("%1 \u00B5s").arg(timing.phase(ExtChannel) / 1000));
}

void BaseCfgDialog::RefreshImpact()
{
    const int milliG = cfg[F::ShockThreshold] * ThresholdStep;
    // The remainder is padded to three digits. A field of 9 is 7020 milli-g and shows as 7.020 g;
    // without the padding it would read 7.20.
    ui->Btn2_Lbl->setText(milliG == 0 ? tr("OFF")
                                      : QStringLiteral("%1.%2 g").arg(milliG / 1000).arg(milliG % 1000, 3, 10,
                                                                                           QLatin1Char('0')));
    const int duration = cfg[F::ShockDuration];
    // A field of 80 shows as 50000 µs. A field of 0 means the value is switched off.
    ui->Btn3_Lbl->setText(duration == 0 ? tr("OFF") : QStringLiteral("%1 \u00B5s").arg(duration * DurationStep));
}

void BaseCfgDialog::RefreshGate()
{
    // The colours are part of the rich text, which the style sheet's rule for disabled labels does
    // not override, so the grey version has to be chosen here.
    const QString form = ui->LblGTime->isEnabled()
        ? QStringLiteral("<p align=center><font color=#fff><b>%1</b></font><br/><font color=#FFAA34><b>%2</b></font></p>")
        : QStringLiteral("<p align=center><font color=#fff><b>%1</b></font><br/><font color=#444><b>%2</b></font></p>");
    ui->LblGTime->setText(form.arg(tr("Gate Time"), tr("%1 s").arg(cfg[F::GateTime])));
}

void BaseCfgDialog::UpdateStatus(const StatusBlock *status)
{
    // Without a status block the table keeps its last values.
    if (!status)
        return;
    // The PTP values are taken from cfg, not from the status block; ShowHub() leaves these fields
    // alone.
    BaseStatus::Ptp ptp;
    ptp.address = quint32(cfg[F::PtpAddress]);
    ptp.secondAddress = quint32(cfg[F::SecondAddress]);
    ptp.mode = cfg[F::PtpMode];
    const QStringList values = BaseStatus::Values(layout, *status, ptp);
    for (int row = 0; row < values.size(); ++row)
        StatusTable::SetValue(ui->StsTbl, row, values[row]);
}

// ---- choice groups ---------------------------------------------------------------------

// An instant choice goes out with the impact and gate values as last applied; their edits
// stay on screen for their own "Apply".
void BaseCfgDialog::OnChoice(int field, int i)
{
    // Written to both copies, so the choice never counts as a pending edit.
    cfg[field] = i;
    applied[field] = i;
    // The hub's own clocks drive a configurable sync out; an external signal a fixed one.
    if (field == F::SyncSource) {
        // Source 4 gives mode 1, source 5 gives mode 0. Both copies get it, so source and mode
        // leave in the same record.
        cfg[F::SyncOutMode] = i < 5 ? 1 : 0;
        applied[F::SyncOutMode] = cfg[F::SyncOutMode];
    }
    UpdateWidgets();
    EmitSettings();
}

// The impact sensor and the gate wait for their "Apply" button.
void BaseCfgDialog::OnBackupTrigger(int i)
{
    if (i == 1) {
        cfg[F::ImpactOn] = 1;
        // The defaults fill in only for a zero, so a value already set is kept. 128 stands for
        // 99.840 g and the 80 below for 50000 µs.
        if (cfg[F::ShockThreshold] == 0)
            cfg[F::ShockThreshold] = 128;
        if (cfg[F::ShockDuration] == 0)
            cfg[F::ShockDuration] = 80;
    } else {
        // Both values go to 0 with the switch, which keeps the rule of ImpactChanged(). Switching
        // on again therefore starts from the defaults and not from the former values.
        cfg[F::ImpactOn] = 0;
        cfg[F::ShockThreshold] = 0;
        cfg[F::ShockDuration] = 0;
    }
    RefreshImpact();
    UpdateWidgets();
}

void BaseCfgDialog::OnGateMode(int i)
{
    // Kept in cfg until ApplyGate(). The update that follows enables the gate time for mode 1 and
    // greys it for the others.
    cfg[F::GateMode] = i;
    UpdateWidgets();
}

// ---- trigger tab -----------------------------------------------------------------------

void BaseCfgDialog::ImpactChanged()
{
    // The backup trigger is on exactly while both its values are.
    cfg[F::ImpactOn] = (cfg[F::ShockThreshold] != 0 && cfg[F::ShockDuration] != 0) ? 1 : 0;
    // A threshold stepped from 1 to 0 has just cleared ImpactOn but left the duration standing, so
    // both the labels and the buttons are brought up to date.
    RefreshImpact();
    UpdateWidgets();
}

void BaseCfgDialog::OnMinus()
{
    // Any sender other than the duration arrow counts as the threshold arrow, so a further button
    // connected here would move the threshold.
    const int field = sender() == ui->Btn3_Mi ? F::ShockDuration : F::ShockThreshold;
    // One step down from OFF goes round to 255, which is 198.900 g for the threshold or 159375 µs
    // for the duration.
    cfg[field] = wrapDown(cfg[field], 255);
    ImpactChanged();
}

void BaseCfgDialog::OnPlus()
{
    const int field = sender() == ui->Btn3_Pl ? F::ShockDuration : F::ShockThreshold;
    // One step up from 255 goes round to 0, which shows as OFF and switches the trigger off.
    cfg[field] = wrapUp(cfg[field], 255);
    ImpactChanged();
}

void BaseCfgDialog::OnImpactThresholdEdit()
{
    const std::optional<int> typed = TouchPad::Ask(tr("Threshold"), cfg[F::ShockThreshold] * ThresholdStep, this);
    if (!typed)
        return;
    // The keypad works in milli-g and the division drops the remainder: 1000 becomes 1 and shows
    // as 0.780 g, while anything below 780 becomes 0 and switches the trigger off. Large entries
    // stop at 255 instead of going round.
    cfg[F::ShockThreshold] = qBound(0, *typed / ThresholdStep, 255);
    ImpactChanged();
}

void BaseCfgDialog::OnImpactMaxTimeEdit()
{
    const std::optional<int> typed = TouchPad::Ask(tr("Max Time"), cfg[F::ShockDuration] * DurationStep, this);
    if (!typed)
        return;
    // Whole steps of 625 µs: 1000 is stored as 1 and shows as 625 µs, and less than 625 switches
    // the trigger off.
    cfg[F::ShockDuration] = qBound(0, *typed / DurationStep, 255);
    ImpactChanged();
}

// ---- gate ------------------------------------------------------------------------------

void BaseCfgDialog::OnGateMinus()
{
    cfg[F::GateTime] = wrapDown(cfg[F::GateTime], GateTimeMax);
    // No control is enabled or disabled by the gate time, so renewing the label is enough.
    RefreshGate();
}

void BaseCfgDialog::OnGatePlus()
{
    cfg[F::GateTime] = wrapUp(cfg[F::GateTime], GateTimeMax);
    RefreshGate();
}

void BaseCfgDialog::OnGateEdit()
{
    const std::optional<int> typed = TouchPad::Ask(tr("Gate Time"), cfg[F::GateTime], this);
    if (!typed)
        return;
    // A typed number is bounded and does not go round as the arrows do: 1500 becomes 1000.
    cfg[F::GateTime] = qBound(0, *typed, GateTimeMax);
    RefreshGate();
}

// ---- timing ----------------------------------------------------------------------------

BaseCfgDialog::TimeValue BaseCfgDialog::TimeValueOf(QObject *w) const
{
    // The minus button, the label and the plus button of a row map to the same value, which lets
    // the three timing slots share this lookup. For any other sender they get None and return.
    if (w == ui->TBtnF1_Mi || w == ui->TBtnF1_Lb || w == ui->TBtnF1_Pl)
        return TimeValue::Frequency;
    if (w == ui->TBtnW1_Mi || w == ui->TBtnW1_Lb || w == ui->TBtnW1_Pl)
        return TimeValue::MainExposure;
    if (w == ui->TBtnD1_Mi || w == ui->TBtnD1_Lb || w == ui->TBtnD1_Pl)
        return TimeValue::MainPhase;
    if (w == ui->TBtnW2_Mi || w == ui->TBtnW2_Lb || w == ui->TBtnW2_Pl)
        return TimeValue::ExtExposure;
    if (w == ui->TBtnD2_Mi || w == ui->TBtnD2_Lb || w == ui->TBtnD2_Pl)
        return TimeValue::ExtPhase;
    return TimeValue::None;
}

// Exposure and phase of the main sync out (channel 0) and of the external signal (channel 1).
int BaseCfgDialog::TimeChannel(TimeValue v)
{
    return (v == TimeValue::ExtExposure || v == TimeValue::ExtPhase) ? ExtChannel : MainChannel;
}

bool BaseCfgDialog::IsExposure(TimeValue v)
{
    return v == TimeValue::MainExposure || v == TimeValue::ExtExposure;
}

qint64 BaseCfgDialog::Time(TimeValue v) const
{
    // Frequency must not be passed here or to SetTime(): it is no exposure and not external, so it
    // would address the main phase. The callers deal with it first.
    return IsExposure(v) ? timing.exposure(TimeChannel(v)) : timing.phase(TimeChannel(v));
}

void BaseCfgDialog::SetTime(TimeValue v, qint64 ns)
{
    if (IsExposure(v))
        timing.setExposure(TimeChannel(v), ns);
    else
        timing.setPhase(TimeChannel(v), ns);
}

// The main values may reach the period; the external ones stop at 250 µs.
qint64 BaseCfgDialog::TimeLimit(TimeValue v) const
{
    return (v == TimeValue::MainExposure || v == TimeValue::MainPhase) ? timing.period(MainChannel)
                                                                       : qint64(ExtLimitNs);
}

void BaseCfgDialog::CapMainTiming()
{
    // A higher frequency shortens the period, and an exposure or phase set before may no longer
    // fit. Such a value is lowered to the new period less the margin; a smaller one is left alone.
    const qint64 limit = timing.period(MainChannel) - TimingLimits::kPeriodMarginNs;
    for (TimeValue v : {TimeValue::MainExposure, TimeValue::MainPhase}) {
        // Passing the limit as both arguments turns a negative limit into 0.
        if (Time(v) > limit)
            SetTime(v, clampNs(limit, limit));
    }
}

void BaseCfgDialog::OnTMinus()
{
    const TimeValue v = TimeValueOf(sender());
    if (v == TimeValue::None)
        return;
    if (v == TimeValue::Frequency) {
        const int freq = PeriodToFreq(timing.period(MainChannel));
        // Below 3 Hz there is no step left; 2 Hz is also the least the keypad accepts.
        if (freq < 3)
            return;
        // A lower frequency lengthens the period, so exposure and phase need no capping here,
        // unlike in OnTPlus().
        timing.setPeriod(MainChannel, FreqToPeriod(FrequencyStepDown(freq)));
    } else {
        // Stops at 0 instead of going negative: 3500 ns becomes 1500, and 1500 becomes 0.
        SetTime(v, Time(v) > TimeStepNs ? Time(v) - TimeStepNs : 0);
    }
    EmitTiming();
}

void BaseCfgDialog::OnTPlus()
{
    const TimeValue v = TimeValueOf(sender());
    if (v == TimeValue::None)
        return;
    if (v == TimeValue::Frequency) {
        const int freq = PeriodToFreq(timing.period(MainChannel));
        timing.setPeriod(MainChannel, FreqToPeriod(FrequencyStepUp(freq)));
        // Has to follow setPeriod(), because the limit is read from the new period.
        CapMainTiming();
    } else {
        // The arrows reach the full period; the keypad stops 1 µs short of it.
        SetTime(v, clampNs(Time(v) + TimeStepNs, TimeLimit(v)));
    }
    EmitTiming();
}

void BaseCfgDialog::OnTEdit()
{
    const TimeValue v = TimeValueOf(sender());
    if (v == TimeValue::None)
        return;
    // A keypad closed on the number it opened with leaves the record alone: that number is
    // rounded (to whole Hz or µs), and storing it back would change what the hub holds.
    if (v == TimeValue::Frequency) {
        const std::optional<int> typed = TouchPad::Ask(tr("Frequency"), PeriodToFreq(timing.period(MainChannel)), this);
        if (!typed)
            return;
        // Entries outside 2 to 250000 Hz are moved to the nearer end: 1 becomes 2.
        timing.setPeriod(MainChannel, FreqToPeriod(qBound(2, *typed, 250000)));
        CapMainTiming();
    } else {
        const bool exposure = v == TimeValue::MainExposure || v == TimeValue::ExtExposure;
        // In microseconds even the longest time, about 429 million, fits an int; in nanoseconds it
        // would not.
        const std::optional<int> typed = TouchPad::Ask(exposure ? tr("Exposure") : tr("Phase"), int(Time(v) / 1000), this);
        if (!typed)
            return;
        // in whole µs: the main values below the period, the external ones up to 250 µs
        const qint64 limitUs = v == TimeValue::MainExposure || v == TimeValue::MainPhase
            ? timing.period(MainChannel) / 1000 - 1
            : qint64(ExtLimitNs / 1000);
        // The clamp works in microseconds here and the result is turned back into nanoseconds.
        // With a main period of 1000000 ns the limit is 999, so a typed 5000 is stored as 999000
        // ns.
        SetTime(v, clampNs(*typed, limitUs) * 1000);
    }
    EmitTiming();
}

void BaseCfgDialog::EmitTiming()
{
    RefreshTiming();
    // The receiver gets a pointer to the dialog's own record, not a copy, so it must not keep it
    // beyond the dialog's life.
    emit baseTimeConfigure(0, &timing);
}

void BaseCfgDialog::ShowHub(const BaseCfg &hub, const TimingRecord &hubTiming)
{
    // A group is pending as soon as one of its fields on screen differs from the value last
    // applied.
    const auto pending = [this](std::initializer_list<int> fields) {
        for (int f : fields) {
            if (cfg[f] != applied[f])
                return true;
        }
        return false;
    };
    // Both answers are needed before the loop, which overwrites applied and would make the
    // comparison meaningless halfway through.
    const bool impactPending = pending({F::ImpactOn, F::ShockThreshold, F::ShockDuration});
    const bool gatePending = pending({F::GateMode, F::GateTime});
    for (int f = 0; f < BaseCfg::Count; ++f) {
        // the PTP state comes from the base, not from the configuration
        if (f == F::Kind || f == F::PtpAddress || f == F::SecondAddress || f == F::PtpMode)
            continue;
        const bool impact = f == F::ImpactOn || f == F::ShockThreshold || f == F::ShockDuration;
        const bool gateField = f == F::GateMode || f == F::GateTime;
        // A pending group is kept as a whole. With only the threshold edited, a new duration from
        // the hub still stays off the screen, so the operator's set is not mixed with the hub's.
        if (!(impact && impactPending) && !(gateField && gatePending))
            cfg[f] = hub[f];
        // Taken over even for a pending group, so the next instant choice sends the hub's current
        // impact and gate values back instead of outdated ones.
        applied[f] = hub[f];
    }
    // Timing changes are sent as they are made, so there are no waiting edits to preserve.
    timing = hubTiming;
    RefreshTiming();
    RefreshImpact();
    UpdateWidgets();
    RefreshGate();
}

void BaseCfgDialog::EmitSettings()
{
    // Sends applied and not cfg; otherwise an instant choice would carry along impact or gate
    // edits still waiting for their button.
    emit baseConfigure(&applied);
}

void BaseCfgDialog::ApplyImpact()
{
    // Only the impact fields move over, so a gate edit still waiting is not sent with them.
    // Afterwards the two copies agree here and ShowHub() no longer sees the group as pending.
    for (int field : {F::ImpactOn, F::ShockThreshold, F::ShockDuration})
        applied[field] = cfg[field];
    EmitSettings();
}

void BaseCfgDialog::ApplyGate()
{
    // The counterpart for the gate: waiting impact edits stay behind in cfg.
    for (int field : {F::GateMode, F::GateTime})
        applied[field] = cfg[field];
    EmitSettings();
}
