/*
 * Fills two-column tables with row names and values, and turns status bytes and milli-unit
 * readings into display text. Setup creates the cells that SetValue and Value later work on, so it
 * has to run first. ModuleRowNames and ModuleRowValues return lists that are paired by position
 * alone. The formatters keep no state, and amperes and volts share one thousandths helper.
 */
#include "dialogs/StatusTable.h"

#include "gui/QHubApplication.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/model/HubMath.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {
const QColor accent(0xFF, 0xAA, 0x34);

// "%1.%2" with the thousands and the rest as three digits: 1234 gives 1.234.
QString thousandths(qint64 value)
{
    // The rest is padded with zeros to three digits, so 80 gives 0.080 and not 0.80.
    return QStringLiteral("%1.%2").arg(value / 1000).arg(value % 1000, 3, 10, QLatin1Char('0'));
}
} // namespace

void StatusTable::Setup(QTableWidget *table, const QStringList &names)
{
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setColumnCount(2);
    table->setRowCount(names.size());
    // Integer half: a table 301 pixels wide gets columns of 150 and 146.
    const int half = table->width() / 2;
    table->setColumnWidth(0, half);
    table->setColumnWidth(1, half - 4);
    const int rowHeight = hubApp->Scaled(24);
    // The font would otherwise ask for a row or two more pixels than the table row has.
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    for (int row = 0; row < names.size(); ++row) {
        table->setRowHeight(row, rowHeight);
        auto *name = new QTableWidgetItem(names.at(row));
        name->setForeground(accent);
        table->setItem(row, 0, name);
        // The value cell needs an item even while empty, because SetValue writes only into an item
        // that exists. The table owns both items.
        table->setItem(row, 1, new QTableWidgetItem);
    }
}

void StatusTable::SetValue(QTableWidget *table, int row, const QString &text)
{
    // item() is null for a row outside the table or a cell without an item; the text is then
    // dropped.
    if (QTableWidgetItem *item = table->item(row, 1))
        item->setText(text);
}

QString StatusTable::Value(const QTableWidget *table, int row)
{
    const QTableWidgetItem *item = table->item(row, 1);
    return item ? item->text() : QString();
}

// The order must match ModuleRowValues entry for entry; a row added or moved here has to change
// there too.
QStringList StatusTable::ModuleRowNames()
{
    return {tr("Model"),
            tr("Revision"),
            tr("Global Ready Reg"),
            tr("Individual Ready Reg"),
            tr("Slot Temperature 1"),
            tr("Slot Temperature 2"),
            tr("Main supply Current"),
            tr("Aux supply Current"),
            tr("Error Register"),
            tr("Config Registers")};
}

QStringList StatusTable::ModuleRowValues(const StatusBlock &status, int slot)
{
    // Four consecutive bytes of the slot's entry share the last row.
    const QString registers = QStringLiteral("%1 %2 %3 %4")
                                  .arg(Hex(status.slotU8(slot, StatusBlock::SLOT_CONFIG_REGS)),
                                       Hex(status.slotU8(slot, StatusBlock::SLOT_CONFIG_REGS + 1)),
                                       Hex(status.slotU8(slot, StatusBlock::SLOT_CONFIG_REGS + 2)),
                                       Hex(status.slotU8(slot, StatusBlock::SLOT_CONFIG_REGS + 3)));
    return {ModuleTypeName(status.moduleType(slot)),
            Revision(status.slotU8(slot, StatusBlock::SLOT_REVISION)),
            Hex(status.slotU8(slot, StatusBlock::SLOT_GLOBAL_READY)),
            Hex(status.slotU8(slot, StatusBlock::SLOT_PORT_READY)),
            Temperature(status.slotU8(slot, StatusBlock::SLOT_TEMP1), true),
            Temperature(status.slotU8(slot, StatusBlock::SLOT_TEMP2), true),
            Amperes(status.slotU16(slot, StatusBlock::SLOT_MAIN_MA)),
            Amperes(status.slotU16(slot, StatusBlock::SLOT_AUX_MA)),
            Hex(status.slotU8(slot, StatusBlock::SLOT_ERROR)),
            registers};
}

QString StatusTable::Hex(int byte)
{
    return QStringLiteral("0x%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0'));
}

QString StatusTable::Revision(int byte)
{
    // Both halves are printed in decimal, so 0x1A reads 1.10.
    return QStringLiteral("%1.%2").arg((byte >> 4) & 0x0F).arg(byte & 0x0F);
}

QString StatusTable::Temperature(int celsius, bool notAvailable)
{
    // Without the flag, 255 is printed as a temperature like any other value.
    if (notAvailable && celsius == 255)
        return tr("N/A");
    return QStringLiteral("%1 \u00BAC").arg(celsius);
}

QString StatusTable::Amperes(qint64 mA)
{
    return thousandths(mA) + QStringLiteral(" A");
}

QString StatusTable::BatteryCurrent(qint64 mA)
{
    if (mA == 0)
        return QStringLiteral("0.0 A");
    const QString remark = mA > 0 ? tr("charge") : tr("Discharge");
    // The sign moves into the remark and Amperes gets a positive number: -80 gives "0.080 A
    // (Discharge)".
    return QStringLiteral("%1 (%2)").arg(Amperes(mA > 0 ? mA : -mA), remark);
}

QString StatusTable::Volts(qint64 mV)
{
    return thousandths(mV) + QStringLiteral(" V");
}

QChar StatusTable::SlotLetter(int slot)
{
    // Counts up from A, so slot 2 gives C; letters exist for slots 0 to 25.
    return QChar('A' + slot);
}
