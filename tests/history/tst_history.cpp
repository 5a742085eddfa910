// The history a live hub keeps of its status reads: what a sample takes from a status block,
// the bounds of the rings, the folding of old reads, the charge estimate and the CSV export.
#include "hub/history/HubHistory.h"

#include <QtTest>

namespace {

// A rack hub block: a camera hub in slot A, a rack battery in slot B.
StatusBlock rackBlock(int charge, int milliamps, int errorA = 0, bool readyA = true)
{
    StatusBlock b;
    b.clear();
    quint8 *a = b.bytes + StatusBlock::slotOffset(0);
    a[StatusBlock::SLOT_TYPE] = MODULE_LUMO_CAMERA_HUB;
    a[StatusBlock::SLOT_GLOBAL_READY] = readyA ? 0xFF : 0;
    a[StatusBlock::SLOT_ERROR] = quint8(errorA);
    quint8 *bat = b.bytes + StatusBlock::slotOffset(1);
    bat[StatusBlock::SLOT_TYPE] = MODULE_RACK_BATTERY;
    bat[StatusBlock::RBAT_LEVEL] = quint8(charge);
    HubBytes::setU16(bat, StatusBlock::RBAT_VOLTAGE, 12600);
    HubBytes::setU16(bat, StatusBlock::RBAT_CURRENT, quint16(qint16(milliamps)));
    bat[StatusBlock::RBAT_MODULE_TEMP] = 31;
    bat[StatusBlock::RBAT_CELLS_TEMP] = 255;
    HubBytes::setU16(b.bytes, StatusBlock::CONNECTOR_MV, 24010);
    HubBytes::setU16(b.bytes, StatusBlock::DC48_MV, 48123);
    b.bytes[StatusBlock::BOARD_TEMP] = 42;
    b.bytes[StatusBlock::REMOTE_TEMP_LOW] = 255;
    return b;
}

struct FakeClock
{
    qint64 now = 1700000000000;
    HubHistory::Clock fn() { return [this] { return now; }; }
};

}  // namespace

class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void decodesEachHubKind()
    {
        // rack: the battery's cells report no temperature, so the module's stands in
        const StatusSample rack = StatusSample::Decode(1, rackBlock(57, -1500, 0x0a), 5);
        QVERIFY(rack.answered);
        QCOMPARE(int(rack.batteryCount), 1);
        QCOMPARE(int(rack.batteries[0].charge), 57);
        QCOMPARE(int(rack.batteries[0].milliamps), -1500);
        QCOMPARE(int(rack.batteries[0].millivolts), 12600);
        QCOMPARE(int(rack.batteries[0].temperature), 31);
        QCOMPARE(StatusSample::BatteryKey(rack.batteries[0]), QStringLiteral("B"));
        QCOMPARE(int(rack.modules[0].error), 0x0a);
        QCOMPARE(int(rack.modules[1].type), int(MODULE_NONE));  // the battery is not a module
        QCOMPARE(int(rack.voltages[0]), 24010);
        QCOMPARE(int(rack.voltages[4]), 48123);
        QCOMPARE(int(rack.temperatures[0]), 42);
        QCOMPARE(int(rack.temperatures[1]), 255);

        // twelve-port hub: two packs in slot 3, no base voltages
        StatusBlock tw;
        tw.clear();
        quint8 *e = tw.bytes + StatusBlock::slotOffset(3);
        e[StatusBlock::SLOT_TYPE] = MODULE_TWELVE_BATTERY;
        e[StatusBlock::TBAT_LEVEL] = 80;
        e[StatusBlock::TBAT_LEVEL + 1] = 20;
        HubBytes::setU16(e, StatusBlock::TBAT_CURRENT + 2, quint16(qint16(-700)));
        HubBytes::setU16(tw.bytes, StatusBlock::CONNECTOR_MV, 999);
        const StatusSample twelve = StatusSample::Decode(KIND_TWELVE_PORT, tw, 5);
        QCOMPARE(int(twelve.batteryCount), 2);
        QCOMPARE(int(twelve.batteries[1].charge), 20);
        QCOMPARE(int(twelve.batteries[1].milliamps), -700);
        QCOMPARE(StatusSample::BatteryKey(twelve.batteries[1]), QStringLiteral("pack2"));
        QCOMPARE(int(twelve.voltages[0]), 0);

        // mini hub: top and bottom bays
        StatusBlock mini;
        mini.clear();
        mini.bytes[StatusBlock::slotOffset(2) + StatusBlock::SLOT_TYPE] = MODULE_MINI_TOP_BATTERY;
        mini.bytes[StatusBlock::slotOffset(3) + StatusBlock::SLOT_TYPE] = MODULE_MINI_BOTTOM_BATTERY;
        mini.bytes[StatusBlock::slotOffset(3) + StatusBlock::MBAT_LEVEL] = 28;
        const StatusSample m = StatusSample::Decode(KIND_MINI_FIRST, mini, 5);
        QCOMPARE(int(m.batteryCount), 2);
        QCOMPARE(StatusSample::BatteryKey(m.batteries[1]), QStringLiteral("bottom"));
        QCOMPARE(int(m.batteries[1].charge), 28);
    }

    // A day at the view's 3.2 s refresh fits, in a few megabytes, with the newest reads whole
    // and every hour of the day still there in minutes.
    void keepsADayWithinBounds()
    {
        FakeClock clock;
        HubHistory h(HubHistory::Limits(), clock.fn());
        h.SetKind(1);
        const qint64 start = clock.now;
        const StatusBlock block = rackBlock(50, 0);
        const int reads = 27000;  // 24 h at 3.2 s
        for (int i = 0; i < reads; ++i) {
            clock.now = start + qint64(i) * 3200;
            h.Record(i % 100 == 7 ? nullptr : &block);
        }
        QVERIFY2(h.CapacityBytes() < 4u * 1024 * 1024, qPrintable(QString::number(h.CapacityBytes())));
        const QVector<StatusSample> all = h.Samples();
        QCOMPARE(all.size(), h.Count());
        QVERIFY(all.first().timeMs - start < 60000);  // the first minute is still there
        QCOMPARE(all.last().timeMs, clock.now);
        for (int i = 1; i < all.size(); ++i)
            QVERIFY(all[i].timeMs > all[i - 1].timeMs);
        // the newest reads whole, 3.2 s apart; older ones one a minute
        QCOMPARE(all[all.size() - 1].timeMs - all[all.size() - 2].timeMs, qint64(3200));
        QVERIFY(all[1].timeMs / 60000 != all[0].timeMs / 60000);

        // a long run keeps only the newest: both rings stay at their size
        for (int i = 0; i < reads * 2; ++i) {
            clock.now += 3200;
            h.Record(&block);
        }
        const HubHistory::Limits l;
        QCOMPARE(h.Count(), l.recent + l.older);
        QVERIFY(clock.now - h.Samples().first().timeMs <= qint64(l.older + 1) * l.bucketMs + qint64(l.recent) * 3200);
    }

    // Folding never hides what went wrong within a minute: a silence, an error or a module
    // that was not ready at one read.
    void foldingKeepsFaults()
    {
        FakeClock clock;
        HubHistory h(HubHistory::Limits{2, 60000, 10}, clock.fn());
        h.SetKind(1);
        const StatusBlock ok = rackBlock(60, 0), err = rackBlock(59, 0, 0x21), notReady = rackBlock(58, 0, 0, false);
        clock.now = 6000000;  // a minute's start
        const StatusBlock *reads[] = {&ok, &err, nullptr, &notReady, &ok};
        for (const StatusBlock *r : reads) {
            h.Record(r);
            clock.now += 5000;
        }
        // two more in the next minute push all five out of the recent ring
        clock.now = 6000000 + 60000;
        h.Record(&ok);
        h.Record(&ok);
        const QVector<StatusSample> all = h.Samples();
        QCOMPARE(all.size(), 3);
        const StatusSample &minute = all[0];
        QVERIFY(minute.answered);
        QVERIFY(minute.missed);
        QCOMPARE(int(minute.modules[0].error), 0x21);
        QVERIFY(!minute.modules[0].ready);
        QCOMPARE(int(minute.batteries[0].charge), 60);  // the latest answer's readings
        QCOMPARE(minute.timeMs, qint64(6000000 + 4 * 5000));
    }

    // A read every 3.2 s, the charge in whole percent as the hub reports it: first at a rate
    // from a start, then, when a jump is given, from the charge it jumped to at another rate.
    void chargeEstimate_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("perMinute");   // negative: discharging
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("jumpTo");      // -1: no jump
        QTest::addColumn<int>("perMinuteAfter");
        QTest::addColumn<int>("secondsAfter");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("charging");
        QTest::addColumn<int>("expectMinutes");
        // 80 % falling 1 % a minute: 30 minutes later 50 % left, 50 minutes to empty
        QTest::newRow("discharge") << 80 << -1 << 30 << -1 << 0 << 0 << true << true << false << 50;
        QTest::newRow("charge") << 40 << 2 << 20 << -1 << 0 << 0 << true << true << true << 10;
        QTest::newRow("steady") << 80 << 0 << 30 << -1 << 0 << 0 << true << false << false << 0;
        QTest::newRow("one read") << 80 << -1 << 0 << -1 << 0 << 0 << false << false << false << 0;
        QTest::newRow("two minutes falling") << 80 << -1 << 2 << -1 << 0 << 0 << false << false << false << 0;
        QTest::newRow("four minutes falling") << 80 << -1 << 4 << -1 << 0 << 0 << true << true << false << 76;
        QTest::newRow("five minutes still") << 80 << 0 << 5 << -1 << 0 << 0 << false << false << false << 0;
        // a battery swapped or a gauge that re-learned: seconds after the jump nothing is known
        // (the slope across it was thousands of percent an hour), minutes after it the new trend
        QTest::newRow("seconds after a jump") << 90 << 0 << 30 << 40 << -1 << 6 << false << false << false << 0;
        QTest::newRow("minutes after a jump") << 90 << 0 << 30 << 40 << -1 << 300 << true << true << false << 35;
        QTest::newRow("falling, then a jump up") << 60 << -1 << 30 << 95 << 0 << 60 << false << false << false << 0;
    }
    void chargeEstimate()
    {
        QFETCH(int, start);
        QFETCH(int, perMinute);
        QFETCH(int, minutes);
        QFETCH(int, jumpTo);
        QFETCH(int, perMinuteAfter);
        QFETCH(int, secondsAfter);
        QFETCH(bool, settled);
        QFETCH(bool, valid);
        QFETCH(bool, charging);
        QFETCH(int, expectMinutes);
        FakeClock clock;
        HubHistory h(HubHistory::Limits(), clock.fn());
        h.SetKind(1);
        auto run = [&](qint64 from, qint64 lengthMs, int charge0, int rate) {
            for (qint64 t = 0; t <= lengthMs; t += 3200) {
                clock.now = from + t;
                const int charge = qBound(0, charge0 + int(std::floor(rate * double(t) / 60000.0)), 100);
                const StatusBlock b = rackBlock(charge, rate * 1000);
                h.Record(&b);
            }
        };
        run(1000000, qint64(minutes) * 60000, start, perMinute);
        if (jumpTo >= 0)
            run(clock.now + 3200, qint64(secondsAfter) * 1000, jumpTo, perMinuteAfter);
        StatusSample::Battery battery;
        battery.slot = 1;
        const HubHistory::Estimate e = h.ChargeEstimate(battery);
        QCOMPARE(e.settled, settled);
        QCOMPARE(e.valid, valid);
        if (!valid)
            return;
        QCOMPARE(e.charging, charging);
        // whole percent over a few minutes gives a rougher slope than over half an hour
        const int rate = jumpTo >= 0 ? perMinuteAfter : perMinute;
        const bool brief = (jumpTo >= 0 ? secondsAfter / 60 : minutes) < 10;
        QVERIFY2(qAbs(e.remainingMs / 60000.0 - expectMinutes) <= (brief ? expectMinutes * 0.08 : 2.0),
                 qPrintable(QString::number(e.remainingMs / 60000.0)));
        QVERIFY2(qAbs(qAbs(e.percentPerHour) - qAbs(rate) * 60.0) < (brief ? qAbs(rate) * 60.0 * 0.08 : 3.0),
                 qPrintable(QString::number(e.percentPerHour)));
    }

    // A charge that flickers between two readings without going anywhere is no trend.
    void flickerIsSteady()
    {
        FakeClock clock;
        HubHistory h(HubHistory::Limits(), clock.fn());
        h.SetKind(1);
        for (int i = 0; i < 20 * 60000 / 3200; ++i) {
            clock.now = 1000000 + qint64(i) * 3200;
            const StatusBlock b = rackBlock(i % 3 == 0 ? 57 : 55, 0);
            h.Record(&b);
        }
        StatusSample::Battery battery;
        battery.slot = 1;
        const HubHistory::Estimate e = h.ChargeEstimate(battery);
        QVERIFY(e.settled);
        QVERIFY(!e.valid);
    }

    void csvHasAColumnPerReading()
    {
        FakeClock clock;
        HubHistory h(HubHistory::Limits(), clock.fn());
        h.SetKind(1);
        clock.now = 0;
        h.Record(nullptr);
        clock.now = 3200;
        const StatusBlock b = rackBlock(57, -1500, 0x0a);
        h.Record(&b);
        const QStringList lines = h.ToCsv().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral(
            "time,answered,missed,battery_B_charge_percent,battery_B_voltage_volts,battery_B_current_amperes,"
            "battery_B_temperature_celsius,base_main_voltage_volts,base_aux_voltage_volts,base_backup14_voltage_volts,"
            "base_dc14_voltage_volts,base_dc48_voltage_volts,base_board_temperature_celsius,"
            "base_remote_low_temperature_celsius,base_remote_high_temperature_celsius,slot_A_ready,slot_A_error"));
        // a read the hub did not answer is a missed one
        QCOMPARE(lines[1], QStringLiteral("1970-01-01T00:00:00.000Z,0,1,,,,,,,,,,,,,,"));
        QCOMPARE(lines[2], QStringLiteral(
            "1970-01-01T00:00:03.200Z,1,0,57,12.600,-1.500,31,24.010,0.000,0.000,0.000,48.123,42,,0,1,10"));
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
