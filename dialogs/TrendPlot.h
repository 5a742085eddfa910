#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

// One strip of the trend window, drawn like the timing diagram: black field, dotted grid,
// gray scale texts. Either lines over time (a point with a NaN value breaks its line) or,
// with rows set, marks on one time line per row. Spans where the hub did not answer are
// shaded.
class TrendPlot : public QWidget
{
    Q_OBJECT
public:
    struct Series
    {
        QString name;
        QColor colour;
        QVector<QPointF> points;  // x: ms since the epoch
    };
    struct Mark
    {
        qint64 timeMs;
        int row;
        QString text;  // drawn beside the first mark of a run
    };
    // A text of the last paint: the room it was given and the rect it takes, in the plot.
    struct Text
    {
        QRectF room;
        QRectF drawn;
        QString text;
    };

    explicit TrendPlot(const QString &title, QWidget *parent = nullptr);

    void SetTimeRange(qint64 fromMs, qint64 toMs);
    // Lines; the value axis fits them unless fixed.
    void SetSeries(const QVector<Series> &series);
    void FixValueRange(double low, double high);
    // Marks on one line per row (rows named), instead of lines.
    void SetMarks(const QStringList &rows, const QVector<Mark> &marks);
    void SetSilences(const QVector<QPair<qint64, qint64>> &spans);

    const QVector<Series> &SeriesShown() const { return series; }
    const QVector<Mark> &MarksShown() const { return marks; }
    const QVector<Text> &TextsShown() const { return texts; }
    // Room for the title and the legend side by side, and for a line of text per row.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString title;
    qint64 fromMs = 0, toMs = 1;
    QVector<Series> series;
    bool fixed = false;
    double low = 0, high = 1;
    QStringList rows;
    QVector<Mark> marks;
    QVector<QPair<qint64, qint64>> silences;
    QVector<Text> texts;
};
