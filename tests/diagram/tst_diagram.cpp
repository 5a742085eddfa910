// Timing diagram: plot rectangle, time scale texts, trace pens, the window rule and the
// edge cases that used to hang or spill: a pulse without a period, a pulse past the edge.
#include "dialogs/QSignalGraphWnd.h"

#include "support/TestMain.h"

#include <QImage>

namespace {

// 409 x 201 with the time scale gives a 400 x 160 plot at (4, 4): rows of 40 and
// columns of 50 pixels, so every edge in these tests lands on a whole pixel.
constexpr int W = 409;
constexpr int H = 201;
constexpr int Left = 4;
constexpr int Top = 4;
constexpr int PW = 400;
constexpr int RowH = 40;
const QColor Backdrop(32, 31, 31);

int yLow(int m) { return Top + (m + 1) * RowH; }
int yHigh(int m) { return Top + (m + 1) * RowH - 3 * RowH / 4; }

struct Trace { int period, width, delay; };

QImage paint(QSignalGraphWnd &g)
{
    QImage image(g.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Backdrop);
    g.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void setTraces(QSignalGraphWnd &g, const QVector<Trace> &traces)
{
    QVector<int> p, w, d;
    for (const Trace &t : traces) {
        p << t.period;
        w << t.width;
        d << t.delay;
    }
    g.SetTimings(p.constData(), w.constData(), d.constData(), traces.size());
}

// Trace colours are orange, on black or over a grey grid dot; grid and text are grey.
bool isTrace(QRgb c)
{
    return qRed(c) > qGreen(c) + 30 && qGreen(c) > qBlue(c) + 20;
}

// Runs of trace-coloured pixels along one row, as [first, last] columns.
QVector<QPair<int, int>> runs(const QImage &image, int y, int from = 0, int to = W - 1)
{
    QVector<QPair<int, int>> result;
    for (int x = from; x <= to; ++x) {
        if (!isTrace(image.pixel(x, y)))
            continue;
        if (!result.isEmpty() && result.last().second == x - 1)
            result.last().second = x;
        else
            result.append({x, x});
    }
    return result;
}

// Rows at column x (between y0 and y1) that carry a trace colour.
QVector<int> tracedRows(const QImage &image, int x, int y0, int y1)
{
    QVector<int> rows;
    for (int y = y0; y <= y1; ++y) {
        if (isTrace(image.pixel(x, y)))
            rows << y;
    }
    return rows;
}

bool near(QRgb c, int r, int g, int b)
{
    return qAbs(qRed(c) - r) <= 2 && qAbs(qGreen(c) - g) <= 2 && qAbs(qBlue(c) - b) <= 2;
}

} // namespace

class TestDiagram : public QObject
{
    Q_OBJECT
private slots:
    void axisLabels_data()
    {
        QTest::addColumn<int>("longest");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("10 ms period") << 10000 << QStringList{"0.", "5.", "10.", "15.", "20."};
        QTest::newRow("12 ms window") << 6000 << QStringList{"0.", "3.", "6.", "9.", "12."};
        QTest::newRow("15 ms window") << 7500 << QStringList{"0.", "3.75", "7.50", "11.25", "15."};
        QTest::newRow("nothing set") << 0 << QStringList{"0.", "0.", "0.", "0.", "0."};
        QTest::newRow("slowest hub rate") << 500000 << QStringList{"0.", "250.", "500.", "750.", "1000."};
    }

    void axisLabels()
    {
        QFETCH(int, longest);
        QFETCH(QStringList, labels);
        QCOMPARE(QSignalGraphWnd::AxisLabels(longest, 8), labels);
    }

    void axisLabelsOtherColumnCounts()
    {
        QCOMPARE(QSignalGraphWnd::AxisLabels(6250, 4), QStringList({"0.", "6.25", "12.50"}));
        QCOMPARE(QSignalGraphWnd::AxisLabels(6000, 4), QStringList({"0.", "6.", "12."}));
        QCOMPARE(QSignalGraphWnd::AxisLabels(1250, 5), QStringList({"0.", "1.", "2.", "2.50"}));
    }

    void plotRectangleFollowsFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QRect>("plot");
        QTest::newRow("plain") << 0 << QRect(QPoint(4, 4), QPoint(W - 4, H - 4));
        QTest::newRow("time scale") << 1 << QRect(QPoint(4, 4), QPoint(W - 6, H - 38));
        QTest::newRow("trace numbers") << 2 << QRect(QPoint(20, 4), QPoint(W - 6, H - 6));
        QTest::newRow("both") << 3 << QRect(QPoint(20, 4), QPoint(W - 6, H - 38));
    }

    void plotRectangleFollowsFlags()
    {
        QFETCH(int, flags);
        QFETCH(QRect, plot);
        QSignalGraphWnd g(flags, 4, 8);
        g.resize(W, H);
        g.SetCaption(QStringLiteral("Time [ms]"));
        const QImage image = paint(g);

        QRect black;
        bool inkOutside = false, inkUnder = false, inkLeft = false;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const QRgb c = image.pixel(x, y);
                QVERIFY2(!isTrace(c), "no trace is drawn without periods");
                if (c == qRgb(0, 0, 0))
                    black |= QRect(x, y, 1, 1);
                else if (!plot.contains(x, y) && c != Backdrop.rgb()) {
                    inkOutside = true;
                    inkUnder |= y > plot.bottom();
                    inkLeft |= x < plot.left();
                }
            }
        }
        QCOMPARE(black, plot);
        // Texts go outside the plot only when asked for.
        QCOMPARE(inkOutside, flags != 0);
        QCOMPARE(inkUnder, bool(flags & 1));
        QCOMPARE(inkLeft, bool(flags & 2));
        // Dotted grid: columns every 50 (or 48.25) pixels, rows every quarter of the plot.
        const double colW = plot.width() / 8.0;
        const int gridX = plot.left() + int(3 * colW);
        int dots = 0;
        for (int y = plot.top() + 1; y < plot.bottom(); ++y)
            dots += image.pixel(gridX, y) != qRgb(0, 0, 0);
        QVERIFY2(dots > plot.height() / 4 && dots < plot.height() * 3 / 4, "dotted vertical grid line");
    }

    void selectedTraceUsesHighlightPen()
    {
        QSignalGraphWnd g(1, 4, 8);
        g.resize(W, H);
        setTraces(g, {{1000, 250, 100}, {1000, 250, 100}, {1000, 250, 100}, {1000, 250, 100}});
        for (int selected : {0, 2}) {
            g.SetSelected(selected);
            QCOMPARE(g.Selected(), selected);
            const QImage image = paint(g);
            // 0.2 px per unit: rising edge at 4 + 20, falling edge at 4 + 70.
            for (int m = 0; m < 4; ++m) {
                const QVector<int> rows = tracedRows(image, 49, yHigh(m) - 3, yHigh(m) + 3);
                QVERIFY(!rows.isEmpty());
                const QRgb c = image.pixel(49, rows.first());
                if (m == selected) {
                    QVERIFY2(near(c, 192, 128, 38), qPrintable(QString::number(c, 16)));
                    QCOMPARE(rows.size(), 2);
                } else {
                    QVERIFY2(near(c, 128, 85, 25), qPrintable(QString::number(c, 16)));
                    QCOMPARE(rows.size(), 1);
                }
                // The rising edge is one or two pixels wide, on the computed column.
                const int rise = runs(image, rows.first(), Left, Left + PW).first().first;
                QVERIFY2(rise == Left + 20 || rise == Left + 20 - (m == selected), qPrintable(QString::number(rise)));
            }
        }
    }

    void traceZeroSetsWindowEvenWithoutPulse()
    {
        QSignalGraphWnd g(1, 4, 8);
        g.resize(W, H);
        // Trace 2 has the longest period but no pulse, so it must not widen the window.
        setTraces(g, {{10000, 0, 0}, {2500, 500, 0}, {50000, 0, 300}, {0, 0, 0}});
        QCOMPARE(g.LongestPeriod(), 10000);
        const QImage image = paint(g);

        // Window 20000: the 2500 period repeats eight times, 50 pixels apart, 10 wide.
        const auto pulses = runs(image, yHigh(1), Left + 1, Left + PW - 1);
        QCOMPARE(pulses.size(), 8);
        for (int i = 0; i < pulses.size(); ++i)
            QVERIFY2(qAbs(pulses[i].first - (Left + 50 * i)) <= 1, qPrintable(QString::number(pulses[i].first)));

        // Traces 0 and 2 are flat: only their low level carries colour in their bands.
        for (int m : {0, 2}) {
            for (int y = yLow(m) - RowH + 2; y < yLow(m) - 1; ++y)
                QVERIFY2(runs(image, y, Left, Left + PW).isEmpty(), qPrintable(QString::number(y)));
            const auto flat = runs(image, yLow(m));
            QCOMPARE(flat.size(), 1);
            QVERIFY(qAbs(flat.first().first - Left) <= 1);
            QVERIFY(flat.first().second >= Left + PW - 1);
        }
    }

    void pulseWithoutPeriodIsDrawnOnce()
    {
        QSignalGraphWnd g(1, 4, 8);
        g.resize(W, H);
        // Trace 1 has a pulse but no period (possible with values read from a hub).
        setTraces(g, {{1000, 200, 0}, {0, 100, 300}, {0, 100, 0}, {0, 0, 0}});
        QCOMPARE(g.LongestPeriod(), 1000);
        const QImage image = paint(g); // must come back

        // 0.2 px per unit: low to 64, high from 64 to 84, then low to the right edge.
        for (int m : {1, 2}) {
            const int delay = m == 1 ? 60 : 0;
            const auto high = runs(image, yHigh(m), Left + 1, Left + PW - 1);
            QCOMPARE(high.size(), 1);
            QVERIFY(qAbs(high.first().first - (Left + delay)) <= 1);
            QVERIFY(qAbs(high.first().second - (Left + delay + 20)) <= 1);
            const auto low = runs(image, yLow(m), Left + delay + 21, W - 1);
            QCOMPARE(low.size(), 1);
            QVERIFY(low.first().second >= Left + PW - 1);
        }
        // Trace 0 repeats normally: two pulses in the window.
        QCOMPARE(runs(image, yHigh(0), Left + 1, Left + PW - 1).size(), 2);
    }

    void tracesAreCutAtThePlotEdge()
    {
        QSignalGraphWnd g(1, 4, 8);
        g.resize(W, H);
        // Trace 0's second pulse and trace 1's period run past the right end; trace 3's
        // delay alone is longer than the whole window.
        setTraces(g, {{1000, 900, 900}, {1000, 700, 100}, {1000, 100, 100}, {1000, 100, 5000}});
        const QImage image = paint(g);

        const auto pulses = runs(image, yHigh(0), Left + 1, W - 1);
        QCOMPARE(pulses.size(), 2);
        QVERIFY(pulses.last().second <= Left + PW + 1);
        for (int y = 0; y < H; ++y) {
            for (int x = Left + PW + 2; x < W; ++x)
                QVERIFY2(!isTrace(image.pixel(x, y)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
        // Trace 3 never rises inside the window.
        QVERIFY(runs(image, yHigh(3), Left, W - 1).isEmpty());
    }

    void captionAndTimeScaleAreDrawn()
    {
        QSignalGraphWnd g(1, 4, 8);
        g.resize(W, H);
        setTraces(g, {{10000, 1000, 0}});
        const auto inkIn = [](const QImage &image, const QRect &box) {
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    if (image.pixel(x, y) != Backdrop.rgb())
                        return true;
                }
            }
            return false;
        };
        const int bottom = H - 38;
        const QRect captionBox(QPoint(Left, bottom + 17), QPoint(Left + PW - 1, bottom + 32));
        QVERIFY(!inkIn(paint(g), captionBox));
        g.SetCaption(QStringLiteral("Time [ms]"));
        QCOMPARE(g.Caption(), QStringLiteral("Time [ms]"));
        const QImage image = paint(g);
        QVERIFY(inkIn(image, captionBox));
        // "0." at the left end, "20." at the right end, one label per even grid line.
        QVERIFY(inkIn(image, QRect(Left, bottom + 1, 20, 16)));
        QVERIFY(inkIn(image, QRect(Left + PW - 25, bottom + 1, 24, 16)));
        for (int i : {2, 4, 6})
            QVERIFY(inkIn(image, QRect(Left + 50 * i - 8, bottom + 1, 16, 16)));
        // (the last trace's low level runs along the band's top row, under the plot's border)
        QVERIFY(!inkIn(image, QRect(Left + 50 * 3 - 4, bottom + 2, 8, 15)));
    }
};

ZOQ_TEST_MAIN(TestDiagram)
#include "tst_diagram.moc"
