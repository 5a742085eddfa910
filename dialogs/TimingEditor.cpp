/*
 * Edits the period, exposure and phase of four outputs in a timing record that belongs to the
 * caller, and shows them as labels and a pulse diagram. A step or keypad entry changes the current
 * output, limits the result to what the period allows and, under the clone rule, copies it to the
 * other outputs. The screen is not updated by that: the caller runs Refresh after a change, while
 * Select refreshes by itself. The record is held by reference and must outlive the editor.
 */
#include "dialogs/TimingEditor.h"

#include "dialogs/DialogStyle.h"
#include "dialogs/QSignalGraphWnd.h"
#include "dialogs/TouchPad.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/model/HubMath.h"

#include <QFrame>

#include "hub/model/TimingLimits.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace {
constexpr int MinFrequency = TimingLimits::kMinFrequencyHz;
constexpr int MaxFrequency = TimingLimits::kMaxFrequencyHz;
// Serves both as the gap kept between a pulse time and its period and as the threshold of the
// zeroBelowOneMicrosecond rule.
constexpr qint64 OneMicrosecond = TimingLimits::kPeriodMarginNs;
// Nanoseconds, so one phase arrow moves by 2 µs.
constexpr qint64 PhaseStep = 2000;

int toInt(qint64 v)
{
    // Clamping comes before the cast, so a time too large for an int ends at its limit instead of
    // wrapping.
    return int(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}
} // namespace

// findChild gives null for a name the form lacks, and the constructor, Refresh and SetVisible use
// the pointers unchecked, so the form must have all these widgets.
TimingEditor::Widgets TimingEditor::FormWidgets(const QWidget *form, const QString &selectorPrefix)
{
    Widgets w;
    for (int i = 1; i <= Outputs; ++i)
        w.selectors << form->findChild<QPushButton *>(selectorPrefix + QString::number(i));
    w.graphHost = form->findChild<QLabel *>(QStringLiteral("GraphLbl"));
    w.frame = form->findChild<QFrame *>(QStringLiteral("Frame"));
    // Same order as Field, which indexes the arrays below.
    const char letters[FieldCount] = {'F', 'W', 'D'};
    for (int f = 0; f < FieldCount; ++f) {
        // The tail is joined on after the letter is filled in: in one string, "%11_" would be read
        // as place marker 11. For F this leaves "TBtnF1_%1", which then takes Mi, Lb or Pl.
        const QString editor = QStringLiteral("TBtn%1").arg(QLatin1Char(letters[f])) + QStringLiteral("1_%1");
        w.captions[f] = form->findChild<QLabel *>(QStringLiteral("TLbl%1").arg(f + 1));
        w.minus[f] = form->findChild<QPushButton *>(editor.arg(QStringLiteral("Mi")));
        w.values[f] = form->findChild<QPushLabel *>(editor.arg(QStringLiteral("Lb")));
        w.plus[f] = form->findChild<QPushButton *>(editor.arg(QStringLiteral("Pl")));
    }
    return w;
}

TimingEditor::TimingEditor(TimingRecord &timing, const Widgets &widgets, Rules editorRules, QWidget *parent)
    : record(timing), w(widgets), rules(editorRules), dialog(parent)
{
    // The form carries the texts; the editor gives them the dialogs' common look.
    for (int f = 0; f < FieldCount; ++f) {
        w.captions[f]->setStyleSheet(DialogStyle::FieldLabel());
        w.minus[f]->setStyleSheet(DialogStyle::StepButton());
        w.plus[f]->setStyleSheet(DialogStyle::StepButton());
    }
    for (QPushButton *selector : qAsConst(w.selectors)) {
        selector->setCheckable(true);
        selector->setStyleSheet(DialogStyle::ChoiceButtons());
    }

    // The graph host is the parent and deletes the diagram, so the editor needs no destructor for
    // it.
    graph = new QSignalGraphWnd(QSignalGraphWnd::DrawTimeScale, Outputs, 8, w.graphHost);
    graph->setObjectName(QStringLiteral("Graph"));
    // Sized once from the host, so the host must have its final size by now.
    graph->setGeometry(1, 1, w.graphHost->width() - 1, w.graphHost->height() - 1);
    graph->SetCaption(tr("Time [ms]"));
}

int TimingEditor::FieldOf(const QObject *widget) const
{
    for (int f = 0; f < FieldCount; ++f) {
        // The null test keeps a missing sender from matching a null entry.
        if (widget && (widget == w.minus[f] || widget == w.values[f] || widget == w.plus[f]))
            return f;
    }
    return -1;
}

int TimingEditor::SelectorOf(const QObject *widget) const
{
    for (int i = 0; i < w.selectors.size(); ++i) {
        if (widget && widget == w.selectors.at(i))
            return i;
    }
    return -1;
}

qint64 TimingEditor::Cap(qint64 periodNs)
{
    // A period of 10000 ns allows 9000; one of 500 ns allows 0.
    return std::max<qint64>(periodNs - OneMicrosecond, 0);
}

int TimingEditor::CurrentFrequency() const
{
    return PeriodToFreq(record.period(current));
}

void TimingEditor::SetPeriod(qint64 periodNs)
{
    // Exposure and phase are only ever lowered here. Going from 20000 to 10000 ns cuts an exposure
    // of 15000 to 9000, and a later longer period does not bring it back.
    const qint64 cap = Cap(periodNs);
    record.setPeriod(current, periodNs);
    if (record.exposure(current) > cap)
        record.setExposure(current, cap);
    if (record.phase(current) > cap)
        record.setPhase(current, cap);
}

bool TimingEditor::Minus(int field)
{
    switch (field) {
    case Frequency: {
        const int f = CurrentFrequency();
        if (f <= MinFrequency)
            return false;
        // A lower frequency means a longer period, so exposure and phase still fit and SetPeriod's
        // lowering is not needed.
        record.setPeriod(current, FreqToPeriod(FrequencyStepDown(f)));
        break;
    }
    case Exposure: {
        qint64 e = StepDown(record.exposure(current));
        if (e < 0 || (rules.zeroBelowOneMicrosecond && e < OneMicrosecond))
            e = 0;
        record.setExposure(current, e);
        break;
    }
    case Phase: {
        qint64 d = record.phase(current) - PhaseStep;
        // A phase of 2500 ns steps to 500, which the rule turns into 0; without the rule 500
        // stays.
        if (d < 0 || (rules.zeroBelowOneMicrosecond && d < OneMicrosecond))
            d = 0;
        record.setPhase(current, d);
        break;
    }
    default:
        return false;
    }
    ApplyClone();
    return true;
}

bool TimingEditor::Plus(int field)
{
    const qint64 cap = Cap(record.period(current));
    switch (field) {
    case Frequency:
        // The period gets shorter here, so this goes through SetPeriod to pull exposure and phase
        // below it.
        SetPeriod(FreqToPeriod(std::min(FrequencyStepUp(CurrentFrequency()), MaxFrequency)));
        break;
    case Exposure:
        // The last step may be a short one that ends exactly on the cap.
        record.setExposure(current, std::min(StepUp(record.exposure(current)), cap));
        break;
    case Phase:
        record.setPhase(current, std::min(record.phase(current) + PhaseStep, cap));
        break;
    default:
        return false;
    }
    ApplyClone();
    return true;
}

bool TimingEditor::Edit(int field)
{
    if (field < 0 || field >= FieldCount)
        return false;
    const qint64 period = record.period(current);
    if (field == Frequency) {
        // The keypad shows whole hertz and microseconds: a value closed as it opened would
        // only round what the hub holds.
        const std::optional<int> typed = TouchPad::Ask(tr("Frequency"), CurrentFrequency(), dialog);
        if (!typed)
            return false;
        SetPeriod(FreqToPeriod(std::clamp(*typed, MinFrequency, MaxFrequency)));
    } else {
        const bool exposure = field == Exposure;
        const qint64 now = exposure ? record.exposure(current) : record.phase(current);
        // 7600 ns opens the keypad at 7; closing it at 7 returns nothing, and the record keeps its
        // 7600.
        const std::optional<int> typed = TouchPad::Ask(exposure ? tr("Exposure") : tr("Phase"), toInt(now / 1000), dialog);
        if (!typed)
            return false;
        // Whole microseconds up to one below the period's; nothing above 0 fits a period under 1 µs.
        const qint64 limit = std::max<qint64>(period / 1000 - 1, 0);
        // With a period of 10500 ns the limit is 10 - 1 = 9, so typing 20 stores 9000. The product
        // is 64-bit and cannot overflow.
        const qint64 value = std::clamp<qint64>(*typed, 0, limit) * 1000;
        if (exposure)
            record.setExposure(current, value);
        else
            record.setPhase(current, value);
    }
    ApplyClone();
    return true;
}

void TimingEditor::ApplyClone()
{
    // Minus, Plus and Edit call this after every change, so the clone rule is tested here once for
    // all of them.
    if (!rules.clone)
        return;
    for (int i = 0; i < Outputs; ++i) {
        if (i == current)
            continue;
        record.setPeriod(i, record.period(current));
        record.setExposure(i, record.exposure(current));
        record.setPhase(i, record.phase(current));
    }
}

void TimingEditor::Select(int output)
{
    // Also drops the -1 that SelectorOf gives for a foreign object.
    if (output < 0 || output >= Outputs)
        return;
    current = output;
    // Sets every selector, which also rechecks the current one if a click has just toggled it off.
    // setChecked does not emit clicked, so the dialog's click slots are not called again.
    for (int i = 0; i < w.selectors.size(); ++i)
        w.selectors.at(i)->setChecked(i == output);
    Refresh();
    graph->SetSelected(output);
}

void TimingEditor::Refresh()
{
    // Times reach 429 s: no int on the way to the labels. The diagram counts in µs, which fit.
    const qint64 period = record.period(current);
    const QString timeFormat = QStringLiteral("%1 \u00B5s\n(%2\u00BA)");
    // The 0 only fills the Frequency place, so that Field can index the array.
    const qint64 times[FieldCount] = {0, record.exposure(current), record.phase(current)};
    w.values[Frequency]->setText(QString::number(ShownFrequency(period)));
    for (int f = Exposure; f <= Phase; ++f)
        w.values[f]->setText(timeFormat.arg(times[f] / 1000).arg(PhaseDegrees(times[f], period)));

    int periods[Outputs], widths[Outputs], delays[Outputs];
    for (int i = 0; i < Outputs; ++i) {
        // Fractions of a microsecond are cut off, as in the labels.
        periods[i] = int(record.period(i) / 1000);
        widths[i] = int(record.exposure(i) / 1000);
        delays[i] = int(record.phase(i) / 1000);
    }
    graph->SetTimings(periods, widths, delays, Outputs);
}

void TimingEditor::SetVisible(bool shown)
{
    // The diagram is not listed: as a child of the graph host it is hidden and shown with it.
    QList<QWidget *> all{w.graphHost, w.frame};
    for (QPushButton *selector : qAsConst(w.selectors))
        all << selector;
    for (int f = 0; f < FieldCount; ++f)
        all << w.captions[f] << w.minus[f] << w.values[f] << w.plus[f];
    for (QWidget *widget : qAsConst(all))
        widget->setVisible(shown);
}
