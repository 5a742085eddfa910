#pragma once

#include "hub/HubHistory.h"

#include <QWidget>

class LiveHub;
class QComboBox;
class QLabel;
class QPushButton;
class TrendPlot;

// A hub's readings over time, beside its view: each battery's charge with where it is heading,
// the base's voltages and temperatures, and the modules' error codes as marks on the time
// line. It follows the live hub's status reads and only reads what they kept.
class TrendWindow : public QWidget
{
    Q_OBJECT
public:
    TrendWindow(const LiveHub &live, const QString &hubTitle, QWidget *parent = nullptr);

    // Hours shown back from the newest read: 1, 6 or 24.
    void SetHours(int hours);
    // Redraws from the history; called after every status read.
    void Refresh();
    // Asks for a file and writes the hub's whole history to it as CSV; false when cancelled
    // or not written (the operator is told why).
    bool ExportCsv();

    // "Battery D 57 % – empty in 1 h 20 min (−43 %/h)".
    static QString EstimateText(const QString &battery, int charge, const HubHistory::Estimate &estimate);

private:
    const LiveHub &live;
    QString hubTitle;
    int hours = 1;
    QComboBox *span = nullptr;
    QPushButton *exportButton = nullptr;
    TrendPlot *charge = nullptr;
    QLabel *estimates = nullptr;
    TrendPlot *voltages = nullptr;
    TrendPlot *temperatures = nullptr;
    TrendPlot *errors = nullptr;
};
