#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

struct StatusBlock;
class QTableWidget;

// The status page every module dialog shows: a two-column table without headers, row names
// in the accent colour, values beside them, and the value formats the dialogs share.
class StatusTable
{
    Q_DECLARE_TR_FUNCTIONS(StatusTable)

public:
    // Gives the table one row per name: column 0 half the width with the name, column 1 four
    // pixels less and empty, rows of the scaled table height. Call it after the dialog's
    // scaling, so the widths follow the table's final size.
    static void Setup(QTableWidget *table, const QStringList &names);
    static void SetValue(QTableWidget *table, int row, const QString &text);
    static QString Value(const QTableWidget *table, int row);

    // Row names of the ten-row table of a camera hub or light controller slot.
    static QStringList ModuleRowNames();
    // Its values, read from the slot's entry; row 0 is the module type's name.
    static QStringList ModuleRowValues(const StatusBlock &status, int slot);

    // "0x0a": a register as two lower-case hexadecimal digits.
    static QString Hex(int byte);
    // "2.1": major revision in the high four bits, minor in the low four.
    static QString Revision(int byte);
    // "21 ºC"; with notAvailable set, 255 reads "N/A".
    static QString Temperature(int celsius, bool notAvailable);
    // "1.234 A" for milliamperes, without sign remarks (supply currents).
    static QString Amperes(qint64 mA);
    // A battery current: "1.250 A (charge)", "0.080 A (Discharge)" or "0.0 A".
    static QString BatteryCurrent(qint64 mA);
    // "12.600 V" for millivolts.
    static QString Volts(qint64 mV);
    // Slot letter as the headings show it: A for slot 0.
    static QChar SlotLetter(int slot);
};
