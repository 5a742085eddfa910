/*
 * Turns the samples of a hub's history into the lines, marks and texts of four stacked plots.
 * Refresh rebuilds all of them from one slice of the history that ends at the newest sample, so
 * the plots share one time range and one list of silences. The slice's length follows the history
 * through fittingMinutes until SetMinutes sets chosen. The export ignores the slice and writes
 * what the whole history gives as CSV. The history is held by reference and has to outlive the
 * window.
 */
#include "dialogs/TrendWindow.h"

#include "dialogs/TrendPlot.h"
#include "gui/Modal.h"
#include "hub/model/BaseStatus.h"
#include "hub/model/ModuleStatus.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QColor kColours[] = {QColor(80, 200, 120), QColor(90, 160, 255), QColor(255, 190, 60), QColor(230, 110, 200),
                           QColor(120, 220, 230)};

QColor colour(int i)
{
    return kColours[i % int(sizeof kColours / sizeof kColours[0])];
}

QString duration(qint64 ms)
{
    // Half a minute is added to round to the nearest minute: 90000 ms gives 2. Rounding before the
    // split into hours turns 59.5 minutes into "1 h 0 min" and not "60 min".
    const qint64 minutes = (ms + 30000) / 60000;
    if (minutes < 60)
        return TrendWindow::tr("%1 min").arg(minutes);
    return TrendWindow::tr("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

}  // namespace

TrendWindow::TrendWindow(const HubHistory &h, const QString &title, QWidget *parent)
    : QWidget(parent, Qt::Window), history(h)
{
    setObjectName(QStringLiteral("TrendWindow"));
    SetHubTitle(title);
    // Closing destroys the window, so a pointer kept elsewhere is dangling afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 580);

    span = new QComboBox(this);
    span->setObjectName(QStringLiteral("Span"));
    span->addItem(tr("Last 10 minutes"), 10);
    span->addItem(tr("Last hour"), 60);
    span->addItem(tr("Last 6 hours"), 360);
    span->addItem(tr("Last 24 hours"), 1440);
    span->setCurrentIndex(1);
    // activated comes only from the operator's own choice. showMinutes can therefore move the list
    // without its being taken for a choice.
    connect(span, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { SetMinutes(span->itemData(i).toInt()); });
    exportButton = new QPushButton(tr("Export CSV..."), this);
    exportButton->setObjectName(QStringLiteral("ExportCsv"));
    connect(exportButton, &QPushButton::clicked, this, &TrendWindow::ExportCsv);

    charge = new TrendPlot(tr("Battery charge (%)"), this);
    charge->setObjectName(QStringLiteral("ChargePlot"));
    charge->FixValueRange(0, 100);
    estimates = new QLabel(this);
    estimates->setObjectName(QStringLiteral("Estimates"));
    estimates->setTextFormat(Qt::PlainText);
    voltages = new TrendPlot(tr("Base voltages (V)"), this);
    voltages->setObjectName(QStringLiteral("VoltagePlot"));
    temperatures = new TrendPlot(tr("Base temperatures (°C)"), this);
    temperatures->setObjectName(QStringLiteral("TemperaturePlot"));
    errors = new TrendPlot(tr("Module errors"), this);
    errors->setObjectName(QStringLiteral("ErrorPlot"));
    errors->setMinimumHeight(96);

    auto *top = new QHBoxLayout;
    top->addWidget(span);
    top->addStretch(1);
    top->addWidget(exportButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(charge, 3);
    layout->addWidget(estimates);
    layout->addWidget(voltages, 2);
    layout->addWidget(temperatures, 2);
    // With a stretch of 0 the error plot gets no share of spare height; the other three divide it
    // 3:2:2.
    layout->addWidget(errors, 0);

    // Comes last because it uses the list, the label and all four plots.
    Refresh();
}

void TrendWindow::SetMinutes(int m)
{
    chosen = true;
    showMinutes(m);
    Refresh();
}

// A value the list does not offer is still used for the range; the list then keeps its old entry.
void TrendWindow::showMinutes(int m)
{
    minutes = m;
    const int i = span->findData(m);
    if (i >= 0 && i != span->currentIndex())
        span->setCurrentIndex(i);
}

// A view a few minutes old would squeeze its reads into the last pixels of an hour.
int TrendWindow::fittingMinutes() const
{
    // Fewer samples in the last ten minutes than in all means that something older is held, so an
    // hour is shown. An empty history gets ten minutes.
    const StatusSample *latest = history.Latest();
    if (latest && history.Samples(latest->timeMs - 10 * 60 * 1000).size() < history.Count())
        return 60;
    return 10;
}

// settled is tested before valid, so a rate counts only once the estimate has settled. The plus of
// a rising rate is in the text, while a falling rate's sign has to come from the number itself.
QString TrendWindow::EstimateText(const QString &battery, int chargeNow, const HubHistory::Estimate &e)
{
    const QString head = tr("%1 %2 %").arg(battery).arg(chargeNow);
    if (!e.settled)
        return tr("%1 – still estimating").arg(head);
    if (!e.valid)
        return tr("%1 – steady").arg(head);
    const QString rate = QString::number(e.percentPerHour, 'f', 1);
    if (e.charging)
        return tr("%1 – full in %2 (+%3 %/h)").arg(head, duration(e.remainingMs), rate);
    return tr("%1 – empty in %2 (%3 %/h)").arg(head, duration(e.remainingMs), rate);
}

void TrendWindow::Refresh()
{
    if (!chosen)
        showMinutes(fittingMinutes());
    // The right edge is the newest sample, not the clock, so the picture stands still while no
    // reads arrive.
    const qint64 to = history.IsEmpty() ? history.Now() : history.Latest()->timeMs;
    const qint64 from = to - qint64(minutes) * 60 * 1000;
    const QVector<StatusSample> samples = history.Samples(from);

    // silences: runs of reads the hub did not answer
    QVector<QPair<qint64, qint64>> silences;
    // A silence starts at the sample before it, or at the left edge when the first sample is
    // already silent.
    qint64 previous = from;
    for (const StatusSample &s : samples) {
        if (!s.answered || s.missed) {
            // Neighbouring silences merge. With reads at 10, 20 and 30 s and the last two
            // unanswered, the second makes the span 10-20 and the third finds its end equal to
            // previous and stretches it to 10-30. An answered read between them starts a new span.
            if (!silences.isEmpty() && silences.last().second >= previous)
                silences.last().second = s.timeMs;
            else
                silences.append({previous, s.timeMs});
        }
        previous = s.timeMs;
    }

    // batteries as they appear, one line each
    const QVector<StatusSample::Battery> batteries = HubHistory::BatteriesIn(samples);
    QVector<TrendPlot::Series> chargeLines;
    QStringList estimateLines;
    for (int k = 0; k < batteries.size(); ++k) {
        TrendPlot::Series line{StatusSample::BatteryName(batteries[k]), colour(k), {}};
        int last = -1;
        for (const StatusSample &s : samples) {
            // An unanswered read, or one without this battery, becomes a NaN point, so the line
            // breaks there instead of bridging the gap.
            const StatusSample::Battery *b = s.answered ? s.Find(batteries[k]) : nullptr;
            line.points.append(QPointF(double(s.timeMs), b ? double(b->charge) : qQNaN()));
            if (b)
                last = b->charge;
        }
        chargeLines.append(line);
        // last is the newest charge found in the slice, possibly older than the newest sample. It
        // stays -1 only when no charge was found.
        if (last >= 0)
            estimateLines << EstimateText(line.name, last, history.ChargeEstimate(batteries[k]));
    }
    charge->SetSeries(chargeLines);
    estimates->setText(estimateLines.isEmpty() ? tr("No battery reported") : estimateLines.join(QLatin1Char('\n')));

    const BaseStatus::Layout layout = BaseStatus::LayoutFor(int(history.Kind()));
    // The gauge's position is also its index in the sample's arrays, so both must keep the same
    // order. Voltages are divided by 1000: a stored 5000 is drawn as 5.0.
    auto baseLines = [&](const QVector<BaseStatus::Gauge> &gauges, bool volts) {
        QVector<TrendPlot::Series> lines;
        for (int g = 0; g < gauges.size(); ++g) {
            TrendPlot::Series line{BaseStatus::GaugeName(gauges[g]), colour(g), {}};
            bool any = false;
            for (const StatusSample &s : samples) {
                double v = qQNaN();
                if (s.answered && volts && g < StatusSample::kMaxVoltages)
                    v = s.voltages[g] / 1000.0;
                else if (s.answered && !volts && g < StatusSample::kMaxTemperatures &&
                         s.temperatures[g] != StatusSample::kNoTemperature)
                    v = s.temperatures[g];
                any = any || !std::isnan(v);
                line.points.append(QPointF(double(s.timeMs), v));
            }
            // A gauge without a single value gets no line. The others keep their colours, since
            // these follow the gauge's position and not the count of lines.
            if (any)
                lines.append(line);
        }
        return lines;
    };
    voltages->SetSeries(baseLines(BaseStatus::VoltageGauges(layout), true));
    temperatures->SetSeries(baseLines(BaseStatus::TemperatureGauges(layout), false));

    QStringList rows;
    // Every slot gets a row, even an empty one, so that slot number m is also the row of its
    // marks.
    for (int m = 0; m < StatusBlock::SLOT_COUNT; ++m)
        rows << StatusSample::SlotKey(m);
    QVector<TrendPlot::Mark> marks;
    for (const StatusSample &s : samples) {
        for (int m = 0; s.answered && m < StatusBlock::SLOT_COUNT; ++m) {
            // An error value in a slot without a module is ignored.
            if (s.modules[m].type != MODULE_NONE && s.modules[m].error != 0)
                marks.append({s.timeMs, m, ModuleStatus::ErrorText(s.modules[m].error)});
        }
    }
    errors->SetMarks(rows, marks);

    for (TrendPlot *plot : {charge, voltages, temperatures, errors}) {
        plot->SetTimeRange(from, to);
        plot->SetSilences(silences);
    }
}

void TrendWindow::SetHubTitle(const QString &title)
{
    hubTitle = title;
    setWindowTitle(tr("%1 – trends").arg(hubTitle));
}

bool TrendWindow::ExportCsv()
{
    QString base = hubTitle;
    // Each run of other characters becomes one hyphen: "Bay 3/east" proposes
    // "Bay-3-east-history.csv".
    base.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("-"));
    const QString file = Modal::getSaveFileName(this, tr("Export the hub's history"),
                                                QDir::home().filePath(base + QStringLiteral("-history.csv")),
                                                tr("CSV files (*.csv)"));
    if (file.isEmpty())
        return false;
    QFile out(file);
    // A write may only fill the buffer, so the flush is checked too; a full disk can show up as
    // late as that.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) ||
        out.write(history.ToCsv().toUtf8()) < 0 || !out.flush()) {
        Modal::message(this, tr("The history could not be written to %1: %2").arg(file, out.errorString()), 0);
        return false;
    }
    out.close();
    return true;
}
