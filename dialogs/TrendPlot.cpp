#include "dialogs/TrendPlot.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int kLeft = 46, kRight = 8;

// The scale texts: a point smaller than the window's font.
QFont smallFont(QFont f)
{
    if (f.pointSizeF() > 0)
        f.setPointSizeF(qMax(6.0, f.pointSizeF() - 1));
    return f;
}

// The height of the bands above and below the field, which hold a line of scale text.
int bandHeight(const QFontMetricsF &fm)
{
    return int(std::ceil(fm.height())) + 2;
}

// The legend's entries from the right: a colour square, a gap and the name.
int legendWidth(const QFontMetricsF &fm, const QString &name)
{
    return int(std::ceil(fm.horizontalAdvance(name))) + 16;
}

// A step of 1, 2 or 5 times a power of ten that cuts span into about four parts.
double niceStep(double span)
{
    const double raw = span / 4;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * p >= raw)
            return m * p;
    }
    return 10 * p;
}
}  // namespace

TrendPlot::TrendPlot(const QString &t, QWidget *parent) : QWidget(parent), title(t)
{
    setMinimumHeight(90);
}

void TrendPlot::SetTimeRange(qint64 from, qint64 to)
{
    fromMs = from;
    toMs = qMax(from + 1, to);
    update();
}

void TrendPlot::SetSeries(const QVector<Series> &s)
{
    series = s;
    updateGeometry(); // the legend may need more room
    if (!fixed) {
        double lo = qInf(), hi = -qInf();
        for (const Series &one : series) {
            for (const QPointF &p : one.points) {
                if (std::isnan(p.y()))
                    continue;
                lo = qMin(lo, p.y());
                hi = qMax(hi, p.y());
            }
        }
        if (lo > hi) {
            lo = 0;
            hi = 1;
        }
        // some room above and below, and never a flat scale
        const double pad = qMax((hi - lo) * 0.1, qMax(std::fabs(hi) * 0.02, 0.5));
        low = lo - pad;
        high = hi + pad;
    }
    update();
}

void TrendPlot::FixValueRange(double lo, double hi)
{
    fixed = true;
    low = lo;
    high = hi;
    update();
}

void TrendPlot::SetMarks(const QStringList &r, const QVector<Mark> &m)
{
    rows = r;
    marks = m;
    updateGeometry();
    update();
}

void TrendPlot::SetSilences(const QVector<QPair<qint64, qint64>> &spans)
{
    silences = spans;
    update();
}

QSize TrendPlot::minimumSizeHint() const
{
    const QFontMetricsF fm(smallFont(font()));
    int width = kLeft + int(std::ceil(fm.horizontalAdvance(title))) + 12 + kRight;
    for (const Series &one : series)
        width += legendWidth(fm, one.name);
    const int lines = rows.isEmpty() ? 3 : int(rows.size());
    return QSize(width, 2 * bandHeight(fm) + lines * int(std::ceil(fm.height())));
}

void TrendPlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor lineColour(192, 192, 192, 192);
    const QPen gridPen(lineColour, 1, Qt::DotLine);
    const QPen textPen(lineColour, 1, Qt::SolidLine);
    p.setFont(smallFont(font()));
    const QFontMetricsF fm(p.font(), this);
    const int band = bandHeight(fm);
    texts.clear();
    // every text through here: drawn where it was measured, and kept for a look afterwards
    auto put = [&](const QRectF &room, int flags, const QString &text) {
        texts.append({room, p.boundingRect(room, flags, text), text});
        p.drawText(room, flags, text);
    };

    p.fillRect(rect(), QColor(24, 24, 24));
    const QRect field(kLeft, band, width() - kLeft - kRight, height() - 2 * band);
    p.fillRect(field, Qt::black);
    p.setPen(textPen);
    put(QRectF(kLeft, 0, fm.horizontalAdvance(title) + 1, band), Qt::AlignLeft | Qt::AlignVCenter, title);

    const double span = double(toMs - fromMs);
    auto xOf = [&](qint64 t) { return field.left() + (t - fromMs) / span * field.width(); };

    // the hub's silences first, under everything
    for (const auto &s : silences) {
        const double a = qMax<double>(field.left(), xOf(s.first)), b = qMin<double>(field.right(), xOf(s.second));
        if (b > a)
            p.fillRect(QRectF(a, field.top(), qMax(1.0, b - a), field.height()), QColor(90, 60, 20));
    }

    // time grid: about five labelled lines on whole minutes or hours; a label that would
    // reach past the plot's edge is left out, its line stays
    static const qint64 steps[] = {60000, 300000, 600000, 1800000, 3600000, 7200000, 14400000, 21600000};
    qint64 step = steps[0];
    for (qint64 s : steps) {
        step = s;
        if (span / double(s) <= 6)
            break;
    }
    p.setPen(gridPen);
    for (qint64 t = (fromMs / step + 1) * step; t < toMs; t += step) {
        const double x = xOf(t);
        p.setPen(gridPen);
        p.drawLine(QPointF(x, field.top()), QPointF(x, field.bottom()));
        const QString label = QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("HH:mm"));
        const double w = fm.horizontalAdvance(label) + 2;
        const QRectF room(x - w / 2, field.bottom() + 1, w, band - 1);
        if (room.left() < 0 || room.right() > width())
            continue;
        p.setPen(textPen);
        put(room, Qt::AlignCenter, label);
    }

    if (!rows.isEmpty()) {
        // marks: one time line per row
        const double rowH = double(field.height()) / rows.size();
        for (int r = 0; r < rows.size(); ++r) {
            const double y = field.top() + (r + 0.5) * rowH;
            p.setPen(gridPen);
            p.drawLine(QPointF(field.left(), y), QPointF(field.right(), y));
            p.setPen(textPen);
            put(QRectF(0, y - rowH / 2, kLeft - 4, rowH), Qt::AlignRight | Qt::AlignVCenter, rows[r]);
        }
        // a run of marks of one code on one row is labelled once, after its last mark
        struct Run
        {
            double endX;
            QString text;
        };
        QVector<Run> open(rows.size(), Run{-1, QString()});
        QVector<QPair<int, Run>> labels;
        p.setPen(QPen(QColor(230, 60, 50), 2));
        for (const Mark &m : marks) {
            if (m.row < 0 || m.row >= rows.size())
                continue;
            const double x = xOf(m.timeMs);
            const double y = field.top() + (m.row + 0.5) * rowH;
            p.drawLine(QPointF(x, y - rowH * 0.3), QPointF(x, y + rowH * 0.3));
            Run &run = open[m.row];
            if (run.endX >= 0 && run.text != m.text)
                labels.append({m.row, run});
            run = Run{x, m.text};
        }
        for (int r = 0; r < rows.size(); ++r) {
            if (open[r].endX >= 0)
                labels.append({r, open[r]});
        }
        // A label that would run past the field's right edge moves left over its marks, so
        // the newest error reads whole.
        p.setPen(textPen);
        for (const auto &l : labels) {
            const double y = field.top() + (l.first + 0.5) * rowH;
            const double w = fm.horizontalAdvance(l.second.text) + 2;
            const double x = qMax(double(field.left()), qMin(l.second.endX + 4, field.right() - w));
            put(QRectF(x, y - rowH / 2, w, rowH), Qt::AlignLeft | Qt::AlignVCenter, l.second.text);
        }
        return;
    }

    // value grid
    const double vspan = high - low;
    auto yOf = [&](double v) { return field.bottom() - (v - low) / vspan * field.height(); };
    const double vstep = niceStep(vspan);
    for (double v = std::ceil(low / vstep) * vstep; v <= high; v += vstep) {
        const double y = yOf(v);
        p.setPen(gridPen);
        p.drawLine(QPointF(field.left(), y), QPointF(field.right(), y));
        p.setPen(textPen);
        put(QRectF(0, y - band / 2.0, kLeft - 4, band), Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'g', 4));
    }

    // lines, then the legend at the top right
    p.save();
    p.setClipRect(field);
    for (const Series &s : series) {
        QPainterPath path;
        bool open = false;
        for (const QPointF &pt : s.points) {
            if (std::isnan(pt.y())) {
                open = false;
                continue;
            }
            const QPointF at(xOf(qint64(pt.x())), yOf(pt.y()));
            if (open)
                path.lineTo(at);
            else
                path.moveTo(at);
            open = true;
        }
        p.setPen(QPen(s.colour, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();
    int x = field.right() - 4;
    const int square = qMin(8, band - 4);
    for (int i = series.size() - 1; i >= 0; --i) {
        const int w = legendWidth(fm, series[i].name);
        x -= w;
        p.setPen(Qt::NoPen);
        p.setBrush(series[i].colour);
        p.drawRect(QRect(x, (band - square) / 2, square, square));
        p.setPen(textPen);
        put(QRectF(x + 11, 0, w - 11, band), Qt::AlignLeft | Qt::AlignVCenter, series[i].name);
    }
}
