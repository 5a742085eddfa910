// What the hub holds and nobody edited goes back byte for byte: end to end against emulated
// hubs, comparing the whole payload of every write with the blocks the view read.

#include "hub/model/DialogRecords.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/wire/TimingPolicy.h"
#include "support/DialogKit.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"
#include "support/ViewProbe.h"
#include "views/MHWindow.h"
#include "views/VXWindow.h"

#include <QAbstractButton>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <functional>
#include <memory>

namespace {

// A timing record in wire units that no default carries: odd times, the given level bytes,
// presets and the unused tail filled, so that any re-encoding shows.
QByteArray wireRecord(quint32 index, const QList<int> &levels)
{
    TimingWire r;
    for (int i = 0; i < TIMING_RECORD_SIZE; ++i)
        r.bytes[i] = quint8(0x30 + i + 7 * index);
    r.setIndex(index);
    for (int c = 0; c < TimingWire::CHANNEL_COUNT; ++c) {
        r.setPeriod(c, 12345 + 1000 * c);  // 1,234,500 ns and up
        r.setExposure(c, 3001 + c);
        r.setPhase(c, 17 + c);
        r.setLevel(c, quint8(levels.value(c)));
    }
    for (int p = 0; p < TimingWire::PRESET_COUNT; ++p)
        for (int c = 0; c < TimingWire::CHANNEL_COUNT; ++c)
            r.setPreset(p, c, quint8((p * 4 + c) % 26));
    return QByteArray(reinterpret_cast<const char *>(r.bytes), TIMING_RECORD_SIZE);
}

QJsonArray timingJson(const QList<QByteArray> &records)
{
    QJsonArray a;
    for (const QByteArray &r : records)
        a.append(QString::fromLatin1(r.toHex()));
    return a;
}

QByteArray payloadOf(const HubSim::Record &r)
{
    return r.bytes.mid(HDR_PAYLOAD);
}

QByteArray recordIn(const QByteArray &setTiming, int i)
{
    return payloadOf(HubSim::Record{-1, {}, {}, {}, -1, setTiming, false, {}, {}, {}, {}})
        .mid(i * TIMING_RECORD_SIZE, TIMING_RECORD_SIZE);
}

// Bytes [from, from + length) of two records differ; every other byte is equal.
bool onlyDiffersIn(const QByteArray &a, const QByteArray &b, int from, int length)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const bool inside = i >= from && i < from + length;
        if (!inside && a[i] != b[i])
            return false;
    }
    return a.mid(from, length) != b.mid(from, length);
}

QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ')); }

HubInfo infoOf(quint32 kind)
{
    HubInfo info = DialogKit::rackInfo();
    info.kind = kind;
    return info;
}

// Clicks a module of the view, lets look see the dialog it opens, then clicks the named
// buttons of that dialog (the tab a button sits on need not be shown) and closes it; returns
// the dialog's class name.
QString throughDialog(QWidget *view, const char *module, const std::function<void(QDialog *)> &look,
                      const QStringList &buttons)
{
    ModalResponder responder;
    responder.expectDialog([&](QDialog *dialog) {
        look(dialog);
        for (const QString &name : buttons) {
            auto *b = dialog->findChild<QAbstractButton *>(name);
            if (!b)
                qFatal("no button %s", qPrintable(name));
            b->click();
        }
        return 0;
    });
    QTest::mouseClick(view->findChild<QAbstractButton *>(QString::fromLatin1(module)), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return responder.pending() == 0; }, 8000))
        return QString();
    return responder.seen().value(0).className;
}

QString throughDialog(QWidget *view, const char *module, const QStringList &buttons)
{
    return throughDialog(view, module, [](QDialog *) {}, buttons);
}

// A configuration whose every byte holds something, so that any re-encoding shows.
QByteArray busyConfig()
{
    QByteArray config(CONFIG_BLOCK_SIZE, '\0');
    for (int i = 0; i < CONFIG_BLOCK_SIZE; ++i)
        config[i] = char(0x5A ^ (i * 37));
    return config;
}

template <class View>
std::unique_ptr<View> openView(quint32 kind)
{
    auto view = std::make_unique<View>(infoOf(kind));
    view->show();
    if (!QTest::qWaitFor([&] { return view->Session().IsLoaded(); }, 8000))
        QTest::qFail("the view did not load its hub (no configuration and timing read)", __FILE__, __LINE__);
    return view;
}

} // namespace

class TestUntouched : public QObject
{
    Q_OBJECT

    bool startSim(HubSim &sim, const QJsonObject &hub)
    {
        QJsonObject h = hub;
        h.insert("address", "127.0.0.2");
        h.insert("serial", 12345678);
        h.insert("name", "Rig");
        h.insert("living", false);
        return ViewProbe::StartStatic(sim, h);
    }

private slots:
    void cleanup() { TimingPolicy::Reset(); }

    // One exposure click in the light controller dialog: the record of the light controller
    // changes in that one field; every other record, and every level byte, odd ones included,
    // goes back as the hub sent it. Slots 3 and 4 are empty, so the view never read their
    // records: they too go back as the hub holds them, not as zeros.
    void lightControllerExposureClick()
    {
        const QList<QByteArray> held{wireRecord(0, {30, 30, 30, 30}), wireRecord(1, {250, 244, 128, 10}),
                                     wireRecord(2, {255, 1, 0, 9}), wireRecord(3, {244, 10, 200, 7}),
                                     wireRecord(4, {5, 6, 7, 8})};
        // slot A: light controller in timing mode
        const QJsonObject config{{"patch", QJsonObject{{"16", ConfigBlock::LED_MODE_TIMING}}}};
        HubSim sim;
        QVERIFY(startSim(sim, {{"kind", 1}, {"modules", QJsonArray{3, 1}}, {"config", config},
                               {"timing", timingJson(held)}}));
        auto view = openView<VXWindow>(1);
        QVERIFY(view->Session().IsLoaded());
        sim.clearRecords();

        QCOMPARE(throughDialog(view.get(), "ModuleBtn1", {"TBtnW1_Pl"}), QStringLiteral("LEDCfgDialog"));
        QVERIFY(sim.waitForRecords(CMD_SET_TIMING, 1, 8000));
        const QByteArray sent = sim.records(CMD_SET_TIMING).last().bytes;
        QCOMPARE(sent.size(), REQ_SET_TIMING);
        for (int i : {0, 2, 3, 4})
            QCOMPARE(hex(recordIn(sent, i)), hex(held[i]));
        const int exposure = TimingWire::channelOffset(0, TimingWire::CH_EXPOSURE);
        QVERIFY2(onlyDiffersIn(recordIn(sent, 1), held[1], exposure, 4),
                 qPrintable(hex(recordIn(sent, 1)) + "\n" + hex(held[1])));
        QVERIFY(sim.records(CMD_SET_CONFIG).isEmpty());
    }

    // Opening a mini hub's view moves its timing mode away and back: the way back carries the
    // configuration block exactly as read, whatever its other bits hold.
    void miniPulseRestoresTheBlock_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::newRow("all zero") << QByteArray(CONFIG_BLOCK_SIZE, '\0');
        QByteArray syncOut(CONFIG_BLOCK_SIZE, '\0');
        syncOut[ConfigBlock::SYNC_OUT] = char(0x70);
        QTest::newRow("sync-out 0x70") << syncOut;
        QByteArray busy(CONFIG_BLOCK_SIZE, '\0');
        for (int i = 0; i < CONFIG_BLOCK_SIZE; ++i)
            busy[i] = char(0xA5 ^ (i * 29));
        busy[ConfigBlock::TIMING_MODE] = 6;
        QTest::newRow("every byte set, external mode") << busy;
    }
    void miniPulseRestoresTheBlock()
    {
        QFETCH(QByteArray, config);
        HubSim sim;
        QVERIFY(startSim(sim, {{"kind", 12}, {"config", QString::fromLatin1(config.toHex())}}));
        auto view = openView<MHWindow>(12);
        QTRY_VERIFY_WITH_TIMEOUT(view->Configurable(), 8000);
        const auto writes = sim.records(CMD_SET_CONFIG);
        QCOMPARE(writes.size(), 2);
        QVERIFY(payloadOf(writes[0]) != config);
        QCOMPARE(hex(payloadOf(writes[1])), hex(config));
        QCOMPARE(hex(QByteArray(reinterpret_cast<const char *>(view->Hub().GetConfigBlock().bytes), CONFIG_BLOCK_SIZE)),
                 hex(config));
    }

    // A mini hub's view reads records 0 to 2 only; an edit of the camera's timing sends the
    // other records as the hub holds them, never zeros in their place.
    void miniTimingWriteInventsNoRecords()
    {
        const QList<QByteArray> held{wireRecord(0, {1, 2, 3, 4}), wireRecord(1, {250, 0, 0, 0}),
                                     wireRecord(2, {128, 128, 10, 10}), wireRecord(3, {9, 9, 9, 9}),
                                     wireRecord(4, {244, 244, 244, 244})};
        HubSim sim;
        QVERIFY(startSim(sim, {{"kind", 12}, {"timing", timingJson(held)}}));
        auto view = openView<MHWindow>(12);
        QTRY_VERIFY_WITH_TIMEOUT(view->Configurable(), 8000);
        QCOMPARE(sim.records(CMD_GET_TIMING).size(), 3);
        sim.clearRecords();

        QCOMPARE(throughDialog(view.get(), "CameraBtn", {"TBtnD1_Pl"}), QStringLiteral("HubCfgDialog"));
        QVERIFY(sim.waitForRecords(CMD_SET_TIMING, 1, 8000));
        const QByteArray sent = sim.records(CMD_SET_TIMING).last().bytes;
        for (int i : {0, 2, 3, 4})
            QCOMPARE(hex(recordIn(sent, i)), hex(held[i]));
        const int phase = TimingWire::channelOffset(0, TimingWire::CH_PHASE);
        QVERIFY2(onlyDiffersIn(recordIn(sent, 1), held[1], phase, 4), qPrintable(hex(recordIn(sent, 1))));
        // every record the write overwrites was read just before it, those the view never had too
        QList<int> before;
        for (const HubSim::Record &r : sim.records()) {
            if (r.command == CMD_SET_TIMING)
                break;
            if (r.command == CMD_GET_TIMING)
                before << int(quint8(r.bytes[GET_TIMING_INDEX]));
        }
        QCOMPARE(before, (QList<int>{0, 1, 2, 3, 4}));
    }

    // In the base dialog the impact group waits for Apply: a threshold raised without Apply
    // and then an instant choice (boot from flash) sends the block as read with only the boot
    // bits changed, whatever the other bits hold.
    void unappliedThresholdStaysBehind()
    {
        QByteArray config(CONFIG_BLOCK_SIZE, '\0');
        for (int i = 0; i < CONFIG_BLOCK_SIZE; ++i)
            config[i] = char(0x5A ^ (i * 37));
        config[ConfigBlock::SYNC_OUT] = char(0x70);
        config[ConfigBlock::SOURCE] = char(0xC4);
        config[ConfigBlock::TIMING_MODE] = 1;
        config[ConfigBlock::SHOCK_THRESHOLD] = 5;
        config[ConfigBlock::SHOCK_DURATION] = 3;
        config[ConfigBlock::BOOT] = char(0x40);  // boot option 0, clone off, bit 6 set
        HubSim sim;
        QVERIFY(startSim(sim, {{"kind", 1}, {"modules", QJsonArray{1, 3}},
                               {"config", QString::fromLatin1(config.toHex())}}));
        auto view = openView<VXWindow>(1);
        QVERIFY(view->Session().IsLoaded());
        sim.clearRecords();

        // threshold 5 -> 6 without Apply, then "Read from Flash", sent at once
        QCOMPARE(throughDialog(view.get(), "ModuleBtn0", {"Btn2_Pl", "Btn7_2"}), QStringLiteral("BaseCfgDialog"));
        QVERIFY(sim.waitForRecords(CMD_SET_CONFIG, 1, 8000));
        QTest::qWait(300);
        const auto writes = sim.records(CMD_SET_CONFIG);
        QCOMPARE(writes.size(), 1);
        QByteArray expected = config;
        expected[ConfigBlock::BOOT] = char(0x40 | ConfigBlock::BOOT_FROM_FLASH);
        QCOMPARE(hex(payloadOf(writes[0])), hex(expected));
    }

    // An instant choice in a rack hub's base dialog changes its own bits only. The light
    // controller's mode (byte 48, slot C) moves only with the sync source: here the hub follows
    // its external input 0 read on low edges (byte 5 = 6), and the light mode byte 0x71 holds
    // a dimming mode with a high nibble nobody names.
    void instantBaseChoiceLeavesTheLightMode_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("boot Reset") << "Btn7_1" << int(ConfigBlock::BOOT) << 0x5F << 0x40;
        QTest::newRow("clone on") << "Btn9_2" << int(ConfigBlock::BOOT) << 0x5F << 0x7F;
        QTest::newRow("motion trigger on") << "Btn8_2" << ConfigBlock::sectionOffset(0) << 0xA4 << 0xA5;
        QTest::newRow("PTP time from IRIG") << "Btn6_2" << int(ConfigBlock::SYNC_OUT) << 0x20 << 0x60;
    }
    void instantBaseChoiceLeavesTheLightMode()
    {
        QFETCH(QString, button);
        QFETCH(int, offset);
        QFETCH(int, from);
        QFETCH(int, to);
        QByteArray config = busyConfig();
        config[ConfigBlock::SYNC_OUT] = char(0x20);
        config[ConfigBlock::SOURCE] = char(0x00);  // sync input 0, no shock trigger
        config[ConfigBlock::TIMING_MODE] = 6;
        config[ConfigBlock::BOOT] = char(0x5F);     // boot from flash, clone off, bit 6 set
        config[ConfigBlock::sectionOffset(0)] = char(0xA4);
        config[ConfigBlock::sectionOffset(2)] = char(0x71);
        config[offset] = char(from);
        HubSim sim;
        QVERIFY(startSim(sim, {{"kind", 1}, {"modules", QJsonArray{QJsonObject{{"type", 1}, {"revision", "2.0"}}, 0, 3}},
                               {"config", QString::fromLatin1(config.toHex())}}));
        auto view = openView<VXWindow>(1);
        QVERIFY(view->Session().IsLoaded());
        sim.clearRecords();

        QCOMPARE(throughDialog(view.get(), "ModuleBtn0", {button}), QStringLiteral("BaseCfgDialog"));
        QVERIFY(sim.waitForRecords(CMD_SET_CONFIG, 1, 8000));
        QByteArray expected = config;
        expected[offset] = char(to);
        QCOMPARE(hex(payloadOf(sim.records(CMD_SET_CONFIG).first())), hex(expected));
    }

    // A mini hub's motion trigger is bit 0 of its camera controller's section (byte 16): the
    // base dialog shows what the hub holds, and a click changes that bit and nothing else.
    void miniMotionTrigger_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("to");
        QTest::newRow("on, turned off") << 0x37 << "Btn8_1" << 0x36;
        QTest::newRow("off, turned on") << 0x36 << "Btn8_2" << 0x37;
    }
    void miniMotionTrigger()
    {
        QFETCH(int, from);
        QFETCH(QString, button);
        QFETCH(int, to);
        QByteArray config = busyConfig();
        config[ConfigBlock::TIMING_MODE] = 0;
        config[ConfigBlock::sectionOffset(0)] = char(from);
        HubSim sim;
        QVERIFY(startSim(sim, {{"kind", 12}, {"config", QString::fromLatin1(config.toHex())}}));
        auto view = openView<MHWindow>(12);
        QTRY_VERIFY_WITH_TIMEOUT(view->Configurable(), 8000);
        sim.clearRecords();

        bool shownOn = false;
        const auto look = [&shownOn](QDialog *dialog) {
            shownOn = dialog->findChild<QAbstractButton *>(QStringLiteral("Btn8_2"))->isChecked();
        };
        QCOMPARE(throughDialog(view.get(), "BaseBtn", look, {button}), QStringLiteral("BaseCfgDialog"));
        QCOMPARE(shownOn, bool(from & ConfigBlock::CAM_MOTION_TRIGGER));
        QVERIFY(sim.waitForRecords(CMD_SET_CONFIG, 1, 8000));
        QByteArray expected = config;
        expected[ConfigBlock::sectionOffset(0)] = char(to);
        QCOMPARE(hex(payloadOf(sim.records(CMD_SET_CONFIG).first())), hex(expected));
    }

    // Times beyond 4.29 s, which 32 bits of nanoseconds do not reach, show as the hub holds
    // them, and a click on another field sends them back as held.
    void longTimesShowAndGoBackAsHeld()
    {
        TimingWire camera;
        camera.clear();
        camera.setIndex(1);
        camera.setPeriod(0, 50000000);    // 5 s
        camera.setExposure(0, 30000000);  // 3 s
        camera.setPeriod(1, 0xFFFFFFFFu); // the longest a hub keeps
        camera.setPhase(1, 2147000000u);  // 214.7 s
        const QByteArray held = QByteArray(reinterpret_cast<const char *>(camera.bytes), TIMING_RECORD_SIZE);
        HubSim sim;
        QVERIFY(startSim(sim, {{"kind", 1}, {"modules", QJsonArray{QJsonObject{{"type", 1}, {"revision", "2.0"}}}},
                               {"timing", QJsonArray{QJsonValue(), QString::fromLatin1(held.toHex())}}}));
        auto view = openView<VXWindow>(1);
        QVERIFY(view->Session().IsLoaded());
        sim.clearRecords();

        QStringList shown;
        const auto look = [&shown](QDialog *dialog) {
            for (const char *label : {"TBtnF1_Lb", "TBtnW1_Lb", "TBtnD1_Lb"})
                shown << dialog->findChild<QLabel *>(QLatin1String(label))->text();
            dialog->findChild<QAbstractButton *>(QStringLiteral("CamBtn2"))->click();
            shown << dialog->findChild<QLabel *>(QStringLiteral("TBtnD1_Lb"))->text();
            dialog->findChild<QAbstractButton *>(QStringLiteral("CamBtn1"))->click();
        };
        QCOMPARE(throughDialog(view.get(), "ModuleBtn1", look, {"TBtnD1_Pl"}), QStringLiteral("HubCfgDialog"));
        QCOMPARE(shown, (QStringList{"0.2", "3000000 \u00B5s\n(216\u00BA)", "0 \u00B5s\n(0\u00BA)",
                                     "214700000 \u00B5s\n(179\u00BA)"}));
        QVERIFY(sim.waitForRecords(CMD_SET_TIMING, 1, 8000));
        const int phase = TimingWire::channelOffset(0, TimingWire::CH_PHASE);
        const QByteArray sent = recordIn(sim.records(CMD_SET_TIMING).last().bytes, 1);
        QVERIFY2(onlyDiffersIn(sent, held, phase, 4), qPrintable(hex(sent) + "\n" + hex(held)));
        QCOMPARE(sent.mid(phase, 4), QByteArray("\x14\x00\x00\x00", 4));  // 2 µs
    }

    // A write the hub refuses is told in the view's banner until a write is taken again.
    void refusedWriteIsShown()
    {
        HubSim sim;
        const QJsonObject faults{{"refuseStatus", 3}, {"commands", QJsonArray{CMD_SET_TIMING}}};
        QVERIFY(startSim(sim, {{"kind", 1}, {"modules", QJsonArray{1}}, {"faults", faults}}));
        auto view = openView<VXWindow>(1);
        QCOMPARE(view->BannerText(), QString());

        TimingRecord r;
        view->Hub().GetTimingRecord(1, &r);
        r.setExposure(0, r.exposure(0) + 1000);
        view->TimingConfiguration(1, &r);
        QTRY_COMPARE_WITH_TIMEOUT(view->BannerText(), QStringLiteral("The hub refused the last change"), 8000);
        QVERIFY(view->Session().IsResponding());
        // The edit stays in the view, and the operator can send it again.
        TimingRecord kept;
        view->Hub().GetTimingRecord(1, &kept);
        QCOMPARE(kept.exposure(0), r.exposure(0));
        const int sent = sim.records(CMD_SET_TIMING).size();
        view->TimingConfiguration(1, &kept);
        QVERIFY(sim.waitForRecords(CMD_SET_TIMING, sent + 1, 8000));
        QCOMPARE(sim.records(CMD_SET_TIMING).last().bytes.mid(HDR_PAYLOAD + TIMING_RECORD_SIZE, TIMING_RECORD_SIZE),
                 sim.records(CMD_SET_TIMING).first().bytes.mid(HDR_PAYLOAD + TIMING_RECORD_SIZE, TIMING_RECORD_SIZE));

        BaseCfg b = DialogRecords::FillBaseCfg(view->Hub(), 1, nullptr);
        b[BaseCfg::BootOption] = 3;
        view->BaseConfiguration(&b);
        QVERIFY(sim.waitForRecords(CMD_SET_CONFIG, 1, 8000));
        QTRY_COMPARE_WITH_TIMEOUT(view->BannerText(), QString(), 8000);
    }
};

ZOQ_TEST_MAIN(TestUntouched)
#include "tst_untouched.moc"
