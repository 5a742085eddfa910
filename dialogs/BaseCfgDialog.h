#pragma once

#include "hub/model/BaseStatus.h"
#include "hub/model/DialogRecords.h"
#include "hub/protocol/HubBlocks.h"

#include <QDialog>
#include <QVector>

namespace Ui {
class BaseCfgDialog;
}
class QPushButton;
class QWidget;

// The base module's dialog: sync source and external sync mode, main sync-out timing and the
// twelve-port gate, impact-sensor and motion triggers, boot option and clone mode, and a live
// status page. It edits its own copies of the base record and the base's timing record and
// hands them out whole through its two signals; it never talks to the hub.
class BaseCfgDialog : public QDialog
{
    Q_OBJECT

public:
    // Both records are copied; the status block is read here and not kept.
    BaseCfgDialog(const BaseCfg *settings, const TimingRecord *timing, const StatusBlock *status,
                  QWidget *parent = nullptr);
    ~BaseCfgDialog() override;

    // The base record as the dialog shows it, edits of the impact and gate groups that were
    // not applied included, and the timing record the next emission hands out.
    const BaseCfg &Settings() const { return cfg; }
    const TimingRecord &Timing() const { return timing; }

signals:
    // pCfg points to the dialog's BaseCfg as the hub should now hold it (the impact and gate
    // values as last applied or read), valid during the call only.
    void baseConfigure(void *pCfg);
    // Always nSlot 0, the base's record; pCfg points to the dialog's TimingRecord.
    void baseTimeConfigure(int nSlot, void *pCfg);

public slots:
    // Refills the status page from a fresh block; changes nothing else, emits nothing.
    void UpdateStatus(const StatusBlock *status);
    // The hub's settings changed (elsewhere, or a write fell back): the dialog shows them and
    // carries them in its next emissions, except a group whose edits wait for Apply.
    void ShowHub(const BaseCfg &hub, const TimingRecord &hubTiming);

    // Trigger tab: the arrows and keypads of the shock threshold and duration.
    void OnMinus();
    void OnPlus();
    void OnImpactThresholdEdit();
    void OnImpactMaxTimeEdit();
    // Sync pages: minus, plus and keypad of the five timing values.
    void OnTMinus();
    void OnTPlus();
    void OnTEdit();

private:
    using Group = QVector<QPushButton *>;
    enum class TimeValue { None, Frequency, MainExposure, MainPhase, ExtExposure, ExtPhase };

    void SetupSyncIn(const StatusBlock &status);
    void SetupSyncOut();
    void SetupTrigger();
    void SetupMisc();
    void SetupStatusPage();
    void StyleLabels();
    void ConnectGroup(const Group &group, void (BaseCfgDialog::*handler)(int));
    // A group whose click sets the field to the button's index and sends the record at once.
    void ConnectChoice(const Group &group, int field);

    // Sets every button's checked state from the field: checked exactly at the field's value.
    static void Mark(const Group &group, int value);
    // Enabling rules and the marks of every group, from the records as they are now.
    void UpdateWidgets();
    void RefreshTiming();
    void RefreshImpact();
    void RefreshGate();
    // After a change of the shock threshold or duration: the on/off group follows them.
    void ImpactChanged();

    void OnChoice(int field, int i);
    void OnBackupTrigger(int i);
    void OnGateMode(int i);
    void OnGateMinus();
    void OnGatePlus();
    void OnGateEdit();

    TimeValue TimeValueOf(QObject *widget) const;
    // An exposure or phase in ns, where it sits in the timing record, and how far plus goes.
    static int TimeChannel(TimeValue v);
    static bool IsExposure(TimeValue v);
    qint64 Time(TimeValue v) const;
    void SetTime(TimeValue v, qint64 ns);
    qint64 TimeLimit(TimeValue v) const;
    // Lowers the main exposure and phase to the period less 1000 ns where they exceed it.
    void CapMainTiming();
    void EmitTiming();
    // Hands out the applied record; the Apply buttons first take their group's edits into it.
    void EmitSettings();
    void ApplyImpact();
    void ApplyGate();

    Ui::BaseCfgDialog *ui;
    BaseCfg cfg;       // what the widgets show
    BaseCfg applied;   // what the hub was last given or was read with
    TimingRecord timing;
    BaseStatus::Layout layout;
    bool twelvePort = false;   // twelve-port form: external inputs 0 to 2 and motion trigger off
    bool gate = false;         // the port sync-out gate group is shown

    Group syncSource, extSyncMode, ptpSource, syncOutMode, motionTrigger, backupTrigger, bootOption, cloneMode,
        gateMode;
};
