// The base dialog: its form by hub kind, the choice groups and what they emit, the trigger
// and gate values with their arrows and keypads, the timing steps and limits, the status
// page, and the road from a click on the base in the rack view to the bytes a hub receives.

#include "dialogs/BaseCfgDialog.h"
#include "dialogs/TouchPad.h"
#include "hub/model/DialogRecords.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/model/HubMath.h"
#include "hub/wire/TimingPolicy.h"
#include "support/ViewProbe.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestEnv.h"
#include "support/DialogKit.h"
#include "support/TestMain.h"
#include "support/TextFit.h"
#include "views/VXWindow.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <cstring>
#include <memory>

namespace {

using F = BaseCfg::Field;

// Drives BaseCfgDialog through its widgets, found by object name, and checks what it shows and
// what it emits. Most tests build their input with baseCfg, baseTiming and statusWith and pass it
// to a Harness, which keeps a copy of every record the dialog sends. A click that opens a keypad
// blocks, so its answer is queued on a ModalResponder beforehand. The tests near the end start
// HubSim, open the dialog from a VXWindow and follow a click to the datagrams the emulator
// recorded.
constexpr int Rack = 1, Mini = 12, TwelvePort = 20, AboveTwelve = 25;

// A base record as a hub on internal clock would give it.
BaseCfg baseCfg(int kind)
{
    // Sync source 0 goes with sync-out mode 1, the state in which frequency, exposure and phase of
    // the main output can be edited. Tests that start from an external source set both fields
    // themselves.
    BaseCfg r;
    r[F::Kind] = kind;
    r[F::SyncOutMode] = 1;
    return r;
}

// The base's timing record: main sync-out on channel 0, the external signal on channel 1.
TimingRecord baseTiming(quint32 period, quint32 exposure = 0, quint32 phase = 0, quint32 extExposure = 0,
                        quint32 extPhase = 0)
{
    // The record is cleared first because the setters below fill only some of its fields. Channel
    // 1 gets no period: the external signal has just an exposure and a phase here.
    TimingRecord t;
    t.clear();
    t.setPeriod(0, period);
    t.setExposure(0, exposure);
    t.setPhase(0, phase);
    t.setExposure(1, extExposure);
    t.setPhase(1, extPhase);
    // bytes the dialog has no business with travel back as they came
    for (int i = TimingRecord::UNUSED; i < TIMING_RECORD_SIZE; ++i)
        t.bytes[i] = quint8(i);
    // Each filler byte holds the low eight bits of its own offset, so a byte that is cleared,
    // shifted or swapped shows up in a later memcmp.
    return t;
}

StatusBlock statusWith(const QList<int> &moduleTypes = {})
{
    // The position in the list is the slot number. Slots past its end keep the cleared value 0,
    // which the dialog treats as an empty slot.
    StatusBlock s;
    s.clear();
    for (int slot = 0; slot < moduleTypes.size(); ++slot)
        s.bytes[StatusBlock::slotOffset(slot)] = quint8(moduleTypes[slot]);
    return s;
}

// One dialog with everything it emitted, copied during the call as the views do.
class Harness
{
public:
    // The dialog receives addresses, and many tests pass temporaries that are gone once the
    // constructor returns. The tests therefore count on the dialog keeping copies of its own.
    Harness(const BaseCfg &cfg, const TimingRecord &timing = baseTiming(10000000),
            const StatusBlock &status = statusWith(), QWidget *parent = nullptr)
        : dialog(&cfg, &timing, &status, parent)
    {
        // The signal carries an untyped pointer to a BaseCfg. Dereferencing it here stores the
        // record by value, so later edits in the dialog do not change what was collected.
        QObject::connect(&dialog, &BaseCfgDialog::baseConfigure,
                         [this](void *p) { settings << *static_cast<BaseCfg *>(p); });
        QObject::connect(&dialog, &BaseCfgDialog::baseTimeConfigure, [this](int slot, void *p) {
            slotNumbers << slot;
            timings << *static_cast<TimingRecord *>(p);
        });
    }

    template <class T = QWidget>
    T *w(const QString &name)
    {
        return ViewProbe::Child<T>(&dialog, name);
    }
    QPushButton *button(const QString &name) { return w<QPushButton>(name); }
    QString text(const QString &name) { return w<QLabel>(name)->text(); }
    void click(const QString &name) { QTest::mouseClick(w(name), Qt::LeftButton); }
    bool checked(const QString &name) { return button(name)->isChecked(); }
    bool enabled(const QString &name) { return w(name)->isEnabled(); }
    QString status(const QString &row)
    {
        // Rows are looked up by their text because the same value sits in different rows for
        // different hub kinds. An unknown name ends the whole test program, so a misspelt row
        // cannot pass as an empty value.
        auto *table = w<QTableWidget>(QStringLiteral("StsTbl"));
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == row)
                return table->item(r, 1)->text();
        qFatal("no status row %s", qPrintable(row));
        return QString();
    }
    QStringList column(int c)
    {
        auto *table = w<QTableWidget>(QStringLiteral("StsTbl"));
        QStringList texts;
        for (int r = 0; r < table->rowCount(); ++r)
            texts << table->item(r, c)->text();
        return texts;
    }
    quint32 period() const { return dialog.Timing().period(0); }

    BaseCfgDialog dialog;
    QList<BaseCfg> settings;
    QList<int> slotNumbers;
    QList<TimingRecord> timings;
};

// Answers the next keypad: remembers its title and the value it opened with, then types.
struct PadAnswer
{
    QString title;
    int opened = -1;
};

// Has to be called before the click that opens the keypad, since that click does not return until
// the keypad is closed. The digits are copied into the handler, but seen is a plain pointer and
// must outlive the click.
void typeOnNextPad(ModalResponder &responder, const QString &digits, PadAnswer *seen = nullptr)
{
    responder.expectDialog([digits, seen](QDialog *dialog) {
        auto *pad = qobject_cast<TouchPad *>(dialog);
        if (!pad)
            qFatal("expected the keypad, got %s", dialog->metaObject()->className());
        if (seen) {
            seen->title = pad->windowTitle();
            seen->opened = pad->Value();
        }
        // C empties the display first, so the digits replace the opening value instead of being
        // appended to it.
        QTest::mouseClick(pad->findChild<QPushButton *>(QStringLiteral("Btn_C")), Qt::LeftButton);
        for (QChar d : digits)
            QTest::mouseClick(pad->findChild<QPushButton *>(QStringLiteral("Btn_") + d), Qt::LeftButton);
        // 1 closes the keypad as accepted. A result of 0 stands for closing it without a new
        // value, as unchangedKeypad uses it.
        return 1;
    });
}

using Fields = QMap<int, int>;

// Flattening the record into a list lets one QCOMPARE cover all the fields, so a test also notices
// a change in a field it did not mean to touch.
QList<qint32> values(const BaseCfg &r)
{
    QList<qint32> v;
    for (int i = 0; i < BaseCfg::Count; ++i)
        v << r[i];
    return v;
}

// ---- the emulated hubs of the end-to-end cases ------------------------------------------

const char *const hubAddress = "127.0.0.2";

// Address, serial number and name repeat those in hubSet, so the window and the emulator speak of
// the same hub.
HubInfo hubInfo(int kind) { return TestEnv::emulatedHub(quint32(kind), hubAddress, 12345678, "Rig 1"); }

// Internal clock, 100 Hz on the main sync out, gate off.
QByteArray hubSet(int kind, const QJsonObject &base = {})
{
    // A period of 10,000,000 ns is 100 Hz. "living" is off so that the status does not drift while
    // a test compares it.
    QJsonObject hub{{"address", hubAddress}, {"kind", kind}, {"serial", 12345678}, {"name", "Rig 1"},
                    {"living", false},
                    {"config", QJsonObject{{"patch", QJsonObject{{"2", 0}, {"3", 0}, {"4", 0}, {"5", 0}}}}},
                    {"timing", QJsonArray{QJsonObject{{"channels", QJsonArray{QJsonObject{
                                              {"periodNs", 10000000}, {"exposureNs", 5000000}, {"phaseNs", 0}}}}}}}};
    // Kinds below 10 get a list of modules, here type 1, an empty slot written as null, and type
    // 3. Of the kinds used here that is the rack hub alone.
    if (kind < 10)
        hub.insert(QStringLiteral("modules"), QJsonArray{1, QJsonValue(), 3});
    if (!base.isEmpty())
        hub.insert(QStringLiteral("base"), base);
    return QJsonDocument(QJsonObject{{"hubs", QJsonArray{hub}}}).toJson(QJsonDocument::Compact);
}

// The pointer leads into the record's own bytes, past the header, so the record has to stay alive
// while it is used.
const quint8 *payload(const HubSim::Record &r)
{
    return reinterpret_cast<const quint8 *>(r.bytes.constData()) + HDR_PAYLOAD;
}

bool lastConfigHas(const HubSim &sim, int offset, int value)
{
    // Only the newest datagram counts, so a value that was sent and then overwritten does not
    // match. With nothing sent yet the answer is false, which lets the function serve as a
    // condition to poll.
    const auto sent = sim.records(CMD_SET_CONFIG);
    return !sent.isEmpty() && payload(sent.last())[offset] == value;
}

} // namespace

class TestBaseDialog : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test and data row, after a failed one too, so a test may leave early
    // without passing its scale or style on to the next.
    void cleanup()
    {
        hubApp->scale = 1.0;
        ViewProbe::UseProgramStyle(false);
    }

    // ---- the form ---------------------------------------------------------------------

    // Titles, size and place, and every widget inside its page for each variant of the form.
    void form_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("rack") << Rack;
        QTest::newRow("mini") << Mini;
        QTest::newRow("twelve-port") << TwelvePort;
        QTest::newRow("above twelve-port") << AboveTwelve;
    }

    void form()
    {
        QFETCH(int, kind);
        // the program's own style, whose tabs and frames take their own room
        QVERIFY(ViewProbe::UseProgramStyle(true));
        QWidget view;
        view.setGeometry(100, 20, 640, 538);
        // The dialog gets a parent with a known geometry, because its position is derived from the
        // parent's.
        Harness h(baseCfg(kind), baseTiming(10000000), statusWith(), &view);
        BaseCfgDialog &d = h.dialog;
        QCOMPARE(d.objectName(), QStringLiteral("BaseCfgDialog"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Base"));
        QCOMPARE(d.size(), QSize(475, 460));
        QCOMPARE(d.minimumSize(), d.maximumSize());
        // Centred and 20 px lower: x = 100 + 82 = 182 and y = 20 + 39 + 20 = 79, with the odd half
        // pixel of 165 / 2 dropped.
        QCOMPARE(d.pos(), QPoint(100 + (640 - 475) / 2, 20 + (538 - 460) / 2 + 20));
        QCOMPARE(h.text("Title"), QStringLiteral("<p align=center><font color=#FFAA34><b>Base</b></font></p>"));

        auto *tabs = h.w<QTabWidget>(QStringLiteral("Tab"));
        QCOMPARE(tabs->currentIndex(), 0);
        const QStringList titles{"  Sync In  ", "  Sync Out  ", "  Trigger  ", "  Misc  ", "  Status  "};
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(tabs->widget(i)->objectName(), QStringLiteral("Tab%1").arg(i + 1));
            QCOMPARE(tabs->tabText(i), titles[i]);
        }

        // Shown, every widget of every page lies inside its parent and the tabs fit their bar.
        d.show();
        // Positions inside the pages are final once the window has been shown, so the geometry
        // checks wait for that.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        for (int i = 0; i < tabs->count(); ++i) {
            // Widgets on a page that is not current are not visible to the dialog, and the loop
            // below would skip them all.
            tabs->setCurrentIndex(i);
            QVERIFY(tabs->tabBar()->tabRect(i).right() < tabs->width());
            for (QWidget *child : tabs->widget(i)->findChildren<QWidget *>()) {
                // Left out are widgets hidden for this hub kind, the inner parts of scroll areas
                // and tables, and helpers that Qt creates itself, which have no name or one
                // starting with "qt_".
                if (!child->isVisibleTo(&d) || child->parentWidget()->inherits("QAbstractScrollArea") ||
                    child->parentWidget()->inherits("QTableView") || !child->objectName().size() ||
                    child->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                // A child's geometry is given in its parent's coordinates, so it is compared with
                // the parent's rect(), which starts at 0,0.
                QVERIFY2(child->parentWidget()->rect().contains(child->geometry()),
                         qPrintable(QStringLiteral("%1 %2,%3 %4x%5 in %6x%7").arg(child->objectName()).arg(child->x()).arg(child->y()).arg(child->width()).arg(child->height()).arg(child->parentWidget()->width()).arg(child->parentWidget()->height())));
            }
        }
        // No button answers the Return key: a keyboard must not apply or re-send anything.
        for (QPushButton *b : d.findChildren<QPushButton *>())
            QVERIFY2(!b->autoDefault() && !b->isDefault(), qPrintable(b->objectName()));
        d.hide();
    }

    // Scaled as a whole, the status rows and columns included.
    void scaled()
    {
        hubApp->scale = 1.5;
        Harness h(baseCfg(Rack));
        // 475 x 1.5 = 712.5 rounds up to 713, and 460 x 1.5 is 690.
        QCOMPARE(h.dialog.size(), QSize(713, 690));
        QCOMPARE(h.dialog.minimumSize(), QSize(713, 690));
        auto *table = h.w<QTableWidget>(QStringLiteral("StsTbl"));
        QCOMPARE(table->width(), 674);
        // Row 18 is the last of the 19 rows, and 24 px scale to 36. The columns follow the scaled
        // width: half of 674 is 337, and the second one is 4 px narrower, a gap that is not
        // scaled.
        QCOMPARE(table->rowHeight(18), 36);
        QCOMPARE(table->columnWidth(0), 337);
        QCOMPARE(table->columnWidth(1), 333);
    }

    // The external sync buttons by hub kind; the gate group and the motion trigger.
    void variants_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("modules");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("enabled");
        QTest::addColumn<bool>("gate");
        QTest::addColumn<bool>("motion");
        QTest::addColumn<int>("statusRows");
        QTest::newRow("rack: camera hub, empty slot, light controller")
            << Rack << QList<int>{1, 0, 3}
            << QStringList{"Main\nSync In", "Slot A (Lumo)\nSync Out", "Slot B\nSync Out", "Slot C (LED)\nSync Out"}
            << QList<bool>{true, true, false, true} << false << true << 19;
        // Types 4 and 6 leave the button with the plain slot name and disabled, just like an empty
        // slot, although a module is present.
        QTest::newRow("rack: Vira hub, server, battery")
            << Rack << QList<int>{2, 4, 6}
            << QStringList{"Main\nSync In", "Slot A (VIRA)\nSync Out", "Slot B\nSync Out", "Slot C\nSync Out"}
            << QList<bool>{true, true, false, false} << false << true << 19;
        // On a rack hub the main input is the first of these four buttons, on the other kinds the
        // last. Btn4_9 is therefore slot C in one case and the main sync input in the other, while
        // both store sync source 8.
        const QStringList channels{"Channel 1", "Channel 2", "Channel 3", "Main\nSync In"};
        QTest::newRow("mini hub") << Mini << QList<int>{20, 21, 22} << channels << QList<bool>{true, true, true, true}
                                  << false << true << 19;
        QTest::newRow("twelve-port hub") << TwelvePort << QList<int>{30, 30, 30} << channels
                                         << QList<bool>{false, false, false, true} << true << false << 14;
        // Kinds above the twelve-port hub share its buttons and its short status list but show no
        // gate group.
        QTest::newRow("kind above twelve-port") << AboveTwelve << QList<int>{1, 2, 3} << channels
                                                << QList<bool>{false, false, false, true} << false << false << 14;
    }

    void variants()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, modules);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, enabled);
        QFETCH(bool, gate);
        QFETCH(bool, motion);
        QFETCH(int, statusRows);
        BaseCfg cfg = baseCfg(kind);
        // Stored as on for every kind, so the rows without a motion trigger show that the dialog
        // then marks neither button, whatever the record says.
        cfg[F::MotionTrigger] = 1;
        Harness h(cfg, baseTiming(10000000), statusWith(modules));
        for (int i = 0; i < 4; ++i) {
            const QString name = QStringLiteral("Btn4_%1").arg(i + 6);
            QCOMPARE(h.button(name)->text(), texts[i]);
            QCOMPARE(h.enabled(name), enabled[i]);
        }
        // The dialog is not shown in this test, so isVisible() would be false for everything.
        // isHidden() tells whether the group itself was hidden.
        QCOMPARE(!h.w(QStringLiteral("GateWidget"))->isHidden(), gate);
        QCOMPARE(h.enabled("Btn8_1"), motion);
        QCOMPARE(h.enabled("Btn8_2"), motion);
        QCOMPARE(h.checked("Btn8_2"), motion);
        QCOMPARE(h.w<QTableWidget>(QStringLiteral("StsTbl"))->rowCount(), statusRows);

        // Where there is no motion trigger, neither its buttons nor anything else choose one.
        h.click("Btn9_2");
        QCOMPARE(h.checked("Btn8_1"), false);
        // The click on the clone mode updates the dialog, and that must not bring up a motion mark
        // which the hub kind does not have.
        QCOMPARE(h.checked("Btn8_2"), motion);
    }

    // ---- choice groups ----------------------------------------------------------------

    // Groups that send the whole record at once; a click on the checked button sends it again.
    void immediateGroups_data()
    {
        QTest::addColumn<int>("source");   // sync source to start from
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("group");
        const QStringList boot{"Btn7_1", "Btn7_2"};
        // Clicking the button that is already checked still sends the record, so the operator can
        // repeat a setting the hub may have missed.
        QTest::newRow("checked Reset again") << 0 << "Btn7_1" << int(F::BootOption) << 0 << boot;
        QTest::newRow("read from flash") << 0 << "Btn7_2" << int(F::BootOption) << 1 << boot;
        QTest::newRow("clone on") << 0 << "Btn9_2" << int(F::CloneMode) << 1 << QStringList{"Btn9_1", "Btn9_2"};
        QTest::newRow("motion on") << 0 << "Btn8_2" << int(F::MotionTrigger) << 1 << QStringList{"Btn8_1", "Btn8_2"};
        QTest::newRow("PTP from IRIG") << 0 << "Btn6_2" << int(F::PtpTimeSource) << 1 << QStringList{"Btn6_1", "Btn6_2"};
        // The signal mode buttons work with an external source only, so this row starts from
        // source 6 rather than 0. Btn4_1 to Btn4_9 stand for the sources 0 to 8.
        QTest::newRow("pulse low") << 6 << "Btn10_4" << int(F::ExtSyncMode) << 3
                                   << QStringList{"Btn10_1", "Btn10_2", "Btn10_3", "Btn10_4"};
        QTest::newRow("IEEE-1588") << 0 << "Btn4_4" << int(F::SyncSource) << 3
                                   << QStringList{"Btn4_1", "Btn4_2", "Btn4_3", "Btn4_4", "Btn4_5"};
        QTest::newRow("sync-out mode re-sent") << 0 << "BtnSO2" << int(F::SyncOutMode) << 1
                                               << QStringList{"BtnSO1", "BtnSO2"};
    }

    void immediateGroups()
    {
        QFETCH(int, source);
        QFETCH(QString, name);
        QFETCH(int, field);
        QFETCH(int, value);
        QFETCH(QStringList, group);
        BaseCfg cfg = baseCfg(Rack);
        cfg[F::SyncSource] = source;
        // Sources 0 to 4 go with mode 1 and higher ones with mode 0. Starting from a matching pair
        // keeps the dialog from correcting the mode, which would add a second changed field to the
        // record.
        cfg[F::SyncOutMode] = source < 5 ? 1 : 0;
        cfg[F::ShockThreshold] = 7; // as read: travels back as it came
        Harness h(cfg, baseTiming(10000000), statusWith({1, 1, 1}));
        h.click(name);
        QCOMPARE(h.settings.size(), 1);
        // The expectation is the input with one field replaced, so the comparison covers the
        // untouched fields too, among them the threshold of 7.
        BaseCfg expected = cfg;
        expected[field] = value;
        QCOMPARE(values(h.settings.first()), values(expected));
        for (const QString &b : group)
            QCOMPARE(h.checked(b), b == name);
        QVERIFY(h.timings.isEmpty());
    }

    // The sync source decides the sync-out mode and what else can be set.
    void enablingRules_data()
    {
        QTest::addColumn<int>("mode");        // external sync mode before the click
        QTest::addColumn<QString>("source");  // button clicked
        QTest::addColumn<int>("field1");
        QTest::addColumn<int>("field3");
        QTest::addColumn<bool>("extMode");    // sync mode buttons, external phase
        QTest::addColumn<bool>("extExposure");
        QTest::newRow("external 1 PPS") << 0 << "Btn4_5" << 4 << 1 << false << false;
        // Modes 0 and 1 react to an edge and need an exposure; modes 2 and 3 follow the pulse
        // itself, so the exposure is disabled while the phase stays editable.
        QTest::newRow("main sync in, edge low") << 1 << "Btn4_6" << 5 << 0 << true << true;
        QTest::newRow("slot C, pulse high") << 2 << "Btn4_9" << 8 << 0 << true << false;
        QTest::newRow("GPS") << 2 << "Btn4_2" << 1 << 1 << false << false;
    }

    void enablingRules()
    {
        QFETCH(int, mode);
        QFETCH(QString, source);
        QFETCH(int, field3);
        QFETCH(bool, extMode);
        QFETCH(bool, extExposure);
        BaseCfg cfg = baseCfg(Rack);
        cfg[F::ExtSyncMode] = mode;
        // start from the opposite side, so every rule has to change something
        const bool toExternal = source >= QLatin1String("Btn4_6");
        // The names have the same length and differ in the last digit, so comparing them as text
        // sorts them by number: Btn4_6 and later are the external sources.
        cfg[F::SyncSource] = toExternal ? 0 : 5;
        cfg[F::SyncOutMode] = toExternal ? 1 : 0;
        Harness h(cfg, baseTiming(10000000), statusWith({1, 2, 3}));
        h.click(source);

        QCOMPARE(h.settings.size(), 1);
        QTEST(h.settings.first()[F::SyncSource], "field1");
        QCOMPARE(h.settings.first()[F::SyncOutMode], field3);
        const bool configurable = field3 == 1;
        QCOMPARE(h.checked("BtnSO2"), configurable);
        // The mode that does not fit the source is disabled and not just unchecked, so the two
        // fields cannot be set to contradict each other by a click.
        QCOMPARE(h.enabled("BtnSO2"), configurable);
        QCOMPARE(h.checked("BtnSO1"), !configurable);
        QCOMPARE(h.enabled("BtnSO1"), !configurable);
        for (const char *name : {"TLbl1", "TLbl2", "TLbl3", "TBtnF1_Mi", "TBtnF1_Lb", "TBtnF1_Pl", "TBtnW1_Mi",
                                 "TBtnW1_Lb", "TBtnW1_Pl", "TBtnD1_Mi", "TBtnD1_Lb", "TBtnD1_Pl"})
            QVERIFY2(h.enabled(name) == configurable, name);
        for (const char *name : {"Btn10_1", "Btn10_2", "Btn10_3", "Btn10_4", "TLbl5", "TBtnD2_Mi", "TBtnD2_Lb",
                                 "TBtnD2_Pl"})
            QVERIFY2(h.enabled(name) == extMode, name);
        for (const char *name : {"TLbl4", "TBtnW2_Mi", "TBtnW2_Lb", "TBtnW2_Pl"})
            QVERIFY2(h.enabled(name) == extExposure, name);

        // The mode of the signal switches the exposure on and off by itself.
        if (extMode) {
            // Clicks a mode of the other sort: pulse when the exposure was enabled, edge when it
            // was not. Its state has to flip, and the mode is sent as a second record.
            h.click(extExposure ? "Btn10_3" : "Btn10_1");
            QCOMPARE(h.enabled("TBtnW2_Lb"), !extExposure);
            QCOMPARE(h.settings.size(), 2);
        }
    }

    // ---- trigger tab ------------------------------------------------------------------

    void thresholdArrowsWrap()
    {
        BaseCfg cfg = baseCfg(Rack);
        cfg[F::ShockDuration] = 80;
        Harness h(cfg);
        QCOMPARE(h.text("Btn2_Lbl"), QStringLiteral("OFF"));
        QVERIFY(h.checked("Btn1_1"));

        // Minus at 0 wraps to 255, and 255 x 780 milli-g is 198.900 g. The on/off field follows
        // the threshold without a click on On.
        h.click("Btn2_Mi");
        QCOMPARE(h.dialog.Settings()[F::ShockThreshold], 255);
        QCOMPARE(h.text("Btn2_Lbl"), QStringLiteral("198.900 g"));
        QCOMPARE(h.dialog.Settings()[F::ImpactOn], 1);
        QVERIFY(h.checked("Btn1_2") && !h.checked("Btn1_1"));

        h.click("Btn2_Pl");
        QCOMPARE(h.dialog.Settings()[F::ShockThreshold], 0);
        QCOMPARE(h.text("Btn2_Lbl"), QStringLiteral("OFF"));
        // The duration is still 80 at this point, so a threshold of 0 alone is enough to switch
        // the trigger off.
        QCOMPARE(h.dialog.Settings()[F::ImpactOn], 0);
        QVERIFY(h.checked("Btn1_1") && !h.checked("Btn1_2"));

        // The duration row wraps the same way and shows microseconds.
        h.click("Btn3_Pl");
        // One step above 80 is 81, and 81 x 625 is 50625.
        QCOMPARE(h.text("Btn3_Lbl"), QStringLiteral("50625 \u00B5s"));
        // 81 clicks lead from 81 down to 0, and the 82nd wraps to 255.
        for (int i = 0; i < 82; ++i)
            h.click("Btn3_Mi");
        QCOMPARE(h.dialog.Settings()[F::ShockDuration], 255);
        // None of the many clicks has sent anything, since this group waits for its Apply button.
        QVERIFY(h.settings.isEmpty());
    }

    void impactKeypads_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("opened");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        // the threshold opens with 10 x 780 milli-g, the duration with 10 x 625 us
        QTest::newRow("1000 milli-g") << "Btn2_Lbl" << "1000" << "Threshold" << 7800 << 1 << "0.780 g";
        // Typed values are divided by the unit and the rest is dropped: 1000 / 780 stores 1, shown
        // as 0.780 g, and 500 / 780 stores 0, which is off.
        QTest::newRow("500 milli-g is off") << "Btn2_Lbl" << "500" << "Threshold" << 7800 << 0 << "OFF";
        // 199680 / 780 is exactly 256, one more than the field may hold, so it is stored as 255.
        // For the duration 160000 / 625 meets the same limit.
        QTest::newRow("199680 milli-g is the top") << "Btn2_Lbl" << "199680" << "Threshold" << 7800 << 255 << "198.900 g";
        QTest::newRow("far above the top") << "Btn2_Lbl" << "999999999" << "Threshold" << 7800 << 255 << "198.900 g";
        QTest::newRow("1000 us") << "Btn3_Lbl" << "1000" << "Max Time" << 6250 << 1 << "625 \u00B5s";
        QTest::newRow("duration above the top") << "Btn3_Lbl" << "160000" << "Max Time" << 6250 << 255 << "159375 \u00B5s";
    }

    void impactKeypads()
    {
        QFETCH(QString, label);
        QFETCH(QString, typed);
        QFETCH(int, stored);
        BaseCfg cfg = baseCfg(Rack);
        // Both values start at 10, so the keypad has to open with 7800 for the threshold and 6250
        // for the duration: the real quantity, not the stored number.
        cfg[F::ImpactOn] = 1;
        cfg[F::ShockThreshold] = 10;
        cfg[F::ShockDuration] = 10;
        Harness h(cfg);
        ModalResponder responder;
        PadAnswer pad;
        typeOnNextPad(responder, typed, &pad);
        h.click(label);
        QCOMPARE(responder.unexpected(), 0);
        QTEST(pad.title, "title");
        QTEST(pad.opened, "opened");
        const int field = label == QLatin1String("Btn2_Lbl") ? F::ShockThreshold : F::ShockDuration;
        QCOMPARE(h.dialog.Settings()[field], stored);
        QTEST(h.text(label), "shown");
        // The on/off field and its button follow what the keypad stored, so typing a threshold too
        // small for one step switches the trigger off.
        QCOMPARE(h.dialog.Settings()[F::ImpactOn], stored != 0 ? 1 : 0);
        QCOMPARE(h.checked("Btn1_2"), stored != 0);
        QVERIFY(h.settings.isEmpty());
    }

    // On fills what is off with the usual values; nothing leaves before "Apply", and closing
    // without it sends nothing at all.
    void backupTriggerAndApply()
    {
        BaseCfg cfg = baseCfg(Rack);
        {
            Harness h(cfg);
            h.click("Btn1_2");
            // The usual values are 128 and 80: 128 x 780 milli-g is 99.840 g and 80 x 625 is
            // 50000.
            QCOMPARE(h.text("Btn2_Lbl"), QStringLiteral("99.840 g"));
            QCOMPARE(h.text("Btn3_Lbl"), QStringLiteral("50000 \u00B5s"));
            QVERIFY(h.checked("Btn1_2"));
            h.click("Btn2_Pl");
            QVERIFY(h.settings.isEmpty());
            h.click("BtnImpApply");
            QCOMPARE(h.settings.size(), 1);
            QCOMPARE(h.settings.first()[F::ImpactOn], 1);
            // 128 plus the one click on the arrow: Apply sends the value as edited, not the one
            // that On filled in.
            QCOMPARE(h.settings.first()[F::ShockThreshold], 129);
            QCOMPARE(h.settings.first()[F::ShockDuration], 80);

            h.click("Btn1_1");
            QCOMPARE(h.dialog.Settings()[F::ShockThreshold], 0);
            QCOMPARE(h.dialog.Settings()[F::ShockDuration], 0);
            QCOMPARE(h.text("Btn3_Lbl"), QStringLiteral("OFF"));
            // Escape closes the dialog with the trigger switched off on screen but not applied, so
            // the count of sent records must stay at 1.
            QTest::keyClick(&h.dialog, Qt::Key_Escape);
            QCOMPARE(h.settings.size(), 1);
        }
        // On replaces only what is 0: a threshold of 5 stays while the missing duration becomes
        // 80.
        cfg[F::ShockThreshold] = 5;
        Harness h(cfg);
        h.click("Btn1_2");
        QCOMPARE(h.dialog.Settings()[F::ShockThreshold], 5);
        QCOMPARE(h.dialog.Settings()[F::ShockDuration], 80);
        h.dialog.reject();
        QVERIFY(h.settings.isEmpty());
    }

    // Edits of the impact and gate groups wait for their own "Apply": an instant choice in
    // between sends them as last applied and leaves them on screen, Apply then sends them, and
    // the next instant choice carries them.
    void pendingEditsStayBehind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("edits");  // clicked before the instant choice, no Apply
        QTest::addColumn<Fields>("pending");     // what they put on screen
        QTest::addColumn<QString>("instant");
        QTest::addColumn<Fields>("chosen");      // what the instant choice sets
        QTest::addColumn<QString>("apply");
        // The arrow moves the threshold from 5 to 6 on screen. The click on GPS has to send source
        // 1 together with the old 5, and Apply then sends the 6.
        QTest::newRow("threshold 5 to 6, then GPS")
            << Rack << QStringList{"Btn2_Pl"} << Fields{{F::ShockThreshold, 6}} << "Btn4_2"
            << Fields{{F::SyncSource, 1}} << "BtnImpApply";
        QTest::newRow("threshold and duration, then motion trigger")
            << Rack << QStringList{"Btn2_Pl", "Btn3_Mi"} << Fields{{F::ShockThreshold, 6}, {F::ShockDuration, 79}}
            << "Btn8_2" << Fields{{F::MotionTrigger, 1}} << "BtnImpApply";
        // Off clears three fields at once, so all three have to be held back together; sending one
        // of them early would leave the hub with a mixed state.
        QTest::newRow("backup trigger off, then boot option")
            << Mini << QStringList{"Btn1_1"}
            << Fields{{F::ImpactOn, 0}, {F::ShockThreshold, 0}, {F::ShockDuration, 0}} << "Btn7_2"
            << Fields{{F::BootOption, 1}} << "BtnImpApply";
        QTest::newRow("threshold, then clone mode") << Mini << QStringList{"Btn2_Mi"} << Fields{{F::ShockThreshold, 4}}
                                                    << "Btn9_2" << Fields{{F::CloneMode, 1}} << "BtnImpApply";
        // The chosen mode is the one already set, so the record sent is the last applied one
        // without any change, even though an edit is waiting.
        QTest::newRow("threshold, then the sync-out mode re-sent")
            << Rack << QStringList{"Btn2_Pl"} << Fields{{F::ShockThreshold, 6}} << "BtnSO2"
            << Fields{{F::SyncOutMode, 1}} << "BtnImpApply";
        // Source 8 is external and takes the sync-out mode to 0 with it, so one click changes two
        // fields. The time is edited before the mode because mode 2 disables its arrows.
        QTest::newRow("gate time and mode, then main sync in")
            << TwelvePort << QStringList{"BtnGTimePl", "BtnG3"} << Fields{{F::GateTime, 31}, {F::GateMode, 2}}
            << "Btn4_9" << Fields{{F::SyncSource, 8}, {F::SyncOutMode, 0}} << "BtnGApply";
        QTest::newRow("gate time, then PTP source")
            << TwelvePort << QStringList{"BtnGTimeMi"} << Fields{{F::GateTime, 29}} << "Btn6_2"
            << Fields{{F::PtpTimeSource, 1}} << "BtnGApply";
        // each Apply takes its own group only
        QTest::newRow("gate and threshold, impact applied")
            << TwelvePort << QStringList{"BtnGTimePl", "Btn2_Pl"} << Fields{{F::GateTime, 31}, {F::ShockThreshold, 6}}
            << "Btn7_2" << Fields{{F::BootOption, 1}} << "BtnImpApply";
        QTest::newRow("gate and threshold, gate applied")
            << TwelvePort << QStringList{"BtnGTimePl", "Btn2_Pl"} << Fields{{F::GateTime, 31}, {F::ShockThreshold, 6}}
            << "Btn9_2" << Fields{{F::CloneMode, 1}} << "BtnGApply";
    }

    void pendingEditsStayBehind()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, edits);
        QFETCH(Fields, pending);
        QFETCH(QString, instant);
        QFETCH(Fields, chosen);
        QFETCH(QString, apply);
        // These values play the part of what the hub holds. They differ from every pending value
        // in the rows, which the check after Apply relies on.
        BaseCfg cfg = baseCfg(kind);
        cfg[F::ImpactOn] = 1;
        cfg[F::ShockThreshold] = 5;
        cfg[F::ShockDuration] = 80;
        if (kind == TwelvePort) {
            cfg[F::GateMode] = 1;
            cfg[F::GateTime] = 30;
        }
        Harness h(cfg, baseTiming(10000000), statusWith({1, 1, 1}));
        for (const QString &edit : edits)
            h.click(edit);
        for (auto it = pending.begin(); it != pending.end(); ++it)
            QCOMPARE(h.dialog.Settings()[it.key()], it.value());
        QVERIFY(h.settings.isEmpty());

        // What the pending groups show, to be found unchanged after the instant choice.
        const QStringList shownNames{"Btn2_Lbl", "Btn3_Lbl", "LblGTime"};
        const QStringList markNames{"Btn1_1", "Btn1_2", "BtnG1", "BtnG2", "BtnG3"};
        // Records the texts of the pending groups and, for each of their buttons, whether it is
        // checked and enabled. An instant choice that redrew the page from the last applied values
        // would show up here.
        auto screen = [&] {
            QStringList texts;
            for (const QString &n : shownNames)
                texts << h.text(n);
            for (const QString &n : markNames)
                texts << QString::number(h.checked(n)) + QString::number(h.enabled(n));
            return texts;
        };
        const QStringList before = screen();

        h.click(instant);
        QCOMPARE(h.settings.size(), 1);
        // The expected record starts from cfg and not from the dialog's settings, because those
        // already contain the pending edits.
        BaseCfg sent = cfg;
        for (auto it = chosen.begin(); it != chosen.end(); ++it)
            sent[it.key()] = it.value();
        QCOMPARE(values(h.settings.last()), values(sent));
        QCOMPARE(screen(), before);
        for (auto it = pending.begin(); it != pending.end(); ++it)
            QCOMPARE(h.dialog.Settings()[it.key()], it.value());
        QCOMPARE(h.checked(instant), true);

        // Apply sends its own group's edits and nothing of the other group's.
        const QList<int> group = apply == QLatin1String("BtnImpApply")
            ? QList<int>{F::ImpactOn, F::ShockThreshold, F::ShockDuration}
            : QList<int>{F::GateMode, F::GateTime};
        h.click(apply);
        QCOMPARE(h.settings.size(), 2);
        // From here on sent carries the applied group's new values, while the other group's fields
        // keep their old ones.
        for (int field : group)
            sent[field] = h.dialog.Settings()[field];
        QCOMPARE(values(h.settings.last()), values(sent));
        // Each pending value differs from its starting value, so it may appear in the sent record
        // exactly when its field belongs to the applied group.
        for (auto it = pending.begin(); it != pending.end(); ++it)
            QCOMPARE(h.settings.last()[it.key()] == it.value(), group.contains(it.key()));

        // Applied values now travel with every instant choice.
        h.click(instant);
        QCOMPARE(h.settings.size(), 3);
        QCOMPARE(values(h.settings.last()), values(sent));
        QVERIFY(h.timings.isEmpty());
    }

    // ---- sync out: frequency, exposure, phase ------------------------------------------

    void frequencySteps_data()
    {
        QTest::addColumn<quint32>("period");
        QTest::addColumn<QString>("button");
        QTest::addColumn<quint32>("newPeriod");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("emitted");
        // The arrows walk through fixed frequencies, and the period is the rounded inverse:
        // 1,000,000,000 / 150 gives 6666667 ns and 1,000,000,000 / 90 gives 11111111 ns.
        QTest::newRow("100 Hz up") << 10000000u << "TBtnF1_Pl" << 6666667u << "150" << true;
        QTest::newRow("100 Hz down") << 10000000u << "TBtnF1_Mi" << 11111111u << "90" << true;
        QTest::newRow("3 Hz down") << 333333333u << "TBtnF1_Mi" << 500000000u << "2" << true;
        // 2 Hz is the lowest step, and nothing is sent there. At the top step of 50000 Hz the
        // unchanged value is sent, as the row further down shows.
        QTest::newRow("2 Hz down does nothing") << 500000000u << "TBtnF1_Mi" << 500000000u << "2" << false;
        QTest::newRow("below 2 Hz up") << 1000000000u << "TBtnF1_Pl" << 500000000u << "2" << true;
        QTest::newRow("50000 Hz up stays, still sent") << 20000u << "TBtnF1_Pl" << 20000u << "50000" << true;
        // 8333 ns is about 120000 Hz, above the highest step, so one click down lands on that
        // step. In the same way 125 Hz goes down to 100 in the next row.
        QTest::newRow("120000 Hz down") << 8333u << "TBtnF1_Mi" << 20000u << "50000" << true;
        QTest::newRow("between steps down") << 8000000u << "TBtnF1_Mi" << 10000000u << "100" << true;
    }

    void frequencySteps()
    {
        QFETCH(quint32, period);
        QFETCH(QString, button);
        QFETCH(quint32, newPeriod);
        QFETCH(bool, emitted);
        // Exposure and phase are small enough to fit under every new period in the rows, so the
        // limit tested in frequencyCapsTiming does not come into play.
        Harness h(baseCfg(Rack), baseTiming(period, 1000, 2000));
        h.click(button);
        QCOMPARE(h.period(), newPeriod);
        QTEST(h.text("TBtnF1_Lb"), "shown");
        QCOMPARE(h.timings.size(), emitted ? 1 : 0);
        if (emitted) {
            // The number sent along is 0 for the base's own timing record.
            QCOMPARE(h.slotNumbers.first(), 0);
            QCOMPARE(h.timings.first().period(0), newPeriod);
            // what the dialog does not edit travels back unchanged
            const TimingRecord original = baseTiming(period, 1000, 2000);
            QVERIFY(std::memcmp(h.timings.first().bytes + TimingRecord::UNUSED, original.bytes + TimingRecord::UNUSED,
                                TIMING_RECORD_SIZE - TimingRecord::UNUSED) == 0);
        }
        QVERIFY(h.settings.isEmpty());
    }

    // A higher frequency pulls the exposure and phase under the new period, less 1 us.
    void frequencyCapsTiming()
    {
        Harness h(baseCfg(Rack), baseTiming(10000000, 9000000, 7000000));
        h.click("TBtnF1_Pl");
        // The new period is 6666667 ns, less 1000 gives 6665667, and both former values lie above
        // it. The label drops fractions: 6665 whole microseconds and 359 of 359.9 degrees.
        QCOMPARE(h.dialog.Timing().exposure(0), 6665667u);
        QCOMPARE(h.dialog.Timing().phase(0), 6665667u);
        QCOMPARE(h.text("TBtnW1_Lb"), QStringLiteral("6665 \u00B5s\n(359\u00BA)"));
    }

    void frequencyKeypad_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<quint32>("period");
        QTest::addColumn<quint32>("exposure");
        QTest::addColumn<quint32>("phase");
        QTest::newRow("1 Hz is 2 Hz") << "1" << 500000000u << 5000000u << 9000000u;
        // The keypad reaches higher than the arrows, up to 250000 Hz or 4000 ns. The limit of the
        // period less 1000 ns then leaves 3000 for exposure and phase.
        QTest::newRow("300000 Hz is 250000 Hz") << "300000" << 4000u << 3000u << 3000u;
        QTest::newRow("1000 Hz") << "1000" << 1000000u << 999000u << 999000u;
    }

    void frequencyKeypad()
    {
        QFETCH(QString, typed);
        QFETCH(quint32, period);
        Harness h(baseCfg(Rack), baseTiming(10000000, 5000000, 9000000));
        ModalResponder responder;
        PadAnswer pad;
        typeOnNextPad(responder, typed, &pad);
        h.click("TBtnF1_Lb");
        QCOMPARE(pad.title, QStringLiteral("Frequency"));
        QCOMPARE(pad.opened, 100);
        QCOMPARE(h.period(), period);
        QTEST(quint32(h.dialog.Timing().exposure(0)), "exposure");
        QTEST(quint32(h.dialog.Timing().phase(0)), "phase");
        // One entry may change frequency, exposure and phase, yet it leaves as a single record.
        QCOMPARE(h.timings.size(), 1);
    }

    // The arrows take the exposure up to the full period (360 degrees); the keypad stops at the
    // period less one microsecond.
    void mainExposureLimits()
    {
        Harness h(baseCfg(Rack), baseTiming(10000000, 5000000, 1000));
        QCOMPARE(h.text("TBtnW1_Lb"), QStringLiteral("5000 \u00B5s\n(180\u00BA)"));
        // The arrow step is 2000 ns and the phase is 1000, so the subtraction has to stop at 0;
        // the unsigned value would otherwise wrap to more than four seconds.
        h.click("TBtnD1_Mi");
        QCOMPARE(h.dialog.Timing().phase(0), 0u);

        ModalResponder responder;
        typeOnNextPad(responder, QStringLiteral("20000"));
        h.click("TBtnW1_Lb");
        // 20000 typed exceeds the period of 10000 microseconds and becomes 9999. The next click on
        // the arrow still adds the last microsecond.
        QCOMPARE(h.dialog.Timing().exposure(0), 9999000u);
        QCOMPARE(h.text("TBtnW1_Lb"), QStringLiteral("9999 \u00B5s\n(359\u00BA)"));
        h.click("TBtnW1_Pl");
        QCOMPARE(h.dialog.Timing().exposure(0), 10000000u);
        QCOMPARE(h.text("TBtnW1_Lb"), QStringLiteral("10000 \u00B5s\n(360\u00BA)"));
        h.click("TBtnW1_Pl");
        QCOMPARE(h.dialog.Timing().exposure(0), 10000000u);
        // every edit is sent, also one that changed nothing
        QCOMPARE(h.timings.size(), 4);
        QCOMPARE(h.slotNumbers, QList<int>({0, 0, 0, 0}));
    }

    void externalTimingLimits()
    {
        BaseCfg cfg = baseCfg(Rack);
        cfg[F::SyncSource] = 5;
        cfg[F::SyncOutMode] = 0;
        // The exposure starts 1000 ns below its limit of 250000, less than one arrow step, so the
        // first click has to be cut short.
        Harness h(cfg, baseTiming(10000000, 0, 0, 249000, 1000));
        h.click("TBtnW2_Pl");
        QCOMPARE(h.dialog.Timing().exposure(1), 250000u);
        h.click("TBtnW2_Pl");
        QCOMPARE(h.dialog.Timing().exposure(1), 250000u);
        QCOMPARE(h.text("TBtnW2_Lb"), QStringLiteral("250 \u00B5s"));
        h.click("TBtnD2_Mi");
        QCOMPARE(h.dialog.Timing().phase(1), 0u);

        ModalResponder responder;
        PadAnswer pad;
        typeOnNextPad(responder, QStringLiteral("300"), &pad);
        h.click("TBtnD2_Lb");
        QCOMPARE(pad.title, QStringLiteral("Phase"));
        // 300 microseconds typed are cut to 250, the same limit as for the arrows; for the
        // external signal the two agree.
        QCOMPARE(h.dialog.Timing().phase(1), 250000u);
        QCOMPARE(h.text("TBtnD2_Lb"), QStringLiteral("250 \u00B5s"));
        QCOMPARE(h.timings.size(), 4);
        // the main sync out is not touched by the external values
        QCOMPARE(h.dialog.Timing().period(0), 10000000u);
    }

    // Times are unsigned 32-bit nanoseconds: past 2.147 s they still show, step and open the
    // keypad as the positive numbers they are.
    void largeTimes_data()
    {
        QTest::addColumn<quint32>("period");
        QTest::addColumn<quint32>("time");   // main and external exposure and phase
        QTest::addColumn<QString>("us");
        QTest::addColumn<QString>("degrees");
        QTest::addColumn<quint32>("plus");   // the main exposure after its plus arrow
        QTest::addColumn<quint32>("minus");  // the main phase after its minus arrow
        const quint32 top = 4294967295u;
        // At 0 the minus arrow leaves the phase at 0, while plus adds its step of 2000 ns.
        QTest::newRow("0") << 10000000u << 0u << "0" << "0" << 2000u << 0u;
        QTest::newRow("2,147,483,647") << top << 2147483647u << "2147483" << "179" << 2147485647u << 2147481647u;
        // This is the first value that would turn negative as a signed number. The angle is taken
        // from whole microseconds: 2147483 of 4294967 is just under one half, hence 179 and not
        // 180.
        QTest::newRow("2,147,483,648") << top << 2147483648u << "2147483" << "179" << 2147485648u << 2147481648u;
        // The exposure is far longer than the period. The plus arrow brings it down to the period,
        // 10000000, while the minus arrow on the phase simply subtracts its step.
        QTest::newRow("2,147,483,648 of 10 ms") << 10000000u << 2147483648u << "2147483" << "77309" << 10000000u
                                                << 2147481648u;
        // Adding 2000 to the largest 32-bit value would wrap round to a tiny exposure; it has to
        // stay at the period instead.
        QTest::newRow("4,294,967,295") << top << top << "4294967" << "360" << top << top - 2000;
    }

    void largeTimes()
    {
        QFETCH(quint32, period);
        QFETCH(quint32, time);
        QFETCH(QString, us);
        QFETCH(QString, degrees);
        Harness h(baseCfg(Rack), baseTiming(period, time, time, time, time));
        const QString main = us + QStringLiteral(" \u00B5s\n(") + degrees + QStringLiteral("\u00BA)");
        QCOMPARE(h.text("TBtnW1_Lb"), main);
        QCOMPARE(h.text("TBtnD1_Lb"), main);
        QCOMPARE(h.text("TBtnW2_Lb"), us + QStringLiteral(" \u00B5s"));
        QCOMPARE(h.text("TBtnD2_Lb"), us + QStringLiteral(" \u00B5s"));
        QVERIFY(!h.text("TBtnF1_Lb").startsWith(QLatin1Char('-')));

        h.click("TBtnW1_Pl");
        QTEST(quint32(h.dialog.Timing().exposure(0)), "plus");
        h.click("TBtnD1_Mi");
        QTEST(quint32(h.dialog.Timing().phase(0)), "minus");
        QCOMPARE(h.timings.size(), 2);

        // The keypad opens with the whole microseconds; a value typed back is stored in full.
        ModalResponder responder;
        PadAnswer pad;
        typeOnNextPad(responder, QStringLiteral("4294966"), &pad);
        // Read after the arrow was clicked, because the keypad opens with the current phase and
        // not with the one the row started from.
        const quint32 phase = h.dialog.Timing().phase(0);
        h.click("TBtnD1_Lb");
        QCOMPARE(responder.unexpected(), 0);
        QCOMPARE(qint64(pad.opened), qint64(phase / 1000));
        // The typed 4294966 microseconds meet the limit of the period less one microsecond: for a
        // period of 10 ms 9999000 ns are stored, for the longest period the full 4294966000.
        QCOMPARE(h.dialog.Timing().phase(0), qMin(4294966000u, (period / 1000 - 1) * 1000));
        QVERIFY(!h.text("TBtnD1_Lb").contains(QLatin1Char('-')));
    }

    // A keypad closed without a new value (untouched, or given back the number it opened
    // with) sends nothing and changes nothing, even where that number was rounded.
    void unchangedKeypad_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("retyped");  // null: closed without a key
        // Every label gets two rows. A null string stands for a keypad closed without a key,
        // anything else is typed in again.
        for (bool retype : {false, true}) {
            const char *how = retype ? ", same value typed" : ", closed untouched";
            auto row = [&](const char *name, int kind, const char *label, const char *digits) {
                QTest::newRow(qPrintable(QLatin1String(name) + QLatin1String(how)))
                    << kind << label << (retype ? QString::fromLatin1(digits) : QString());
            };
            // 10,000,001 ns shows as 100 Hz. Storing that 100 again would give 10,000,000 ns and
            // lose a nanosecond although the operator changed nothing.
            row("frequency of 10,000,001 ns", Rack, "TBtnF1_Lb", "100");
            // 1400 ns opens as 1 microsecond and would come back as 1000 ns.
            row("exposure of 1400 ns", Rack, "TBtnW1_Lb", "1");
            row("phase of 2,147,483,648 ns", Rack, "TBtnD1_Lb", "2147483");
            row("external exposure of 1400 ns", Rack, "TBtnW2_Lb", "1");
            // 300 microseconds exceed what may be typed. Retyping the number must not cut the
            // hub's value to 250 behind the operator's back.
            row("external phase above the limit", Rack, "TBtnD2_Lb", "300");
            row("threshold", Rack, "Btn2_Lbl", "3900");
            row("duration", Rack, "Btn3_Lbl", "0");
            row("gate time", TwelvePort, "LblGTime", "30");
        }
    }

    void unchangedKeypad()
    {
        QFETCH(int, kind);
        QFETCH(QString, label);
        QFETCH(QString, retyped);
        BaseCfg cfg = baseCfg(kind);
        cfg[F::SyncSource] = kind == TwelvePort ? 8 : 5;   // every time value can be edited
        // An external source together with mode 1 is a pair that a click on a source does not
        // produce. It enables the main and the external values at once, so one setup serves all
        // the rows.
        cfg[F::SyncOutMode] = 1;
        // as a hub may hold it: the on/off bit does not follow the values
        cfg[F::ImpactOn] = 1;
        // The duration stays 0 while the trigger counts as on. A keypad that worked out the on/off
        // field or the values afresh would change the record.
        cfg[F::ShockThreshold] = 5;
        cfg[F::GateMode] = 1;
        cfg[F::GateTime] = 30;
        const TimingRecord timing = baseTiming(10000001, 1400, 2147483648u, 1400, 300000);
        Harness h(cfg, timing, statusWith({1, 1, 1}));
        QVERIFY(h.enabled(label));
        const QString shown = h.text(label);

        ModalResponder responder;
        if (retyped.isNull())
            responder.expectDialog(0);
        else
            typeOnNextPad(responder, retyped);
        h.click(label);
        QCOMPARE(responder.unexpected(), 0);
        // Shows that a keypad did open. Without this, a label that ignores clicks would pass all
        // the checks below.
        QCOMPARE(responder.seen().size(), 1);
        QVERIFY(h.timings.isEmpty());
        QVERIFY(h.settings.isEmpty());
        // The raw bytes are compared, which also covers the parts of the record that no label
        // displays.
        QVERIFY(std::memcmp(h.dialog.Timing().bytes, timing.bytes, TIMING_RECORD_SIZE) == 0);
        QCOMPARE(values(h.dialog.Settings()), values(cfg));
        QCOMPARE(h.text(label), shown);
    }

    // ---- gate -------------------------------------------------------------------------

    void gate()
    {
        BaseCfg cfg = baseCfg(TwelvePort);
        Harness h(cfg);
        QVERIFY(h.checked("BtnG1"));
        QVERIFY(!h.enabled("LblGTime"));
        // The grey colour marks the time as having no effect while the gate is off.
        QCOMPARE(h.text("LblGTime"), QStringLiteral("<p align=center><font color=#fff><b>Gate Time</b></font><br/>"
                                                    "<font color=#444><b>0 s</b></font></p>"));
        // On screen the buttons stand in the order 1, 3, 2, while their stored modes are 0, 2 and
        // 1, so the place of a button must not be taken for its mode.
        QVERIFY(h.button("BtnG1")->x() < h.button("BtnG3")->x() && h.button("BtnG3")->x() < h.button("BtnG2")->x());

        h.click("BtnG2"); // ON From Trigger
        QCOMPARE(h.dialog.Settings()[F::GateMode], 1);
        QVERIFY(h.checked("BtnG2") && !h.checked("BtnG1"));
        QVERIFY(h.enabled("LblGTime") && h.enabled("BtnGTimeMi") && h.enabled("BtnGTimePl"));
        // The time runs from 0 to 1000 and wraps at both ends: minus at 0 gives 1000, and plus at
        // 1000 returns to 0.
        h.click("BtnGTimeMi");
        QCOMPARE(h.dialog.Settings()[F::GateTime], 1000);
        QCOMPARE(h.text("LblGTime"), QStringLiteral("<p align=center><font color=#fff><b>Gate Time</b></font><br/>"
                                                    "<font color=#FFAA34><b>1000 s</b></font></p>"));
        h.click("BtnGTimePl");
        QCOMPARE(h.dialog.Settings()[F::GateTime], 0);

        ModalResponder responder;
        PadAnswer pad;
        typeOnNextPad(responder, QStringLiteral("5000"), &pad);
        h.click("LblGTime");
        QCOMPARE(pad.title, QStringLiteral("Gate Time"));
        // The keypad does not wrap: 5000 is cut to the maximum of 1000.
        QCOMPARE(h.dialog.Settings()[F::GateTime], 1000);

        h.click("BtnG3"); // ON While Trigger: no time to count
        QCOMPARE(h.dialog.Settings()[F::GateMode], 2);
        // The time is disabled but not erased; the 1000 typed before is still sent along with mode
        // 2 when the gate is applied.
        QVERIFY(!h.enabled("BtnGTimePl"));
        QVERIFY(h.text("LblGTime").contains(QLatin1String("#444")));
        QVERIFY(h.settings.isEmpty());

        h.click("BtnGApply");
        QCOMPARE(h.settings.size(), 1);
        QCOMPARE(h.settings.first()[F::GateMode], 2);
        QCOMPARE(h.settings.first()[F::GateTime], 1000);
    }

    // Holding a gate time button keeps counting, and the window keeps answering meanwhile.
    void gateTimeRepeatsWhileHeld()
    {
        BaseCfg cfg = baseCfg(TwelvePort);
        cfg[F::GateMode] = 1;
        cfg[F::GateTime] = 10;
        Harness h(cfg);
        h.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.dialog));
        // The gate group sits on the second page, which has to be current for the button to be
        // visible while it is held.
        h.w<QTabWidget>(QStringLiteral("Tab"))->setCurrentIndex(1);
        QPushButton *plus = h.button("BtnGTimePl");
        int ticks = 0;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&ticks] { ++ticks; });
        // The timer can fire only while the event loop runs. In 900 ms some 45 beats are possible,
        // and more than 10 are enough to show that the held button does not block the window.
        beat.start(20);
        QTest::mousePress(plus, Qt::LeftButton);
        QTest::qWait(900);
        QTest::mouseRelease(plus, Qt::LeftButton);
        // Three repeats above the starting 10 are asked for and no exact count, since the pace of
        // auto-repeat depends on the machine.
        QVERIFY2(h.dialog.Settings()[F::GateTime] >= 13, qPrintable(QString::number(h.dialog.Settings()[F::GateTime])));
        QVERIFY(ticks > 10);
        QVERIFY(h.settings.isEmpty());
    }

    // ---- status page ------------------------------------------------------------------

    void statusRowNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("rack") << Rack
                              << QStringList{"Model", "Revision", "Ready Register", "Main Connector Voltage",
                                             "Aux Connector Voltage", "14V Backup Rail Voltage", "14V DC Rail Voltage",
                                             "48V DC Rail Voltage", "Main Board Temperature", "Remote Temperatures",
                                             "Error Register", "Power status", "Enable Bits", "Signal Registers",
                                             "Comm Router Status", "Config Registers", "Impact Count", "PTP Mode",
                                             "PTP IP address"};
        QTest::newRow("mini") << Mini
                              << QStringList{"Model", "Revision", "Ready Register", "Power Connector Voltage",
                                             "Main Board Temperature", "Remote Temperatures", "Error Register",
                                             "Enable Bits", "Signal Registers", "Comm Router Status",
                                             "Config Registers", "Battery Enabled", "Differential Trigger In",
                                             "Differential Sync In", "Differential Sync Out", "Termination Resistors",
                                             "Impact Count", "PTP Mode", "PTP IP address"};
        // One list serves both remaining kinds, so their 14 rows have to stay the same in text and
        // order.
        const QStringList twelve{"Model", "Revision", "Ready Register", "PTP Status", "Wi-Fi Status",
                                 "Error Register", "Enable Bits", "Differential Trigger", "Differential Sync In",
                                 "Trigger Termination", "Sync In Termination", "Impact Count", "PTP Mode",
                                 "PTP IP address"};
        QTest::newRow("twelve-port") << TwelvePort << twelve;
        QTest::newRow("above twelve-port") << AboveTwelve << twelve;
    }

    void statusRowNames()
    {
        QFETCH(int, kind);
        Harness h(baseCfg(kind));
        QTEST(h.column(0), "names");
        auto *table = h.w<QTableWidget>(QStringLiteral("StsTbl"));
        // Row 3 stands for the first column here; its text has to appear in the accent colour of
        // the dialog's title.
        QCOMPARE(table->item(3, 0)->foreground().color(), QColor(0xFF, 0xAA, 0x34));
        QCOMPARE(table->rowHeight(0), 24);
        QCOMPARE(table->columnWidth(0), table->width() / 2);
        QCOMPARE(table->columnWidth(1), table->width() / 2 - 4);
        QVERIFY(table->horizontalHeader()->isHidden() && table->verticalHeader()->isHidden());
    }

    void statusValues_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariantMap>("bytes");   // status byte offset -> value
        QTest::addColumn<QList<quint32>>("ptp");  // fields 11, 12, 13
        QTest::addColumn<QVariantMap>("rows");    // row name -> text
        const QList<quint32> noPtp{0, 0, 0};
        // A voltage is two bytes in millivolts, low byte first: 0xE0 and 0x2E make 0x2EE0, which
        // is 12000 or 12.000 V. The revision 0x21 splits into its digits 2 and 1. Byte 28 lies
        // between the config registers and is the impact count, so that row skips it.
        QTest::newRow("rack registers and voltages")
            << Rack
            << QVariantMap{{"1", 0x21}, {"2", 0x0a}, {"3", 0xE0}, {"4", 0x2E}, {"5", 5}, {"13", 41},
                           {"14", 30}, {"15", 35}, {"19", 1}, {"20", 2}, {"21", 3}, {"22", 0xab}, {"23", 0xff},
                           {"25", 0x10}, {"26", 0x20}, {"27", 0x30}, {"28", 200}, {"29", 0x40}}
            << noPtp
            << QVariantMap{{"Model", "Base"}, {"Revision", "2.1"}, {"Ready Register", "0x0a"},
                           {"Main Connector Voltage", "12.000 V"}, {"Aux Connector Voltage", "0.005 V"},
                           {"Main Board Temperature", "41 \u00BAC"}, {"Remote Temperatures", "30 \u00BAC - 35 \u00BAC"},
                           {"Signal Registers", "0x01 0x02 0x03 0xab 0xff"},
                           {"Config Registers", "0x10 0x20 0x30 0x40"}, {"Impact Count", "200"},
                           {"PTP Mode", "N/A"}, {"PTP IP address", "N/A"}};
        // 255 means that there is no reading. The remote row shows a range, and one missing end is
        // enough to make the whole row N/A, although byte 15 holds 40.
        QTest::newRow("temperatures not available")
            << Rack << QVariantMap{{"13", 255}, {"14", 255}, {"15", 40}} << noPtp
            << QVariantMap{{"Main Board Temperature", "N/A"}, {"Remote Temperatures", "N/A"}};
        // The address decides for both rows: with address 0 a valid mode is not shown either, and
        // an address of all ones counts the same way.
        QTest::newRow("no PTP address, mode given") << Rack << QVariantMap{} << QList<quint32>{0, 0xFFFFFF00, 1}
                                                    << QVariantMap{{"PTP Mode", "N/A"}, {"PTP IP address", "N/A"}};
        QTest::newRow("PTP address all ones") << Rack << QVariantMap{} << QList<quint32>{0xFFFFFFFF, 0, 0}
                                              << QVariantMap{{"PTP Mode", "N/A"}, {"PTP IP address", "N/A"}};
        QTest::newRow("PTP master")
            << Rack << QVariantMap{} << QList<quint32>{0xC0A8010A, 0xFFFFFF00, 1}
            << QVariantMap{{"PTP Mode", "Master"}, {"PTP IP address", "192.168.1.10 (255.255.255.0)"}};
        QTest::newRow("PTP secondary") << Rack << QVariantMap{} << QList<quint32>{0x0A000001, 0x0A000002, 0}
                                       << QVariantMap{{"PTP Mode", "Secondary"}};
        QTest::newRow("PTP mode unknown") << Rack << QVariantMap{} << QList<quint32>{0x0A000001, 0, 2}
                                          << QVariantMap{{"PTP Mode", "N/A"}};
        QTest::newRow("mini, both batteries")
            << Mini << QVariantMap{{"30", 0x03}} << noPtp
            << QVariantMap{{"Battery Enabled", "Top - Bottom"}, {"Termination Resistors", "Off"},
                           {"Power Connector Voltage", "0.000 V"}};
        // 0x62 sets bits 1, 5 and 6: the bottom battery, the trigger termination and the sync-in
        // termination. Bit 0, the top battery, is clear.
        QTest::newRow("mini, 0x62")
            << Mini << QVariantMap{{"30", 0x62}} << noPtp
            << QVariantMap{{"Battery Enabled", "Bottom"}, {"Differential Trigger In", "Off"},
                           {"Termination Resistors", "Trigger - Sync In"}};
        // 0x1D sets bits 0, 2, 3 and 4: the top battery and the three differential signals, with
        // both terminations off.
        QTest::newRow("mini, 0x1d")
            << Mini << QVariantMap{{"30", 0x1D}} << noPtp
            << QVariantMap{{"Battery Enabled", "Top"}, {"Differential Trigger In", "On"},
                           {"Differential Sync In", "On"}, {"Differential Sync Out", "On"}};
        QTest::newRow("mini, sync in termination")
            << Mini << QVariantMap{{"30", 0x40}} << noPtp << QVariantMap{{"Termination Resistors", "Sync In"}};
        // On this hub PTP and Wi-Fi share a port with a camera, so each text also tells the state
        // of port 11 or 12. Bit 0 of byte 20 is PTP.
        QTest::newRow("twelve-port, PTP on")
            << TwelvePort << QVariantMap{{"20", 0x01}, {"16", 0x21}} << noPtp
            << QVariantMap{{"PTP Status", "Enabled (Camera Port 11 disabled)"},
                           {"Wi-Fi Status", "Disabled (Camera Port 12 enabled)"}, {"Error Register", "0x21"},
                           {"Differential Trigger", "Off"}};
        // 0xD2 sets bits 1, 4, 6 and 7, and four rows are expected to be on: Wi-Fi, the
        // differential trigger and the two terminations.
        QTest::newRow("twelve-port, 0xd2")
            << TwelvePort << QVariantMap{{"20", 0xD2}} << noPtp
            << QVariantMap{{"PTP Status", "Disabled (Camera Port 11 enabled)"},
                           {"Wi-Fi Status", "Enabled (Camera Port 12 disabled)"}, {"Differential Trigger", "On"},
                           {"Differential Sync In", "Off"}, {"Trigger Termination", "On"},
                           {"Sync In Termination", "On"}};
    }

    void statusValues()
    {
        QFETCH(int, kind);
        QFETCH(QVariantMap, bytes);
        QFETCH(QList<quint32>, ptp);
        QFETCH(QVariantMap, rows);
        StatusBlock status = statusWith();
        // The keys of a QVariantMap are strings, so the byte offsets are written as decimal text
        // and turned back into numbers here.
        for (auto it = bytes.begin(); it != bytes.end(); ++it)
            status.bytes[it.key().toInt()] = quint8(it.value().toInt());
        BaseCfg cfg = baseCfg(kind);
        // The fields are signed, so the casts keep the bit pattern: 0xFFFFFFFF is stored as -1 and
        // still has to be recognised as all ones.
        cfg[F::PtpAddress] = qint32(ptp[0]);
        cfg[F::SecondAddress] = qint32(ptp[1]);
        cfg[F::PtpMode] = qint32(ptp[2]);
        Harness h(cfg, baseTiming(10000000), status);
        for (auto it = rows.begin(); it != rows.end(); ++it)
            QCOMPARE(h.status(it.key()), it.value().toString());
    }

    // A refresh rewrites every value: nothing of the earlier block is left.
    void statusRefreshReplaces()
    {
        StatusBlock first = statusWith();
        StatusBlock second = statusWith();
        for (int i = 1; i <= 30; ++i) {
            // The two formulas agree for no offset from 1 to 30, so every one of these bytes
            // changes with the refresh and a value that is not rewritten stands out.
            first.bytes[i] = quint8(i * 7 + 1);
            second.bytes[i] = quint8(255 - i * 3);
        }
        for (int kind : {Rack, Mini, TwelvePort}) {
            Harness h(baseCfg(kind), baseTiming(10000000), first);
            const QStringList before = h.column(1);
            h.dialog.UpdateStatus(&second);
            Harness fresh(baseCfg(kind), baseTiming(10000000), second);
            // A dialog opened with the second block serves as the reference, so the test needs no
            // list of expected texts.
            QCOMPARE(h.column(1), fresh.column(1));
            // Guards the comparison above: if both blocks gave the same texts, a refresh that does
            // nothing would pass as well.
            QVERIFY(h.column(1) != before);
            QVERIFY(h.settings.isEmpty() && h.timings.isEmpty());
        }
    }

    // ---- in the rack view, against emulated hubs -----------------------------------------

    // Per hub kind: a click on the base opens the dialog once the hub told its PTP state; the
    // new sync source reaches the hub as its timing mode, the new frequency as record 0.
    void endToEnd_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("rack hub") << Rack;
        QTest::newRow("mini hub") << Mini;
        QTest::newRow("twelve-port hub") << TwelvePort;
    }

    void endToEnd()
    {
        QFETCH(int, kind);
        HubSim sim;
        QVERIFY2(sim.start(hubSet(kind, {{"revision", "1.3"}}), {QStringLiteral("--static")}), qPrintable(sim.output()));
        VXWindow view(hubInfo(kind));
        view.show();
        QVERIFY(QTest::qWaitFor([&] { return view.Session().IsLoaded(); }, 8000));
        // Loading the window causes traffic of its own. Clearing it here lets the counts below
        // refer to what the dialog does.
        sim.clearRecords();

        ModalResponder responder;
        bool ran = false;
        responder.expectDialog([&](QDialog *dialog) {
            // Set before the type check, so a wrong dialog ends the wait below too and is then
            // reported by its class name.
            ran = true;
            auto *base = qobject_cast<BaseCfgDialog *>(dialog);
            if (!base)
                return 0;
            // On failure QCOMPARE and QVERIFY leave the function with a bare return, which a
            // handler that returns an int does not allow. The checks therefore sit in a void
            // lambda that is called on the spot.
            [&] {
                QCOMPARE(view.OpenDialogKind(), 100);
                QCOMPARE(base->Settings()[F::Kind], kind);
                // The PTP state was asked for exactly once, and before the dialog opened.
                QVERIFY(sim.records(CMD_GET_BASE_INFO).size() == 1);

                QTest::mouseClick(base->findChild<QPushButton *>(QStringLiteral("Btn4_2")), Qt::LeftButton);
                // The click returns before the datagram has arrived, so the condition is polled.
                // Source 1 is sent as timing mode 1.
                QVERIFY(QTest::qWaitFor([&] { return lastConfigHas(sim, ConfigBlock::TIMING_MODE, 1); }, 5000));

                QTest::mouseClick(base->findChild<QPushButton *>(QStringLiteral("TBtnF1_Pl")), Qt::LeftButton);
                QVERIFY(sim.waitForRecords(CMD_SET_TIMING, 1));
                const HubSim::Record sent = sim.records(CMD_SET_TIMING).last();
                QCOMPARE(sent.bytes.size(), REQ_SET_TIMING);
                QCOMPARE(HubBytes::u32(payload(sent), TimingRecord::INDEX), 0u);
                // One step above 100 Hz is 150 Hz or 6666667 ns. On the wire the period counts in
                // units of 100 ns with the rest dropped, hence 66666.
                QCOMPARE(HubBytes::u32(payload(sent), TimingRecord::channelOffset(0, TimingRecord::CH_PERIOD)), 66666u);

                // The page follows the refreshes while the dialog is open.
                auto *table = base->findChild<QTableWidget *>(QStringLiteral("StsTbl"));
                QCOMPARE(table->item(1, 1)->text(), QStringLiteral("1.3"));
                // Starting the emulator again with another revision changes a value that the open
                // dialog shows, so the new text can only come from a refresh.
                QVERIFY(sim.start(hubSet(kind, {{"revision", "2.4"}}), {QStringLiteral("--static")}));
                view.Session().RefreshNow();
                QTRY_COMPARE_WITH_TIMEOUT(table->item(1, 1)->text(), QStringLiteral("2.4"), 8000);

                if (kind == TwelvePort) {
                    // the gate goes with the record when applied
                    QTest::mouseClick(base->findChild<QPushButton *>(QStringLiteral("BtnG2")), Qt::LeftButton);
                    QTest::mouseClick(base->findChild<QPushButton *>(QStringLiteral("BtnGTimeMi")), Qt::LeftButton);
                    QTest::mouseClick(base->findChild<QPushButton *>(QStringLiteral("BtnGApply")), Qt::LeftButton);
                    // 1000 is 0x03E8 and travels high byte first, as 3 and then 232. Mode and both
                    // bytes have to be found in the same, newest datagram.
                    QVERIFY(QTest::qWaitFor([&] {
                        return lastConfigHas(sim, ConfigBlock::GATE_MODE, 1) &&
                               lastConfigHas(sim, ConfigBlock::GATE_TIME_BE, 1000 >> 8) &&
                               lastConfigHas(sim, ConfigBlock::GATE_TIME_BE + 1, 1000 & 0xFF);
                    }, 5000));
                }
            }();
            return 0;
        });
        QTest::mouseClick(view.findChild<QPushButton *>(QStringLiteral("ModuleBtn0")), Qt::LeftButton);
        // The dialog opens after the hub's answer, which may be later than the return of the
        // click, so the test waits for the handler to have run.
        QTRY_VERIFY_WITH_TIMEOUT(ran, 8000);
        QCOMPARE(responder.seen().first().className, QStringLiteral("BaseCfgDialog"));
        QCOMPARE(responder.unexpected(), 0);
        // The window reports 100 while the base dialog is open and 0 once it is closed.
        QCOMPARE(view.OpenDialogKind(), 0);
        // The emulator started again holds its set's blocks: the view shows what the hub holds
        // as last read, with no edit of the operator's left over it.
        QTRY_VERIFY_WITH_TIMEOUT(!view.Session().HasUnsentEdits(), 8000);
        // Compares the block the window works with, byte for byte, with the one last read from the
        // hub.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(view.Hub().GetConfigBlock().bytes), CONFIG_BLOCK_SIZE),
                 QByteArray(reinterpret_cast<const char *>(view.Hub().HeldConfig().bytes), CONFIG_BLOCK_SIZE));
    }

    // A hub that does not tell its PTP state keeps the window answering while it is asked;
    // the dialog then opens with the PTP rows not available.
    void silentBaseInfo()
    {
        HubSim sim;
        // Qt's JSON classes hand out copies, so the changed hub has to be put back into the array
        // and the array into the set before the text is written again.
        QJsonObject set = QJsonDocument::fromJson(hubSet(Rack)).object();
        QJsonArray hubs = set.value(QStringLiteral("hubs")).toArray();
        QJsonObject hub = hubs.first().toObject();
        hub.insert(QStringLiteral("faults"), QJsonObject{{"commands", QJsonArray{CMD_GET_BASE_INFO}}, {"dropShare", 1}});
        // The emulator is given a valid PTP state that it will not tell. N/A in the dialog then
        // means that the answer was missing, not that the hub had nothing to say.
        hub.insert(QStringLiteral("baseInfo"), QJsonObject{{"ptpMode", 1}, {"ptpAddress", "10.1.2.3"}});
        hubs[0] = hub;
        set.insert(QStringLiteral("hubs"), hubs);
        QVERIFY2(sim.start(QJsonDocument(set).toJson(), {QStringLiteral("--static")}), qPrintable(sim.output()));
        VXWindow view(hubInfo(Rack));
        view.show();
        QVERIFY(QTest::qWaitFor([&] { return view.Session().IsLoaded(); }, 8000));

        ModalResponder responder;
        QStringList ptpRows;
        responder.expectDialog([&](QDialog *dialog) {
            auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("StsTbl"));
            // Rows 17 and 18 are the last two of the rack hub's list, the PTP mode and the PTP
            // address.
            ptpRows << table->item(17, 1)->text() << table->item(18, 1)->text();
            return 0;
        });
        int ticks = 0;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&ticks] { ++ticks; });
        beat.start(50);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(view.findChild<QPushButton *>(QStringLiteral("ModuleBtn0")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(responder.seen().size(), 1, 8000);
        // the answer was awaited for its whole time-out, and the window ticked all along
        QVERIFY(clock.elapsed() >= TimingPolicy::TimeoutMs(CMD_GET_BASE_INFO) - 100);
        // A free event loop would give one tick every 50 ms of the time-out. Half of that is
        // enough, which leaves room for a slow machine.
        QVERIFY2(ticks >= (TimingPolicy::TimeoutMs(CMD_GET_BASE_INFO) / 50) / 2, qPrintable(QString::number(ticks)));
        QCOMPARE(ptpRows, QStringList({"N/A", "N/A"}));
        QCOMPARE(responder.unexpected(), 0);
    }

    // Every text of every page reads whole, for each hub kind.
    void textsFit_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("dialogPt");
        // Every kind is tried at the plain scale with both dialog font sizes and at 1.5 with the
        // larger one.
        for (int kind : {Rack, Mini, TwelvePort}) {
            QTest::addRow("kind %d, 1.0, 10 pt", kind) << kind << 1.0 << 10;
            QTest::addRow("kind %d, 1.0, 11 pt", kind) << kind << 1.0 << 11;
            QTest::addRow("kind %d, 1.5, 11 pt", kind) << kind << 1.5 << 11;
        }
    }
    void textsFit()
    {
        QFETCH(int, kind);
        QFETCH(double, scale);
        QFETCH(int, dialogPt);
        // Set before the dialog is built, because the form takes its size from the scale at that
        // moment.
        DialogKit::Sizing sizing(scale, dialogPt);
        auto view = DialogKit::viewStyledParent();
        BaseCfg cfg = baseCfg(kind);
        cfg[F::GateMode] = 1;
        cfg[F::GateTime] = 1000;
        // The values are chosen for long labels: 2 Hz gives an exposure of 400000 microseconds
        // with 288 degrees, and the gate time has all four digits.
        Harness h(cfg, baseTiming(500000000, 400000000, 100000000), statusWith({1, 3, 6}), view.get());
        h.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.dialog));
        QVERIFY2(TextFit::Cut(&h.dialog).isEmpty(), qPrintable(TextFit::Report(&h.dialog)));
    }

    // ---- pictures -----------------------------------------------------------------------

    // Writes every tab of a rack hub's dialog and the Sync Out tab of a twelve-port hub's
    // when ZOQ_SHOT_DIR names a folder.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("ZOQ_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZOQ_SHOT_DIR to write the pictures");
        QVERIFY(ViewProbe::UseProgramStyle(true));
        // the view the dialog opens over sets the window font
        QWidget view;
        view.setStyleSheet(hubApp->WindowStyleSheet());
        view.setGeometry(0, 0, 640, 538);

        StatusBlock status = statusWith({1, 0, 3});
        // The voltage bytes again come in pairs with the low byte first: 0x2E and 0x2F read as
        // 12078 millivolts, shown as 12.078 V.
        const QVariantMap bytes{{"1", 0x21}, {"2", 0xff}, {"3", 0x2E}, {"4", 0x2F}, {"5", 0x10}, {"6", 0x2F},
                                {"7", 0x9C}, {"8", 0x36}, {"9", 0xA0}, {"10", 0x36}, {"11", 0x80}, {"12", 0xBB},
                                {"13", 38}, {"14", 31}, {"15", 36}, {"18", 0x1f}, {"24", 0x01}, {"28", 3}};
        for (auto it = bytes.begin(); it != bytes.end(); ++it)
            status.bytes[it.key().toInt()] = quint8(it.value().toInt());
        BaseCfg rack = baseCfg(Rack);
        rack[F::SyncSource] = 4;
        rack[F::ImpactOn] = 1;
        rack[F::ShockThreshold] = 128;
        rack[F::ShockDuration] = 80;
        rack[F::PtpAddress] = qint32(0xC0A8010A);
        rack[F::SecondAddress] = qint32(0xC0A80114);
        rack[F::PtpMode] = 1;
        const TimingRecord timing = baseTiming(10000000, 5000000, 1000000, 100000, 20000);
        bool saved = true;
        {
            Harness h(rack, timing, status, &view);
            h.dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&h.dialog));
            auto *tabs = h.w<QTabWidget>(QStringLiteral("Tab"));
            const char *const names[] = {"sync-in", "sync-out", "trigger", "misc", "status"};
            for (int i = 0; i < 5; ++i) {
                tabs->setCurrentIndex(i);
                QTest::qWait(30);
                // save() stands on the left of the &&, so a picture is still written after an
                // earlier one has failed, while the result remembers the failure.
                saved = h.dialog.grab().save(dir + QStringLiteral("/base-dialog-%1.png").arg(QLatin1String(names[i]))) &&
                        saved;
            }
        }
        BaseCfg twelve = baseCfg(TwelvePort);
        twelve[F::GateMode] = 1;
        twelve[F::GateTime] = 30;
        {
            // The first dialog has left its scope by now, so the two are not open over the same
            // parent at once.
            Harness h(twelve, timing, statusWith({30, 30, 30}), &view);
            h.dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&h.dialog));
            h.w<QTabWidget>(QStringLiteral("Tab"))->setCurrentIndex(1);
            QTest::qWait(30);
            saved = h.dialog.grab().save(dir + QStringLiteral("/base-dialog-twelve-port-sync-out.png")) && saved;
        }
        ViewProbe::UseProgramStyle(false);
        // Checked at the very end, after all the pictures have been tried and the style has been
        // switched back.
        QVERIFY(saved);
    }
};

ZOQ_TEST_MAIN(TestBaseDialog)
#include "tst_basedialog.moc"
