#pragma once

#include "hub/history/HubHistory.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class TrendPlot;

// A hub's readings over time, beside its view: each battery's charge with where it is heading,
// the base's voltages and temperatures, and the modules' error codes as marks on the time
// line. It shows what a live hub's history kept; its owner calls Refresh after each read.
class TrendWindow : public QWidget
{
    Q_OBJECT
public:
    TrendWindow(const HubHistory &history, const QString &hubTitle, QWidget *parent = nullptr);

    // The hub's title as its view shows it (it follows a rename): the window's title and the
    // file name the export proposes.
    void SetHubTitle(const QString &title);
    // Minutes shown back from the newest read: 10, 60, 360 or 1440. Until the operator chooses
    // (or this is called), the window shows the last 10 minutes while the history is no longer,
    // then the last hour.
    void SetMinutes(int minutes);
    int Minutes() const { return minutes; }
    // Redraws from the history; called after every status read.
    void Refresh();
    // Asks for a file and writes the hub's whole history to it as CSV; false when cancelled
    // or not written (the operator is told why).
    bool ExportCsv();

    // "Battery D 57 % – empty in 1 h 20 min (−43 %/h)", "... – steady", "... – still estimating".
    static QString EstimateText(const QString &battery, int charge, const HubHistory::Estimate &estimate);

private:
    const HubHistory &history;
    QString hubTitle;
    void showMinutes(int minutes);
    int fittingMinutes() const;

    int minutes = 60;
    bool chosen = false;  // the operator picked the range
    QComboBox *span = nullptr;
    QPushButton *exportButton = nullptr;
    TrendPlot *charge = nullptr;
    QLabel *estimates = nullptr;
    TrendPlot *voltages = nullptr;
    TrendPlot *temperatures = nullptr;
    TrendPlot *errors = nullptr;
};
