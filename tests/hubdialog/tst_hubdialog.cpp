// The camera hub dialog on its own (steps, caps, keypad, clone, external sync, headings,
// status page) and from the rack view against an emulated hub, byte for byte.

#include "devicelist/QPushLabel.h"
#include "dialogs/HubCfgDialog.h"
#include "dialogs/QSignalGraphWnd.h"
#include "hub/protocol/HubCommands.h"
#include "hub/model/HubMath.h"
#include "support/DialogKit.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestMain.h"
#include "support/TextFit.h"
#include "views/VXWindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>

using namespace DialogKit;

namespace {

// A dialog over a record whose four outputs share one timing, with a spy on what it sends.
struct Fixture {
    // Times are in nanoseconds and go to all four outputs of the record for this slot, whose index
    // is slot + 1, so the default slot 1 gives record 2. The three cfg words set here carry the
    // slot, the timing mode and the clone flag.
    Fixture(quint32 period, quint32 exposure, quint32 phase, int timingMode = 0, int clone = 0, int slot = 1,
            int type = MODULE_LUMO_CAMERA_HUB)
        : status(statusWith(slot, type, 0x21))
    {
        HubCfg cfg;
        cfg[0] = slot;
        cfg[1] = timingMode;
        cfg[2] = clone;
        dialog = std::make_unique<HubCfgDialog>(cfg, timingWith(period, exposure, phase, slot + 1), status);
        // The spy is attached only after the dialog is built, so the counts in the tests start at
        // the first user action and leave out anything emitted during construction.
        sent = std::make_unique<QSignalSpy>(dialog.get(), &HubCfgDialog::hubTimeConfigure);
    }

    void click(const QString &name) { QTest::mouseClick(Child<QPushButton>(dialog.get(), name), Qt::LeftButton); }
    // The value labels open a keypad, so a ModalResponder has to be given its answer before this
    // is called; the tests read what it saw as soon as the click returns.
    void edit(const QString &name) { QTest::mouseClick(Child<QPushLabel>(dialog.get(), name), Qt::LeftButton); }
    QString text(const QString &name) const { return Child<QLabel>(dialog.get(), name)->text(); }
    // The record of the last emission; the dialog keeps it alive.
    const TimingRecord &last() const { return *static_cast<const TimingRecord *>(sent->last().at(1).value<void *>()); }
    QSignalGraphWnd *graph() const { return dialog->findChild<QSignalGraphWnd *>(); }
    QTableWidget *table() const { return Child<QTableWidget>(dialog.get(), QStringLiteral("StsTbl")); }

    // Members are destroyed in reverse order, so the spy goes first, then the dialog it listens
    // to, and the status block last. Keep this order when adding members.
    StatusBlock status;
    std::unique_ptr<HubCfgDialog> dialog;
    std::unique_ptr<QSignalSpy> sent;
};

// A row without a value item reads as an empty string, so a missing cell fails the comparison
// instead of dereferencing null.
QString valueAt(QTableWidget *table, int row)
{
    return table->item(row, 1) ? table->item(row, 1)->text() : QString();
}

} // namespace

// Qt Test calls each slot once per row of the slot with the same name plus _data. A test builds
// its own dialog or fixture, so no state passes from one row to the next.
class TestHubDialog : public QObject
{
    Q_OBJECT

private slots:
    void frequencySteps_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("to"); // 0: nothing happens and nothing is sent
        QTest::newRow("2 Hz minus") << 2 << "TBtnF1_Mi" << 0;
        // At the top of the button's range the value stays but a record still goes out, unlike the
        // bottom, where minus at 2 Hz sends nothing.
        QTest::newRow("50000 Hz plus stays and sends") << 50000 << "TBtnF1_Pl" << 50000;
        QTest::newRow("90 Hz plus") << 90 << "TBtnF1_Pl" << 100;
        QTest::newRow("100 Hz minus") << 100 << "TBtnF1_Mi" << 90;
        // A frequency between two steps moves to the nearest step in the direction pressed: 95
        // goes to 90, not to 95 less some amount.
        QTest::newRow("95 Hz minus") << 95 << "TBtnF1_Mi" << 90;
        // A frequency above the highest button step is accepted as a start, and minus brings it
        // straight down to that step, 50000 Hz.
        QTest::newRow("100 kHz minus") << 100000 << "TBtnF1_Mi" << 50000;
        QTest::newRow("1 Hz plus") << 1 << "TBtnF1_Pl" << 2;
    }

    void frequencySteps()
    {
        QFETCH(int, from);
        QFETCH(QString, button);
        QFETCH(int, to);
        // Exposure and phase are 0 so that no cap can change them when the period shrinks; only
        // the period is under test here.
        Fixture f(FreqToPeriod(from), 0, 0);
        QCOMPARE(f.text("TBtnF1_Lb"), QString::number(from));
        f.click(button);
        if (to == 0) {
            QCOMPARE(f.sent->size(), 0);
            QCOMPARE(f.text("TBtnF1_Lb"), QString::number(from));
            // The remaining checks read the last emission, which does not exist when nothing was
            // sent.
            return;
        }
        QCOMPARE(f.sent->size(), 1);
        QCOMPARE(f.sent->last().at(0).toInt(), 2); // slot 1 is record 2
        QCOMPARE(f.last().period(0), quint32(FreqToPeriod(to)));
        QCOMPARE(f.last().period(1), quint32(FreqToPeriod(from))); // only the current output
        QCOMPARE(f.text("TBtnF1_Lb"), QString::number(to));
        // The bytes behind the timing levels must go out in a fixed form: zero up to UNUSED, and
        // from there on each byte holds the low eight bits of its own position.
        for (int i = TimingRecord::LEVELS; i < TIMING_RECORD_SIZE; ++i)
            QCOMPARE(f.last().bytes[i], i >= TimingRecord::UNUSED ? quint8(i) : quint8(0));
    }

    void timeSteps_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Exposure steps are proportional, but minus takes off at least 1000 ns: 1400 would only
        // drop to about 990 by the factor, so it goes to 400, and 1000 goes to 0. At 10000 the
        // factor takes off more than that and gives 7071.
        QTest::newRow("exposure 1000 minus") << "TBtnW1_Mi" << 1000000 << 1000 << 0;
        QTest::newRow("exposure 1400 minus") << "TBtnW1_Mi" << 1000000 << 1400 << 400;
        QTest::newRow("exposure 10000 minus") << "TBtnW1_Mi" << 1000000 << 10000 << 7071;
        QTest::newRow("exposure 7000 plus") << "TBtnW1_Pl" << 1000000 << 7000 << 9899;
        // 98000 times about 1.414 would pass the period of 100000, so the result stops at the
        // period less 1000 ns, which is 99000.
        QTest::newRow("exposure plus capped") << "TBtnW1_Pl" << 100000 << 98000 << 99000;
        // Phase moves by a fixed 2000 ns. Going down it stops at 0 (1500 gives 0, not a wrapped
        // unsigned number), and going up it stops 1000 ns below the period: 8500 + 2000 is cut to
        // 9000.
        QTest::newRow("phase 1500 minus") << "TBtnD1_Mi" << 1000000 << 1500 << 0;
        QTest::newRow("phase 5000 minus") << "TBtnD1_Mi" << 1000000 << 5000 << 3000;
        QTest::newRow("phase plus") << "TBtnD1_Pl" << 1000000 << 5000 << 7000;
        QTest::newRow("phase plus capped") << "TBtnD1_Pl" << 10000 << 8500 << 9000;
    }

    void timeSteps()
    {
        QFETCH(QString, button);
        QFETCH(int, period);
        QFETCH(int, from);
        QFETCH(int, to);
        // The button name tells which field the row is about. The other field starts at 0, and
        // from and to are read as exposure or phase accordingly.
        const bool exposure = button.startsWith(QLatin1String("TBtnW"));
        Fixture f(period, exposure ? from : 0, exposure ? 0 : from);
        f.click(button);
        QCOMPARE(f.sent->size(), 1);
        QCOMPARE(exposure ? f.last().exposure(0) : f.last().phase(0), quint32(to));
        const QString label = exposure ? QStringLiteral("TBtnW1_Lb") : QStringLiteral("TBtnD1_Lb");
        // The label cuts to whole microseconds while the record keeps the nanoseconds: an exposure
        // of 7071 ns shows as 7. The degrees are worked out from the full value, not from the
        // shown one.
        QCOMPARE(f.text(label), QStringLiteral("%1 \u00B5s\n(%2\u00BA)").arg(to / 1000).arg(PhaseDegrees(to, period)));
    }

    // A faster output cannot keep a pulse or delay longer than its new period less 1 µs.
    void frequencyRiseLowersExposureAndPhase_data()
    {
        QTest::addColumn<QString>("keypad"); // empty: the plus button
        QTest::addColumn<int>("frequency");
        QTest::newRow("plus 90 to 100 Hz") << "" << 100;
        QTest::newRow("keypad 1000 Hz") << "1000" << 1000;
        // Typed frequencies have a wider range than the buttons: the keypad reaches 250000 Hz,
        // while plus stops at 50000. Both end at 2 Hz at the bottom.
        QTest::newRow("keypad above the top") << "999999" << 250000;
        QTest::newRow("keypad below the bottom") << "1" << 2;
    }

    void frequencyRiseLowersExposureAndPhase()
    {
        QFETCH(QString, keypad);
        QFETCH(int, frequency);
        // 90 Hz is a period of about 11.11 ms, so 10.5 ms and 10.2 ms both fit at first, yet both
        // are too long for the 10 ms period of the next step, 100 Hz.
        Fixture f(FreqToPeriod(90), 10500000, 10200000);
        ModalResponder responder;
        if (keypad.isEmpty()) {
            f.click(QStringLiteral("TBtnF1_Pl"));
        } else {
            answerKeypad(responder, keypad);
            f.edit(QStringLiteral("TBtnF1_Lb"));
            QCOMPARE(responder.seen().first().title, QStringLiteral("Frequency"));
        }
        QCOMPARE(responder.unexpected(), 0);
        QCOMPARE(f.sent->size(), 1);
        const quint32 period = FreqToPeriod(frequency);
        // At 100 Hz the cap is 9,999,000 ns and both fields drop to it. At 2 Hz the period is 500
        // ms, so the cap is the old exposure: a slower output must leave both values as they were,
        // not stretch them.
        const quint32 cap = std::min<quint32>(period - 1000, 10500000);
        QCOMPARE(f.last().period(0), period);
        QCOMPARE(f.last().exposure(0), cap);
        // At 1000 Hz the phase ends at 999,000 ns, the same as the exposure, because each field is
        // limited by the period on its own and not by the sum of the two.
        QCOMPARE(f.last().phase(0), std::min<quint32>(cap, 10200000));
    }

    // The keypads show microseconds and store whole microseconds below the period.
    void timeKeypads_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("exposure") << "TBtnW1_Lb" << "Exposure" << "250" << 250000;
        // 5000 µs is longer than the 1000 µs period, so the entry is cut to 999 µs rather than
        // refused.
        QTest::newRow("exposure over the period") << "TBtnW1_Lb" << "Exposure" << "5000" << 999000;
        QTest::newRow("phase") << "TBtnD1_Lb" << "Phase" << "12" << 12000;
    }

    void timeKeypads()
    {
        QFETCH(QString, label);
        QFETCH(QString, typed);
        QFETCH(int, stored);
        // Exposure and phase differ so that a keypad opened on the wrong field shows the wrong
        // number and fails.
        Fixture f(1000000, 40000, 30000);
        ModalResponder responder;
        QString shown;
        responder.expectDialog([&](QDialog *pad) {
            // The opening value has to be read before any key is sent, because the typed digits
            // replace it.
            shown = pad->findChild<QLineEdit *>(QStringLiteral("LblValue"))->text();
            QTest::keyClicks(pad, typed);
            return 1;
        });
        f.edit(label);
        // QTEST compares with the title column of the current row directly, which is why that
        // column is not fetched above.
        QTEST(responder.seen().first().title, "title");
        QCOMPARE(shown, label.startsWith(QLatin1String("TBtnW")) ? QStringLiteral("40") : QStringLiteral("30"));
        QCOMPARE(f.sent->size(), 1);
        QCOMPARE(label.startsWith(QLatin1String("TBtnW")) ? f.last().exposure(0) : f.last().phase(0), quint32(stored));
    }

    void keypadClosedUnchanged_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("escape");
        // The field column says which part of the record the row should change, and stored is the
        // new value in nanoseconds; for -1 the stored column is not used.
        QTest::addColumn<int>("field"); // what a new value changes: 0 period, 1 exposure, 2 phase; -1 nothing
        QTest::addColumn<int>("stored");
        QTest::newRow("exposure untouched, escape") << "TBtnW1_Lb" << "" << true << -1 << 0;
        QTest::newRow("exposure untouched, OK") << "TBtnW1_Lb" << "" << false << -1 << 0;
        // 1400 ns shows as 1 µs, so typing 1 gives the value already shown. Storing it would
        // silently round 1400 to 1000.
        QTest::newRow("exposure same typed") << "TBtnW1_Lb" << "1" << false << -1 << 0;
        QTest::newRow("phase untouched, escape") << "TBtnD1_Lb" << "" << true << -1 << 0;
        QTest::newRow("phase same typed") << "TBtnD1_Lb" << "2" << false << -1 << 0;
        QTest::newRow("frequency untouched, escape") << "TBtnF1_Lb" << "" << true << -1 << 0;
        // 1,234,567 ns is about 810.0006 Hz and shows as 810. Typing 810 must not replace the
        // period with the one worked out from exactly 810 Hz.
        QTest::newRow("frequency same typed") << "TBtnF1_Lb" << "810" << false << -1 << 0;
        QTest::newRow("exposure typed") << "TBtnW1_Lb" << "2" << false << 1 << 2000;
        // Escape closes the keypad but does not discard a typed value: 2 is stored as 2000 ns,
        // just as with OK.
        QTest::newRow("exposure typed, escape") << "TBtnW1_Lb" << "2" << true << 1 << 2000;
        QTest::newRow("phase typed 0") << "TBtnD1_Lb" << "0" << false << 2 << 0;
        QTest::newRow("frequency typed") << "TBtnF1_Lb" << "1000" << false << 0 << 1000000;
    }

    // The keypads show whole hertz and microseconds. One closed as it opened leaves the
    // record as the hub gave it (1,234,567 ns, 1400 ns, 2600 ns) and sends nothing; a new
    // value still goes out, changing only its field.
    void keypadClosedUnchanged()
    {
        QFETCH(QString, label);
        QFETCH(QString, typed);
        QFETCH(bool, escape);
        QFETCH(int, field);
        QFETCH(int, stored);
        Fixture f(1234567, 1400, 2600);
        // This is the record the fixture opens with: slot 1 means index 2. The expected bytes
        // start from it, so it must be kept in step with the fixture's arguments.
        const TimingRecord opened = timingWith(1234567, 1400, 2600, 2);
        const QStringList labels{"TBtnF1_Lb", "TBtnW1_Lb", "TBtnD1_Lb"};
        QStringList shown;
        for (const QString &l : labels)
            shown << f.text(l);
        ModalResponder responder;
        answerKeypad(responder, typed, escape);
        f.edit(label);
        QCOMPARE(responder.unexpected(), 0);

        TimingRecord expected = opened;
        // With nothing sent there is no record to inspect, so unchanged labels alone would not
        // reveal a value rounded inside the dialog. The step on output 2 forces a full record out,
        // in which output 1 must still hold 1,234,567, 1400 and 2600.
        if (field < 0) {
            QCOMPARE(f.sent->size(), 0);
            for (int i = 0; i < labels.size(); ++i)
                QCOMPARE(f.text(labels[i]), shown[i]);
            // The next change, to another output, shows what the dialog kept for this one.
            f.click(QStringLiteral("CamBtn2"));
            f.click(QStringLiteral("TBtnD1_Pl"));
            // Output 2 had the same phase as output 1, 2600 ns, and one step of 2000 makes it
            // 4600.
            expected.setPhase(1, 4600);
        } else if (field == 0) {
            expected.setPeriod(0, quint32(stored));
        } else if (field == 1) {
            expected.setExposure(0, quint32(stored));
        } else {
            expected.setPhase(0, quint32(stored));
        }
        // One emission in either case: the keypad's own change, or the later phase step when the
        // keypad changed nothing.
        QCOMPARE(f.sent->size(), 1);
        // Comparing the raw bytes also catches a change to the index, to another output or to the
        // bytes behind the levels.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(f.last().bytes), TIMING_RECORD_SIZE),
                 QByteArray(reinterpret_cast<const char *>(expected.bytes), TIMING_RECORD_SIZE));
    }

    // A hub may hand over a period under 1 µs: the cap and the keypad limit stay at 0
    // instead of wrapping to four billion nanoseconds.
    void periodUnderOneMicrosecond_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("typed");
        QTest::newRow("exposure plus") << "TBtnW1_Pl" << "";
        QTest::newRow("phase plus") << "TBtnD1_Pl" << "";
        QTest::newRow("exposure keypad") << "TBtnW1_Lb" << "7";
        QTest::newRow("phase keypad") << "TBtnD1_Lb" << "7";
    }

    void periodUnderOneMicrosecond()
    {
        QFETCH(QString, widget);
        QFETCH(QString, typed);
        // With a 500 ns period, 500 - 1000 in unsigned arithmetic is 4,294,966,796, a cap that
        // would let any value through. Exposure and phase differ so that a mix-up of the two
        // shows.
        Fixture f(500, 300, 200);
        ModalResponder responder;
        if (typed.isEmpty()) {
            f.click(widget);
        } else {
            answerKeypad(responder, typed);
            f.edit(widget);
        }
        QCOMPARE(f.sent->size(), 1);
        QCOMPARE(f.last().period(0), 500u);
        const bool exposure = widget.startsWith(QLatin1String("TBtnW"));
        // Even the plus button lowers the value here, from 300 or 200 to 0, because the cap is
        // applied after the step.
        QCOMPARE(exposure ? f.last().exposure(0) : f.last().phase(0), 0u);
        // Only the field that was touched is brought under the cap. The other one stays as the hub
        // gave it, although it is above the cap as well, and the period is not corrected either.
        QCOMPARE(exposure ? f.last().phase(0) : f.last().exposure(0), exposure ? 200u : 300u);
    }

    void selectOutput()
    {
        TimingRecord record = timingWith(1000000, 100000, 0, 2);
        // Only output 3 differs from the rest, so labels or a diagram still showing another output
        // cannot pass.
        record.setPeriod(2, 2000000);
        record.setExposure(2, 300000);
        HubCfg cfg;
        cfg[0] = 1;
        HubCfgDialog dialog(cfg, record, statusWith(1, MODULE_VIRA_CAMERA_HUB));
        QSignalSpy sent(&dialog, &HubCfgDialog::hubTimeConfigure);
        QTest::mouseClick(Child<QPushButton>(&dialog, "CamBtn3"), Qt::LeftButton);
        // Choosing an output only changes what is shown; no record goes to the hub.
        QCOMPARE(sent.size(), 0);
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(Child<QPushButton>(&dialog, QStringLiteral("CamBtn%1").arg(i))->isChecked(), i == 3);
        // The diagram counts outputs from 0, the buttons from 1, so CamBtn3 is output 2 here.
        QCOMPARE(dialog.findChild<QSignalGraphWnd *>()->Selected(), 2);
        QCOMPARE(Child<QLabel>(&dialog, "TBtnF1_Lb")->text(), QStringLiteral("500"));
        // 300,000 of 2,000,000 ns is 0.15 of a turn, which is 54 degrees.
        QCOMPARE(Child<QLabel>(&dialog, "TBtnW1_Lb")->text(), QStringLiteral("300 \u00B5s\n(54\u00BA)"));
        // The diagram takes every output in microseconds.
        QSignalGraphWnd *graph = dialog.findChild<QSignalGraphWnd *>();
        QCOMPARE(graph->Period(2), 2000);
        QCOMPARE(graph->Width(2), 300);
        QCOMPARE(graph->Period(0), 1000);
        QCOMPARE(graph->Width(0), 100);
    }

    // In clone mode the four outputs carry one timing from the start, and every change to
    // any of them goes to all four.
    void cloneMode()
    {
        TimingRecord record = timingWith(1000000, 100000, 0, 2);
        // The record arrives with periods of 1, 2, 4 and 6 ms. The dialog has to spread output 1's
        // timing over the others by itself, as no test step does it.
        for (int i = 1; i < 4; ++i)
            record.setPeriod(i, 2000000 * i);
        HubCfg cfg;
        cfg[0] = 1;
        cfg[2] = 1;
        HubCfgDialog dialog(cfg, record, statusWith(1, MODULE_LUMO_CAMERA_HUB));
        QSignalSpy sent(&dialog, &HubCfgDialog::hubTimeConfigure);
        // A click on output 3 shows that the source of a change does not matter: the edits below
        // are made there and must still reach all four.
        QTest::mouseClick(Child<QPushButton>(&dialog, "CamBtn3"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(&dialog, "TBtnW1_Pl"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(&dialog, "TBtnD1_Pl"), Qt::LeftButton);
        QCOMPARE(sent.size(), 2);
        const auto &r = *static_cast<const TimingRecord *>(sent.last().at(1).value<void *>());
        QSignalGraphWnd *graph = dialog.findChild<QSignalGraphWnd *>();
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(r.period(i), 1000000u);
            // The step up multiplies by 1.4142 and not by the exact root of two, which would give
            // 141421.
            QCOMPARE(r.exposure(i), 141420u);
            QCOMPARE(r.phase(i), 2000u);
            QCOMPARE(graph->Period(i), 1000);
            QCOMPARE(graph->Width(i), 141);
            QCOMPARE(graph->Delay(i), 2);
        }
    }

    void externalSync_data()
    {
        QTest::addColumn<int>("timingMode");
        QTest::newRow("internal clock") << 0;
        QTest::newRow("IEEE-1588") << 4;
        QTest::newRow("external input") << 5;
        QTest::newRow("external, pulse low") << 8;
    }

    // With an external sync source the timing page shows only its message; the status page
    // works as ever.
    void externalSync()
    {
        QFETCH(int, timingMode);
        Fixture f(1000000, 0, 0, timingMode);
        // Modes 0 and 4 keep the timing page and modes from 5 up hide it, so the rows for 4 and 5
        // stand on both sides of the limit.
        const bool external = timingMode >= 5;
        QWidget *d = f.dialog.get();
        QLabel *message = Child<QLabel>(d, "TLbl0");
        QCOMPARE(message->text(), QStringLiteral("The External Sync Source is Enabled\nTiming Configuration is Disabled"));
        // The dialog is never shown in this test, so isVisible would be false throughout.
        // isVisibleTo tells whether the widget would appear if the dialog were shown.
        QCOMPARE(message->isVisibleTo(d), external);
        for (const char *name : {"CamBtn1", "CamBtn4", "GraphLbl", "Frame", "TLbl1", "TLbl3", "TBtnF1_Mi", "TBtnW1_Lb", "TBtnD1_Pl"})
            QCOMPARE(Child<QWidget>(d, name)->isVisibleTo(d), !external);
        QVERIFY(!f.table()->isVisibleTo(d));

        Child<QTabWidget>(d, "Tab")->setCurrentIndex(1);
        QVERIFY(f.table()->isVisibleTo(d));
        QVERIFY(!message->isVisibleTo(d));
        QCOMPARE(valueAt(f.table(), 0), QStringLiteral("Lumo Camera Hub"));
    }

    void headings_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("selectors");
        QTest::addColumn<QStringList>("rows");
        const QStringList ten{"Model", "Revision", "Global Ready Reg", "Individual Ready Reg", "Slot Temperature 1",
                              "Slot Temperature 2", "Main supply Current", "Aux supply Current", "Error Register",
                              "Config Registers"};
        // Rev 2 comes from the high four bits of the revision byte 0x21 that the test passes in.
        QTest::newRow("rack slot B") << 2 << 1 << "Slot B (Vira Camera Hub Rev 2)"
                                     << QStringList{"Camera 1", "Camera 2", "Camera 3", "Camera 4"} << ten;
        QTest::newRow("mini camera") << 20 << 0 << "Slot A (Camera Controller Rev 2)"
                                     << QStringList{"Camera 1", "Camera 2", "Camera 3", "Camera 4"} << ten;
        // The group number sets the camera names: slot 2 starts at 2 * 4 + 1 = 9. This module type
        // also has only three status rows instead of ten.
        QTest::newRow("mini aux/light") << 21 << 1 << "Slot B (Aux/Light Controller Rev 2)"
                                        << QStringList{"Aux/Light 1", "Aux/Light 2", "Aux/Light 3", "Aux/Light 4"} << ten;
        QTest::newRow("twelve-port group 3") << 30 << 2 << "Camera 9-12"
                                             << QStringList{"Camera 9", "Camera 10", "Camera 11", "Camera 12"}
                                             << QStringList{"Model", "Revision", "Individual Ready Reg"};
    }

    void headings()
    {
        QFETCH(int, type);
        QFETCH(int, slot);
        QFETCH(QString, heading);
        QFETCH(QStringList, selectors);
        QFETCH(QStringList, rows);
        // The parent is declared before the dialog so that the dialog is destroyed first; the
        // other way round the parent would delete a child that lives on the stack.
        QWidget parent;
        parent.setGeometry(100, 20, 640, 538);
        HubCfg cfg;
        cfg[0] = slot;
        HubCfgDialog dialog(cfg, timingWith(1000000, 0, 0), statusWith(slot, type, 0x21), &parent);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Camera Hub"));
        QCOMPARE(dialog.size(), QSize(590, 380));
        // The dialog is centred on its parent and then moved down by 20 pixels, which here gives
        // (125, 119).
        QCOMPARE(dialog.pos(), QPoint(100 + (640 - 590) / 2, 20 + (538 - 380) / 2 + 20));
        QCOMPARE(Child<QLabel>(&dialog, "Title")->text(),
                 QStringLiteral("<p align=center><font color=#FFAA34><b>%1</b></font></p>").arg(heading));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(Child<QPushButton>(&dialog, QStringLiteral("CamBtn%1").arg(i + 1))->text(), selectors[i]);
        QVERIFY(Child<QPushButton>(&dialog, "CamBtn1")->isChecked());
        auto *tab = Child<QTabWidget>(&dialog, "Tab");
        QCOMPARE(tab->currentIndex(), 0);
        QCOMPARE(tab->tabText(0), QStringLiteral(" Timing "));
        QCOMPARE(tab->tabText(1), QStringLiteral(" Status "));
        QTableWidget *table = Child<QTableWidget>(&dialog, "StsTbl");
        QCOMPARE(table->rowCount(), rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            QCOMPARE(table->item(r, 0)->text(), rows[r]);
            QCOMPARE(table->rowHeight(r), 24);
        }
        QCOMPARE(table->columnWidth(0), table->width() / 2);
        QCOMPARE(table->columnWidth(1), table->width() / 2 - 4);
        auto *graph = dialog.findChild<QSignalGraphWnd *>();
        QCOMPARE(graph->Caption(), QStringLiteral("Time [ms]"));
        QCOMPARE(graph->geometry(), QRect(QPoint(1, 1), Child<QLabel>(&dialog, "GraphLbl")->size() - QSize(1, 1)));
    }

    // The status page follows every refresh the view passes on.
    void statusPage()
    {
        // 0x2a must read as 2.10: each half of the byte is written as a decimal number of its own,
        // not as the hex digit a.
        StatusBlock status = statusWith(3, MODULE_LUMO_CAMERA_HUB, 0x2a);
        setSlotByte(status, 3, StatusBlock::SLOT_GLOBAL_READY, 0xff);
        setSlotByte(status, 3, StatusBlock::SLOT_PORT_READY, 0x0a);
        // 255 stands for a sensor without a reading and shows as N/A, while 41 in the next byte is
        // shown as degrees.
        setSlotByte(status, 3, StatusBlock::SLOT_TEMP1, 255);
        setSlotByte(status, 3, StatusBlock::SLOT_TEMP2, 41);
        setSlotWord(status, 3, StatusBlock::SLOT_MAIN_MA, 1234);
        setSlotWord(status, 3, StatusBlock::SLOT_AUX_MA, 45);
        setSlotByte(status, 3, StatusBlock::SLOT_ERROR, 0x1c);
        for (int k = 0; k < 4; ++k)
            setSlotByte(status, 3, StatusBlock::SLOT_CONFIG_REGS + k, 0xa0 + k);
        HubCfg cfg;
        cfg[0] = 3;
        // The dialog opens on a plain status and gets the filled one only through UpdateStatus, so
        // values kept from the opening would fail below.
        HubCfgDialog dialog(cfg, timingWith(1000000, 0, 0, 4), statusWith(3, MODULE_LUMO_CAMERA_HUB));
        dialog.UpdateStatus(status);
        QTableWidget *table = Child<QTableWidget>(&dialog, "StsTbl");
        const QStringList expected{"Lumo Camera Hub", "2.10", "0xff", "0x0a", "N/A", "41 \u00BAC",
                                   "1.234 A", "0.045 A", "0x1c", "0xa0 0xa1 0xa2 0xa3"};
        for (int r = 0; r < expected.size(); ++r)
            QCOMPARE(valueAt(table, r), expected[r]);
    }

    // A click on the rack's camera hub opens the dialog; each change reaches the hub as the
    // slot's record (index slot + 1) in one CMD_SET_TIMING, here including a record the hub
    // gave with a period under 1 µs.
    void fromTheRackView()
    {
        HubSim sim;
        const QJsonObject channel{{"periodNs", 1000000}, {"exposureNs", 100000}, {"phaseNs", 0}};
        const QJsonObject tooShort{{"periodNs", 500}, {"exposureNs", 300}, {"phaseNs", 200}};
        // Output 2 carries the 500 ns period between ordinary outputs, so the full path to the hub
        // is tried with it.
        const QJsonObject record{{"channels", QJsonArray{channel, tooShort, channel, channel}}};
        QVERIFY(startRack(sim, {QJsonValue(), 1}, {{"timing", QJsonArray{QJsonValue(), QJsonValue(), record}}}));
        auto view = openRack();
        ModalResponder responder;
        int kind = 0;
        bool updated = false;
        // This runs while the dialog is open, inside the click on ModuleBtn2 further down, so it
        // has to be queued before that click. Its results are kept in outer variables and checked
        // after the dialog has closed.
        responder.expectDialog([&](QDialog *d) {
            kind = view->OpenDialogKind();
            QTest::mouseClick(Child<QPushButton>(d, "TBtnF1_Pl"), Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(d, "CamBtn2"), Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(d, "TBtnW1_Pl"), Qt::LeftButton);
            // Blanking the cell first makes the check mean something: the text can only come back
            // if the view passed the refresh on to the open dialog.
            Child<QTableWidget>(d, "StsTbl")->item(0, 1)->setText(QString());
            updated = Refresh(view.get()) && !Child<QTableWidget>(d, "StsTbl")->item(0, 1)->text().isEmpty();
            return 0;
        });
        // Drops what the hub received while the view was starting, so that the records read below
        // come from the dialog.
        sim.clearRecords();
        QTest::mouseClick(Child<QPushButton>(view.get(), "ModuleBtn2"), Qt::LeftButton);
        QCOMPARE(responder.seen().first().className, QStringLiteral("HubCfgDialog"));
        QCOMPARE(kind, int(MODULE_LUMO_CAMERA_HUB));
        QVERIFY(updated);
        QVERIFY(!view->OpenDialog());

        // Each call looks at the newest timing command again, so the waiting checks below can poll
        // it. Until a command of the full size has arrived it returns a cleared record, whose
        // period of 0 cannot match the first check.
        auto wire = [&sim] {
            const auto sent = sim.records(CMD_SET_TIMING);
            TimingRecord r;
            r.clear();
            // The payload holds whole records one after another, so slot 1's record, index 2,
            // starts two record lengths in.
            if (!sent.isEmpty() && sent.last().bytes.size() == REQ_SET_TIMING)
                std::memcpy(r.bytes, sent.last().bytes.constData() + HDR_PAYLOAD + 2 * TIMING_RECORD_SIZE, TIMING_RECORD_SIZE);
            return r;
        };
        // 1 kHz plus is 1500 Hz: 666,667 ns, 6666 on the wire; output 1 keeps 5 (500 ns) and an exposure of 0.
        QTRY_COMPARE_WITH_TIMEOUT(wire().period(0), 6666u, 5000);
        // The exposure change follows the frequency change in a later command, so it needs its own
        // wait. Until then the newest record may still carry 3, the old 300 ns; plus lowers it to
        // 0 because the period is under 1 µs.
        QTRY_COMPARE_WITH_TIMEOUT(wire().exposure(1), 0u, 5000);
        QCOMPARE(wire().index(), 2u);
        // The wire counts in units of 100 ns, so the untouched 100,000 ns exposure of output 1 is
        // 1000, and the 200 ns phase of output 2 is 2.
        QCOMPARE(wire().exposure(0), 1000u);
        QCOMPARE(wire().period(1), 5u);
        QCOMPARE(wire().phase(1), 2u);
        QCOMPARE(responder.unexpected(), 0);
    }

    // Pictures for the documentation when ZOQ_SHOT_DIR names a folder.
    // Every text of both pages reads whole, a module in error with a long period on output 1.
    void textsFit_data() { textFitRows(); }
    void textsFit()
    {
        QFETCH(double, scale);
        QFETCH(int, dialogPt);
        Sizing sizing(scale, dialogPt);
        // At 2 Hz the period is 500 ms, which leaves room for an exposure of 400,000 µs, so the
        // label has to hold six digits besides the unit and the degrees.
        TimingRecord record = timingWith(FreqToPeriod(2), 400000000, 1000000, 2);
        record.setPeriod(1, FreqToPeriod(50000));
        record.setExposure(1, 12000);
        StatusBlock status = statusWith(1, MODULE_LUMO_CAMERA_HUB, 0x21);
        setSlotByte(status, 1, StatusBlock::SLOT_ERROR, 0xEE);
        HubCfg cfg;
        cfg[0] = 1;
        auto parent = viewStyledParent();
        HubCfgDialog dialog(cfg, record, status, parent.get());
        dialog.show();
        // The text is measured only once the window is on screen; before that, layout and fonts
        // may not have their final sizes.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY2(TextFit::Cut(&dialog).isEmpty(), qPrintable(TextFit::Report(&dialog)));
    }

    void screenshot()
    {
        // QSKIP leaves the function at once and reports the test as skipped, so an ordinary run
        // writes no file.
        if (!shotsWanted())
            QSKIP("set ZOQ_SHOT_DIR to write the pictures");
        // The pulses are placed to differ and to end inside their periods: 0 to 400 µs, 250 to
        // 500, 0 to 1000 of a 2000 µs period, and 600 to 800.
        TimingRecord record = timingWith(FreqToPeriod(1000), 400000, 0, 2);
        record.setExposure(1, 250000);
        record.setPhase(1, 250000);
        record.setPeriod(2, FreqToPeriod(500));
        record.setExposure(2, 1000000);
        record.setPhase(3, 600000);
        record.setExposure(3, 200000);
        StatusBlock status = statusWith(1, MODULE_LUMO_CAMERA_HUB, 0x21);
        HubCfg cfg;
        cfg[0] = 1;
        auto parent = viewStyledParent();
        HubCfgDialog dialog(cfg, record, status, parent.get());
        QTest::mouseClick(Child<QPushButton>(&dialog, "CamBtn2"), Qt::LeftButton);
        QVERIFY(saveShot(&dialog, QStringLiteral("hub-dialog.png")));
    }
};

ZOQ_TEST_MAIN(TestHubDialog)
#include "tst_hubdialog.moc"
