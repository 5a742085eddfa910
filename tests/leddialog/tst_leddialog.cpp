// The light controller dialog: light modes and what each page shows, dimming levels and the
// presets held in the module, the light controller's own timing steps, the gate, and a
// change made from the rack view reaching the emulated hub.

#include "devicelist/QPushLabel.h"
#include "dialogs/LEDCfgDialog.h"
#include "dialogs/QSignalGraphWnd.h"
#include "hub/protocol/Clock.h"
#include "hub/protocol/HubCommands.h"
#include "hub/model/HubMath.h"
#include "support/DialogKit.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestMain.h"
#include "support/TextFit.h"
#include "views/VXWindow.h"

#include <QMap>
#include <QPushButton>
#include <QStyle>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>

using namespace DialogKit;

namespace {

// Compared with the label character by character, line breaks included.
const QString gateText = QStringLiteral(
    "The gate connector enables and disables the light output.\n"
    "- 'ON when Level is low': the lights are on when the level on the connector is low.\n"
    "- 'ON From Level change': when the signal on the connector goes from high to low\n"
    "the lights go on for a number of seconds equal to the 'Gate Time'.");

// A dialog for slot 2 (record 3) with a spy on each of its signals.
struct Fixture {
    explicit Fixture(int lightMode = LEDCfgDialog::Dimming, int timingMode = 0, int gateMode = 1, int gateTime = 30,
                     TimingRecord timing = timingWith(1000000, 10000, 2500, 3))
    {
        // Entry 0 is the slot, 2 the gate mode, 3 the gate time, 4 the light mode and 7 the timing
        // mode. Entries 5 and 6 are left as LEDCfg sets them, and modes() expects them to go out
        // as 0.
        cfg[0] = 2;
        cfg[1] = 1;
        cfg[2] = gateMode;
        cfg[3] = gateTime;
        cfg[4] = lightMode;
        cfg[7] = timingMode;
        StatusBlock status = statusWith(2, MODULE_LIGHT_CONTROLLER, 0x13);
        setSlotByte(status, 2, StatusBlock::SLOT_PORT_READY, 0x98); // channels 1 N/A, 2 OK, 3 OK, 4 OK
        dialog = std::make_unique<LEDCfgDialog>(cfg, timing, status);
        // The spies are attached after the dialog is built, so their counts cover what a test does
        // and not the construction.
        configured = std::make_unique<QSignalSpy>(dialog.get(), &LEDCfgDialog::ledConfigure);
        timed = std::make_unique<QSignalSpy>(dialog.get(), &LEDCfgDialog::ledTimeConfigure);
    }

    QWidget *d() const { return dialog.get(); }
    template <class T = QPushButton>
    T *w(const QString &name) const { return Child<T>(dialog.get(), name); }
    void click(const QString &name) { QTest::mouseClick(w(name), Qt::LeftButton); }
    // isVisibleTo answers whether the widget would show if the dialog did, so it works for the
    // tests that never show the dialog.
    bool shown(const QString &name) const { return w<QWidget>(name)->isVisibleTo(dialog.get()); }
    QString text(const QString &name) const { return w<QLabel>(name)->text(); }
    // The signal carries a bare pointer inside a QVariant, so this reads what it points to at the
    // time of the call, not a copy from the time of the signal. At least one signal must have been
    // recorded, because last() on an empty list is not allowed.
    const LEDCfg &lastCfg() const { return *static_cast<const LEDCfg *>(configured->last().at(0).value<void *>()); }
    const TimingRecord &lastTiming() const
    {
        // Argument 0 is the record number, so the pointer is argument 1 here, unlike in
        // ledConfigure.
        return *static_cast<const TimingRecord *>(timed->last().at(1).value<void *>());
    }
    // Builds the expected label from the level that was sent, so comparing it ties the text to the
    // record. Levels run from 0 to 25 and the label shows per cent, so 13 reads 52.
    QString levelLabel(int c) const
    {
        return QStringLiteral("<p align=center><font color=#fff><b>Level %1: </b></font><font color=#FFAA34><b>%2</b></font></p>")
            .arg(c + 1)
            .arg(lastTimingOr(c) * 4);
    }
    // With nothing sent this gives -1, and levelLabel then asks for -4, a text no level from 0 to
    // 25 produces.
    int lastTimingOr(int c) const { return timed->isEmpty() ? -1 : lastTiming().level(c); }

    LEDCfg cfg;
    // Members are destroyed in reverse order, so the spies go before the dialog they listen to.
    std::unique_ptr<LEDCfgDialog> dialog;
    std::unique_ptr<QSignalSpy> configured;
    std::unique_ptr<QSignalSpy> timed;
};

TimingRecord withLevels(QList<int> levels, QList<int> presets = {})
{
    TimingRecord r = timingWith(1000000, 10000, 2500, 3);
    // value() gives 0 for a channel the list leaves out, so a short list is allowed.
    for (int c = 0; c < 4; ++c)
        r.setLevel(c, quint8(levels.value(c)));
    // The presets are one flat list of four channels after another: item 5 is preset 1, channel 1.
    // Presets beyond the list stay as timingWith made them.
    for (int i = 0; i < presets.size(); ++i)
        r.setPreset(i / 4, i % 4, quint8(presets[i]));
    return r;
}

// The per cent a level label shows.
int levelShown(const QString &label)
{
    // The label has two bold parts, the caption and the number. Searching backwards from the last
    // closing tag finds the number, and the 3 skips the length of the opening tag.
    const int end = label.lastIndexOf(QLatin1String("</b>"));
    const int start = label.lastIndexOf(QLatin1String("<b>"), end) + 3;
    return label.mid(start, end - start).toInt();
}

// A clock the test moves by hand, so a held button needs no real second.
struct ManualClock {
    // The source keeps a pointer to this object, so the destructor has to take it out again before
    // the object goes.
    ManualClock() { Clock::setMsOfDaySource([this] { return now; }); }
    ~ManualClock() { Clock::setMsOfDaySource(nullptr); }
    // Ten in the morning in milliseconds of the day, so adding a second stays far from midnight.
    int now = 36000000;
};

} // namespace

// Most tests build a Fixture, act on named widgets and compare three things: what the signal
// carried, what the widgets show, and how many signals went out. ledConfigure carries the
// configuration and ledTimeConfigure the timing record, so a test also checks that the other one
// stayed silent. Two tests go further, opening the dialog from the rack view and reading the bytes
// that reach the HubSim.
class TestLedDialog : public QObject
{
    Q_OBJECT

private slots:
    void layout()
    {
        QWidget parent;
        parent.setGeometry(100, 20, 640, 538);
        LEDCfg cfg;
        cfg[0] = 2;
        StatusBlock status = statusWith(2, MODULE_LIGHT_CONTROLLER, 0x13);
        setSlotByte(status, 2, StatusBlock::SLOT_PORT_READY, 0x98);
        LEDCfgDialog dialog(cfg, timingWith(1000000, 0, 0, 3), status, &parent);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("LED Control"));
        QCOMPARE(dialog.size(), QSize(530, 490));
        // Centred on the parent and then 20 lower: x is 100 + 55 = 155, y is 20 + 24 + 20 = 64.
        QCOMPARE(dialog.pos(), QPoint(100 + (640 - 530) / 2, 20 + (538 - 490) / 2 + 20));
        QCOMPARE(Child<QLabel>(&dialog, "Title")->text(),
                 QStringLiteral("<p align=center><font color=#FFAA34><b>Slot C (LED Controller Rev 1)</b></font></p>"));
        auto *tab = Child<QTabWidget>(&dialog, "Tab");
        QCOMPARE(tab->currentIndex(), 0);
        QCOMPARE(QStringList({tab->tabText(0), tab->tabText(1), tab->tabText(2)}),
                 QStringList({"  Mode  ", "  Gate  ", " Status "}));
        const QStringList channels{"Channel 1\nN/A", "Channel 2\nOK", "Channel 3\nOK", "Channel 4\nOK"};
        // Object names count channels from 1, while the code and the records count from 0.
        for (int c = 0; c < 4; ++c)
            QCOMPARE(Child<QPushButton>(&dialog, QStringLiteral("LedBtn%1").arg(c + 1))->text(), channels[c]);
        QTableWidget *table = Child<QTableWidget>(&dialog, "StsTbl");
        QCOMPARE(table->rowCount(), 10);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Light Controller"));
        QCOMPARE(table->item(3, 0)->text(), QStringLiteral("Indiv Ready Reg"));
        QCOMPARE(table->item(3, 1)->text(), QStringLiteral("0x98"));
        for (int s = 1; s <= 4; ++s) {
            auto *slider = Child<QSlider>(&dialog, QStringLiteral("DBtn%1_Sl").arg(s));
            // A level step is 4 per cent, so 25 is full power; a page moves 2 steps, or 8 per
            // cent.
            QCOMPARE(slider->maximum(), 25);
            QCOMPARE(slider->pageStep(), 2);
        }
    }

    void modes_data()
    {
        QTest::addColumn<int>("lightMode");
        QTest::addColumn<int>("timingMode");
        QTest::addColumn<QString>("group"); // "timing", "dimming" or "" (description only)
        QTest::addColumn<QString>("description");
        const QString sync = QStringLiteral("The light channels follow the base sync in.\n"
                                            "The sync in mode should be set to edge low/high or pulse low/high.");
        QTest::newRow("continuous") << 0 << 0 << "" << "The light channels emit light continuously at full power.\nThe channels are not pulsed.";
        QTest::newRow("dimming") << 1 << 0 << "dimming" << "";
        QTest::newRow("sync") << 2 << 0 << "" << sync;
        QTest::newRow("sync max") << 3 << 0 << "" << sync;
        QTest::newRow("timing") << 4 << 4 << "timing" << "";
        // External sync wins over the light mode: timing modes 5 and 7 replace the controls with a
        // description, while mode 4 in the row above leaves the timing controls in place.
        QTest::newRow("dimming, external sync") << 1 << 5 << "" << "The External Sync Source is Enabled\nDimming Configuration is Disabled";
        QTest::newRow("timing, external sync") << 4 << 7 << "" << "The External Sync Source is Enabled\nTiming Configuration is Disabled";
    }

    // What the mode page shows, opened in a mode and reached by the mode buttons; the gate
    // page always describes the gate; the status page shows only the table.
    void modes()
    {
        QFETCH(int, lightMode);
        QFETCH(int, timingMode);
        QFETCH(QString, group);
        QFETCH(QString, description);
        const QStringList buttons{"Btn4_1", "Btn4_2", "Btn4_3", "Btn4_4", "Btn4_5"};
        // A failing QCOMPARE inside a lambda leaves the lambda and not the test. The failure is
        // still recorded, but the lines after the call run on.
        auto check = [&](Fixture &f) {
            QCOMPARE(f.shown("GraphLbl"), group == "timing");
            QCOMPARE(f.shown("TBtnW1_Pl"), group == "timing");
            QCOMPARE(f.shown("LedBtn2"), group == "timing");
            QCOMPARE(f.shown("DBtn3_Sl"), group == "dimming");
            QCOMPARE(f.shown("DBtnReset"), group == "dimming");
            QCOMPARE(f.shown("LblD"), group.isEmpty());
            if (group.isEmpty())
                QCOMPARE(f.text("LblD"), description);
            for (int i = 0; i < 5; ++i)
                QCOMPARE(f.w(buttons[i])->isChecked(), i == lightMode);
        };
        {
            // Built in the mode from the start, in a scope of its own so that it is gone before
            // the second dialog appears.
            Fixture opened(lightMode, timingMode);
            check(opened);
        }
        // Starts in a different mode from the one under test (2 for mode 0, otherwise 0), so the
        // click is a real change.
        Fixture f(lightMode == 0 ? 2 : 0, timingMode);
        f.click(buttons[lightMode]);
        check(f);
        QCOMPARE(f.configured->size(), 1);
        QCOMPARE(f.timed->size(), 0);
        const QList<qint32> sent{f.lastCfg()[0], f.lastCfg()[1], f.lastCfg()[2], f.lastCfg()[3],
                                 f.lastCfg()[4], f.lastCfg()[5], f.lastCfg()[6], f.lastCfg()[7]};
        // The whole block goes out with a change of mode, and the light mode is the one entry that
        // may differ from what the dialog was given.
        QCOMPARE(sent, QList<qint32>({2, 1, 1, 30, lightMode, 0, 0, timingMode}));

        auto *tab = f.w<QTabWidget>("Tab");
        tab->setCurrentIndex(1);
        // The description label serves both the mode and the gate page, so its text has to change
        // with the page and it has to go on the status page.
        QVERIFY(f.shown("LblD"));
        QCOMPARE(f.text("LblD"), gateText);
        QVERIFY(!f.shown("Btn4_1"));
        QVERIFY(f.shown("Btn2_3"));
        QVERIFY(!f.shown("StsTbl"));
        tab->setCurrentIndex(2);
        QVERIFY(f.shown("StsTbl"));
        QVERIFY(!f.shown("LblD"));
        QVERIFY(!f.shown("Btn2_1"));
    }

    void levels_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("to"); // -1: ignored, nothing sent
        QTest::newRow("plus") << 10 << "plus" << 11;
        // A press against an end still sends one record, with the level unchanged.
        QTest::newRow("plus at 25") << 25 << "plus" << 25;
        QTest::newRow("minus at 0") << 0 << "minus" << 0;
        QTest::newRow("page add at 24") << 24 << "pageAdd" << 25;
        // A single step moves two levels, the same as a page, while the plus button moves one.
        QTest::newRow("single add at 10") << 10 << "singleAdd" << 12;
        QTest::newRow("page subtract at 1") << 1 << "pageSub" << 0;
        QTest::newRow("to maximum") << 3 << "toMax" << 25;
        QTest::newRow("to minimum") << 20 << "toMin" << 0;
        QTest::newRow("dragged") << 4 << "drag13" << 13;
        QTest::newRow("other slider action") << 7 << "move" << -1;
    }

    void levels()
    {
        QFETCH(int, from);
        QFETCH(QString, action);
        QFETCH(int, to);
        // The other channels hold different levels, so a change that landed on the wrong channel
        // would show.
        Fixture f(LEDCfgDialog::Dimming, 0, 1, 30, withLevels({1, from, 2, 3}));
        auto *slider = f.w<QSlider>("DBtn2_Sl");
        QCOMPARE(slider->value(), from);
        if (action == "plus")
            f.click("DBtn2_Pl");
        else if (action == "minus")
            f.click("DBtn2_Mi");
        else if (action == "pageAdd")
            slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
        else if (action == "singleAdd")
            slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        else if (action == "pageSub")
            slider->triggerAction(QAbstractSlider::SliderPageStepSub);
        else if (action == "toMax")
            slider->triggerAction(QAbstractSlider::SliderToMaximum);
        else if (action == "toMin")
            slider->triggerAction(QAbstractSlider::SliderToMinimum);
        else if (action == "drag13")
            emit slider->sliderMoved(13);
        else if (action == "move")
            slider->triggerAction(QAbstractSlider::SliderMove);
        QCOMPARE(f.configured->size(), 0);
        // SliderMove is the one action here that the dialog ignores, so no record may go out.
        if (to < 0) {
            QCOMPARE(f.timed->size(), 0);
            return;
        }
        QCOMPARE(f.timed->size(), 1);
        QCOMPARE(f.timed->last().at(0).toInt(), 3);
        QCOMPARE(int(f.lastTiming().level(1)), to);
        QCOMPARE(int(f.lastTiming().level(0)), 1);
        // In the drag row the test emits just the signal, which does not move the handle, so the
        // dialog itself must have set the slider to 13.
        QCOMPARE(slider->value(), to);
        QCOMPARE(f.text("DBtn2_Lb"), f.levelLabel(1));
    }

    void sliderKeysAndWheel_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key"); // 0: the wheel; -1: a click on the groove
        QTest::addColumn<int>("wheel"); // notches, up is positive
        QTest::addColumn<int>("to"); // -1: wherever the click put the handle
        // The number of lines per notch is a desktop setting. QAbstractSlider limits one notch to
        // a page, so with the usual 3 lines it moves 2 levels.
        const int notch = std::min(QApplication::wheelScrollLines(), 2); // a page at most
        QTest::newRow("wheel up") << 10 << 0 << 1 << 10 + notch;
        QTest::newRow("wheel down") << 10 << 0 << -1 << 10 - notch;
        QTest::newRow("wheel up at 24") << 24 << 0 << 1 << 25;
        QTest::newRow("wheel down at 0") << 0 << 0 << -1 << 0;
        QTest::newRow("right") << 10 << int(Qt::Key_Right) << 0 << 12;
        QTest::newRow("up") << 10 << int(Qt::Key_Up) << 0 << 12;
        QTest::newRow("left") << 10 << int(Qt::Key_Left) << 0 << 8;
        QTest::newRow("down at 1") << 1 << int(Qt::Key_Down) << 0 << 0;
        QTest::newRow("page up at 24") << 24 << int(Qt::Key_PageUp) << 0 << 25;
        QTest::newRow("page down") << 10 << int(Qt::Key_PageDown) << 0 << 8;
        QTest::newRow("home") << 10 << int(Qt::Key_Home) << 0 << 0;
        QTest::newRow("end") << 10 << int(Qt::Key_End) << 0 << 25;
        QTest::newRow("click that sets the handle") << 10 << -1 << 0 << -1;
    }

    // The wheel and the keys on a slider of a shown dialog: whatever the handle shows is the
    // level that went out, and the label says the same.
    void sliderKeysAndWheel()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, wheel);
        QFETCH(int, to);
        Fixture f(LEDCfgDialog::Dimming, 0, 1, 30, withLevels({1, from, 2, 3}));
        // The focus, the key events and the click position need a dialog that is really on screen
        // and laid out.
        f.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.dialog.get()));
        auto *slider = f.w<QSlider>("DBtn2_Sl");
        if (key < 0) {
            // Near the right end, with the button the style uses to put the handle there.
            const auto button = Qt::MouseButton(slider->style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons));
            if (button == Qt::NoButton)
                QSKIP("the style sets no handle by a click");
            QTest::mouseClick(slider, button, Qt::NoModifier, QPoint(slider->width() - 4, slider->height() / 2));
            // Where the handle lands depends on the style, so the expected level is read back,
            // with a check that it moved up at all.
            to = slider->value();
            QVERIFY(to > from);
        } else if (key) {
            slider->setFocus();
            QTest::keyClick(slider, Qt::Key(key));
        } else {
            const QPoint at = slider->rect().center();
            // An angle delta of 120 is one notch of a wheel, positive when turned up. sendEvent
            // delivers at once, so the results can be checked straight after it.
            QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120 * wheel), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(slider, &event);
        }
        QCOMPARE(slider->value(), to);
        // value() and sliderPosition() can differ while a slider action is handled, so both are
        // compared to show that the handle did not end up apart from the level.
        QCOMPARE(slider->sliderPosition(), to);
        // A wheel turned against an end moves nothing and may send nothing.
        QCOMPARE(f.timed->size(), to == from ? f.timed->size() : 1);
        QVERIFY(f.timed->size() <= 1);
        // With no record sent, the hub still has the old level, so that one must equal what the
        // handle shows.
        const int sent = f.timed->isEmpty() ? from : int(f.lastTiming().level(1));
        QCOMPARE(sent, to);
        if (!f.timed->isEmpty())
            QCOMPARE(int(f.lastTiming().level(0)), 1);
        QCOMPARE(levelShown(f.text("DBtn2_Lb")), to * 4);
        QCOMPARE(f.configured->size(), 0);
    }

    // The keyboard alone reaches every level: Tab stops on each slider in turn (and on
    // nothing that shows no level), and an arrow on the one reached sends its level.
    void slidersAreReachedByTab()
    {
        Fixture f(LEDCfgDialog::Dimming, 0, 1, 30, withLevels({1, 10, 2, 3}));
        f.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.dialog.get()));
        // QApplication::focusWidget() is null until one of the application's windows is active.
        QApplication::setActiveWindow(f.dialog.get());
        QStringList reached;
        // Twelve presses go three times round the four sliders, so another widget in the Tab order
        // would turn up in the list.
        for (int i = 0; i < 12; ++i) {
            // Before the first Tab nothing may have the focus, and the key then goes to the
            // dialog.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.d(), Qt::Key_Tab);
            const QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (!reached.contains(focus->objectName()))
                reached << focus->objectName();
        }
        // Sorted because the test asks which widgets are reached, not where the round begins.
        reached.sort();
        QCOMPARE(reached, (QStringList{"DBtn1_Sl", "DBtn2_Sl", "DBtn3_Sl", "DBtn4_Sl"}));

        // This loop ends because the comparison above has shown that DBtn2_Sl is among the widgets
        // Tab reaches; on a failure there the test would have returned.
        while (QApplication::focusWidget() != f.w<QSlider>("DBtn2_Sl"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(f.timed->size(), 1);
        QCOMPARE(int(f.lastTiming().level(1)), 12);
        QCOMPARE(int(f.lastTiming().level(0)), 1);
    }

    void reset()
    {
        Fixture f(LEDCfgDialog::Dimming, 0, 1, 30, withLevels({25, 4, 9, 1}));
        QCOMPARE(f.text("DBtn1_Lb"), QStringLiteral("<p align=center><font color=#fff><b>Level 1: </b></font>"
                                                     "<font color=#FFAA34><b>100</b></font></p>"));
        f.click("DBtnReset");
        // The four levels go out together in one record, not as one record per slider.
        QCOMPARE(f.timed->size(), 1);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(int(f.lastTiming().level(c)), 0);
            QCOMPARE(f.w<QSlider>(QStringLiteral("DBtn%1_Sl").arg(c + 1))->value(), 0);
        }
    }

    void presets_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("saves");
        QTest::newRow("short press recalls") << 0 << false;
        // The limit itself still counts as a short press; saving needs at least one millisecond
        // more.
        QTest::newRow("exactly a second recalls") << 1000 << false;
        QTest::newRow("held past a second saves") << 1001 << true;
    }

    // The second preset: a short press takes its levels, a hold of more than a second keeps
    // the current levels in it and says so until the next refresh. The window stays live
    // while the button is held.
    void presets()
    {
        QFETCH(int, heldMs);
        QFETCH(bool, saves);
        ManualClock clock;
        const QList<int> current{5, 6, 7, 8};
        const QList<int> second{20, 21, 22, 23};
        // The first four presets bytes fill preset 0 and the next four preset 1, which is the one
        // behind DBtnPreset2.
        Fixture f(LEDCfgDialog::Dimming, 0, 1, 30, withLevels(current, QList<int>{0, 0, 0, 0} + second));
        QPushButton *button = f.w("DBtnPreset2");

        QTest::mousePress(button, Qt::LeftButton);
        bool live = false;
        // The timer can fire only if the event loop gets its turn while the button is down, so a
        // press handler that waited for the release would fail here.
        QTimer::singleShot(0, [&] { live = true; });
        QTRY_VERIFY(live);
        // The clock moves after the press, so the dialog sees the button as held for exactly
        // heldMs. The real wait that follows gives it time to notice.
        clock.now += heldMs;
        QTest::qWait(40);
        // A save goes out while the button is still down, but a recall waits for the release.
        QCOMPARE(f.timed->size(), saves ? 1 : 0);
        QTest::mouseRelease(button, Qt::LeftButton);
        // The count is 1 either way: the release sends the recall, and after a save it must not
        // send a second record or recall the preset. The wait after it catches a late one.
        QCOMPARE(f.timed->size(), 1);
        QTest::qWait(40);
        QCOMPARE(f.timed->size(), 1);

        const TimingRecord &r = f.lastTiming();
        for (int c = 0; c < 4; ++c) {
            // After a save both the levels and the preset hold 5, 6, 7, 8; after a recall both
            // hold 20, 21, 22, 23.
            QCOMPARE(int(r.level(c)), saves ? current[c] : second[c]);
            QCOMPARE(int(r.preset(1, c)), saves ? current[c] : second[c]);
            QCOMPARE(int(r.preset(0, c)), 0);
        }
        QCOMPARE(f.w<QSlider>("DBtn1_Sl")->value(), saves ? 5 : 20);
        QCOMPARE(f.text("TLbl4"), saves ? QStringLiteral("Current levels saved to preset #2") : QString());
        // A change of level refreshes the page, which takes the message away.
        f.click("DBtn1_Pl");
        QCOMPARE(f.text("TLbl4"), QString());
    }

    // Preset bytes come from the module unchecked: one above full power recalls as 25 and
    // stays as it was in the preset itself.
    void presetAboveFullPower()
    {
        // The clock stands still between press and release, so the hold lasts 0 ms and the press
        // recalls.
        ManualClock clock;
        // 200 and 26 are above the limit, 25 is on it and 0 is the lowest, so the last two must
        // come through unchanged.
        Fixture f(LEDCfgDialog::Dimming, 0, 1, 30, withLevels({5, 6, 7, 8}, {0, 0, 0, 0, 200, 26, 25, 0}));
        QPushButton *button = f.w("DBtnPreset2");
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
        QCOMPARE(f.timed->size(), 1);
        const QList<int> levels{25, 25, 25, 0};
        const QList<int> preset{200, 26, 25, 0};
        // The limit applies to the levels and not to the preset bytes, which go back as 200 and
        // 26.
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(int(f.lastTiming().level(c)), levels[c]);
            QCOMPARE(int(f.lastTiming().preset(1, c)), preset[c]);
            QCOMPARE(f.w<QSlider>(QStringLiteral("DBtn%1_Sl").arg(c + 1))->value(), levels[c]);
            QCOMPARE(f.text(QStringLiteral("DBtn%1_Lb").arg(c + 1)), f.levelLabel(c));
        }
    }

    void gate_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("time");
        QTest::addColumn<QString>("action"); // a button, or the keypad's digits then "ok" or "esc"
        QTest::addColumn<int>("expected"); // -1: nothing sent
        // The buttons wrap round within 0 to 1000, while a typed time above the range is cut to
        // 1000.
        QTest::newRow("minus at 0 wraps") << 1 << 0 << "Btn3_Mi" << 1000;
        QTest::newRow("plus at 1000 wraps") << 1 << 1000 << "Btn3_Pl" << 0;
        QTest::newRow("minus") << 1 << 30 << "Btn3_Mi" << 29;
        QTest::newRow("keypad") << 1 << 30 << "42 ok" << 42;
        QTest::newRow("keypad above 1000") << 1 << 30 << "5000 ok" << 1000;
        QTest::newRow("keypad typed, escape") << 1 << 30 << "42 esc" << 42;
        // The leading space makes split() give an empty first part, which stands for no digits
        // typed.
        QTest::newRow("keypad untouched, escape") << 1 << 30 << " esc" << -1;
        QTest::newRow("keypad untouched, OK") << 1 << 30 << " ok" << -1;
        QTest::newRow("keypad same time typed") << 1 << 30 << "30 ok" << -1;
        // A time already over the range is kept as long as the user does not change it.
        QTest::newRow("keypad untouched over 1000") << 1 << 1500 << " ok" << -1;
    }

    void gate()
    {
        QFETCH(int, mode);
        QFETCH(int, time);
        QFETCH(QString, action);
        QFETCH(int, expected);
        Fixture f(LEDCfgDialog::Continuous, 0, mode, time);
        ModalResponder responder;
        QCOMPARE(f.text("Btn3_Lbl"), QStringLiteral("%1 s").arg(time));
        if (action.startsWith(QLatin1String("Btn"))) {
            f.click(action);
        } else {
            const QStringList typed = action.split(QLatin1Char(' '));
            // Queued before the click, because the click opens the keypad and does not return
            // until it is closed.
            answerKeypad(responder, typed[0], typed[1] == QLatin1String("esc"));
            QTest::mouseClick(f.w<QPushLabel>("Btn3_Lbl"), Qt::LeftButton);
            QCOMPARE(responder.seen().first().title, QStringLiteral("Gate Time"));
            QCOMPARE(responder.unexpected(), 0);
        }
        if (expected < 0) {
            QCOMPARE(f.configured->size(), 0);
            QCOMPARE(f.text("Btn3_Lbl"), QStringLiteral("%1 s").arg(time));
            // The next change still carries the time as the hub gave it.
            f.click("Btn2_2");
            // The click on another gate mode sends the whole block, so a time of 1500 must still
            // be in it and not the 1000 the keypad would allow.
            QCOMPARE(f.lastCfg()[3], time);
            return;
        }
        QCOMPARE(f.configured->size(), 1);
        QCOMPARE(f.lastCfg()[3], expected);
        QCOMPARE(f.lastCfg()[2], mode);
        QCOMPARE(f.text("Btn3_Lbl"), QStringLiteral("%1 s").arg(expected));
    }

    // Only "On From Level change" counts the gate time.
    void gateModes()
    {
        Fixture f(LEDCfgDialog::Continuous, 0, 0, 30);
        const QStringList buttons{"Btn2_1", "Btn2_2", "Btn2_3"};
        QCOMPARE(f.w(buttons[1])->text(), QStringLiteral("On From\nLevel change"));
        QCOMPARE(f.w(buttons[2])->text(), QStringLiteral("ON when\nLevel is low"));
        // The dialog opens in gate mode 0, so taking 1 and 2 first and 0 last makes each of the
        // three clicks a change.
        for (int mode : {1, 2, 0}) {
            f.click(buttons[mode]);
            QCOMPARE(f.lastCfg()[2], mode);
            for (int i = 0; i < 3; ++i)
                QCOMPARE(f.w(buttons[i])->isChecked(), i == mode);
            // The three gate time controls stay on the page in the other modes and are just
            // disabled.
            for (const char *name : {"Btn3_Mi", "Btn3_Lbl", "Btn3_Pl"})
                QCOMPARE(f.w<QWidget>(name)->isEnabled(), mode == 1);
        }
        QCOMPARE(f.configured->size(), 3);
        QCOMPARE(f.timed->size(), 0);
    }

    // The light controller drops an exposure or phase that would fall under 1 µs to 0.
    void timingSteps_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Exposure minus divides by the square root of 2 and drops the fraction: 10000 gives 7071
        // and 5000 gives 3535. From 1400 it would be 989, which is under 1000 ns and so becomes 0.
        QTest::newRow("exposure 1400 minus") << "TBtnW1_Mi" << 1400 << 0;
        QTest::newRow("exposure 10000 minus") << "TBtnW1_Mi" << 10000 << 7071;
        QTest::newRow("exposure 5000 minus") << "TBtnW1_Mi" << 5000 << 3535;
        // At this period a phase step is 2000: 2500 would come to 500 and becomes 0, while 3500
        // comes to 1500 and stays.
        QTest::newRow("phase 2500 minus") << "TBtnD1_Mi" << 2500 << 0;
        QTest::newRow("phase 3500 minus") << "TBtnD1_Mi" << 3500 << 1500;
        QTest::newRow("phase plus") << "TBtnD1_Pl" << 3500 << 5500;
    }

    void timingSteps()
    {
        QFETCH(QString, button);
        QFETCH(int, from);
        QFETCH(int, to);
        const bool exposure = button.startsWith(QLatin1String("TBtnW"));
        // Just the value under test is set, the same on each of the four channels, so the
        // untouched channel 0 can be checked against it.
        TimingRecord r = timingWith(1000000, exposure ? from : 0, exposure ? 0 : from, 3);
        Fixture f(LEDCfgDialog::Timing, 0, 1, 30, r);
        // The step buttons work on the selected channel, so channel 3 has to be picked first.
        f.click(QStringLiteral("LedBtn4"));
        QCOMPARE(f.w<QSignalGraphWnd>("Graph")->Selected(), 3);
        f.click(button);
        QCOMPARE(f.timed->size(), 1);
        QCOMPARE(f.timed->last().at(0).toInt(), 3);
        QCOMPARE(exposure ? f.lastTiming().exposure(3) : f.lastTiming().phase(3), quint32(to));
        QCOMPARE(exposure ? f.lastTiming().exposure(0) : f.lastTiming().phase(0), quint32(from));
        QCOMPARE(f.configured->size(), 0);
    }

    // From the rack view: a level goes out in the light controller's record, the light mode
    // in the configuration block.
    void fromTheRackView()
    {
        HubSim sim;
        // On the wire a level runs to 255, which is 10.2 per step: 102 is level 10, 51 is level 5
        // and 255 is level 25.
        const QJsonObject record{{"channels", QJsonArray{QJsonObject{{"periodNs", 1000000}, {"exposureNs", 100000}, {"phaseNs", 0}}}},
                                 {"levels", QJsonArray{102, 51, 0, 255}}};
        const QJsonObject config{{"patch", QJsonObject{{"16", int(ConfigBlock::LED_MODE_DIMMING)}}}};
        QVERIFY(startRack(sim, {3}, {{"timing", QJsonArray{QJsonValue(), record}}, {"config", config}}));
        auto view = openRack();
        ModalResponder responder;
        int kind = 0;
        int opened = -1;
        // The handler just notes what it sees and the checks come later, since QCOMPARE cannot be
        // used in a lambda that returns a value. The variables it captures by reference outlive
        // the click that runs it.
        responder.expectDialog([&](QDialog *d) {
            kind = view->OpenDialogKind();
            opened = Child<QSlider>(d, "DBtn1_Sl")->value();
            QTest::mouseClick(Child<QPushButton>(d, "DBtn1_Pl"), Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(d, "Btn4_5"), Qt::LeftButton);
            return 0;
        });
        // Drops what was sent while the rack was starting, so the waits below count just what the
        // dialog causes.
        sim.clearRecords();
        QTest::mouseClick(Child<QPushButton>(view.get(), "ModuleBtn1"), Qt::LeftButton);
        QCOMPARE(responder.seen().first().className, QStringLiteral("LEDCfgDialog"));
        QCOMPARE(kind, int(MODULE_LIGHT_CONTROLLER));
        QCOMPARE(opened, 10); // 102 on the wire

        QVERIFY(sim.waitForRecords(CMD_SET_TIMING, 1));
        QVERIFY(sim.waitForRecords(CMD_SET_CONFIG, 1));
        // Leaves time for further records, so that last() is the final state and not one on the
        // way to it.
        QTest::qWait(300);
        const QByteArray timing = sim.records(CMD_SET_TIMING).last().bytes;
        QCOMPARE(timing.size(), REQ_SET_TIMING);
        // The request holds the records one after another; skipping one record reaches record 1,
        // the one the module uses.
        const int levels = HDR_PAYLOAD + TIMING_RECORD_SIZE + TimingRecord::LEVELS;
        // Level 10 was raised to 11 by one click; the others checked are as they were read.
        QCOMPARE(quint8(timing[levels]), HubCommands::LevelToWire(11));
        QCOMPARE(quint8(timing[levels + 1]), HubCommands::LevelToWire(5));
        QCOMPARE(quint8(timing[levels + 3]), HubCommands::LevelToWire(25));
        const QByteArray block = sim.records(CMD_SET_CONFIG).last().bytes;
        // The byte is shared with other settings, so it is masked before comparing.
        QCOMPARE(quint8(block[HDR_PAYLOAD + ConfigBlock::sectionOffset(0)]) & ConfigBlock::LED_MODE_MASK,
                 int(ConfigBlock::LED_MODE_TIMING));
        QCOMPARE(responder.unexpected(), 0);
    }

    // From the rack view against the emulated hub: keypads closed untouched send nothing,
    // and a preset byte above full power recalls as full power. The one record that goes out
    // is every record as read, but for the four levels recalled.
    void untouchedKeypadsAndPresetOnTheWire()
    {
        TimingRecord held;
        held.clear();
        held.setIndex(1);
        for (int c = 0; c < 4; ++c) {
            held.setPeriod(c, 12345); // 100-ns units: 1,234,500 ns, shown as 810 Hz
            // Values that do not survive a round trip through the display: 1 µs read back would
            // give 10 units instead of 14.
            held.setExposure(c, 14);  // 1400 ns, shown as 1 µs
            held.setPhase(c, 26 + c);
        }
        const quint8 levels[4] = {102, 51, 0, 255};
        const quint8 preset[4] = {200, 26, 25, 0};
        for (int c = 0; c < 4; ++c) {
            held.setLevel(c, levels[c]);
            held.setPreset(1, c, preset[c]);
        }
        // Fills the bytes without a field with differing values, so one that was cleared or moved
        // on the way shows up in the comparison.
        for (int i = TimingRecord::UNUSED; i < TIMING_RECORD_SIZE; ++i)
            held.bytes[i] = quint8(0xA0 + i);
        // The length is given because the record contains zero bytes.
        const QByteArray heldBytes(reinterpret_cast<const char *>(held.bytes), TIMING_RECORD_SIZE);

        HubSim sim;
        const QJsonObject config{{"patch", QJsonObject{{"16", int(ConfigBlock::LED_MODE_TIMING)}}}};
        QVERIFY(startRack(sim, {3}, {{"timing", QJsonArray{QJsonValue(), QString::fromLatin1(heldBytes.toHex())}}, {"config", config}}));
        auto view = openRack();
        QMap<int, QByteArray> read;
        // The first payload byte of a request is the record number, and the record follows in the
        // reply. This keeps each one as the dialog's side received it.
        for (const HubSim::Record &r : sim.records(CMD_GET_TIMING))
            read[quint8(r.bytes[HDR_PAYLOAD])] = r.reply.mid(HDR_PAYLOAD, TIMING_RECORD_SIZE);
        // Shows that the hub served the record as built, so a difference found later comes from
        // the dialog's side.
        QCOMPARE(read.value(1), heldBytes);

        ModalResponder responder;
        responder.expectDialog([&](QDialog *d) {
            // Each answer is queued just before the click that opens its keypad, from inside the
            // handler of the dialog that stays open around them.
            answerKeypad(responder, QString(), true);
            QTest::mouseClick(Child<QPushLabel>(d, "TBtnW1_Lb"), Qt::LeftButton);
            // Typing the 810 already on the label counts as no change, so the period is not worked
            // out again from the rounded number.
            answerKeypad(responder, QStringLiteral("810"));
            QTest::mouseClick(Child<QPushLabel>(d, "TBtnF1_Lb"), Qt::LeftButton);
            // The presets belong to the dimming mode, so the dialog has to leave the timing mode
            // first. That change goes out as configuration and adds no timing record.
            QTest::mouseClick(Child<QPushButton>(d, "Btn4_2"), Qt::LeftButton);
            QPushButton *second = Child<QPushButton>(d, "DBtnPreset2");
            // This test uses the real clock; press and release follow at once, well inside the
            // second that would turn it into a save.
            QTest::mousePress(second, Qt::LeftButton);
            QTest::mouseRelease(second, Qt::LeftButton);
            return 0;
        });
        sim.clearRecords();
        QTest::mouseClick(Child<QPushButton>(view.get(), "ModuleBtn1"), Qt::LeftButton);
        QCOMPARE(responder.unexpected(), 0);
        // The dialog and its two keypads.
        QCOMPARE(responder.seen().size(), 3);

        QVERIFY(sim.waitForRecords(CMD_SET_TIMING, 1));
        // A record wrongly sent for one of the keypads would arrive in this time and raise the
        // count below.
        QTest::qWait(300);
        QCOMPARE(sim.records(CMD_SET_TIMING).size(), 1);
        const QByteArray sent = sim.records(CMD_SET_TIMING).last().bytes;
        QCOMPARE(sent.size(), REQ_SET_TIMING);
        QByteArray expected = heldBytes;
        // The preset bytes 200, 26 and 25 recall as level 25 and the 0 as 0. Nothing but the four
        // level bytes changes; the preset itself stays as it was.
        for (int c = 0; c < 4; ++c)
            expected[TimingRecord::LEVELS + c] = char(HubCommands::LevelToWire(c < 3 ? 25 : 0));
        QCOMPARE(sent.mid(HDR_PAYLOAD + TIMING_RECORD_SIZE, TIMING_RECORD_SIZE).toHex(), expected.toHex());
        // The request carries the other records too, so each one that was read must go back byte
        // for byte. Record 1 was compared above.
        for (auto it = read.cbegin(); it != read.cend(); ++it) {
            if (it.key() != 1)
                QCOMPARE(sent.mid(HDR_PAYLOAD + it.key() * TIMING_RECORD_SIZE, TIMING_RECORD_SIZE).toHex(), it.value().toHex());
        }
    }

    // Every text reads whole in each light mode, on every page.
    void textsFit_data() { textFitRows(); }
    void textsFit()
    {
        QFETCH(double, scale);
        QFETCH(int, dialogPt);
        Sizing sizing(scale, dialogPt);
        StatusBlock status = statusWith(1, MODULE_LIGHT_CONTROLLER, 0x11);
        setSlotByte(status, 1, StatusBlock::SLOT_ERROR, 0xEE);
        auto parent = viewStyledParent();
        // LightModes is the end of the range and not a mode, so the loop stops before it.
        for (int mode = LEDCfgDialog::Continuous; mode < LEDCfgDialog::LightModes; ++mode) {
            LEDCfg cfg;
            cfg[0] = 1;
            cfg[2] = 1;
            // The longest gate time in range, for the widest text on that label.
            cfg[3] = 1000;
            cfg[4] = mode;
            LEDCfgDialog dialog(cfg, withLevels({25, 18, 9, 0}, {25, 25, 25, 25}), status, parent.get());
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY2(TextFit::Cut(&dialog).isEmpty(), qPrintable(TextFit::Report(&dialog, QStringLiteral("mode %1").arg(mode))));
        }
    }

    void screenshot()
    {
        if (!shotsWanted())
            QSKIP("set ZOQ_SHOT_DIR to write the pictures");
        TimingRecord record = timingWith(FreqToPeriod(250), 1000000, 0, 3);
        // Each channel gets its own phase or exposure, so the four traces in the picture differ.
        record.setPhase(1, 1000000);
        record.setExposure(2, 2000000);
        record.setPhase(2, 500000);
        record.setExposure(3, 500000);
        record.setPhase(3, 3000000);
        LEDCfg cfg;
        cfg[0] = 1;
        cfg[2] = 1;
        cfg[3] = 30;
        cfg[4] = LEDCfgDialog::Timing;
        StatusBlock status = statusWith(1, MODULE_LIGHT_CONTROLLER, 0x11);
        setSlotByte(status, 1, StatusBlock::SLOT_PORT_READY, 0x5f);
        auto parent = viewStyledParent();
        LEDCfgDialog dialog(cfg, record, status, parent.get());
        bool saved = saveShot(&dialog, QStringLiteral("led-dialog.png"));

        LEDCfg dimming = cfg;
        dimming[4] = LEDCfgDialog::Dimming;
        LEDCfgDialog levels(dimming, withLevels({25, 18, 9, 0}), status, parent.get());
        // saveShot stands before the && so that the second picture is written even when the first
        // one failed.
        saved = saveShot(&levels, QStringLiteral("led-dialog-dimming.png")) && saved;
        QVERIFY(saved);
    }
};

ZOQ_TEST_MAIN(TestLedDialog)
#include "tst_leddialog.moc"
