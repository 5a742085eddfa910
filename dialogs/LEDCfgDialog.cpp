/*
 * Operates one light controller over three tabs: light mode with dimming or pulse timing, the gate
 * input, and the status registers. Two records hold the state. Mode and gate handlers change cfg
 * and emit it through ledConfigure, while levels, presets and pulse timing change the timing
 * record, which leaves through ledTimeConfigure. The timing editor works on that same record, so
 * levels and pulses travel together. ShowHub replaces both records and redraws without emitting.
 * Preset buttons act on release or after a long hold, decided by a polling timer.
 */
#include "dialogs/LEDCfgDialog.h"
#include "ui_LEDCfgDialog.h"

#include "dialogs/DialogStyle.h"
#include "dialogs/StatusTable.h"
#include "dialogs/TimingEditor.h"
#include "dialogs/TouchPad.h"
#include "gui/Placement.h"
#include "gui/QHubApplication.h"
#include "hub/protocol/Clock.h"

#include <algorithm>
#include <optional>

namespace {
using F = LEDCfg::Field;
constexpr int ExternalSync = 5;
// Arrow keys move by this step too, since OnDActionTriggered treats single and page steps alike.
// In the percentage shown it is 8.
constexpr int LevelPageStep = 2;
// How often a held preset button is looked at; the window stays live in between.
constexpr int HoldPollMs = 10;

// setChecked does not emit clicked, so marking a button from ShowHub or the constructor neither
// runs its handler nor sends anything.
void mark(const QList<QAbstractButton *> &buttons, int index)
{
    for (int i = 0; i < buttons.size(); ++i)
        buttons.at(i)->setChecked(i == index);
}
} // namespace

LEDCfgDialog::LEDCfgDialog(const LEDCfg &ledCfg, const TimingRecord &record, const StatusBlock &status, QWidget *parent)
    : QDialog(parent), ui(new Ui::LEDCfgDialog), cfg(ledCfg), timing(record)
{
    ui->setupUi(this);
    const int slot = cfg[F::Slot];

    ui->Title->setStyleSheet(DialogStyle::HeadingLabel());
    ui->Title->setText(DialogStyle::Heading(tr("Slot %1 (LED Controller Rev %2)")
                                                .arg(StatusTable::SlotLetter(slot))
                                                .arg(status.slotU8(slot, StatusBlock::SLOT_REVISION) >> 4)));
    ui->LblD->setStyleSheet(QStringLiteral(
        "QLabel { border: none; background: transparent; font-weight:bold; color: rgba(255,170,52,192);}"));
    // The description can cover a large part of the page; clicks on it pass to whatever lies
    // beneath.
    ui->LblD->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->Lbl2->setStyleSheet(DialogStyle::FieldLabel());
    ui->Lbl3->setStyleSheet(DialogStyle::FieldLabel());
    ui->Btn3_Mi->setStyleSheet(DialogStyle::ArrowButton(QStringLiteral("arr_prv")));
    ui->Btn3_Pl->setStyleSheet(DialogStyle::ArrowButton(QStringLiteral("arr_nxt")));

    // Buttons by the value they stand for.
    modeButtons = {ui->Btn4_1, ui->Btn4_2, ui->Btn4_3, ui->Btn4_4, ui->Btn4_5};
    gateButtons = {ui->Btn2_1, ui->Btn2_2, ui->Btn2_3};
    presetButtons = {ui->DBtnPreset1, ui->DBtnPreset2, ui->DBtnPreset3, ui->DBtnPreset4};
    for (QAbstractButton *b : modeButtons + gateButtons + presetButtons)
        b->setStyleSheet(DialogStyle::ChoiceButtons());
    // The list position is the value stored in cfg, so the order of the buttons must follow the
    // LightMode enum.
    for (int i = 0; i < modeButtons.size(); ++i)
        connect(modeButtons.at(i), &QAbstractButton::clicked, this, [this, i] { OnLightMode(i); });
    for (int i = 0; i < gateButtons.size(); ++i)
        connect(gateButtons.at(i), &QAbstractButton::clicked, this, [this, i] { OnGateMode(i); });
    for (QAbstractButton *b : qAsConst(presetButtons)) {
        // Presets listen to pressed and released instead of clicked, because the length of the
        // press decides between recall and save. The released signal recalls at once, without
        // waiting for the next timer tick.
        connect(b, &QAbstractButton::pressed, this, &LEDCfgDialog::OnDPreset);
        connect(b, &QAbstractButton::released, this, &LEDCfgDialog::CheckPresetHold);
    }
    holdTimer.setInterval(HoldPollMs);
    connect(&holdTimer, &QTimer::timeout, this, &LEDCfgDialog::CheckPresetHold);
    connect(ui->DBtnReset, &QPushButton::clicked, this, &LEDCfgDialog::OnDReset);
    connect(ui->Btn3_Mi, &QPushButton::clicked, this, &LEDCfgDialog::OnGateTimeMinus);
    connect(ui->Btn3_Pl, &QPushButton::clicked, this, &LEDCfgDialog::OnGateTimePlus);
    connect(ui->Btn3_Lbl, &QPushLabel::clicked, this, &LEDCfgDialog::OnGateTimeEdit);

    const QList<QPushButton *> levelMinus{ui->DBtn1_Mi, ui->DBtn2_Mi, ui->DBtn3_Mi, ui->DBtn4_Mi};
    const QList<QPushButton *> levelPlus{ui->DBtn1_Pl, ui->DBtn2_Pl, ui->DBtn3_Pl, ui->DBtn4_Pl};
    levelLabels = {ui->DBtn1_Lb, ui->DBtn2_Lb, ui->DBtn3_Lb, ui->DBtn4_Lb};
    sliders = {ui->DBtn1_Sl, ui->DBtn2_Sl, ui->DBtn3_Sl, ui->DBtn4_Sl};
    for (int c = 0; c < Channels; ++c) {
        levelMinus.at(c)->setStyleSheet(DialogStyle::StepButton());
        levelPlus.at(c)->setStyleSheet(DialogStyle::StepButton());
        // Steps past either end are caught by the clamp in SetLevel.
        connect(levelMinus.at(c), &QPushButton::clicked, this, [this, c] { SetLevel(c, timing.level(c) - 1); });
        connect(levelPlus.at(c), &QPushButton::clicked, this, [this, c] { SetLevel(c, timing.level(c) + 1); });
        sliders.at(c)->setRange(0, MaxLevel);
        sliders.at(c)->setPageStep(LevelPageStep);
        // Two signals cover the slider: sliderMoved reports a drag, actionTriggered the keys,
        // wheel and page clicks. valueChanged stays unconnected, so RefreshTiming can set the
        // sliders without starting another change.
        connect(sliders.at(c), &QSlider::sliderMoved, this, &LEDCfgDialog::OnDSliderMoved);
        connect(sliders.at(c), &QSlider::actionTriggered, this, &LEDCfgDialog::OnDActionTriggered);
        dimmingGroup << levelLabels.at(c) << levelMinus.at(c) << sliders.at(c) << levelPlus.at(c);
    }
    dimmingGroup << ui->DBtnPreset1 << ui->DBtnPreset2 << ui->DBtnReset << ui->DBtnPreset3 << ui->DBtnPreset4 << ui->TLbl4;

    const TimingEditor::Widgets widgets = TimingEditor::FormWidgets(this, QStringLiteral("LedBtn"));
    TimingEditor::Rules rules;
    rules.zeroBelowOneMicrosecond = true;
    editor = std::make_unique<TimingEditor>(timing, widgets, rules, this);
    editor->ConnectEditors(this);

    // A channel is there when either of its two ready bits is set; the labels stay as opened.
    const int ready = status.slotU8(slot, StatusBlock::SLOT_PORT_READY);
    for (int c = 0; c < Channels; ++c) {
        QPushButton *selector = widgets.selectors.at(c);
        // Each channel owns two neighbouring bits, channel 1 the lowest. A register of 0x09 has
        // bits 0 and 3 set, so channels 1 and 2 read OK and channels 3 and 4 N/A.
        const bool present = ((ready >> (2 * c)) & 3) != 0;
        selector->setText((present ? tr("%1 %2\nOK") : tr("%1 %2\nN/A")).arg(tr("Channel")).arg(c + 1));
        connect(selector, &QPushButton::clicked, this, [this, c] { editor->Select(c); });
    }

    PlaceDialog(this, parent);

    mark(modeButtons, cfg[F::LightMode]);
    mark(gateButtons, cfg[F::GateMode]);
    GateChanged();
    QStringList names = StatusTable::ModuleRowNames();
    // The fourth row carries a name of its own here; its value still comes from ModuleRowValues in
    // the same position.
    names[3] = tr("Indiv Ready Reg");
    StatusTable::Setup(ui->StsTbl, names);
    editor->Select(0);
    // Select alone does not fill the level labels and sliders; this does.
    RefreshTiming();
    UpdateStatus(status);
    connect(ui->Tab, &QTabWidget::currentChanged, this, &LEDCfgDialog::OnTabChange);
    ui->Tab->setCurrentIndex(0);
    // Called directly because setCurrentIndex stays silent when the tab is already 0.
    OnTabChange(0);
}

LEDCfgDialog::~LEDCfgDialog()
{
    delete ui;
}

void LEDCfgDialog::UpdateStatus(const StatusBlock &status)
{
    QStringList values = StatusTable::ModuleRowValues(status, cfg[F::Slot]);
    // The first row shows a fixed name in place of the value built for modules in general.
    values[0] = tr("Light Controller");
    for (int row = 0; row < values.size(); ++row)
        StatusTable::SetValue(ui->StsTbl, row, values.at(row));
}

// Both records are replaced before anything is redrawn, since the marks, the gate controls and the
// visibility all read them. The current tab stays open.
void LEDCfgDialog::ShowHub(const LEDCfg &hubCfg, const TimingRecord &hubTiming)
{
    cfg = hubCfg;
    timing = hubTiming;
    mark(modeButtons, cfg[F::LightMode]);
    mark(gateButtons, cfg[F::GateMode]);
    GateChanged();
    ApplyVisibility(ui->Tab->currentIndex());
    RefreshTiming();
}

void LEDCfgDialog::RefreshTiming()
{
    editor->Refresh();
    const QString levelText = QStringLiteral("<p align=center><font color=#fff><b>%1</b></font>"
                                             "<font color=#FFAA34><b>%2</b></font></p>");
    for (int c = 0; c < Channels; ++c) {
        // Levels run from 0 to 25 and are shown times four, so 25 reads 100 and one step is 4.
        levelLabels.at(c)->setText(levelText.arg(tr("Level %1: ").arg(c + 1)).arg(timing.level(c) * 4));
        sliders.at(c)->setValue(timing.level(c));
    }
    // Every refresh wipes the preset message, so a message has to be set after the refresh, as
    // FinishPreset does.
    ui->TLbl4->clear();
}

void LEDCfgDialog::OnTabChange(int nIdx)
{
    for (QAbstractButton *b : qAsConst(modeButtons))
        b->setVisible(nIdx == 0);
    for (QWidget *w : {static_cast<QWidget *>(ui->Lbl2), static_cast<QWidget *>(ui->Lbl3), static_cast<QWidget *>(ui->Btn3_Mi),
                       static_cast<QWidget *>(ui->Btn3_Lbl), static_cast<QWidget *>(ui->Btn3_Pl)})
        w->setVisible(nIdx == 1);
    for (QAbstractButton *b : qAsConst(gateButtons))
        b->setVisible(nIdx == 1);
    ui->StsTbl->setVisible(nIdx == 2);
    ApplyVisibility(nIdx);
    ui->TLbl4->clear();
}

// Decides what fills the space below the buttons: the pulse editor, the dimming controls or a
// description. It depends on page, light mode and timing mode, so it must run again whenever one
// of them changes.
void LEDCfgDialog::ApplyVisibility(int page)
{
    const bool internal = cfg[F::TimingMode] < ExternalSync;
    const bool timingShown = page == 0 && cfg[F::LightMode] == Timing && internal;
    const bool dimmingShown = page == 0 && cfg[F::LightMode] == Dimming && internal;
    editor->SetVisible(timingShown);
    for (QWidget *w : qAsConst(dimmingGroup))
        w->setVisible(dimmingShown);

    // Indexed by LightMode, so the order must match the enum. The Dimming and Timing texts appear
    // only under external sync; otherwise their controls take the place.
    static const char *const descriptions[LightModes] = {
        QT_TR_NOOP("The light channels emit light continuously at full power.\nThe channels are not pulsed."),
        QT_TR_NOOP("The External Sync Source is Enabled\nDimming Configuration is Disabled"),
        QT_TR_NOOP("The light channels follow the base sync in.\nThe sync in mode should be set to edge low/high or pulse low/high."),
        QT_TR_NOOP("The light channels follow the base sync in.\nThe sync in mode should be set to edge low/high or pulse low/high."),
        QT_TR_NOOP("The External Sync Source is Enabled\nTiming Configuration is Disabled")};
    const bool described = page == 1 || (page == 0 && !timingShown && !dimmingShown);
    QString text;
    if (page == 1) {
        text = tr("The gate connector enables and disables the light output.\n"
                  "- 'ON when Level is low': the lights are on when the level on the connector is low.\n"
                  "- 'ON From Level change': when the signal on the connector goes from high to low\n"
                  "the lights go on for a number of seconds equal to the 'Gate Time'.");
    } else if (cfg[F::LightMode] >= 0 && cfg[F::LightMode] < LightModes) {
        // A mode outside the enum never reaches the array and leaves the description empty.
        text = tr(descriptions[cfg[F::LightMode]]);
    }
    ui->LblD->setText(text);
    // The gate's explanation is a list; a mode's is a sentence or two under its button row.
    ui->LblD->setAlignment(page == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    // Under the row of buttons of its page, which the description stands for.
    const QRect place = page == 1 ? QRect(20, 236, 490, 230) : QRect(20, 128, 490, 336);
    ui->LblD->setGeometry(hubApp->Scaled(place.x()), hubApp->Scaled(place.y()), hubApp->Scaled(place.width()),
                          hubApp->Scaled(place.height()));
    ui->LblD->setVisible(described);
}

void LEDCfgDialog::OnLightMode(int mode)
{
    // Stored first, because ApplyVisibility reads the mode from cfg.
    cfg[F::LightMode] = mode;
    mark(modeButtons, mode);
    ui->TLbl4->clear();
    ApplyVisibility(ui->Tab->currentIndex());
    emit ledConfigure(&cfg);
}

void LEDCfgDialog::OnGateMode(int mode)
{
    cfg[F::GateMode] = mode;
    mark(gateButtons, mode);
    GateChanged();
    emit ledConfigure(&cfg);
}

void LEDCfgDialog::GateChanged()
{
    // Only the second gate button, value 1, uses the gate time; in the other modes its controls
    // are disabled but still show the stored seconds.
    const bool timed = cfg[F::GateMode] == 1;
    ui->Btn3_Mi->setEnabled(timed);
    ui->Btn3_Lbl->setEnabled(timed);
    ui->Btn3_Pl->setEnabled(timed);
    ui->Btn3_Lbl->setText(tr("%1 s").arg(cfg[F::GateTime]));
}

void LEDCfgDialog::OnGateTimeMinus()
{
    // The time wraps around: minus at 0 gives 1000. A stored 1500 steps down to 1499.
    cfg[F::GateTime] = cfg[F::GateTime] - 1 < 0 ? MaxGateTime : cfg[F::GateTime] - 1;
    GateChanged();
    emit ledConfigure(&cfg);
}

void LEDCfgDialog::OnGateTimePlus()
{
    // Plus at 1000 gives 0, and so does plus on any stored time above the limit.
    cfg[F::GateTime] = cfg[F::GateTime] + 1 > MaxGateTime ? 0 : cfg[F::GateTime] + 1;
    GateChanged();
    emit ledConfigure(&cfg);
}

void LEDCfgDialog::OnGateTimeEdit()
{
    // Closed as it opened, the keypad leaves even a time beyond the limit as the hub has it.
    const std::optional<int> typed = TouchPad::Ask(tr("Gate Time"), cfg[F::GateTime], this);
    if (!typed)
        return;
    // A typed 1500 becomes 1000. The cast gives std::clamp the same type for all three arguments,
    // which it requires.
    cfg[F::GateTime] = std::clamp(*typed, 0, int(MaxGateTime));
    GateChanged();
    emit ledConfigure(&cfg);
}

void LEDCfgDialog::OnTMinus()
{
    TimingChanged(editor->Minus(editor->FieldOf(sender())));
}

void LEDCfgDialog::OnTPlus()
{
    TimingChanged(editor->Plus(editor->FieldOf(sender())));
}

void LEDCfgDialog::OnTEdit()
{
    TimingChanged(editor->Edit(editor->FieldOf(sender())));
}

// Common exit for the editor's actions and the level controls. The argument is the editor's answer
// whether the record changed; without a change nothing is redrawn or sent.
void LEDCfgDialog::TimingChanged(bool changed)
{
    if (!changed)
        return;
    RefreshTiming();
    emit ledTimeConfigure(cfg[F::Slot] + 1, &timing);
}

void LEDCfgDialog::SetLevel(int channel, int level)
{
    // Clamping in int before narrowing matters: minus at level 0 asks for -1, which as quint8
    // would turn into 255. The record is sent even when the level stays as it was.
    timing.setLevel(channel, quint8(std::clamp(level, 0, int(MaxLevel))));
    TimingChanged(true);
}

void LEDCfgDialog::OnDSliderMoved(int nVal)
{
    const int c = sliders.indexOf(qobject_cast<QSlider *>(sender()));
    // Each step of a drag sends the record, not just the final position.
    if (c >= 0)
        SetLevel(c, nVal);
}

void LEDCfgDialog::OnDActionTriggered(int nAction)
{
    const int c = sliders.indexOf(qobject_cast<QSlider *>(sender()));
    if (c < 0)
        return;
    // Taken from the record, because Qt has already moved the slider position when this signal
    // arrives. From level 10 a step up gives 12, whatever the slider's own step. Qt takes over the
    // position as value only afterwards, so the level that RefreshTiming sets is the one that
    // remains.
    const int level = timing.level(c);
    switch (nAction) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd:
        SetLevel(c, level + LevelPageStep);
        break;
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        SetLevel(c, level - LevelPageStep);
        break;
    case QAbstractSlider::SliderToMinimum:
        SetLevel(c, 0);
        break;
    case QAbstractSlider::SliderToMaximum:
        SetLevel(c, MaxLevel);
        break;
    case QAbstractSlider::SliderMove:
        // The wheel and a click that sets the handle move it this way; the handle must not
        // show a level the module does not have. A drag already went through OnDSliderMoved.
        if (!sliders.at(c)->isSliderDown() && sliders.at(c)->sliderPosition() != level)
            SetLevel(c, sliders.at(c)->sliderPosition());
        break;
    default:
        break;
    }
}

void LEDCfgDialog::OnDReset()
{
    // All four levels are cleared before the single emission, so the lights do not go off one by
    // one through separate records.
    for (int c = 0; c < Channels; ++c)
        timing.setLevel(c, 0);
    TimingChanged(true);
}

void LEDCfgDialog::OnDPreset()
{
    const int p = presetButtons.indexOf(qobject_cast<QAbstractButton *>(sender()));
    if (p < 0)
        return;
    // Nothing is recalled or saved yet; this only notes which button went down and when, and
    // starts the polling.
    heldPreset = p;
    pressedAt = Clock::msOfDay();
    holdTimer.start();
    CheckPresetHold();
}

void LEDCfgDialog::CheckPresetHold()
{
    // After a save the button is still down, and its later release comes here too. heldPreset is
    // then -1, which keeps that release from counting as a recall.
    if (heldPreset < 0) {
        holdTimer.stop();
        return;
    }
    // Released is tested first, so a button let go late but before the next look still recalls.
    // The limit itself does not save: 1000 ms keeps waiting, 1001 ms saves.
    if (!presetButtons.at(heldPreset)->isDown())
        FinishPreset(false);
    else if (Clock::elapsedMs(pressedAt, Clock::msOfDay()) > PresetHoldMs)
        FinishPreset(true);
}

void LEDCfgDialog::FinishPreset(bool save)
{
    const int p = heldPreset;
    // Cleared before the emission, so that a check arriving while the receivers run finds no held
    // button and cannot finish the same press twice.
    heldPreset = -1;
    holdTimer.stop();
    QString message;
    for (int c = 0; c < Channels; ++c) {
        // Saving copies the current levels into the preset and leaves the lights alone; recalling
        // does the reverse, with a preset byte of 40 coming back as level 25.
        if (save)
            timing.setPreset(p, c, timing.level(c));
        else
            // The preset bytes come from the module as they are; a level above full power
            // would leave as a wire byte of its own.
            timing.setLevel(c, std::min(timing.preset(p, c), quint8(MaxLevel)));
    }
    if (save)
        message = tr("Current levels saved to preset #%1").arg(p + 1);
    // Presets and levels share the timing record, so one emission serves both cases.
    emit ledTimeConfigure(cfg[F::Slot] + 1, &timing);
    RefreshTiming();
    // Set after RefreshTiming, which clears this label. On a recall the message is empty.
    ui->TLbl4->setText(message);
}
