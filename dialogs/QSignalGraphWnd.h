#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

// Passive preview of several periodic pulse trains on one time axis: each trace is a period,
// a pulse width and the delay of its first rising edge, all in one unit the widget does not
// know. The time scale is labelled as if that unit were the microsecond, in milliseconds.
class QSignalGraphWnd : public QWidget
{
    Q_OBJECT

public:
    enum Flag {
        DrawTimeScale = 1,    // time scale and caption under the plot
        DrawTraceNumbers = 2, // trace numbers in a margin at the left
    };
    static constexpr int MaxTraces = 16;

    QSignalGraphWnd(int nFlags, int nRows, int nColumns, QWidget *parent = nullptr);

    void SetSelected(int nIndex);
    // Copies the first nCount entries of each array (at most 16); later traces keep theirs.
    void SetTimings(const int *pPeriods, const int *pWidths, const int *pDelays, int nCount);
    void SetCaption(const QString &text);

    int Selected() const { return selected; }
    // What a trace was given, as drawn: period, pulse width and delay.
    int Period(int trace) const { return periods[trace]; }
    int Width(int trace) const { return widths[trace]; }
    int Delay(int trace) const { return delays[trace]; }
    QString Caption() const { return caption; }
    // The longest period among trace 0 and every trace with a pulse; the plot spans twice it.
    int LongestPeriod() const;
    // Texts of the time scale from left to right: "0.", one per even grid line, the right end.
    static QStringList AxisLabels(int longest, int nColumns);
    // A time in milliseconds as the scale writes it: "10." when whole, else "12.50".
    static QString FormatTime(double ms);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int flags;
    int rows;
    int columns;
    int selected = 0;
    int periods[MaxTraces] = {};
    int widths[MaxTraces] = {};
    int delays[MaxTraces] = {};
    QString caption;
    const QColor highlightColour{255, 170, 50, 192};
    const QColor normalColour{255, 170, 50, 128};
};
