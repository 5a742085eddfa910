#pragma once

#include "hub/model/DialogRecords.h"
#include "hub/protocol/HubBlocks.h"

#include <QDialog>
#include <QList>

namespace Ui {
class BatteryCfgDialog;
}
class QAbstractButton;

// A battery's live status, laid out for the rack battery, the mini hub's top and bottom
// batteries or the twelve-port hub's two packs, and for the rack battery its backup mode,
// which leaves at once through batteryConfigure. The other kinds have no mode to choose, so
// their dialog sends nothing.
class BatteryCfgDialog : public QDialog
{
    Q_OBJECT

public:
    // cfg: slot and backup mode (0 OFF, 1 14 V, 2 14 V and 48 V). The record is copied; the
    // status block is read here only.
    BatteryCfgDialog(const BatteryCfg &cfg, const StatusBlock &status, QWidget *parent = nullptr);
    ~BatteryCfgDialog() override;

    void UpdateStatus(const StatusBlock &status);
    // The hub's backup mode changed (elsewhere, or a write fell back).
    void ShowHub(const BatteryCfg &cfg);

signals:
    void batteryConfigure(void *pCfg);

private:
    enum Kind { Rack, Mini, TwelvePort };
    void OnMode(int mode);
    void ShowRack(const StatusBlock &status);
    void ShowMini(const StatusBlock &status);
    void ShowTwelvePort(const StatusBlock &status);
    void Show(int row, const QString &text);

    Ui::BatteryCfgDialog *ui;
    BatteryCfg cfg;
    int moduleType = 0;
    Kind kind = Rack;
    QList<QAbstractButton *> modeButtons;
};
