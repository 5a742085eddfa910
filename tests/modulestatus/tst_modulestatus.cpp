// What a status block means on screen, decided in hub/ for every view: lamp colours, the line
// under each module, the charge gauge and the hub kind.
#include "hub/model/ModuleStatus.h"

#include <QtTest>

using ModuleStatus::Lamp;

// Lamp is used as a test data column below, and QTest::addColumn and QTEST carry such values
// through Qt's metatype system. The macro has to stand outside any namespace and ahead of the
// first use of the type.
Q_DECLARE_METATYPE(ModuleStatus::Lamp)

namespace {

// One slot entry: type, global ready, port register, error (a battery's level), config
// register 1 (a light controller's flags).
struct Entry
{
    // The field order matters: the tests fill an Entry by position, so {type, 0, 0, level} puts a
    // battery's level into error. The defaults describe an empty slot that is ready and free of
    // errors.
    int type = 0;
    int ready = 0xFF;
    int ports = 0;
    int error = 0;
    int flags = 0;
};

// Starts from a cleared block, writes the two base bytes, then one slot per entry in list order;
// slots past the end of the list stay cleared. Each int is cut to its low byte. The list must not
// be longer than the number of slots a StatusBlock has, as the loop writes every entry it is
// given.
StatusBlock block(const QList<Entry> &entries, int baseError = 0, int baseReady = 0xFF)
{
    StatusBlock b;
    b.clear();
    b.bytes[StatusBlock::ERROR] = quint8(baseError);
    b.bytes[StatusBlock::READY] = quint8(baseReady);
    for (int s = 0; s < entries.size(); ++s) {
        quint8 *e = b.bytes + StatusBlock::slotOffset(s);
        e[StatusBlock::SLOT_TYPE] = quint8(entries[s].type);
        e[StatusBlock::SLOT_GLOBAL_READY] = quint8(entries[s].ready);
        e[StatusBlock::SLOT_PORT_READY] = quint8(entries[s].ports);
        e[StatusBlock::SLOT_ERROR] = quint8(entries[s].error);
        e[StatusBlock::SLOT_CONFIG_REGS] = quint8(entries[s].flags);
    }
    return b;
}

// Turns four lamps into one string such as "gray red green gray", port 0 first, so that a failed
// comparison shows readable colours. The table is indexed by the enum's number, so its order must
// follow Lamp, and a new lamp value needs a name here too.
QString names(const Lamp (&lamps)[4])
{
    static const char *const n[] = {"gray", "green", "red", "blue"};
    QStringList out;
    for (Lamp l : lamps)
        out << QLatin1String(n[int(l)]);
    return out.join(QLatin1Char(' '));
}

} // namespace

// Every test builds its own block with block(), decodes it and compares the result, so none
// depends on another having run. A function ending in _data supplies the rows for the test of the
// same name.
class TestModuleStatus : public QObject
{
    Q_OBJECT

private slots:
    void gauge_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("lit");
        // Pairs of level and lit lamps, set around the steps 15, 35, 55, 75 and 95: 34 still
        // lights one lamp, 35 lights two. 255, the largest value a byte can hold, still lights no
        // more than five.
        const int table[][2] = {{0, 0}, {14, 0}, {15, 1}, {34, 1}, {35, 2}, {55, 3}, {74, 3},
                                {75, 4}, {94, 4}, {95, 5}, {100, 5}, {255, 5}};
        for (const auto &row : table)
            QTest::addRow("%d%%", row[0]) << row[0] << row[1];
    }

    // Battery levels against the five gauge lamps; the line under a battery is always "OK"
    // and its level never counts against the base lamp.
    void gauge()
    {
        QFETCH(int, level);
        QFETCH(int, lit);
        QCOMPARE(ModuleStatus::GaugeLamps(quint8(level)), lit);
        // The level travels in the error byte, and global ready is 0. For another module these
        // would give an error text or a red lamp; for a battery only the level counts.
        const ModuleStatus::Rack rack = ModuleStatus::DecodeRack(block({{MODULE_RACK_BATTERY, 0, 0, level}}));
        const ModuleStatus::Slot &battery = rack.modules[0];
        QVERIFY(battery.battery && battery.setsPorts && !battery.setsSecond);
        QCOMPARE(battery.charge, level);
        QCOMPARE(battery.text, QStringLiteral("OK"));
        // The gauge is spread over two fields: the four port lamps are its first four lamps and
        // the status lamp is the fifth. At 75 % lit is 4, so all ports are green while status
        // stays gray.
        for (int g = 0; g < 4; ++g)
            QCOMPARE(battery.ports[g], g < lit ? Lamp::Green : Lamp::Gray);
        QCOMPARE(battery.status, lit == 5 ? Lamp::Green : Lamp::Gray);
        QCOMPARE(rack.baseLamp, Lamp::Green);
    }

    void modules_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("ready");
        QTest::addColumn<int>("ports");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Lamp>("status");
        QTest::addColumn<Lamp>("second");
        QTest::addColumn<QString>("portLamps");
        QTest::addColumn<Lamp>("baseLamp");
        // ports 0b11'10'01'00: port 0 code 0, port 1 code 1, port 2 code 2, port 3 code 3
        const int mixed = 0xE4;
        QTest::newRow("camera hub ready") << 1 << 0xFF << mixed << 0 << 0 << "OK" << Lamp::Green << Lamp::Gray
                                          << "gray red green gray" << Lamp::Green;
        // 0xFE clears only bit 0 of the ready byte, which is enough for a red lamp on the module
        // and on the base, while the text stays "OK". 0xAA is code 2 on each port, green
        // throughout.
        QTest::newRow("camera hub not ready") << 2 << 0xFE << 0xAA << 0 << 0 << "OK" << Lamp::Red << Lamp::Gray
                                              << "green green green green" << Lamp::Red;
        QTest::newRow("error 10") << 1 << 0xFF << 0 << 10 << 0 << "Error 0x0a" << Lamp::Gray << Lamp::Gray
                                  << "gray gray gray gray" << Lamp::Red;
        // Any port code but 0 is green for this type, where the camera hub shows red for code 1
        // and gray for code 3. Flags 0xF0 leave the second lamp blue; the 0x04 of the next row
        // turns it gray.
        QTest::newRow("light controller, no flag") << 3 << 0xFF << mixed << 0 << 0xF0 << "OK" << Lamp::Green << Lamp::Blue
                                                   << "gray green green green" << Lamp::Green;
        QTest::newRow("light controller, flag raised") << 3 << 0xFF << 0 << 0 << 0x04 << "OK" << Lamp::Green
                                                       << Lamp::Gray << "gray gray gray gray" << Lamp::Green;
        // 0x1A is 0b00'01'10'10, so from port 0 upwards the codes are 2, 2, 1, 0: green, green,
        // red, gray.
        QTest::newRow("server") << 4 << 0xFF << 0x1A << 0 << 0 << "OK" << Lamp::Green << Lamp::Gray
                                << "green green red gray" << Lamp::Green;
        QTest::newRow("unknown type in error") << 9 << 0xFF << 0 << 0x21 << 0 << "Error 0x21" << Lamp::Gray
                                               << Lamp::Gray << "gray gray gray gray" << Lamp::Red;
    }

    void modules()
    {
        QFETCH(int, type);
        QFETCH(int, ready);
        QFETCH(int, ports);
        QFETCH(int, error);
        QFETCH(int, flags);
        // The base bytes keep their defaults, error 0 and ready 0xFF, so a red base lamp in these
        // rows can come only from the module in slot 0.
        const ModuleStatus::Rack rack = ModuleStatus::DecodeRack(block({{type, ready, ports, error, flags}}));
        const ModuleStatus::Slot &slot = rack.modules[0];
        QCOMPARE(slot.type, type);
        QTEST(slot.text, "text");
        QTEST(slot.status, "status");
        QTEST(slot.second, "second");
        QTEST(names(slot.ports), "portLamps");
        // setsSecond is true even where the second lamp is gray: these types set that lamp to
        // gray, whereas a battery leaves it alone.
        QVERIFY(slot.setsPorts && slot.setsSecond && !slot.battery);
        QTEST(rack.baseLamp, "baseLamp");
        // The empty slots say so and touch nothing but their status lamp.
        QCOMPARE(rack.modules[1].text, QStringLiteral("N/A"));
        QVERIFY(!rack.modules[1].setsPorts && !rack.modules[1].setsSecond);
    }

    void base_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("ready");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Lamp>("lamp");
        QTest::addColumn<Lamp>("second");
        QTest::newRow("all well") << 0 << 0xFF << "OK" << Lamp::Green << Lamp::Gray;
        // 0x7F has only its top bit clear, and that alone turns the lamp red; the text follows the
        // error byte and stays "OK".
        QTest::newRow("base not ready") << 0 << 0x7F << "OK" << Lamp::Red << Lamp::Gray;
        // 16 is the one base error here with a text of its own instead of "Error 0x10". Like the
        // other errors it makes the main lamp gray and the second one red.
        QTest::newRow("no modules") << 16 << 0xFF << "No modules" << Lamp::Gray << Lamp::Red;
        QTest::newRow("error 0x21") << 0x21 << 0xFF << "Error 0x21" << Lamp::Gray << Lamp::Red;
        QTest::newRow("error 1") << 1 << 0xFF << "Error 0x01" << Lamp::Gray << Lamp::Red;
    }

    void base()
    {
        QFETCH(int, error);
        QFETCH(int, ready);
        const ModuleStatus::Rack rack = ModuleStatus::DecodeRack(block({}, error, ready));
        QTEST(rack.baseText, "text");
        QTEST(rack.baseLamp, "lamp");
        QTEST(rack.baseSecond, "second");
    }

    // Each row is a sequence of flag bytes for one battery. A warning is the number of a flag bit
    // and one refresh shows at most one, the lowest new bit first: 0x14 has bits 2 and 4 set, so 2
    // is shown, then 4, then nothing. Bits 0 and 1 raise no warning.
    void batteryWarnings_data()
    {
        QTest::addColumn<QList<int>>("flags");    // one battery's flags, refresh by refresh
        QTest::addColumn<QList<int>>("warnings"); // the warning bit each refresh shows, -1 none
        const auto times = [](int n, int v) { return QVector<int>(n, v).toList(); };
        // 0x08 is bit 3 alone, which has to be seen on twenty refreshes before it is shown.
        // Nineteen of them bring the count to just below that.
        const QList<int> nineteen = times(19, 0x08);
        const QList<int> nothing19 = times(19, -1);
        QTest::newRow("charger halted, then low, then silence")
            << QList<int>{0x14, 0x14, 0x14, 0x14} << QList<int>{2, 4, -1, -1};
        QTest::newRow("very low, cool-down") << QList<int>{0x60, 0x60, 0x60} << QList<int>{5, 6, -1};
        QTest::newRow("out of sync on the 20th, once")
            << nineteen + QList<int>{0x08, 0x08} << nothing19 + QList<int>{3, -1};
        // No condition at all leaves the count alone; another condition without bit 3 resets it.
        QTest::newRow("quiet refresh keeps the count")
            << nineteen + QList<int>{0x03, 0x00, 0x08} << nothing19 + QList<int>{-1, -1, 3};
        // The 0x10 shows warning 4 and puts the count back to zero, so another nineteen refreshes
        // stay silent and only the twentieth after it shows 3.
        QTest::newRow("low resets the count")
            << nineteen + QList<int>{0x10} + nineteen + QList<int>{0x08} << nothing19 + QList<int>{4} + nothing19 + QList<int>{3};
        // A new warning comes first and that refresh does not count towards out of sync; one
        // already shown lets it count.
        QTest::newRow("charger halted while out of sync")
            << times(21, 0x0C) << QList<int>{2} + nothing19 + QList<int>{3};
    }

    void batteryWarnings()
    {
        QFETCH(QList<int>, flags);
        QFETCH(QList<int>, warnings);
        // The marks carry what was already shown, and the count for bit 3, from one call to the
        // next. One object must serve the whole row, and a fresh one starts each row.
        ModuleStatus::BatteryMarks marks;
        QList<int> got;
        for (int f : flags)
            got << ModuleStatus::NextBatteryWarning(quint8(f), marks);
        QCOMPARE(got, warnings);
        QCOMPARE(ModuleStatus::BatteryWarningText(2), QStringLiteral("Charger Halted! Battery temperature out of charging range."));
        QCOMPARE(ModuleStatus::BatteryWarningText(6),
                 QStringLiteral("Hub is in cool-down mode and will turn itself off when battery\u2019s temperature is below "
                                "charging limit."));
    }

    // The mini hub's status as the views keep it, and the battery bays read from it.
    void mini()
    {
        // Slots 0 and 1 are given other types than the mini hub's own; PatchMiniStatus has to
        // replace them, as the two moduleType checks below expect.
        StatusBlock b = block({{MODULE_NONE}, {MODULE_LIGHT_CONTROLLER}, {MODULE_MINI_BOTTOM_BATTERY}, {MODULE_MINI_TOP_BATTERY}});
        b.bytes[StatusBlock::slotOffset(2) + StatusBlock::MBAT_LEVEL] = 5;
        b.bytes[StatusBlock::slotOffset(3) + StatusBlock::MBAT_LEVEL] = 100;
        b.bytes[StatusBlock::slotOffset(3) + StatusBlock::MBAT_FLAGS] = 0x40;
        ModuleStatus::PatchMiniStatus(b);
        // Byte 0 of the block takes 100, the level written to slot 3, and not the 5 of slot 2.
        QCOMPARE(int(b.bytes[0]), 100);
        QCOMPARE(int(b.moduleType(0)), int(MODULE_MINI_CAMERA));
        QCOMPARE(int(b.moduleType(1)), int(MODULE_MINI_AUX_LIGHT));

        // Decoding works on the patched block, so the call to PatchMiniStatus has to come first.
        const ModuleStatus::Mini mini = ModuleStatus::DecodeMini(b);
        QCOMPARE(mini.batteryCount, 2);
        const ModuleStatus::MiniBattery &bottom = mini.batteries[0];
        const ModuleStatus::MiniBattery &top = mini.batteries[1];
        QVERIFY(bottom.present && !bottom.top && top.present && top.top);
        // The word comes from the flags byte: the top battery has 0x40 set and reads "Enabled",
        // the bottom one has 0 and reads "Disabled". At 5 % no gauge lamp is lit; at 100 % all
        // five are.
        QCOMPARE(bottom.text, QStringLiteral("Disabled - 5%"));
        QCOMPARE(top.text, QStringLiteral("Enabled - 100%"));
        for (int g = 0; g < 5; ++g) {
            QCOMPARE(bottom.gauge[g], Lamp::Gray);
            QCOMPARE(top.gauge[g], Lamp::Green);
        }
    }

    // Only slots 0 to 2 hold cameras; slot 3 holds the battery (type 31, or 6).
    void twelve()
    {
        // Slot 1 has port codes but no module, slot 2 has a battery where a camera belongs and
        // slot 3 the reverse. None of these may set ports or count as the battery.
        const ModuleStatus::Twelve cams =
            ModuleStatus::DecodeTwelve(block({{MODULE_TWELVE_CAMERA, 0xFF, 0xE4}, {MODULE_NONE, 0xFF, 0xAA},
                                              {MODULE_TWELVE_BATTERY, 0xFF, 0x55}, {MODULE_TWELVE_CAMERA, 0xFF, 0x55}}));
        QVERIFY(cams.setsPorts[0] && !cams.setsPorts[1] && !cams.setsPorts[2]);
        // 0xE4 holds the codes 0, 1, 2, 3 from port 0 upwards. Here code 1 is green and code 2
        // red, the opposite of the camera hub in modules_data().
        QCOMPARE(names(cams.ports[0]), QStringLiteral("gray green red gray"));
        QVERIFY(!cams.battery);
        QVERIFY(ModuleStatus::DecodeTwelve(block({{}, {}, {}, {MODULE_TWELVE_BATTERY}})).battery);
        QVERIFY(ModuleStatus::DecodeTwelve(block({{}, {}, {}, {MODULE_RACK_BATTERY}})).battery);
    }

    void hubKind()
    {
        using K = ModuleStatus::HubKind;
        // The numbers lie on both sides of each border: 10 to 19 is a mini hub, 20 alone the
        // twelve-port one. A number outside these, even 255, falls back to the rack.
        const QList<QPair<quint32, K>> table{{0, K::Rack},  {9, K::Rack},        {10, K::Mini}, {15, K::Mini},
                                             {19, K::Mini}, {20, K::TwelvePort}, {21, K::Rack}, {255, K::Rack}};
        for (const auto &row : table)
            QVERIFY2(ModuleStatus::KindOf(row.first) == row.second, qPrintable(QString::number(row.first)));
    }
};

// Creates a QCoreApplication instead of a GUI one, so the suite needs no display.
QTEST_GUILESS_MAIN(TestModuleStatus)
#include "tst_modulestatus.moc"
