/*
 * Turns the base area of a status block into the text rows of a status page. A table per layout
 * describes each row by name, format and byte offset, and one walker runs through the table both
 * for the names and for the values, so the two lists line up. A single switch on the format turns
 * the bytes into text by way of the small formatting functions at the end. The gauge lists name
 * the voltage and temperature offsets of a layout separately. No state is kept between calls.
 */
#include "hub/model/BaseStatus.h"

#include "hub/protocol/NetHelpers.h"

#include <QCoreApplication>

namespace BaseStatus {

namespace {

// The context string has to equal the one in the ROW macro, otherwise the lookup finds no
// translation and the English text is shown.
QString tr(const char *text)
{
    return QCoreApplication::translate("BaseStatus", text);
}

// How a row reads the block; offset and bits say where.
enum class Format {
    // Model, PtpMode and PtpAddress take nothing from the block; the other formats read it at the
    // row's offset.
    Model, Revision, Register, Registers, Voltage, Temperature, TemperatureRange, Number, OnOff, Pair,
    EnabledDisabled, PtpMode, PtpAddress
};

// Rows are filled by position, so a row with texts but no second flag has to write an explicit 0
// for second, as the PTP and Wi-Fi rows of the twelve-port table do.
struct Row
{
    const char *name;
    Format format;
    int offset = 0;
    quint8 bits = 0;           // OnOff, EnabledDisabled: the flag; Pair: the first flag
    quint8 second = 0;         // Pair: the second flag
    const char *texts[3] = {}; // Pair: both, only the first, only the second; EnabledDisabled: set, clear
};

// Only marks the literal for translation and leaves it unchanged. The tables thus hold the English
// text, and the translation is looked up each time a row is used.
#define ROW(name) QT_TRANSLATE_NOOP("BaseStatus", name)
using S = StatusBlock;

// Rows shared by two or more layouts. They are defined ahead of the tables because the tables copy
// them.
const Row model{ROW("Model"), Format::Model};
const Row revision{ROW("Revision"), Format::Revision, S::REVISION};
const Row ready{ROW("Ready Register"), Format::Register, S::READY};
const Row boardTemp{ROW("Main Board Temperature"), Format::Temperature, S::BOARD_TEMP};
const Row remoteTemp{ROW("Remote Temperatures"), Format::TemperatureRange, S::REMOTE_TEMP_LOW};
const Row error{ROW("Error Register"), Format::Register, S::ERROR};
const Row enableBits{ROW("Enable Bits"), Format::Register, S::ENABLE_BITS};
const Row signalRegs{ROW("Signal Registers"), Format::Registers, S::SIGNAL_REGS};
const Row router{ROW("Comm Router Status"), Format::Register, S::COMM_ROUTER};
const Row configRegs{ROW("Config Registers"), Format::Registers, S::CONFIG_REGS};
const Row impacts{ROW("Impact Count"), Format::Number, S::IMPACT_COUNT};
const Row ptpMode{ROW("PTP Mode"), Format::PtpMode};
const Row ptpAddress{ROW("PTP IP address"), Format::PtpAddress};

// The order of the entries is the order of the rows on the page.
const Row rackRows[] = {
    model, revision, ready,
    {ROW("Main Connector Voltage"), Format::Voltage, S::CONNECTOR_MV},
    {ROW("Aux Connector Voltage"), Format::Voltage, S::AUX_MV},
    {ROW("14V Backup Rail Voltage"), Format::Voltage, S::BACKUP14_MV},
    {ROW("14V DC Rail Voltage"), Format::Voltage, S::DC14_MV},
    {ROW("48V DC Rail Voltage"), Format::Voltage, S::DC48_MV},
    boardTemp, remoteTemp, error,
    {ROW("Power status"), Format::Register, S::POWER_STATUS},
    enableBits, signalRegs, router, configRegs, impacts, ptpMode, ptpAddress,
};

// The connector voltage sits at the same offset as on the rack but carries another name here. The
// battery, differential and termination rows all pick their bits from the one MINI_FLAGS byte.
const Row miniRows[] = {
    model, revision, ready,
    {ROW("Power Connector Voltage"), Format::Voltage, S::CONNECTOR_MV},
    boardTemp, remoteTemp, error, enableBits, signalRegs, router, configRegs,
    {ROW("Battery Enabled"), Format::Pair, S::MINI_FLAGS, S::MINI_BATTERY_TOP, S::MINI_BATTERY_BOTTOM,
     {ROW("Top - Bottom"), ROW("Top"), ROW("Bottom")}},
    {ROW("Differential Trigger In"), Format::OnOff, S::MINI_FLAGS, S::MINI_DIFF_TRIGGER_IN},
    {ROW("Differential Sync In"), Format::OnOff, S::MINI_FLAGS, S::MINI_DIFF_SYNC_IN},
    {ROW("Differential Sync Out"), Format::OnOff, S::MINI_FLAGS, S::MINI_DIFF_SYNC_OUT},
    {ROW("Termination Resistors"), Format::Pair, S::MINI_FLAGS, S::MINI_TRIGGER_TERM, S::MINI_SYNC_IN_TERM,
     {ROW("Trigger - Sync In"), ROW("Trigger"), ROW("Sync In")}},
    impacts, ptpMode, ptpAddress,
};

// On the twelve-port hub PTP and Wi-Fi each take the place of one camera port.
const Row twelvePortRows[] = {
    model, revision, ready,
    {ROW("PTP Status"), Format::EnabledDisabled, S::TWELVE_FLAGS, S::TW_PTP_ENABLED, 0,
     {ROW("Enabled (Camera Port 11 disabled)"), ROW("Disabled (Camera Port 11 enabled)")}},
    {ROW("Wi-Fi Status"), Format::EnabledDisabled, S::TWELVE_FLAGS, S::TW_WIFI_ENABLED, 0,
     {ROW("Enabled (Camera Port 12 disabled)"), ROW("Disabled (Camera Port 12 enabled)")}},
    error, enableBits,
    {ROW("Differential Trigger"), Format::OnOff, S::TWELVE_FLAGS, S::TW_DIFF_TRIGGER},
    {ROW("Differential Sync In"), Format::OnOff, S::TWELVE_FLAGS, S::TW_DIFF_SYNC_IN},
    {ROW("Trigger Termination"), Format::OnOff, S::TWELVE_FLAGS, S::TW_TRIGGER_TERM},
    {ROW("Sync In Termination"), Format::OnOff, S::TWELVE_FLAGS, S::TW_SYNC_IN_TERM},
    impacts, ptpMode, ptpAddress,
};


// The only place where a layout selects its row table. RowNames and Values both go through it,
// which keeps name n and value n about the same row.
template <class F>
void forRows(Layout layout, F &&f)
{
    switch (layout) {
    case Layout::Rack:
        for (const Row &row : rackRows)
            f(row);
        break;
    case Layout::Mini:
        for (const Row &row : miniRows)
            f(row);
        break;
    case Layout::TwelvePort:
        for (const Row &row : twelvePortRows)
            f(row);
        break;
    }
}

// Joins the registers with spaces, in the order of the offsets given, for example "0x01 0x0a".
QString registers(const StatusBlock &s, const QList<int> &offsets)
{
    QStringList parts;
    for (int off : offsets)
        parts << Register(s.u8(off));
    return parts.join(QLatin1Char(' '));
}

QString value(const Row &row, const StatusBlock &s, const Ptp &ptp)
{
    // Read for every row, including those that have no offset; these read byte 0 and ignore it.
    const quint8 byte = s.u8(row.offset);
    switch (row.format) {
    case Format::Model:
        return tr("Base");
    case Format::Revision:
        return Revision(byte);
    case Format::Register:
        return Register(byte);
    case Format::Registers:
        // five signal registers in a row; three config registers, the fourth one apart
        if (row.offset == S::SIGNAL_REGS)
            return registers(s, {S::SIGNAL_REGS, S::SIGNAL_REGS + 1, S::SIGNAL_REGS + 2, S::SIGNAL_REGS + 3,
                                 S::SIGNAL_REGS + 4});
        // Any Registers row that is not the signal row ends up here, so a further group of
        // registers needs a branch of its own.
        return registers(s, {S::CONFIG_REGS, S::CONFIG_REGS + 1, S::CONFIG_REGS + 2, S::CONFIG_REG4});
    case Format::Voltage:
        return Voltage(s.u16(row.offset));
    case Format::Temperature:
        return Temperature(byte);
    case Format::TemperatureRange:
        return TemperatureRange(byte, s.u8(row.offset + 1));
    case Format::Number:
        return QString::number(byte);
    case Format::OnOff:
        return (byte & row.bits) ? tr("On") : tr("Off");
    case Format::Pair: {
        const bool first = byte & row.bits;
        const bool second = byte & row.second;
        if (!first && !second)
            return tr("Off");
        // Index 0 is both flags, 1 the first alone, 2 the second alone. With only the bottom
        // battery enabled, first is false and second true, which gives index 2, "Bottom".
        return tr(row.texts[first && second ? 0 : first ? 1 : 2]);
    }
    case Format::EnabledDisabled:
        return tr(row.texts[(byte & row.bits) ? 0 : 1]);
    case Format::PtpMode:
        return PtpMode(ptp);
    case Format::PtpAddress:
        return PtpAddress(ptp);
    }
    return QString();
}

// Zero and all ones both stand for no address, and either one makes the mode and the address read
// "N/A".
bool hasPtpAddress(const Ptp &ptp)
{
    return ptp.address != 0 && ptp.address != 0xFFFFFFFFu;
}

}  // namespace

// The kinds are tested in ascending order, so the second test needs no lower bound. Everything
// above the mini range takes the twelve-port rows.
Layout LayoutFor(int hubKind)
{
    if (hubKind < int(KIND_MINI_FIRST))
        return Layout::Rack;
    if (hubKind <= int(KIND_MINI_LAST))
        return Layout::Mini;
    return Layout::TwelvePort;
}

QStringList RowNames(Layout layout)
{
    QStringList names;
    forRows(layout, [&names](const Row &row) { names << tr(row.name); });
    return names;
}

// StatusSample stores its voltages in this order and has room for five, which the rack list fills
// completely. A sixth gauge needs a larger kMaxVoltages, and reordering changes what the stored
// positions mean.
QVector<Gauge> VoltageGauges(Layout layout)
{
    switch (layout) {
    case Layout::Rack:
        return {{"main", ROW("Main"), S::CONNECTOR_MV},
                {"aux", ROW("Aux"), S::AUX_MV},
                {"backup14", ROW("14V backup"), S::BACKUP14_MV},
                {"dc14", ROW("14V DC"), S::DC14_MV},
                {"dc48", ROW("48V DC"), S::DC48_MV}};
    case Layout::Mini:
        return {{"power", ROW("Power"), S::CONNECTOR_MV}};
    case Layout::TwelvePort:
        break;
    }
    return {};
}

// Three entries, as many as StatusSample's kMaxTemperatures.
QVector<Gauge> TemperatureGauges(Layout layout)
{
    if (layout == Layout::TwelvePort)
        return {};
    return {{"board", ROW("Board"), S::BOARD_TEMP},
            {"remote_low", ROW("Remote low"), S::REMOTE_TEMP_LOW},
            {"remote_high", ROW("Remote high"), S::REMOTE_TEMP_HIGH}};
}

QString GaugeName(const Gauge &gauge)
{
    return tr(gauge.name);
}

QStringList Values(Layout layout, const StatusBlock &status, const Ptp &ptp)
{
    QStringList values;
    forRows(layout, [&](const Row &row) { values << value(row, status, ptp); });
    return values;
}

// High four bits before the point, low four after it, each printed as a decimal number: 0x1A
// becomes "1.10".
QString Revision(quint8 revision)
{
    return QStringLiteral("%1.%2").arg(revision >> 4).arg(revision & 0x0F);
}

QString Register(quint8 value)
{
    return QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0'));
}

QString Voltage(quint16 millivolts)
{
    // The remainder is padded to three digits because it counts thousandths: 12045 gives "12.045
    // V", where unpadded it would read "12.45 V".
    return QStringLiteral("%1.%2 V").arg(millivolts / 1000).arg(millivolts % 1000, 3, 10, QLatin1Char('0'));
}

QString Temperature(quint8 celsius)
{
    if (celsius == 255)
        return tr("N/A");
    return QStringLiteral("%1 \u00BAC").arg(celsius);
}

QString TemperatureRange(quint8 low, quint8 high)
{
    if (low == 255)
        return tr("N/A");
    return QStringLiteral("%1 \u00BAC - %2 \u00BAC").arg(low).arg(high);
}

QString PtpMode(const Ptp &ptp)
{
    // Tested before the mode because a default Ptp has mode 0, which would otherwise read
    // "Secondary" on a base without PTP.
    if (!hasPtpAddress(ptp))
        return tr("N/A");
    switch (ptp.mode) {
    case 0:
        return tr("Secondary");
    case 1:
        return tr("Master");
    default:
        return tr("N/A");
    }
}

QString PtpAddress(const Ptp &ptp)
{
    if (!hasPtpAddress(ptp))
        return tr("N/A");
    return QStringLiteral("%1 (%2)").arg(FormatIPv4(ptp.address), FormatIPv4(ptp.secondAddress));
}

#undef ROW

}  // namespace BaseStatus
