#pragma once

#include "hub/model/DialogRecords.h"
#include "hub/protocol/HubBlocks.h"

#include <QDialog>
#include <memory>

namespace Ui {
class HubCfgDialog;
}
class TimingEditor;

// The timing of the four outputs of one camera module (frequency, exposure and phase of
// each, over a live diagram) and the module's status registers. Every change leaves at once
// as the whole timing record through hubTimeConfigure; there is no OK button.
class HubCfgDialog : public QDialog
{
    Q_OBJECT

public:
    // cfg: slot, the base's timing mode (5 and above: external sync), clone flag. Both
    // records are copied; the status block is read here only.
    HubCfgDialog(const HubCfg &cfg, const TimingRecord &timing, const StatusBlock &status, QWidget *parent = nullptr);
    ~HubCfgDialog() override;

    // Refills the status page from a fresh status block.
    void UpdateStatus(const StatusBlock &status);
    // The hub's record changed (elsewhere, or a write fell back): the dialog shows it and
    // carries it in its next emission. A number on the keypad still lands over it.
    void ShowHub(const TimingRecord &record);

signals:
    // nSlot: the slot's timing record index (slot + 1); pCfg: the dialog's TimingRecord,
    // valid during the call.
    void hubTimeConfigure(int nSlot, void *pCfg);

public slots:
    void OnTabChange(int nIdx);
    void OnCameraSelect();
    void OnTMinus();
    void OnTPlus();
    void OnTEdit();

private:
    void RefreshTiming();
    // After an editor action: refresh and send when the record changed.
    void Changed(bool changed);
    bool ThreeRowTable() const;

    Ui::HubCfgDialog *ui;
    HubCfg cfg;
    TimingRecord timing;
    int moduleType = 0;
    std::unique_ptr<TimingEditor> editor;
};
