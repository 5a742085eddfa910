#pragma once

#include "hub/model/DialogRecords.h"
#include "hub/protocol/HubBlocks.h"

#include <QDialog>
#include <QList>
#include <QTimer>
#include <memory>

namespace Ui {
class LEDCfgDialog;
}
class QAbstractButton;
class QLabel;
class QSlider;
class TimingEditor;

// A light controller: how its four channels are driven (light mode), their dimming levels
// and the four presets held in the module, their pulse timing, the gate input and the status
// registers. Mode and gate leave through ledConfigure, levels, presets and timing through
// ledTimeConfigure, each at once and whole; there is no OK button.
class LEDCfgDialog : public QDialog
{
    Q_OBJECT

public:
    // cfg: slot, gate bit, gate mode, gate time, light mode, 0, 0, the base's timing mode.
    // Both records are copied; the status block is read here only.
    LEDCfgDialog(const LEDCfg &cfg, const TimingRecord &timing, const StatusBlock &status, QWidget *parent = nullptr);
    ~LEDCfgDialog() override;

    void UpdateStatus(const StatusBlock &status);
    // The hub's records changed (elsewhere, or a write fell back): the dialog shows them and
    // carries them in its next emissions.
    void ShowHub(const LEDCfg &cfg, const TimingRecord &timing);

    enum LightMode { Continuous, Dimming, Sync, SyncMax, Timing, LightModes };
    enum { Channels = 4, Presets = 4, MaxLevel = 25, MaxGateTime = 1000 };
    // A preset button held down for longer than this saves the levels; a shorter press recalls.
    static constexpr int PresetHoldMs = 1000;

signals:
    void ledConfigure(void *pCfg);
    void ledTimeConfigure(int nSlot, void *pCfg);

public slots:
    void OnGateTimeMinus();
    void OnGateTimePlus();
    void OnGateTimeEdit();
    void OnTabChange(int nIdx);
    void OnTMinus();
    void OnTPlus();
    void OnTEdit();
    void OnDSliderMoved(int nVal);
    void OnDActionTriggered(int nAction);
    void OnDPreset();
    void OnDReset();

private:
    void OnLightMode(int mode);
    void OnGateMode(int mode);
    void SetLevel(int channel, int level);
    void RefreshTiming();
    void ApplyVisibility(int page);
    void GateChanged();
    void TimingChanged(bool changed);
    // Polls a held preset button: released recalls, held long enough saves.
    void CheckPresetHold();
    void FinishPreset(bool save);

    Ui::LEDCfgDialog *ui;
    LEDCfg cfg;
    TimingRecord timing;
    std::unique_ptr<TimingEditor> editor;
    QList<QAbstractButton *> modeButtons;
    QList<QAbstractButton *> gateButtons;
    QList<QAbstractButton *> presetButtons;
    QList<QLabel *> levelLabels;
    QList<QSlider *> sliders;
    QList<QWidget *> dimmingGroup;
    QTimer holdTimer;
    int heldPreset = -1;
    int pressedAt = 0;
};
