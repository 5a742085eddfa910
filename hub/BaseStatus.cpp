/*
 * Turns a hub's status block and PTP data into the names and values of a status table. Each layout
 * has one array of rows, and a row joins a name to the function that formats its value. RowNames
 * and Values both walk that array through forRows, so entry i of one list belongs to entry i of
 * the other as long as both were asked for the same layout. The formatters keep no state, so a new
 * block simply needs a new call of Values.
 */
#include "hub/BaseStatus.h"

#include "hub/NetHelpers.h"

#include <QCoreApplication>

namespace BaseStatus {

namespace {

QString tr(const char *text)
{
    // The context must equal the one in the QT_TRANSLATE_NOOP marks below, or the lookup misses
    // and the text stays English.
    return QCoreApplication::translate("BaseStatus", text);
}

using Value = QString (*)(const StatusBlock &, const Ptp &);

// The name is kept untranslated and goes through tr only when RowNames runs, since the arrays are
// built before a translation can be installed. The value is a plain function pointer, so a row's
// lambda can't capture anything.
struct Row
{
    const char *name;
    Value value;
};

QString onOff(const StatusBlock &s, int byte, quint8 bit)
{
    // bit is a mask, not a position: with mask 0x04 a byte of 0x06 gives On.
    return (s.u8(byte) & bit) ? tr("On") : tr("Off");
}

// Two flags of one byte read as a pair: both, only the first, only the second, none.
QString pair(const StatusBlock &s, int byte, quint8 first, quint8 second, const char *both, const char *onlyFirst,
             const char *onlySecond)
{
    const bool a = s.u8(byte) & first;
    const bool b = s.u8(byte) & second;
    // Both flags have to be tested first, because either single test below would match that case
    // too.
    if (a && b)
        return tr(both);
    if (a)
        return tr(onlyFirst);
    if (b)
        return tr(onlySecond);
    return tr("Off");
}

// Joins the bytes in the order given: 0x01 and 0x2A become "0x01 0x2a".
QString registers(const StatusBlock &s, std::initializer_list<int> bytes)
{
    QStringList parts;
    for (int b : bytes)
        parts << Register(s.u8(b));
    return parts.join(QLatin1Char(' '));
}

using S = StatusBlock;

// Rows used by more than one layout. The arrays copy them, so they have to be defined above the
// arrays: statics of one file are initialised from top to bottom.
const Row model{QT_TRANSLATE_NOOP("BaseStatus", "Model"), [](const S &, const Ptp &) { return tr("Base"); }};
const Row revision{QT_TRANSLATE_NOOP("BaseStatus", "Revision"),
                   [](const S &s, const Ptp &) { return Revision(s.u8(S::REVISION)); }};
const Row ready{QT_TRANSLATE_NOOP("BaseStatus", "Ready Register"),
                [](const S &s, const Ptp &) { return Register(s.u8(S::READY)); }};
const Row boardTemp{QT_TRANSLATE_NOOP("BaseStatus", "Main Board Temperature"),
                    [](const S &s, const Ptp &) { return Temperature(s.u8(S::BOARD_TEMP)); }};
const Row remoteTemp{QT_TRANSLATE_NOOP("BaseStatus", "Remote Temperatures"), [](const S &s, const Ptp &) {
                         return TemperatureRange(s.u8(S::REMOTE_TEMP_LOW), s.u8(S::REMOTE_TEMP_HIGH));
                     }};
const Row error{QT_TRANSLATE_NOOP("BaseStatus", "Error Register"),
                [](const S &s, const Ptp &) { return Register(s.u8(S::ERROR)); }};
const Row enableBits{QT_TRANSLATE_NOOP("BaseStatus", "Enable Bits"),
                     [](const S &s, const Ptp &) { return Register(s.u8(S::ENABLE_BITS)); }};
const Row signalRegs{QT_TRANSLATE_NOOP("BaseStatus", "Signal Registers"), [](const S &s, const Ptp &) {
                         return registers(s, {S::SIGNAL_REGS, S::SIGNAL_REGS + 1, S::SIGNAL_REGS + 2,
                                              S::SIGNAL_REGS + 3, S::SIGNAL_REGS + 4});
                     }};
const Row router{QT_TRANSLATE_NOOP("BaseStatus", "Comm Router Status"),
                 [](const S &s, const Ptp &) { return Register(s.u8(S::COMM_ROUTER)); }};
// Three bytes follow each other from CONFIG_REGS; the fourth is read through an offset constant of
// its own.
const Row configRegs{QT_TRANSLATE_NOOP("BaseStatus", "Config Registers"), [](const S &s, const Ptp &) {
                         return registers(s, {S::CONFIG_REGS, S::CONFIG_REGS + 1, S::CONFIG_REGS + 2, S::CONFIG_REG4});
                     }};
const Row impacts{QT_TRANSLATE_NOOP("BaseStatus", "Impact Count"),
                  [](const S &s, const Ptp &) { return QString::number(s.u8(S::IMPACT_COUNT)); }};
const Row ptpMode{QT_TRANSLATE_NOOP("BaseStatus", "PTP Mode"), [](const S &, const Ptp &p) { return PtpMode(p); }};
const Row ptpAddress{QT_TRANSLATE_NOOP("BaseStatus", "PTP IP address"),
                     [](const S &, const Ptp &p) { return PtpAddress(p); }};

// The order here is the order in both lists, so a row can be added or moved in this one place.
const Row rackRows[] = {
    model,
    revision,
    ready,
    {QT_TRANSLATE_NOOP("BaseStatus", "Main Connector Voltage"),
     [](const S &s, const Ptp &) { return Voltage(s.u16(S::CONNECTOR_MV)); }},
    {QT_TRANSLATE_NOOP("BaseStatus", "Aux Connector Voltage"),
     [](const S &s, const Ptp &) { return Voltage(s.u16(S::AUX_MV)); }},
    {QT_TRANSLATE_NOOP("BaseStatus", "14V Backup Rail Voltage"),
     [](const S &s, const Ptp &) { return Voltage(s.u16(S::BACKUP14_MV)); }},
    {QT_TRANSLATE_NOOP("BaseStatus", "14V DC Rail Voltage"),
     [](const S &s, const Ptp &) { return Voltage(s.u16(S::DC14_MV)); }},
    {QT_TRANSLATE_NOOP("BaseStatus", "48V DC Rail Voltage"),
     [](const S &s, const Ptp &) { return Voltage(s.u16(S::DC48_MV)); }},
    boardTemp,
    remoteTemp,
    error,
    {QT_TRANSLATE_NOOP("BaseStatus", "Power status"),
     [](const S &s, const Ptp &) { return Register(s.u8(S::POWER_STATUS)); }},
    enableBits,
    signalRegs,
    router,
    configRegs,
    impacts,
    ptpMode,
    ptpAddress,
};

// The supply voltage comes from the same CONNECTOR_MV field as in the rack layout, under another
// label. Five of the rows below decode single bits of the one byte at MINI_FLAGS.
const Row miniRows[] = {
    model,
    revision,
    ready,
    {QT_TRANSLATE_NOOP("BaseStatus", "Power Connector Voltage"),
     [](const S &s, const Ptp &) { return Voltage(s.u16(S::CONNECTOR_MV)); }},
    boardTemp,
    remoteTemp,
    error,
    enableBits,
    signalRegs,
    router,
    configRegs,
    {QT_TRANSLATE_NOOP("BaseStatus", "Battery Enabled"),
     [](const S &s, const Ptp &) {
         return pair(s, S::MINI_FLAGS, S::MINI_BATTERY_TOP, S::MINI_BATTERY_BOTTOM,
                     QT_TRANSLATE_NOOP("BaseStatus", "Top - Bottom"), QT_TRANSLATE_NOOP("BaseStatus", "Top"),
                     QT_TRANSLATE_NOOP("BaseStatus", "Bottom"));
     }},
    {QT_TRANSLATE_NOOP("BaseStatus", "Differential Trigger In"),
     [](const S &s, const Ptp &) { return onOff(s, S::MINI_FLAGS, S::MINI_DIFF_TRIGGER_IN); }},
    {QT_TRANSLATE_NOOP("BaseStatus", "Differential Sync In"),
     [](const S &s, const Ptp &) { return onOff(s, S::MINI_FLAGS, S::MINI_DIFF_SYNC_IN); }},
    {QT_TRANSLATE_NOOP("BaseStatus", "Differential Sync Out"),
     [](const S &s, const Ptp &) { return onOff(s, S::MINI_FLAGS, S::MINI_DIFF_SYNC_OUT); }},
    {QT_TRANSLATE_NOOP("BaseStatus", "Termination Resistors"),
     [](const S &s, const Ptp &) {
         // Off here means that neither termination flag is set.
         return pair(s, S::MINI_FLAGS, S::MINI_TRIGGER_TERM, S::MINI_SYNC_IN_TERM,
                     QT_TRANSLATE_NOOP("BaseStatus", "Trigger - Sync In"), QT_TRANSLATE_NOOP("BaseStatus", "Trigger"),
                     QT_TRANSLATE_NOOP("BaseStatus", "Sync In"));
     }},
    impacts,
    ptpMode,
    ptpAddress,
};

// This layout has no voltage, temperature or config register rows; six of its rows decode bits of
// TWELVE_FLAGS.
const Row twelvePortRows[] = {
    model,
    revision,
    ready,
    {QT_TRANSLATE_NOOP("BaseStatus", "PTP Status"),
     [](const S &s, const Ptp &) {
         // The port's state is worded from the same bit, not read separately. The PTP Mode row
         // comes from the Ptp record instead, so the two rows are independent of each other.
         return (s.u8(S::TWELVE_FLAGS) & S::TW_PTP_ENABLED) ? tr("Enabled (Camera Port 11 disabled)")
                                                             : tr("Disabled (Camera Port 11 enabled)");
     }},
    {QT_TRANSLATE_NOOP("BaseStatus", "Wi-Fi Status"),
     [](const S &s, const Ptp &) {
         return (s.u8(S::TWELVE_FLAGS) & S::TW_WIFI_ENABLED) ? tr("Enabled (Camera Port 12 disabled)")
                                                              : tr("Disabled (Camera Port 12 enabled)");
     }},
    error,
    enableBits,
    {QT_TRANSLATE_NOOP("BaseStatus", "Differential Trigger"),
     [](const S &s, const Ptp &) { return onOff(s, S::TWELVE_FLAGS, S::TW_DIFF_TRIGGER); }},
    {QT_TRANSLATE_NOOP("BaseStatus", "Differential Sync In"),
     [](const S &s, const Ptp &) { return onOff(s, S::TWELVE_FLAGS, S::TW_DIFF_SYNC_IN); }},
    {QT_TRANSLATE_NOOP("BaseStatus", "Trigger Termination"),
     [](const S &s, const Ptp &) { return onOff(s, S::TWELVE_FLAGS, S::TW_TRIGGER_TERM); }},
    {QT_TRANSLATE_NOOP("BaseStatus", "Sync In Termination"),
     [](const S &s, const Ptp &) { return onOff(s, S::TWELVE_FLAGS, S::TW_SYNC_IN_TERM); }},
    impacts,
    ptpMode,
    ptpAddress,
};

// The arrays differ in length, so each case loops over its own array and the bounds follow from
// its type. A value outside the enum calls f for no row, which leaves the caller's list empty.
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

bool hasPtpAddress(const Ptp &ptp)
{
    // All zeros and all ones both count as no address. PtpMode and PtpAddress share this test, so
    // without an address both show N/A.
    return ptp.address != 0 && ptp.address != 0xFFFFFFFFu;
}

}  // namespace

// Kinds below the mini range, negative ones included, get the rack layout; kinds above it, unknown
// ones included, get the twelve-port layout. The casts to int keep the comparisons signed.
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
    // Translated on each call, so after a change of language the names have to be fetched again.
    forRows(layout, [&names](const Row &row) { names << tr(row.name); });
    return names;
}

QStringList Values(Layout layout, const StatusBlock &status, const Ptp &ptp)
{
    QStringList values;
    // Each formatter gets both records and ignores the one it doesn't need.
    forRows(layout, [&](const Row &row) { values << row.value(status, ptp); });
    return values;
}

QString Revision(quint8 revision)
{
    // The high four bits are the major number and the low four the minor, both in decimal: 0x23
    // gives "2.3" and 0x1A gives "1.10".
    return QStringLiteral("%1.%2").arg(revision >> 4).arg(revision & 0x0F);
}

QString Register(quint8 value)
{
    return QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0'));
}

QString Voltage(quint16 millivolts)
{
    // Integer arithmetic keeps every millivolt. The remainder is padded to three digits: 12045
    // gives "12.045 V", where without the padding it would read 12.45.
    return QStringLiteral("%1.%2 V").arg(millivolts / 1000).arg(millivolts % 1000, 3, 10, QLatin1Char('0'));
}

QString Temperature(quint8 celsius)
{
    // 255 stands for no reading, so 254 is the highest value shown as a temperature.
    if (celsius == 255)
        return tr("N/A");
    return QStringLiteral("%1 \u00BAC").arg(celsius);
}

QString TemperatureRange(quint8 low, quint8 high)
{
    // The low byte decides for the pair whether there is a reading.
    if (low == 255)
        return tr("N/A");
    return QStringLiteral("%1 \u00BAC - %2 \u00BAC").arg(low).arg(high);
}

QString PtpMode(const Ptp &ptp)
{
    // Tested before the mode, since a zeroed record has mode 0 and would otherwise be shown as
    // Secondary.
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
    // Only the first address decides on N/A; the second is formatted as it comes.
    return QStringLiteral("%1 (%2)").arg(FormatIPv4(ptp.address), FormatIPv4(ptp.secondAddress));
}

}  // namespace BaseStatus
