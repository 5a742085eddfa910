// The trend window of a rack hub view against the emulator, whose battery discharges while
// the view reads it: opened by a right click on the view, it plots the charge, says it is still
// estimating, marks a module's error and exports the history as CSV. On a history of its own
// clock: the range it opens on, when it says the battery will be empty, and texts that read
// whole.
#include "dialogs/TrendPlot.h"
#include "dialogs/TrendWindow.h"
#include "hub/wire/TimingPolicy.h"
#include "support/DialogKit.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"
#include "support/TextFit.h"
#include "views/VXWindow.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Slot A a camera hub in error, slot D a rack battery at 60 % losing one percent every
// 600 ms (every other 300 ms tick).
const QByteArray RACK = R"({ "hubs": [
  { "address": "127.0.0.2", "kind": 1, "serial": 12345678, "name": "Rack A",
    "base": { "voltage": 24100, "rail48": 48200, "temperature": 41 },
    "modules": [ { "type": 1, "error": 10 }, null, null, { "type": 6, "level": 60, "current": -2000, "voltage": 12800 } ] }
] })";

// The charge values the plot shows, NaN for reads the hub did not answer.
QVector<double> plotted(const TrendPlot *plot)
{
    QVector<double> v;
    if (!plot->SeriesShown().isEmpty())
        for (const QPointF &p : plot->SeriesShown().first().points)
            v.append(p.y());
    return v;
}

// A rack hub's status: a battery in slot D, camera hubs in slots A and B with these errors.
StatusBlock rackStatus(int charge, int errorA, int errorB = 0)
{
    StatusBlock b;
    b.clear();
    for (int slot : {0, 1}) {
        quint8 *m = b.bytes + StatusBlock::slotOffset(slot);
        m[StatusBlock::SLOT_TYPE] = MODULE_LUMO_CAMERA_HUB;
        m[StatusBlock::SLOT_GLOBAL_READY] = 0xFF;
        m[StatusBlock::SLOT_ERROR] = quint8(slot == 0 ? errorA : errorB);
    }
    quint8 *bat = b.bytes + StatusBlock::slotOffset(3);
    bat[StatusBlock::SLOT_TYPE] = MODULE_RACK_BATTERY;
    bat[StatusBlock::RBAT_LEVEL] = quint8(qBound(0, charge, 100));
    HubBytes::setU16(bat, StatusBlock::RBAT_VOLTAGE, 12800);
    HubBytes::setU16(bat, StatusBlock::RBAT_CURRENT, quint16(qint16(-2000)));
    HubBytes::setU16(b.bytes, StatusBlock::CONNECTOR_MV, 24100);
    HubBytes::setU16(b.bytes, StatusBlock::DC48_MV, 48200);
    b.bytes[StatusBlock::BOARD_TEMP] = 41;
    return b;
}

}  // namespace

class TestTrend : public QObject
{
    Q_OBJECT
private slots:
    void init() { TimingPolicy::SetRefreshPeriodMs(200); }
    void cleanup() { TimingPolicy::Reset(); }

    void followsADischargingBattery()
    {
        HubSim sim;
        QVERIFY2(sim.start(RACK, {QStringLiteral("--tick"), QStringLiteral("300")}), qPrintable(sim.output()));
        auto view = DialogKit::openRack();
        QVERIFY(view->IsArranged());

        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(100, 100), view->mapToGlobal(QPoint(100, 100)));
        QApplication::sendEvent(view.get(), &click);
        auto *trend = view->findChild<TrendWindow *>(QStringLiteral("TrendWindow"));
        QVERIFY(trend);
        QVERIFY(trend->isVisible());
        QCOMPARE(trend->windowTitle(), view->windowTitle() + QStringLiteral(" – trends"));

        auto *charge = trend->findChild<TrendPlot *>(QStringLiteral("ChargePlot"));
        auto *estimates = trend->findChild<QLabel *>(QStringLiteral("Estimates"));
        // a view seconds old: the last ten minutes, and no time to empty from a few reads
        QCOMPARE(trend->Minutes(), 10);
        QVERIFY(QTest::qWaitFor([&] { return plotted(charge).size() >= 5; }, 15000));
        QVERIFY2(estimates->text().startsWith(QStringLiteral("Battery D ")), qPrintable(estimates->text()));
        QVERIFY2(estimates->text().endsWith(QStringLiteral(" – still estimating")), qPrintable(estimates->text()));
        const QVector<double> values = plotted(charge);
        QVERIFY(values.size() >= 5);
        QCOMPARE(charge->SeriesShown().first().name, QStringLiteral("Battery D"));
        QVERIFY(values.first() > values.last());
        QVERIFY(values.first() <= 60 && values.last() >= 5);

        // the base's rails and temperature, and the module's error as marks on slot A's line
        auto *volts = trend->findChild<TrendPlot *>(QStringLiteral("VoltagePlot"));
        QCOMPARE(volts->SeriesShown().size(), 5);
        QCOMPARE(volts->SeriesShown().first().points.last().y(), 24.1);
        auto *errors = trend->findChild<TrendPlot *>(QStringLiteral("ErrorPlot"));
        QVERIFY(!errors->MarksShown().isEmpty());
        QCOMPARE(errors->MarksShown().first().row, 0);
        QCOMPARE(errors->MarksShown().first().text, QStringLiteral("Error 0x0a"));

        // a silent hub shows as a gap in the line
        sim.stop();
        QVERIFY(QTest::qWaitFor([&] { return std::isnan(plotted(charge).last()); }, 10000));

        // the history as CSV, through the program's file chooser
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rack.csv"));
        ModalResponder answer;
        answer.expectFile(file);
        QTest::mouseClick(trend->findChild<QPushButton *>(QStringLiteral("ExportCsv")), Qt::LeftButton);
        QCOMPARE(answer.seen().size(), 1);
        QCOMPARE(answer.seen().first().className, QStringLiteral("SaveFile"));
        QCOMPARE(answer.seen().first().title, QStringLiteral("Export the hub's history"));
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().trimmed().split('\n');
        QVERIFY(lines.size() >= values.size());
        QVERIFY(lines.first().startsWith("time,answered,missed,battery_D_charge_percent,"));
        QVERIFY(lines.first().contains(",slot_A_ready,slot_A_error"));
        QVERIFY(lines[1].contains(",1,0,"));
        QVERIFY(lines.last().contains(",0,1,,"));  // the silent read at the end: answered 0, missed 1
    }

    // The picture in the README: seventy minutes of a rack hub whose battery runs down, with a
    // module error for a few minutes and the hub silent for a while.
    void screenshot()
    {
        if (!DialogKit::shotsWanted())
            QSKIP("set ZOQ_SHOT_DIR to write the pictures");
        qint64 now = QDateTime(QDate(2024, 5, 14), QTime(9, 0)).toMSecsSinceEpoch();
        HubHistory history(HubHistory::Limits(), [&now] { return now; });
        history.SetKind(1);
        const qint64 start = now;
        for (int i = 0; i < 70 * 60 * 1000 / 3200; ++i) {
            now = start + qint64(i) * 3200;
            const double minute = i * 3200 / 60000.0;
            if (minute >= 41 && minute < 46) {
                history.Record(nullptr);
                continue;
            }
            StatusBlock b;
            b.clear();
            quint8 *a = b.bytes + StatusBlock::slotOffset(0);
            a[StatusBlock::SLOT_TYPE] = MODULE_LUMO_CAMERA_HUB;
            a[StatusBlock::SLOT_GLOBAL_READY] = 0xFF;
            a[StatusBlock::SLOT_ERROR] = minute >= 18 && minute < 24 ? 0x0a : 0;
            b.bytes[StatusBlock::slotOffset(2) + StatusBlock::SLOT_TYPE] = MODULE_LIGHT_CONTROLLER;
            quint8 *bat = b.bytes + StatusBlock::slotOffset(3);
            bat[StatusBlock::SLOT_TYPE] = MODULE_RACK_BATTERY;
            bat[StatusBlock::RBAT_LEVEL] = quint8(92 - int(minute * 0.75));
            HubBytes::setU16(bat, StatusBlock::RBAT_VOLTAGE, quint16(13100 - int(minute * 12)));
            HubBytes::setU16(bat, StatusBlock::RBAT_CURRENT, quint16(qint16(-2100)));
            bat[StatusBlock::RBAT_CELLS_TEMP] = quint8(27 + int(minute / 12));
            const int wobble = int(40 * std::sin(i / 9.0));
            HubBytes::setU16(b.bytes, StatusBlock::CONNECTOR_MV, quint16(minute < 10 ? 24050 + wobble : 0));
            HubBytes::setU16(b.bytes, StatusBlock::AUX_MV, quint16(12020 + wobble / 2));
            HubBytes::setU16(b.bytes, StatusBlock::BACKUP14_MV, quint16(14010 - int(minute * 8)));
            HubBytes::setU16(b.bytes, StatusBlock::DC14_MV, quint16(13980 + wobble / 4));
            HubBytes::setU16(b.bytes, StatusBlock::DC48_MV, quint16(48100 + wobble));
            b.bytes[StatusBlock::BOARD_TEMP] = quint8(38 + int(minute / 10));
            b.bytes[StatusBlock::REMOTE_TEMP_LOW] = 31;
            b.bytes[StatusBlock::REMOTE_TEMP_HIGH] = quint8(33 + int(minute / 20));
            history.Record(&b);
        }
        TrendWindow trend(history, QStringLiteral("Rack A - H1-1234-5678"));
        trend.resize(640, 560);
        trend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        QVERIFY(trend.findChild<QLabel *>(QStringLiteral("Estimates"))->text().contains(QStringLiteral("empty in")));
        QVERIFY(DialogKit::saveShot(&trend, QStringLiteral("trend-window.png")));
    }

    // Opened on a view a few minutes old, the window shows the last ten minutes, not the
    // last hour, and says it is still estimating; once there is more, the last hour, and the
    // time to empty. A range the operator chose stays. A jump of the charge starts the
    // estimate again.
    void openingRangeAndEstimate()
    {
        qint64 now = QDateTime(QDate(2024, 5, 14), QTime(9, 0)).toMSecsSinceEpoch();
        HubHistory history(HubHistory::Limits(), [&now] { return now; });
        history.SetKind(1);
        int charge = 80;
        auto read = [&](int seconds, int perMinute) {
            const qint64 from = now;
            for (qint64 t = 3200; t <= seconds * 1000; t += 3200) {
                now = from + t;
                const StatusBlock b = rackStatus(charge - int(std::floor(-perMinute * double(t) / 60000.0)), 0);
                history.Record(&b);
            }
            charge = charge - int(std::floor(-perMinute * double(seconds) / 60.0));
        };
        read(120, -1);
        TrendWindow trend(history, QStringLiteral("Rack A"));
        auto *span = trend.findChild<QComboBox *>(QStringLiteral("Span"));
        auto *estimates = trend.findChild<QLabel *>(QStringLiteral("Estimates"));
        QCOMPARE(trend.Minutes(), 10);
        QCOMPARE(span->currentText(), QStringLiteral("Last 10 minutes"));
        QVERIFY2(estimates->text().endsWith(QStringLiteral("still estimating")), qPrintable(estimates->text()));

        read(10 * 60, -1);
        trend.Refresh();
        QCOMPARE(trend.Minutes(), 60);
        QCOMPARE(span->currentText(), QStringLiteral("Last hour"));
        // "... – empty in 1 h 9 min (-59.8 %/h)"
        auto rate = [&] {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("– empty in .* \\((-[0-9.]+) %/h\\)$")).match(estimates->text());
            return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
        };
        QVERIFY2(qAbs(rate() + 60) < 3, qPrintable(estimates->text()));

        // a fresh battery: seconds after it, nothing is known; minutes after it, its own trend
        charge = 100;
        read(10, 0);
        trend.Refresh();
        QVERIFY2(estimates->text().endsWith(QStringLiteral("still estimating")), qPrintable(estimates->text()));
        read(5 * 60, -2);
        trend.Refresh();
        QVERIFY2(qAbs(rate() + 120) < 10, qPrintable(estimates->text()));

        trend.SetMinutes(360);
        read(60, -1);
        trend.Refresh();
        QCOMPARE(trend.Minutes(), 360);
        QCOMPARE(span->currentText(), QStringLiteral("Last 6 hours"));
    }

    // Every text of the window reads whole, the plots' scales, legends and error labels
    // included: an error at the newest read is labelled inside the plot, not cut at its edge.
    void textsFit_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("as opened") << QSize(640, 580);
        QTest::newRow("narrowest") << QSize(0, 0);
    }
    void textsFit()
    {
        QFETCH(QSize, size);
        qint64 now = QDateTime(QDate(2024, 5, 14), QTime(9, 0)).toMSecsSinceEpoch();
        HubHistory history(HubHistory::Limits(), [&now] { return now; });
        history.SetKind(1);
        const qint64 start = now;
        for (int i = 0; i < 50 * 60 * 1000 / 3200; ++i) {
            now = start + qint64(i) * 3200;
            // slot A in error 0x2a for the last minute, slot B 0x0a for a minute in the middle
            const StatusBlock b = rackStatus(90 - i / 30, i > 880 ? 0x2a : 0, i > 400 && i < 420 ? 0x0a : 0);
            history.Record(&b);
        }
        QWidget view;
        view.setStyleSheet(hubApp->WindowStyleSheet());
        TrendWindow trend(history, QStringLiteral("Rack A - H1-1234-5678"), &view);
        trend.resize(size);
        trend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        QVERIFY2(TextFit::Cut(&trend).isEmpty(), qPrintable(TextFit::Report(&trend)));

        auto *errors = trend.findChild<TrendPlot *>(QStringLiteral("ErrorPlot"));
        QCOMPARE(errors->MarksShown().last().text, QStringLiteral("Error 0x2a"));
        const QList<TrendPlot *> plots = trend.findChildren<TrendPlot *>();
        QCOMPARE(plots.size(), 4);
        for (TrendPlot *plot : plots) {
            plot->repaint();
            QVERIFY(!plot->TextsShown().isEmpty());
            for (const TrendPlot::Text &t : plot->TextsShown()) {
                const QString where = QStringLiteral("%1 \"%2\" in %3 x %4, room %5 %6 %7 %8, drawn %9 %10 %11 %12")
                                          .arg(plot->objectName(), t.text).arg(plot->width()).arg(plot->height())
                                          .arg(t.room.x()).arg(t.room.y()).arg(t.room.width()).arg(t.room.height())
                                          .arg(t.drawn.x()).arg(t.drawn.y()).arg(t.drawn.width()).arg(t.drawn.height());
                QVERIFY2(t.room.adjusted(-0.5, -0.5, 0.5, 0.5).contains(t.drawn), qPrintable(where));
                QVERIFY2(QRectF(plot->rect()).contains(t.drawn), qPrintable(where));
            }
        }
        bool labelled = false;
        for (const TrendPlot::Text &t : errors->TextsShown()) {
            if (t.text != QLatin1String("Error 0x2a"))
                continue;
            labelled = true;
            QVERIFY2(t.drawn.right() <= errors->width() - 8, qPrintable(QString::number(t.drawn.right())));
        }
        QVERIFY(labelled);
    }

    void estimateTexts_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("charging");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << true << false << qint64(80 * 60000) << QStringLiteral("Battery A 57 % – empty in 1 h 20 min (-42.0 %/h)");
        QTest::newRow("full") << true << true << qint64(12 * 60000) << QStringLiteral("Battery A 57 % – full in 12 min (+42.0 %/h)");
        QTest::newRow("steady") << false << false << qint64(0) << QStringLiteral("Battery A 57 % – steady");
        QTest::newRow("estimating") << false << false << qint64(-1) << QStringLiteral("Battery A 57 % – still estimating");
    }
    void estimateTexts()
    {
        QFETCH(bool, valid);
        QFETCH(bool, charging);
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        HubHistory::Estimate e;
        e.settled = ms >= 0;
        e.valid = valid;
        e.charging = charging;
        e.remainingMs = ms;
        e.percentPerHour = charging ? 42 : -42;
        QCOMPARE(TrendWindow::EstimateText(QStringLiteral("Battery A"), 57, e), text);
    }
};

ZOQ_TEST_MAIN(TestTrend)
#include "tst_trend.moc"
