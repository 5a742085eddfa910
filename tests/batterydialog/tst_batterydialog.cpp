// The battery dialog's three layouts and their value formats, the rack battery's backup
// mode, and a mode chosen from the rack view reaching the emulated hub.

#include "dialogs/BatteryCfgDialog.h"
#include "support/DialogKit.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestMain.h"
#include "support/TextFit.h"
#include "views/VXWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>

using namespace DialogKit;

namespace {

using SB = StatusBlock;

// Reads one column of the status table from top to bottom. A cell with no item adds an empty
// string instead of being skipped, so an index in the result is still the table row, which lets
// the tests below say values[5] for the current.
QStringList column(const BatteryCfgDialog &dialog, int c)
{
    QTableWidget *table = Child<QTableWidget>(&dialog, "StsTbl");
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, c) ? table->item(r, c)->text() : QString());
    return texts;
}

// Index 0 holds the slot and index 1 the mode, the same places modes() reads back from the
// settings the dialog sends.
BatteryCfg batteryCfg(int slot, int mode = 0)
{
    BatteryCfg cfg;
    cfg[0] = slot;
    cfg[1] = mode;
    return cfg;
}

// A rack battery in slot 3 with revision 1.2.
StatusBlock rackBattery(int current, int voltage, int level, int moduleTemp = 31, int cellsTemp = 29, int status = 0x0a)
{
    // The revision byte holds one digit per half: 0x12 reads back as "1.2" in the Revision row,
    // while the heading in layouts() shows just the "1".
    StatusBlock s = statusWith(3, MODULE_RACK_BATTERY, 0x12);
    setSlotByte(s, 3, SB::RBAT_STATUS, status);
    setSlotByte(s, 3, SB::RBAT_MODULE_TEMP, moduleTemp);
    setSlotByte(s, 3, SB::RBAT_CELLS_TEMP, cellsTemp);
    // Current and voltage are 16-bit words in thousandths: 12600 shows as "12.600 V", and the sign
    // of the current gives its direction, negative for discharge.
    setSlotWord(s, 3, SB::RBAT_CURRENT, current);
    setSlotWord(s, 3, SB::RBAT_VOLTAGE, voltage);
    setSlotByte(s, 3, SB::RBAT_LEVEL, level);
    return s;
}

// Twelve-port packs A and B: level, voltage, current, temperature, remaining and full.
StatusBlock twelvePortPacks(QList<int> a, QList<int> b)
{
    StatusBlock s = statusWith(3, MODULE_TWELVE_BATTERY);
    const QList<QList<int>> packs{a, b};
    // Pack B follows pack A field by field, so a byte field moves on by j and a word field by 2 *
    // j. Stepping a word by j would make B's first byte overwrite half of A's value. Each list
    // needs all six numbers in the order given above.
    for (int j = 0; j < 2; ++j) {
        setSlotByte(s, 3, SB::TBAT_LEVEL + j, packs[j][0]);
        setSlotWord(s, 3, SB::TBAT_VOLTAGE + 2 * j, packs[j][1]);
        setSlotWord(s, 3, SB::TBAT_CURRENT + 2 * j, packs[j][2]);
        setSlotByte(s, 3, SB::TBAT_TEMP + j, packs[j][3]);
        setSlotWord(s, 3, SB::TBAT_REMAINING + 2 * j, packs[j][4]);
        setSlotWord(s, 3, SB::TBAT_FULL + 2 * j, packs[j][5]);
    }
    return s;
}

} // namespace

// Most tests build a status block by hand, give it to a dialog through its constructor or
// UpdateStatus(), and compare the text of the table cells. fromTheRackView() instead goes through
// the rack window and the emulated hub.
class TestBatteryDialog : public QObject
{
    Q_OBJECT

private slots:
    void layouts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QStringList>("rows");
        // The tab captions are compared exactly, including the spaces around the words.
        QTest::newRow("rack") << 6 << 1 << "Slot B (Battery Rev 1)" << QStringList{"  Mode  ", "  Status "}
                              << QStringList{"Model", "Revision", "Status", "Module Temperature", "Cells Temperature",
                                             "Current", "Voltage", "Charging Level"};
        const QStringList mini{"Model", "Serial Number", "Manufacturing Date", "Module Temperature", "Average Current",
                               "Module Voltage", "Charging Level", "Remaining Capacity", "Full Capacity",
                               "Battery Status", "Charger Status"};
        QTest::newRow("mini top") << 22 << 2 << "Top Battery" << QStringList{"  Status "} << mini;
        QTest::newRow("mini bottom") << 23 << 3 << "Bottom Battery" << QStringList{"  Status "} << mini;
        QTest::newRow("twelve-port") << 31 << 3 << "Battery" << QStringList{"  Status "}
                                     << QStringList{"Model", "Charging Level", "Battery Voltage", "Average Current",
                                                    "Module Temperature", "Remaining Capacity", "Full Charge Capacity"};
    }

    // Only the rack battery has the mode page; the others open on their status.
    void layouts()
    {
        QFETCH(int, type);
        QFETCH(int, slot);
        QFETCH(QStringList, pages);
        QFETCH(QStringList, rows);
        QWidget parent;
        parent.setGeometry(100, 20, 640, 538);
        BatteryCfgDialog dialog(batteryCfg(slot, 1), statusWith(slot, type, 0x12), &parent);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Battery"));
        QCOMPARE(dialog.size(), QSize(430, 360));
        // The dialog is centred over its parent and then moved 20 pixels down: x is 100 + 105 =
        // 205 and y is 20 + 89 + 20 = 129.
        QCOMPARE(dialog.pos(), QPoint(100 + (640 - 430) / 2, 20 + (538 - 360) / 2 + 20));
        QFETCH(QString, heading);
        QCOMPARE(Child<QLabel>(&dialog, "Title")->text(),
                 QStringLiteral("<p align=center><font color=#FFAA34><b>%1</b></font></p>").arg(heading));
        auto *tab = Child<QTabWidget>(&dialog, "Tab");
        QStringList texts;
        for (int i = 0; i < tab->count(); ++i)
            texts << tab->tabText(i);
        QCOMPARE(texts, pages);
        QCOMPARE(tab->currentIndex(), 0);
        QCOMPARE(column(dialog, 0), rows);
        QCOMPARE(column(dialog, 1).first(), QStringLiteral("Battery"));
        QTableWidget *table = Child<QTableWidget>(&dialog, "StsTbl");
        // Checking the last row ties the height to the row count of each layout, for example row 7
        // for the rack battery and row 10 for the mini hub ones.
        QCOMPARE(table->rowHeight(rows.size() - 1), 24);
        QCOMPARE(table->columnWidth(1), table->width() / 2 - 4);
        if (type == MODULE_RACK_BATTERY)
            QVERIFY(Child<QPushButton>(&dialog, "Btn1_2")->isChecked());
    }

    void rackValues_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("temperature");
        QTest::addColumn<QString>("currentText");
        QTest::addColumn<QString>("levelText");
        QTest::addColumn<QString>("temperatureText");
        // Three special forms at once: a zero current drops to one decimal, a level below ten gets
        // a leading zero, and a temperature of 255 means there is no reading.
        QTest::newRow("idle") << 0 << 7 << 255 << "0.0 A" << "07%" << "N/A";
        QTest::newRow("discharging") << -80 << 100 << 31 << "0.080 A (Discharge)" << "100%" << "31 \u00BAC";
        QTest::newRow("charging") << 1250 << 0 << 0 << "1.250 A (charge)" << "00%" << "0 \u00BAC";
        // -32768 is the lowest signed 16-bit value and its magnitude, 32768, does not fit in that
        // type, so the dialog has to widen it before dropping the sign. 254 is the highest
        // temperature still shown as a number.
        QTest::newRow("largest discharge") << -32768 << 55 << 254 << "32.768 A (Discharge)" << "55%" << "254 \u00BAC";
    }

    void rackValues()
    {
        QFETCH(int, current);
        QFETCH(int, level);
        QFETCH(int, temperature);
        BatteryCfgDialog dialog(batteryCfg(3), statusWith(3, MODULE_RACK_BATTERY));
        // The dialog starts from a status without these readings, so the expected texts can come
        // only from this update. The final 255 is the cells temperature, which gives the "N/A" in
        // row 4 whatever the module temperature is.
        dialog.UpdateStatus(rackBattery(current, 12600, level, temperature, 255));
        const QStringList values = column(dialog, 1);
        QCOMPARE(values[1], QStringLiteral("1.2"));
        QCOMPARE(values[2], QStringLiteral("0x0a"));
        QTEST(values[3], "temperatureText");
        QCOMPARE(values[4], QStringLiteral("N/A"));
        QTEST(values[5], "currentText");
        QCOMPARE(values[6], QStringLiteral("12.600 V"));
        QTEST(values[7], "levelText");
    }

    // Mini hub batteries: plain numbers, no "N/A" for 255, the two status bits in words.
    void miniValues()
    {
        StatusBlock s = statusWith(2, MODULE_MINI_TOP_BATTERY);
        setSlotWord(s, 2, SB::MBAT_SERIAL, 54321);
        setSlotWord(s, 2, SB::MBAT_DATE, 2306);
        setSlotByte(s, 2, SB::MBAT_MODULE_TEMP, 255);
        setSlotWord(s, 2, SB::MBAT_CURRENT, -1500);
        setSlotWord(s, 2, SB::MBAT_VOLTAGE, 8050);
        setSlotByte(s, 2, SB::MBAT_LEVEL, 7);
        setSlotWord(s, 2, SB::MBAT_REMAINING, 310);
        setSlotWord(s, 2, SB::MBAT_FULL, 4400);
        // Bit 0 stands for the battery and bit 1 for the charger, so 0x02 reads "Disabled" then
        // "Enabled". The second pass below sets 0x01 and expects the two words swapped.
        setSlotByte(s, 2, SB::MBAT_FLAGS, 0x02);
        BatteryCfgDialog dialog(batteryCfg(2), s);
        // Unlike the rack battery, the level has no leading zero here: 7 gives "7%", not "07%".
        QCOMPARE(column(dialog, 1), QStringList({"Battery", "54321", "2306", "255 \u00BAC", "1.500 A (Discharge)", "8.050 V",
                                                  "7%", "310 mAh", "4400 mAh", "Disabled", "Enabled"}));
        setSlotByte(s, 2, SB::MBAT_FLAGS, 0x01);
        dialog.UpdateStatus(s);
        QCOMPARE(column(dialog, 1).mid(9), QStringList({"Enabled", "Disabled"}));
    }

    void twelvePortValues_data()
    {
        QTest::addColumn<QList<int>>("packA");
        QTest::addColumn<QList<int>>("packB");
        QTest::addColumn<QStringList>("values");
        // Level, current and temperature are averaged, while voltage and both capacities are
        // added. Level is 121 / 2 = 60, temperature 63 / 2 = 31 and voltage 12600 + 12500 = 25100.
        // The current, -201 / 2, becomes -100 because the division cuts towards zero; rounding
        // down would show 0.101 A.
        QTest::newRow("averages truncate")
            << QList<int>{60, 12600, -100, 30, 1000, 5000} << QList<int>{61, 12500, -101, 33, 1500, 5200}
            << QStringList{"Battery", "60%", "25.100 V", "0.100 A (Discharge)", "31 \u00BAC", "2500 mAh", "10200 mAh"};
        // Sums wider than 16 bits stay whole.
        QTest::newRow("full width sums")
            << QList<int>{100, 16500, 3000, 25, 40000, 65535} << QList<int>{100, 16500, 3001, 25, 40000, 65535}
            << QStringList{"Battery", "100%", "33.000 V", "3.000 A (charge)", "25 \u00BAC", "80000 mAh", "131070 mAh"};
        // Currents of 1 and -1 cancel out, so the average takes the zero form "0.0 A" with no
        // direction, although neither pack is at zero.
        QTest::newRow("idle") << QList<int>{0, 0, 1, 0, 0, 0} << QList<int>{0, 0, -1, 0, 0, 0}
                              << QStringList{"Battery", "0%", "0.000 V", "0.0 A", "0 \u00BAC", "0 mAh", "0 mAh"};
    }

    void twelvePortValues()
    {
        QFETCH(QList<int>, packA);
        QFETCH(QList<int>, packB);
        BatteryCfgDialog dialog(batteryCfg(3), twelvePortPacks(packA, packB));
        QTEST(column(dialog, 1), "values");
    }

    // The rack battery sends each mode at once; the other kinds have nothing to send.
    void modes()
    {
        BatteryCfgDialog rack(batteryCfg(3, 0), statusWith(3, MODULE_RACK_BATTERY));
        QSignalSpy sent(&rack, &BatteryCfgDialog::batteryConfigure);
        const QStringList buttons{"Btn1_1", "Btn1_2", "Btn1_3"};
        QCOMPARE(Child<QPushButton>(&rack, "Btn1_3")->text(), QStringLiteral("14V and 48V\nBackup"));
        // The second 1 clicks the button that is already checked: it must stay checked and still
        // send, which is why four signals are expected. The last step returns to the starting
        // mode.
        for (int mode : {2, 1, 1, 0}) {
            QTest::mouseClick(Child<QPushButton>(&rack, buttons[mode]), Qt::LeftButton);
            // The signal carries an untyped pointer, and the spy keeps that pointer rather than a
            // copy of the settings. Each emission is therefore checked straight after its click,
            // before another one can change what it points to.
            const auto &r = *static_cast<const BatteryCfg *>(sent.last().at(0).value<void *>());
            QCOMPARE(r[0], 3);
            QCOMPARE(r[1], mode);
            for (int i = 0; i < 3; ++i)
                QCOMPARE(Child<QPushButton>(&rack, buttons[i])->isChecked(), i == mode);
        }
        QCOMPARE(sent.size(), 4);

        for (int type : {int(MODULE_MINI_TOP_BATTERY), int(MODULE_MINI_BOTTOM_BATTERY), int(MODULE_TWELVE_BATTERY)}) {
            BatteryCfgDialog other(batteryCfg(3, 1), statusWith(3, type));
            QSignalSpy none(&other, &BatteryCfgDialog::batteryConfigure);
            // The buttons exist in these layouts too, but hidden. This dialog is never shown, so
            // isVisible() would be false for any child; isVisibleTo() tells whether the button
            // would appear along with the dialog.
            for (const QString &name : buttons)
                QVERIFY(!Child<QPushButton>(&other, name)->isVisibleTo(&other));
            other.UpdateStatus(statusWith(3, type));
            QCOMPARE(none.size(), 0);
        }
    }

    // From the rack view the chosen mode reaches the hub's configuration block, and the
    // open dialog follows each status refresh.
    void fromTheRackView()
    {
        HubSim sim;
        const QJsonObject battery{{"type", 6}, {"level", 42}, {"current", -250}, {"voltage", 13100}};
        // The battery is the third entry, which matches ModuleBtn3 below and, counting from zero,
        // section 2 of the configuration block.
        QVERIFY(startRack(sim, {1, QJsonValue(), battery}));
        auto view = openRack();
        ModalResponder responder;
        int kind = 0;
        QString levelShown;
        // The handler has to be in place before the click that opens the dialog, since the checks
        // inside it run while the dialog is open. Results are carried out in kind and levelShown
        // because the dialog is no longer there to ask afterwards.
        responder.expectDialog([&](QDialog *d) {
            kind = view->OpenDialogKind();
            QTest::mouseClick(Child<QPushButton>(d, "Btn1_2"), Qt::LeftButton);
            // The cell is blanked first, so "42%" can come back only through the refresh. If
            // Refresh() fails, levelShown stays empty and the comparison below fails.
            Child<QTableWidget>(d, "StsTbl")->item(7, 1)->setText(QString());
            if (Refresh(view.get()))
                levelShown = Child<QTableWidget>(d, "StsTbl")->item(7, 1)->text();
            return 0;
        });
        // Drops what the hub recorded during startup, so the configuration request awaited below
        // must come from the click.
        sim.clearRecords();
        QTest::mouseClick(Child<QPushButton>(view.get(), "ModuleBtn3"), Qt::LeftButton);
        QCOMPARE(responder.seen().first().className, QStringLiteral("BatteryCfgDialog"));
        QCOMPARE(kind, int(MODULE_RACK_BATTERY));
        QCOMPARE(levelShown, QStringLiteral("42%"));
        QVERIFY(sim.waitForRecords(CMD_SET_CONFIG, 1));
        const QByteArray sent = sim.records(CMD_SET_CONFIG).last().bytes;
        QCOMPARE(sent.size(), REQ_SET_CONFIG);
        // The mode occupies just part of its byte, so the mask removes the other bits before
        // comparing. Btn1_2 is mode 1, as in modes().
        QCOMPARE(quint8(sent[HDR_PAYLOAD + ConfigBlock::sectionOffset(2)]) & ConfigBlock::BAT_MODE_MASK, 1);
        QCOMPARE(responder.unexpected(), 0);
    }

    // Every text reads whole in each battery's layout.
    void textsFit_data() { textFitRows(); }
    void textsFit()
    {
        QFETCH(double, scale);
        QFETCH(int, dialogPt);
        Sizing sizing(scale, dialogPt);
        auto parent = viewStyledParent();
        const struct
        {
            int type, slot;
        } batteries[] = {{MODULE_RACK_BATTERY, 1}, {22, 2}, {23, 3}, {MODULE_TWELVE_BATTERY, 3}};
        for (const auto &b : batteries) {
            // Large readings make for long texts, such as "32.000 A (Discharge)" and "100%". The
            // mini hub batteries use the plain block with only slot, type and revision set.
            StatusBlock status = b.type == MODULE_RACK_BATTERY ? rackBattery(-32000, 65535, 100, 255, 255, 0xff)
                                                               : statusWith(b.slot, b.type, 0x12);
            if (b.type == MODULE_TWELVE_BATTERY)
                status = twelvePortPacks({100, 65535, -32000, 255, 65535, 65535}, {0, 0, 32000, 0, 0, 0});
            BatteryCfgDialog dialog(batteryCfg(b.slot, 1), status, parent.get());
            dialog.show();
            // Texts are measured once the window is really on screen, when its layout has been
            // applied.
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY2(TextFit::Cut(&dialog).isEmpty(), qPrintable(TextFit::Report(&dialog, QStringLiteral("type %1").arg(b.type))));
        }
    }

    void screenshot()
    {
        if (!shotsWanted())
            QSKIP("set ZOQ_SHOT_DIR to write the pictures");
        auto parent = viewStyledParent();
        BatteryCfgDialog rack(batteryCfg(3, 1), rackBattery(-480, 13150, 68), parent.get());
        // Page 0 is the mode page on a rack battery, so the status page with the readings has to
        // be selected for the picture.
        Child<QTabWidget>(&rack, "Tab")->setCurrentIndex(1);
        QVERIFY(saveShot(&rack, QStringLiteral("battery-dialog.png")));
    }
};

// The test class is defined in a .cpp file, so the moc output for its Q_OBJECT has to be included
// here, after the class.
ZOQ_TEST_MAIN(TestBatteryDialog)
#include "tst_batterydialog.moc"
