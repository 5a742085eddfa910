/*
 * Shows one battery module's status as a table and passes on the backup mode the user picks. The
 * constructor derives a kind from the module type, and that kind fixes both the row names and the
 * function that later fills the rows, so the two must agree in order. A click changes the dialog's
 * own record, which then leaves by signal; settings coming from the hub replace that record and
 * only re-mark the buttons.
 */
#include "dialogs/BatteryCfgDialog.h"
#include "ui_BatteryCfgDialog.h"

#include "dialogs/DialogStyle.h"
#include "dialogs/StatusTable.h"
#include "gui/Placement.h"
#include "gui/QHubApplication.h"

namespace {
// Module types below this are the rack's own; the mini hub's batteries come after.
constexpr int FirstMiniType = 20;
} // namespace

BatteryCfgDialog::BatteryCfgDialog(const BatteryCfg &batteryCfg, const StatusBlock &status, QWidget *parent)
    : QDialog(parent), ui(new Ui::BatteryCfgDialog), cfg(batteryCfg)
{
    ui->setupUi(this);
    const int slot = cfg[BatteryCfg::Slot];
    moduleType = status.moduleType(slot);
    // Decided once, from the first status block; later blocks are read by the same layout. A type
    // of 20 or above that is not the twelve-port battery counts as Mini.
    kind = moduleType < FirstMiniType ? Rack : moduleType == MODULE_TWELVE_BATTERY ? TwelvePort : Mini;

    QString heading;
    switch (moduleType) {
    case MODULE_MINI_TOP_BATTERY: heading = tr("Top Battery"); break;
    case MODULE_MINI_BOTTOM_BATTERY: heading = tr("Bottom Battery"); break;
    case MODULE_TWELVE_BATTERY: heading = tr("Battery"); break;
    default:
        // Only the upper four bits of the revision byte reach the title: 0x21 gives Rev 2.
        heading = tr("Slot %1 (Battery Rev %2)")
                      .arg(StatusTable::SlotLetter(slot))
                      .arg(status.slotU8(slot, StatusBlock::RBAT_REVISION) >> 4);
        break;
    }
    ui->Title->setStyleSheet(DialogStyle::HeadingLabel());
    ui->Title->setText(DialogStyle::Heading(heading));

    // Only the rack battery has a backup mode to choose.
    if (moduleType != MODULE_RACK_BATTERY)
        ui->Tab->removeTab(ui->Tab->indexOf(ui->Tab1));
    // A button's index is its mode value. Removing the tab does not delete its page, so these
    // pointers stay valid for the kinds that show no mode.
    modeButtons = {ui->Btn1_1, ui->Btn1_2, ui->Btn1_3};
    for (int i = 0; i < modeButtons.size(); ++i) {
        modeButtons.at(i)->setStyleSheet(DialogStyle::ChoiceButtons());
        // A mode outside 0 to 2 leaves all three buttons unchecked.
        modeButtons.at(i)->setChecked(i == cfg[BatteryCfg::BackupMode]);
        // setChecked does not raise clicked, so marking the buttons from code never sends a
        // record.
        connect(modeButtons.at(i), &QAbstractButton::clicked, this, [this, i] { OnMode(i); });
    }

    PlaceDialog(this, parent);

    // A name's position is the row number its Show function writes: in the Mini list, Remaining
    // Capacity is at 7 and ShowMini fills row 7.
    QStringList names;
    switch (kind) {
    case Rack:
        names = QStringList{tr("Model"), tr("Revision"), tr("Status"), tr("Module Temperature"),
                            tr("Cells Temperature"), tr("Current"), tr("Voltage"), tr("Charging Level")};
        break;
    case Mini:
        names = QStringList{tr("Model"), tr("Serial Number"), tr("Manufacturing Date"), tr("Module Temperature"),
                            tr("Average Current"), tr("Module Voltage"), tr("Charging Level"),
                            tr("Remaining Capacity"), tr("Full Capacity"), tr("Battery Status"), tr("Charger Status")};
        break;
    case TwelvePort:
        names = QStringList{tr("Model"), tr("Charging Level"), tr("Battery Voltage"), tr("Average Current"),
                            tr("Module Temperature"), tr("Remaining Capacity"), tr("Full Charge Capacity")};
        break;
    }
    StatusTable::Setup(ui->StsTbl, names);
    UpdateStatus(status);
    ui->Tab->setCurrentIndex(0);
}

BatteryCfgDialog::~BatteryCfgDialog()
{
    // Frees only the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

void BatteryCfgDialog::OnMode(int mode)
{
    cfg[BatteryCfg::BackupMode] = mode;
    // Re-marks the clicked button too, since clicking a checked button can toggle it off.
    for (int i = 0; i < modeButtons.size(); ++i)
        modeButtons.at(i)->setChecked(i == mode);
    // The pointer leads to the member itself, so the new mode must be stored before this.
    emit batteryConfigure(&cfg);
}

void BatteryCfgDialog::Show(int row, const QString &text)
{
    StatusTable::SetValue(ui->StsTbl, row, text);
}

void BatteryCfgDialog::UpdateStatus(const StatusBlock &status)
{
    Show(0, tr("Battery"));
    switch (kind) {
    case Rack: ShowRack(status); break;
    case Mini: ShowMini(status); break;
    case TwelvePort: ShowTwelvePort(status); break;
    }
}

void BatteryCfgDialog::ShowRack(const StatusBlock &status)
{
    const int s = cfg[BatteryCfg::Slot];
    using SB = StatusBlock;
    Show(1, StatusTable::Revision(status.slotU8(s, SB::RBAT_REVISION)));
    Show(2, StatusTable::Hex(status.slotU8(s, SB::RBAT_STATUS)));
    Show(3, StatusTable::Temperature(status.slotU8(s, SB::RBAT_MODULE_TEMP), true));
    Show(4, StatusTable::Temperature(status.slotU8(s, SB::RBAT_CELLS_TEMP), true));
    Show(5, StatusTable::BatteryCurrent(status.slotI16(s, SB::RBAT_CURRENT)));
    Show(6, StatusTable::Volts(status.slotU16(s, SB::RBAT_VOLTAGE)));
    // Pads to two digits: 7 shows as 07%, while 100 stays 100%.
    Show(7, QStringLiteral("%1%").arg(status.slotU8(s, SB::RBAT_LEVEL), 2, 10, QLatin1Char('0')));
}

void BatteryCfgDialog::ShowMini(const StatusBlock &status)
{
    const int s = cfg[BatteryCfg::Slot];
    using SB = StatusBlock;
    // Bit 0 is the battery, bit 1 the charger: a value of 2 shows Disabled, then Enabled.
    const int flags = status.slotU8(s, SB::MBAT_FLAGS);
    Show(1, QString::number(status.slotU16(s, SB::MBAT_SERIAL)));
    Show(2, QString::number(status.slotU16(s, SB::MBAT_DATE)));
    Show(3, StatusTable::Temperature(status.slotU8(s, SB::MBAT_MODULE_TEMP), false));
    Show(4, StatusTable::BatteryCurrent(status.slotI16(s, SB::MBAT_CURRENT)));
    Show(5, StatusTable::Volts(status.slotU16(s, SB::MBAT_VOLTAGE)));
    Show(6, QStringLiteral("%1%").arg(status.slotU8(s, SB::MBAT_LEVEL)));
    Show(7, tr("%1 mAh").arg(status.slotU16(s, SB::MBAT_REMAINING)));
    Show(8, tr("%1 mAh").arg(status.slotU16(s, SB::MBAT_FULL)));
    Show(9, (flags & 0x01) ? tr("Enabled") : tr("Disabled"));
    Show(10, (flags & 0x02) ? tr("Enabled") : tr("Disabled"));
}

// Voltage and capacities are added over the two packs; level, temperature and current are
// averaged.
void BatteryCfgDialog::ShowTwelvePort(const StatusBlock &status)
{
    const int s = cfg[BatteryCfg::Slot];
    using SB = StatusBlock;
    // Sums and averages of the two packs in int, so two full packs do not wrap 16 bits.
    auto sum16 = [&](int offset) { return int(status.slotU16(s, offset)) + int(status.slotU16(s, offset + 2)); };
    // The packs' bytes are adjacent. Integer division drops the half: 80 and 81 give 80.
    auto average8 = [&](int offset) { return (int(status.slotU8(s, offset)) + int(status.slotU8(s, offset + 1))) / 2; };
    // Read as signed, so opposite currents offset each other: 1000 and -200 give 400.
    const int current = (int(status.slotI16(s, SB::TBAT_CURRENT)) + int(status.slotI16(s, SB::TBAT_CURRENT + 2))) / 2;
    Show(1, QStringLiteral("%1%").arg(average8(SB::TBAT_LEVEL)));
    Show(2, StatusTable::Volts(sum16(SB::TBAT_VOLTAGE)));
    Show(3, StatusTable::BatteryCurrent(current));
    Show(4, StatusTable::Temperature(average8(SB::TBAT_TEMP), false));
    Show(5, tr("%1 mAh").arg(sum16(SB::TBAT_REMAINING)));
    Show(6, tr("%1 mAh").arg(sum16(SB::TBAT_FULL)));
}

// Replaces the slot as well, and UpdateStatus reads from that slot afterwards, so the record must
// be for the battery this dialog was opened on. Emits nothing.
void BatteryCfgDialog::ShowHub(const BatteryCfg &hubCfg)
{
    cfg = hubCfg;
    for (int i = 0; i < modeButtons.size(); ++i)
        modeButtons.at(i)->setChecked(i == cfg[BatteryCfg::BackupMode]);
}
