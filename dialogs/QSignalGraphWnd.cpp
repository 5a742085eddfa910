/*
 * Draws up to MaxTraces pulse trains below each other on a black grid, with optional trace
 * numbers, time scale and caption. The setters store copies of the data, and paintEvent works
 * everything out from them at each repaint. The horizontal scale is common to all traces and spans
 * two of the longest periods, so the slowest pulsing trace still shows its repetition.
 */
#include "dialogs/QSignalGraphWnd.h"

#include <QLine>
#include <QPainter>
#include <QVector>
#include <algorithm>

// The row count is held to the size of the timing arrays, and both counts to at least 1 because
// paintEvent divides by them.
QSignalGraphWnd::QSignalGraphWnd(int nFlags, int nRows, int nColumns, QWidget *parent)
    : QWidget(parent), flags(nFlags), rows(std::clamp(nRows, 1, MaxTraces)), columns(std::max(nColumns, 1))
{
}

void QSignalGraphWnd::SetSelected(int nIndex)
{
    selected = nIndex;
    update();
}

void QSignalGraphWnd::SetTimings(const int *pPeriods, const int *pWidths, const int *pDelays, int nCount)
{
    // Each array must hold at least nCount values. Traces beyond the count keep what they had.
    nCount = std::clamp(nCount, 0, MaxTraces);
    std::copy(pPeriods, pPeriods + nCount, periods);
    std::copy(pWidths, pWidths + nCount, widths);
    std::copy(pDelays, pDelays + nCount, delays);
    update();
}

void QSignalGraphWnd::SetCaption(const QString &text)
{
    caption = text;
}

int QSignalGraphWnd::LongestPeriod() const
{
    // Trace 0 counts even without a pulse, so its period alone can set the window.
    int longest = periods[0];
    // Traces without a pulse are passed over, so an idle output with a long period does not
    // squeeze the others.
    for (int m = 1; m < rows; ++m) {
        if (widths[m] != 0 && periods[m] > longest)
            longest = periods[m];
    }
    return longest;
}

QString QSignalGraphWnd::FormatTime(double ms)
{
    // Whole milliseconds, looked at to the microsecond, lose their decimals: 20.0 gives "20." and
    // 2.5 gives "2.50".
    if (int(ms * 1000) % 1000 == 0)
        return QString::asprintf("%d.", int(ms));
    return QString::asprintf("%.02f", ms);
}

QStringList QSignalGraphWnd::AxisLabels(int longest, int nColumns)
{
    QStringList labels;
    labels << QStringLiteral("0.");
    // Every second column line gets a label. The window is two periods of microseconds, hence 500
    // for milliseconds: a longest period of 10000 over 10 columns gives 0, 4, 8, 12, 16 and 20.
    for (int i = 2; i < nColumns; i += 2)
        labels << FormatTime(longest / (nColumns * 500.0) * i);
    labels << FormatTime(longest / 500.0);
    return labels;
}

QSize QSignalGraphWnd::sizeHint() const
{
    return QSize(400, 160);
}

void QSignalGraphWnd::paintEvent(QPaintEvent *)
{
    const int W = width();
    const int H = height();
    int left = 4, top = 4, right = W - 4, bottom = H - 4;
    if (flags & (DrawTimeScale | DrawTraceNumbers)) {
        left = (flags & DrawTraceNumbers) ? 20 : 4;
        right = W - 6;
        // The 38 pixels leave room for two bands of 16, the labels and below them the caption.
        bottom = (flags & DrawTimeScale) ? H - 38 : H - 6;
    }
    // Both edge pixels count, hence the + 1 here and the - 1 in drawRect.
    const int PW = right - left + 1;
    const int PH = bottom - top + 1;
    if (PW <= 0 || PH <= 0)
        return;

    const QColor lineColour(192, 192, 192, 192);
    const QPen gridPen(lineColour, 1, Qt::DotLine);
    const QPen textPen(lineColour, 1, Qt::SolidLine);
    const QPen highlightPen(highlightColour, 2);
    const QPen normalPen(normalColour, 1);
    // the interface font the window hands down, small and bold
    QFont font = this->font();
    font.setPointSize(8);
    font.setBold(true);

    QPainter p(this);
    p.fillRect(QRect(left, top, PW, PH), Qt::black);
    p.setPen(gridPen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(left, top, PW - 1, PH - 1);

    const double rowH = double(PH) / rows;
    const double colW = double(PW) / columns;
    for (int i = 1; i < rows; ++i) {
        // Multiplying the fractional height anew for each line keeps rounding errors from adding
        // up down the grid.
        const int y = top + int(i * rowH);
        p.drawLine(left, y, right, y);
    }
    for (int i = 1; i < columns; ++i) {
        const int x = left + int(i * colW);
        p.drawLine(x, top, x, bottom);
    }

    const int longest = LongestPeriod();

    if (flags & (DrawTimeScale | DrawTraceNumbers)) {
        p.setPen(textPen);
        p.setFont(font);
        if (flags & DrawTraceNumbers) {
            for (int i = 0; i < rows; ++i)
                p.drawText(QRect(0, top + int(i * rowH), left - 1, int(rowH)), Qt::AlignCenter, QString::number(i + 1));
        }
        if (flags & DrawTimeScale) {
            const int bandTop = bottom + 1;
            const int bandH = 16;
            const QStringList labels = AxisLabels(longest, columns);
            p.drawText(QRect(left, bandTop, int(colW), bandH), Qt::AlignLeft | Qt::AlignVCenter, labels.first());
            // n counts labels while i counts columns. This loop must step like the one in
            // AxisLabels, or labels and lines part. Each box is two columns wide and so centred on
            // line i.
            int n = 1;
            for (int i = 2; i < columns; i += 2, ++n) {
                p.drawText(QRect(left + int((i - 1) * colW), bandTop, int(2 * colW), bandH), Qt::AlignCenter,
                           labels.at(n));
            }
            p.drawText(QRect(right - int(colW), bandTop, int(colW), bandH), Qt::AlignRight | Qt::AlignVCenter,
                       labels.last());
            p.drawText(QRect(left, bottom + 17, PW, 16), Qt::AlignCenter, caption);
        }
    }

    // Without a period there is no scale to divide by; the empty grid stays.
    if (longest <= 0)
        return;

    // With 400 pixels and a longest period of 10000 this is 0.02, so that period takes 200 pixels,
    // half the width.
    const double S = PW / (2.0 * longest); // pixels per time unit
    QVector<QLine> lines;
    for (int m = 0; m < rows; ++m) {
        p.setPen(m == selected ? highlightPen : normalPen);
        const int yLow = top + int((m + 1) * rowH);
        // A pulse rises three quarters of the row, which leaves a gap to the trace above.
        const int yHigh = top + int((m + 1) * rowH - 0.75 * rowH);
        if (widths[m] == 0) {
            p.drawLine(left, yLow, right, yLow);
            continue;
        }

        lines.clear();
        // The delay shifts the first pulse to the right, and the trace runs low until then.
        double u = delays[m] * S;
        if (u != 0)
            lines.append(QLine(left, yLow, left + std::min(int(u), PW), yLow));
        const double step = periods[m] * S;
        int lastStart = -1, lastEnd = -1, lastNext = -1;
        while (u < PW) {
            const int xs = left + int(u);
            // The pulse end is cut at the right edge, as is the start of the next one.
            const int xe = left + std::min(int(u + widths[m] * S), PW);
            // Without a period there is no next pulse: one pulse, then low to the edge.
            const int xp = step > 0 ? left + std::min(int(u + step), PW) : left + PW;
            // Pulses closer than a pixel land on the same columns; drawing them again adds nothing.
            if (xs != lastStart || xe != lastEnd || xp != lastNext) {
                lines.append(QLine(xs, yLow, xs, yHigh));
                lines.append(QLine(xs, yHigh, xe, yHigh));
                lines.append(QLine(xe, yHigh, xe, yLow));
                lines.append(QLine(xe, yLow, xp, yLow));
                lastStart = xs;
                lastEnd = xe;
                lastNext = xp;
            }
            // A step of zero would leave u where it is and the loop would not end.
            if (step <= 0)
                break;
            u += step;
        }
        p.drawLines(lines);
    }
}
