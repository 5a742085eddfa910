/*
 * Edits the output timing of one camera module and shows its status registers on a second tab. The
 * dialog keeps its own timing record and gives it to the editor, which changes it in place. A step
 * or typed value goes through the editor to Changed, which redraws and sends the whole record.
 * Records from the hub come in through ShowHub and are displayed without being sent back.
 */
#include "dialogs/HubCfgDialog.h"
#include "ui_HubCfgDialog.h"

#include "dialogs/DialogStyle.h"
#include "dialogs/StatusTable.h"
#include "dialogs/TimingEditor.h"
#include "gui/Placement.h"
#include "gui/QHubApplication.h"
#include "hub/model/HubMath.h"

namespace {
// Twelve-port hubs number their camera groups from type 30 up and report fewer registers.
constexpr int TwelvePortTypes = MODULE_TWELVE_CAMERA;
constexpr int ExternalSync = 5;
} // namespace

HubCfgDialog::HubCfgDialog(const HubCfg &hubCfg, const TimingRecord &record, const StatusBlock &status, QWidget *parent)
    : QDialog(parent), ui(new Ui::HubCfgDialog), cfg(hubCfg), timing(record)
{
    ui->setupUi(this);
    const int slot = cfg[HubCfg::Slot];
    moduleType = status.moduleType(slot);
    // The major revision is the high half of the register byte: 0x21 shows as 2.
    const int major = status.slotU8(slot, StatusBlock::SLOT_REVISION) >> 4;

    ui->Title->setStyleSheet(DialogStyle::HeadingLabel());
    // Modules of the twelve-port types are named by their cameras, four to a slot: slot 2 gives
    // "Camera 9-12".
    const QString heading = moduleType >= TwelvePortTypes
                                ? QStringLiteral("%1 %2-%3").arg(tr("Camera")).arg(4 * slot + 1).arg(4 * slot + 4)
                                : tr("Slot %1 (%2 Rev %3)").arg(StatusTable::SlotLetter(slot)).arg(ModuleTypeName(moduleType)).arg(major);
    ui->Title->setText(DialogStyle::Heading(heading));

    const TimingEditor::Widgets widgets = TimingEditor::FormWidgets(this, QStringLiteral("CamBtn"));
    TimingEditor::Rules rules;
    rules.clone = cfg[HubCfg::CloneMode] != 0;
    editor = std::make_unique<TimingEditor>(timing, widgets, rules, this);

    for (int i = 0; i < widgets.selectors.size(); ++i) {
        const int n = i + 1;
        QString text;
        if (moduleType == MODULE_MINI_AUX_LIGHT)
            text = tr("Aux/Light %1").arg(n);
        else
            text = QStringLiteral("%1 %2").arg(tr("Camera")).arg(moduleType >= TwelvePortTypes ? n + 4 * slot : n);
        widgets.selectors.at(i)->setText(text);
        connect(widgets.selectors.at(i), &QPushButton::clicked, this, &HubCfgDialog::OnCameraSelect);
    }
    editor->ConnectEditors(this);
    ui->TLbl0->setStyleSheet(DialogStyle::FieldLabel());

    PlaceDialog(this, parent);

    // The short table leaves out the third name. UpdateStatus must pick its values by the same row
    // numbers, or they land beside the wrong names.
    QStringList names = StatusTable::ModuleRowNames();
    if (ThreeRowTable())
        names = QStringList{names.at(0), names.at(1), names.at(3)};
    StatusTable::Setup(ui->StsTbl, names);

    // In clone mode every output carries output 0's timing from the start.
    editor->ApplyClone();
    editor->Select(0);
    UpdateStatus(status);
    connect(ui->Tab, &QTabWidget::currentChanged, this, &HubCfgDialog::OnTabChange);
    ui->Tab->setCurrentIndex(0);
    // Setting the index emits currentChanged only when it differs, so a form already on tab 0
    // needs this direct call.
    OnTabChange(0);
}

HubCfgDialog::~HubCfgDialog()
{
    delete ui;
}

bool HubCfgDialog::ThreeRowTable() const
{
    return moduleType >= TwelvePortTypes;
}

void HubCfgDialog::UpdateStatus(const StatusBlock &status)
{
    const QStringList values = StatusTable::ModuleRowValues(status, cfg[HubCfg::Slot]);
    // The position is the table row, the entry an index into the values: row 2 of the short table
    // shows value 3.
    const QList<int> rows = ThreeRowTable() ? QList<int>{0, 1, 3} : QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int row = 0; row < rows.size(); ++row)
        StatusTable::SetValue(ui->StsTbl, row, values.at(rows.at(row)));
}

void HubCfgDialog::OnTabChange(int nIdx)
{
    // Under external sync the first tab shows the label in place of the editor.
    const bool external = cfg[HubCfg::TimingMode] >= ExternalSync;
    editor->SetVisible(nIdx == 0 && !external);
    ui->TLbl0->setVisible(nIdx == 0 && external);
    ui->StsTbl->setVisible(nIdx == 1);
}

void HubCfgDialog::OnCameraSelect()
{
    const int output = editor->SelectorOf(sender());
    if (output >= 0)
        editor->Select(output);
}

void HubCfgDialog::OnTMinus()
{
    // sender() is known only while a signal is delivered, so this handler and the next two work
    // only as connected slots.
    Changed(editor->Minus(editor->FieldOf(sender())));
}

void HubCfgDialog::OnTPlus()
{
    Changed(editor->Plus(editor->FieldOf(sender())));
}

void HubCfgDialog::OnTEdit()
{
    Changed(editor->Edit(editor->FieldOf(sender())));
}

void HubCfgDialog::ShowHub(const TimingRecord &record)
{
    timing = record;
    RefreshTiming();
}

void HubCfgDialog::RefreshTiming()
{
    editor->Refresh();
}

void HubCfgDialog::Changed(bool changed)
{
    if (!changed)
        return;
    RefreshTiming();
    emit hubTimeConfigure(cfg[HubCfg::Slot] + 1, &timing);
}
