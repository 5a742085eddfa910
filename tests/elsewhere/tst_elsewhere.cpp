// What the hub holds now wins: another station's change survives an unrelated edit, a write
// the hub acknowledged but did not keep is sent again, a change made elsewhere shows in the
// open view and dialog. End to end against the emulator, comparing whole payloads with what
// the hub held just before each write.

#include "hub/history/ChangeJournal.h"
#include "hub/model/DialogRecords.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubCommands.h"
#include "hub/wire/HubRequests.h"
#include "hub/wire/TimingPolicy.h"
#include "support/DialogKit.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestMain.h"
#include "support/ViewProbe.h"
#include "views/VXWindow.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <memory>

namespace {

QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ')); }

HubInfo rack() { return DialogKit::rackInfo(); }

std::unique_ptr<VXWindow> openRack()
{
    auto view = std::make_unique<VXWindow>(rack());
    view->show();
    if (!QTest::qWaitFor([&] { return view->Session().IsLoaded(); }, 8000))
        QTest::qFail("the view did not load its hub (no configuration and timing read)", __FILE__, __LINE__);
    return view;
}

// The block a reply carried, and the last reply to a read of it before the first write.
QByteArray replied(const HubSim::Record &r, int size) { return r.reply.mid(HDR_PAYLOAD, size); }

// Another station writes the hub: what it reads, changed by edit, goes back whole.
void elsewhereTiming(int index, const std::function<void(TimingWire &)> &edit)
{
    TimingWire wire[TIMING_RECORD_COUNT];
    for (int i = 0; i < TIMING_RECORD_COUNT; ++i)
        QVERIFY(HubRequests::ReadTimingWire(rack(), i, wire[i]) == 0);
    edit(wire[index]);
    QVERIFY(HubRequests::WriteTimingWire(rack(), wire) == 0);
}

void elsewhereConfig(const std::function<void(ConfigBlock &)> &edit)
{
    ConfigBlock config;
    QVERIFY(HubRequests::ReadConfig(rack(), config) == 0);
    edit(config);
    QVERIFY(HubRequests::WriteConfig(rack(), config, false) == 0);
}

// What the hub replied to the last read of each block before the last write of command: the
// configuration (one block), or each timing record by its index.
QList<QByteArray> readBefore(const QList<HubSim::Record> &all, int writeCommand, int readCommand, int size)
{
    int write = -1;
    for (int i = 0; i < all.size(); ++i)
        if (all[i].command == writeCommand)
            write = i;
    QMap<int, QByteArray> blocks;
    for (int i = 0; i < write; ++i) {
        if (all[i].command != readCommand)
            continue;
        const int index = readCommand == CMD_GET_TIMING ? int(quint8(all[i].bytes[GET_TIMING_INDEX])) : 0;
        blocks[index] = replied(all[i], size);
    }
    return blocks.values();
}

} // namespace

class TestElsewhere : public QObject
{
    Q_OBJECT

    bool start(HubSim &sim, const QJsonObject &extra = {})
    {
        QJsonObject h{{"address", "127.0.0.2"}, {"serial", 12345678}, {"name", "Rig"}, {"living", false},
                      {"kind", 1}, {"modules", QJsonArray{3, 1, 0, 0}},
                      {"config", QJsonObject{{"patch", QJsonObject{{"16", ConfigBlock::LED_MODE_TIMING}}}}}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            h.insert(it.key(), it.value());
        return ViewProbe::StartStatic(sim, h);
    }

private slots:
    void cleanup() { TimingPolicy::Reset(); }

    // Another station set the camera's exposure (record 2) while the light controller's dialog
    // was open; one exposure click there (record 1) then writes the five records as the hub
    // held them just before, with the click's field alone changed.
    void timingChangedElsewhereSurvivesAnEdit()
    {
        HubSim sim;
        QVERIFY(start(sim));
        auto view = openRack();
        QVERIFY(view->Session().IsLoaded());

        ModalResponder responder;
        bool seen = false;
        responder.expectDialog([&](QDialog *dialog) {
            elsewhereTiming(2, [](TimingWire &w) { w.setExposure(0, 40000); });
            // the open dialog learns of it from the reads in the background
            const auto told = [&] { return view->BannerText() == QStringLiteral("Changed on the hub from elsewhere"); };
            seen = QTest::qWaitFor([&] {
                if (told())
                    return true;
                view->Session().RefreshNow();
                QTest::qWait(50);
                return told();
            }, 15000);
            sim.clearRecords();
            dialog->findChild<QAbstractButton *>(QStringLiteral("TBtnW1_Pl"))->click();
            return 0;
        });
        QTest::mouseClick(view->findChild<QAbstractButton *>(QStringLiteral("ModuleBtn1")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return responder.pending() == 0; }, 20000));
        QVERIFY2(seen, "the change made elsewhere was not shown while the dialog was open");
        QVERIFY(sim.waitForRecords(CMD_SET_TIMING, 1, 8000));

        const QList<HubSim::Record> all = sim.records();
        const QList<QByteArray> before = readBefore(all, CMD_SET_TIMING, CMD_GET_TIMING, TIMING_RECORD_SIZE);
        QCOMPARE(before.size(), TIMING_RECORD_COUNT);
        const QByteArray sent = sim.records(CMD_SET_TIMING).last().bytes.mid(HDR_PAYLOAD);
        for (int i : {0, 2, 3, 4})
            QCOMPARE(hex(sent.mid(i * TIMING_RECORD_SIZE, TIMING_RECORD_SIZE)), hex(before[i]));
        const int exposure = TimingWire::channelOffset(0, TimingWire::CH_EXPOSURE);
        const QByteArray mine = sent.mid(TIMING_RECORD_SIZE, TIMING_RECORD_SIZE);
        QVERIFY(mine.mid(exposure, 4) != before[1].mid(exposure, 4));
        QCOMPARE(hex(mine.left(exposure) + mine.mid(exposure + 4)),
                 hex(before[1].left(exposure) + before[1].mid(exposure + 4)));
        // the other station's exposure is still there
        QCOMPARE(HubBytes::u32(reinterpret_cast<const quint8 *>(sent.constData()), 2 * TIMING_RECORD_SIZE + exposure),
                 quint32(40000));
    }

    // The same for the configuration: another station's choice survives a base-dialog choice.
    void configChangedElsewhereSurvivesAnEdit()
    {
        HubSim sim;
        QVERIFY(start(sim));
        auto view = openRack();
        elsewhereConfig([](ConfigBlock &c) { c.bytes[ConfigBlock::GATE_MODE] = 2; c.bytes[60] = 0x5A; });
        sim.clearRecords();
        BaseCfg b = DialogRecords::FillBaseCfg(view->Hub(), 1, nullptr);
        b[BaseCfg::BootOption] = b[BaseCfg::BootOption] ? 0 : 1;
        view->BaseConfiguration(&b);
        QVERIFY(sim.waitForRecords(CMD_SET_CONFIG, 1, 8000));
        const QList<HubSim::Record> all = sim.records();
        const QList<QByteArray> before = readBefore(all, CMD_SET_CONFIG, CMD_GET_CONFIG, CONFIG_BLOCK_SIZE);
        QCOMPARE(before.size(), 1);
        QByteArray expected = before[0];
        expected[ConfigBlock::BOOT] = char(quint8(expected[ConfigBlock::BOOT]) ^ ConfigBlock::BOOT_FROM_FLASH);
        QCOMPARE(hex(sim.records(CMD_SET_CONFIG).last().bytes.mid(HDR_PAYLOAD)), hex(expected));
        QCOMPARE(quint8(expected[ConfigBlock::GATE_MODE]), quint8(2));
        QCOMPARE(quint8(expected[60]), quint8(0x5A));
    }

    // A write acknowledged but not kept is found out by the read back and sent again; when the
    // hub still does not hold it, the view says so and shows what the hub holds.
    void acknowledgedButNotKept_data()
    {
        QTest::addColumn<int>("forgotten");
        QTest::addColumn<QString>("banner");
        QTest::newRow("kept on the second send") << 1 << QString();
        QTest::newRow("never kept") << 2 << QStringLiteral("The hub did not take the last change");
    }
    void acknowledgedButNotKept()
    {
        QFETCH(int, forgotten);
        QFETCH(QString, banner);
        HubSim sim;
        QVERIFY(start(sim, {{"faults", QJsonObject{{"forgetFirstWrites", forgotten},
                                                   {"commands", QJsonArray{CMD_SET_CONFIG}}}}}));
        auto view = openRack();
        const int boot = view->Hub().GetBootOption();
        BaseCfg b = DialogRecords::FillBaseCfg(view->Hub(), 1, nullptr);
        b[BaseCfg::BootOption] = boot ? 0 : 1;
        view->BaseConfiguration(&b);
        QTRY_VERIFY_WITH_TIMEOUT(sim.records(CMD_SET_CONFIG).size() == 2 && !view->Session().HasUnsentEdits(), 15000);
        QCOMPARE(view->BannerText(), banner);
        const QList<HubSim::Record> writes = sim.records(CMD_SET_CONFIG);
        QCOMPARE(hex(writes[0].bytes), hex(writes[1].bytes));  // the same block again
        const QByteArray held = replied(sim.records(CMD_GET_CONFIG).last(), CONFIG_BLOCK_SIZE);
        const bool kept = forgotten < 2;
        QCOMPARE(bool(quint8(held[ConfigBlock::BOOT]) & ConfigBlock::BOOT_FROM_FLASH), kept ? !boot : bool(boot));
        QCOMPARE(view->Hub().GetBootOption(), kept ? (boot ? 0 : 1) : boot);
        QTest::qWait(3 * TimingPolicy::TimeoutMs(CMD_SET_CONFIG));
        QCOMPARE(sim.records(CMD_SET_CONFIG).size(), 2);
    }

    // The journal keeps a change seen made elsewhere, a verified write and a refused one, each
    // field before and after in the program's words.
    void journalKeepsWritesAndChangesElsewhere()
    {
        ChangeJournal journal;
        QFile::remove(journal.PathOf(rack().serial));
        HubSim sim;
        QVERIFY(start(sim, {{"faults", QJsonObject{{"refuseStatus", 3}, {"commands", QJsonArray{CMD_SET_TIMING}}}}}));
        auto view = openRack();
        elsewhereConfig([](ConfigBlock &c) { c.bytes[90] = 0x5A; });  // past the named fields
        const int boot = view->Hub().GetBootOption();
        BaseCfg b = DialogRecords::FillBaseCfg(view->Hub(), 1, nullptr);
        b[BaseCfg::BootOption] = boot ? 0 : 1;
        view->BaseConfiguration(&b);
        QTRY_VERIFY_WITH_TIMEOUT(!view->Session().HasUnsentEdits(), 10000);
        TimingRecord r;
        view->Hub().GetTimingRecord(2, &r);
        r.setExposure(0, r.exposure(0) + 1000);
        view->TimingConfiguration(2, &r);
        QTRY_COMPARE_WITH_TIMEOUT(view->BannerText(), QStringLiteral("The hub refused the last change"), 10000);

        const QVector<ChangeJournal::Entry> entries = journal.Read(rack().serial);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].kind, QStringLiteral("elsewhere"));
        QCOMPARE(entries[0].changes.size(), 1);
        QCOMPARE(entries[0].changes[0].key, QStringLiteral("config.byte90"));
        QCOMPARE(entries[0].changes[0].after, QStringLiteral("0x5a"));
        QCOMPARE(entries[1].kind, QStringLiteral("write"));
        QCOMPARE(entries[1].outcome, QStringLiteral("verified"));
        QCOMPARE(entries[1].changes.size(), 1);
        QCOMPARE(entries[1].changes[0].key, QStringLiteral("bootOption"));
        QCOMPARE(entries[2].outcome, QStringLiteral("refused"));
        QCOMPARE(entries[2].changes.size(), 1);
        QCOMPARE(entries[2].changes[0].key, QStringLiteral("record2.channel0.exposureNs"));
        const auto ns = [](const QString &v) { return v.section(QLatin1Char(' '), 0, 0).toLongLong(); };  // "1000000 ns"
        QCOMPARE(ns(entries[2].changes[0].after) - ns(entries[2].changes[0].before), 1000);
        QVERIFY(!entries[2].host.isEmpty() && !entries[2].user.isEmpty());
        QCOMPARE(entries[2].program, QStringLiteral("window"));
    }

    // A change made elsewhere shows in the view until a refresh finds nothing new.
    void changeElsewhereIsShownThenCleared()
    {
        HubSim sim;
        QVERIFY(start(sim));
        auto view = openRack();
        QCOMPARE(view->BannerText(), QString());
        elsewhereConfig([](ConfigBlock &c) { c.bytes[ConfigBlock::GATE_MODE] = 1; });
        const auto refreshUntil = [&](const std::function<bool()> &done) {
            return QTest::qWaitFor([&] {
                if (done())
                    return true;
                view->Session().RefreshNow();
                QTest::qWait(50);
                return done();
            }, 20000);
        };
        QVERIFY(refreshUntil([&] { return view->BannerText() == QStringLiteral("Changed on the hub from elsewhere"); }));
        QCOMPARE(view->Hub().GetConfigBlock().bytes[ConfigBlock::GATE_MODE], quint8(1));
        QVERIFY(refreshUntil([&] { return view->BannerText().isEmpty(); }));
    }
};

ZOQ_TEST_MAIN(TestElsewhere)
#include "tst_elsewhere.moc"
