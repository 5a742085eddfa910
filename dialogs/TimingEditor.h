#pragma once

#include "devicelist/QPushLabel.h"

#include <QCoreApplication>
#include <QList>
#include <QPushButton>

struct TimingRecord;
class QFrame;
class QLabel;
class QObject;
class QSignalGraphWnd;
class QWidget;

// The frequency, exposure and phase editors of four outputs over their timing diagram, as
// the camera hub and light controller dialogs show them. It edits the dialog's timing record
// in place; the dialog connects the buttons to its slots, calls the step functions, and on a
// change refreshes and sends the record. Times are ns in the record, µs on screen.
class TimingEditor
{
    Q_DECLARE_TR_FUNCTIONS(TimingEditor)

public:
    enum Field { Frequency, Exposure, Phase, FieldCount };
    enum { Outputs = 4 };

    // Where the two dialogs differ.
    struct Rules {
        // Minus arrows drop an exposure or phase that would fall below 1 µs straight to 0.
        bool zeroBelowOneMicrosecond = false;
        // Every change is copied from the current output to the other three.
        bool clone = false;
    };

    // The form's widgets; the editors are the minus button, value label and plus button of
    // each field, in the order of Field.
    struct Widgets {
        QList<QPushButton *> selectors;
        QLabel *graphHost = nullptr;
        QFrame *frame = nullptr;
        QLabel *captions[FieldCount] = {};
        QPushButton *minus[FieldCount] = {};
        QPushLabel *values[FieldCount] = {};
        QPushButton *plus[FieldCount] = {};
    };

    // The widgets of a form that names them as both dialogs do: selectors selectorPrefix1 to
    // 4, "GraphLbl", "Frame", captions "TLbl1" to "TLbl3", and "TBtnF1_Mi", "TBtnF1_Lb",
    // "TBtnF1_Pl" with W (exposure) and D (phase) in place of F.
    static Widgets FormWidgets(const QWidget *form, const QString &selectorPrefix);

    // Styles the widgets and puts the diagram into the graph host. The dialog is the
    // keypad's parent.
    TimingEditor(TimingRecord &record, const Widgets &widgets, Rules rules, QWidget *dialog);

    // Connects the minus buttons, value labels and plus buttons to the dialog's OnTMinus,
    // OnTEdit and OnTPlus, which ask FieldOf(sender()) which field it was.
    template <class Dialog>
    void ConnectEditors(Dialog *dialog) const
    {
        for (int f = 0; f < FieldCount; ++f) {
            QObject::connect(w.minus[f], &QPushButton::clicked, dialog, &Dialog::OnTMinus);
            QObject::connect(w.values[f], &QPushLabel::clicked, dialog, &Dialog::OnTEdit);
            QObject::connect(w.plus[f], &QPushButton::clicked, dialog, &Dialog::OnTPlus);
        }
    }

    // The field of a minus button, value label or plus button; -1 for any other object.
    int FieldOf(const QObject *widget) const;
    // The output of a selector; -1 for any other object.
    int SelectorOf(const QObject *widget) const;

    // The arrows and the keypad of one field, for the current output. True when the record
    // changed (clone copies done) and must be refreshed and sent; a keypad closed showing the
    // value it opened with changes nothing.
    bool Minus(int field);
    bool Plus(int field);
    bool Edit(int field);

    // Makes output the one edited: its selector alone checked, its trace highlighted.
    void Select(int output);
    int Current() const { return current; }
    // Labels of the current output and the diagram from the record.
    void Refresh();
    // Copies the current output's timing to the other three.
    void ApplyClone();
    void SetVisible(bool shown);
    QSignalGraphWnd *Graph() const { return graph; }

    // The most an exposure or phase may be for a period: the period less 1 µs, never below 0
    // (a record read from a hub may carry a period under 1 µs).
    static qint64 Cap(qint64 periodNs);

private:
    // New period; exposure and phase lowered to fit it.
    void SetPeriod(qint64 periodNs);
    int CurrentFrequency() const;

    TimingRecord &record;
    Widgets w;
    Rules rules;
    QWidget *dialog;
    QSignalGraphWnd *graph = nullptr;
    int current = 0;
};
