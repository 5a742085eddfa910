// The twelve-port hub view against emulated twelve-port hubs: layout and pictures, the camera
// port lamps, the battery and firmware buttons, a silent hub, and the records the clicks and
// relays work with.

#include "hub/model/DialogRecords.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/wire/TimingPolicy.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"
#include "support/TextFit.h"
#include "support/ViewProbe.h"
#include "views/StatusLamp.h"
#include "views/TwPortWindow.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <memory>

using namespace ViewProbe;

namespace {

QJsonObject twelveHub(const QJsonArray &modules, const QJsonObject &extra = {})
{
    QJsonObject hub{{"address", "127.0.0.2"}, {"kind", 20},           {"serial", 31000007},
                    {"name", "Crash C"},      {"modules", modules}, {"living", false}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        hub.insert(it.key(), it.value());
    return hub;
}

QJsonObject camera(const QJsonArray &ports)
{
    return QJsonObject{{"type", 30}, {"ports", ports}};
}

QString portLamp(const QWidget *view, int i, int k)
{
    return LampColour(view, QStringLiteral("PortLamp%1_%2").arg(i).arg(k));
}

const QString notResponding = QStringLiteral("Hub not responding \u2013 retrying");

} // namespace

class TestTwelveView : public QObject
{
    Q_OBJECT

    std::unique_ptr<TwPortWindow> open()
    {
        auto view = std::make_unique<TwPortWindow>(TestEnv::emulatedHub(20, "127.0.0.2", 31000007, "Crash C"));
        view->show();
        if (!QTest::qWaitFor([&] { return view->Session().IsLoaded(); }, 8000))
            QTest::qFail("the view did not load its hub (no configuration and timing read)", __FILE__, __LINE__);
        return view;
    }

private slots:
    // Time-outs and pauses a fifth of the field's, so a silent hub is found out quickly; the
    // refresh cadence stays the field's unless a test asks for one every tick.
    void init()
    {
        TimingPolicy::SetScale(TestEnv::kTimingScale);
        TimingPolicy::SetRefreshPeriodMs(3000);
        hubApp->productionMode = false;
    }
    void cleanup()
    {
        TimingPolicy::Reset();
        hubApp->productionMode = false;
    }

    // The three cameras over the cage of the chassis picture, the base at its left end, the
    // text buttons on the strip under the cage.
    void layout()
    {
        hubApp->productionMode = true;
        HubSim sim;
        QVERIFY(StartStatic(sim, twelveHub({camera({1, 1, 1, 1}), camera({1, 1, 1, 1}), camera({1, 1, 1, 1})})));
        auto view = open();
        QCOMPARE(view->size(), QSize(648, 238));
        QCOMPARE(view->windowTitle(), QStringLiteral("Crash C - H1-3100-0007"));
        const auto chassis = Child<QLabel>(view.get(), "Chassis");
        QCOMPARE(PictureOf(chassis), QStringLiteral("bkg-12p"));
        QCOMPARE(chassis->geometry(), QRect(4, 4, 640, 230));
        const auto base = Child<QPushButton>(view.get(), "BaseBtn");
        QCOMPARE(PictureOf(base), QStringLiteral("bd-tbase"));
        QCOMPARE(base->geometry(), QRect(4, 4, 160, 230));
        for (int i = 0; i < 3; ++i) {
            const auto cam = Child<QPushButton>(view.get(), QStringLiteral("CameraBtn%1").arg(i));
            QCOMPARE(PictureOf(cam), QStringLiteral("bd-tcam"));
            QCOMPARE(cam->geometry(), QRect(174 + 96 * i, 22, 96, 162));
            for (int k = 0; k < 4; ++k)
                QCOMPARE(Child<StatusLamp>(view.get(), QStringLiteral("PortLamp%1_%2").arg(i).arg(k))->geometry(),
                         QRect(8, 16 + 40 * k, 11, 11));
        }
        const auto battery = Child<QPushButton>(view.get(), "BatteryBtn");
        QCOMPARE(battery->geometry(), QRect(168, 197, 90, 25));
        QCOMPARE(battery->text(), QStringLiteral("Battery"));
        const auto firmware = Child<QPushButton>(view.get(), "FirmwareBtn");
        QCOMPARE(firmware->geometry(), QRect(352, 197, 135, 25));
        QCOMPARE(firmware->text(), QStringLiteral("Firmware upgrade..."));
    }

    // Here a port in state 2 is red and one in state 1 green. Lamps follow only slots that
    // hold a camera controller; the others keep what they showed.
    void portLamps()
    {
        HubSim sim;
        QVERIFY(StartStatic(sim, twelveHub({camera({0, 1, 2, 3}), camera({2, 2, 1, 1}), camera({1, 0, 0, 2})})));
        auto view = open();
        const QStringList expected[3] = {{"gray", "green", "red", "gray"},
                                         {"red", "red", "green", "green"},
                                         {"green", "gray", "gray", "red"}};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 4; ++k)
                QCOMPARE(portLamp(view.get(), i, k), expected[i][k]);

        QVERIFY(StartStatic(sim, twelveHub({camera({1, 1, 1, 1}), QJsonObject{{"type", 9}, {"ports", QJsonArray{1, 1, 1, 1}}},
                                         QJsonValue()})));
        QVERIFY(Refresh(view.get()));
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(portLamp(view.get(), 0, k), QStringLiteral("green"));
            QCOMPARE(portLamp(view.get(), 1, k), expected[1][k]);
            QCOMPARE(portLamp(view.get(), 2, k), expected[2][k]);
        }
    }

    void buttons_data()
    {
        QTest::addColumn<bool>("production");
        QTest::addColumn<bool>("answers");
        QTest::newRow("production, hub answers") << true << true;
        QTest::newRow("production, hub silent") << true << false;
        QTest::newRow("operator, hub answers") << false << true;
        QTest::newRow("operator, hub silent") << false << false;
    }

    // The firmware upload is reachable only in production mode ("-p"), whether or not the hub
    // answered; the battery button appears with the first answer and stays.
    void buttons()
    {
        QFETCH(bool, production);
        QFETCH(bool, answers);
        hubApp->productionMode = production;
        TimingPolicy::SetRefreshPeriodMs(199);
        HubSim sim;
        if (answers)
            QVERIFY(StartStatic(sim, twelveHub({camera({1, 1, 1, 1})})));
        TwPortWindow view(TestEnv::emulatedHub(20, "127.0.0.2", 31000007, "Crash C"));
        view.show();
        const auto firmware = Child<QPushButton>(&view, "FirmwareBtn");
        const auto battery = Child<QPushButton>(&view, "BatteryBtn");
        QCOMPARE(firmware->isVisibleTo(&view), production);
        QVERIFY(!battery->isVisibleTo(&view));
        if (!answers) {
            QTRY_COMPARE_WITH_TIMEOUT(view.BannerText(), notResponding, 10000);
            QCOMPARE(firmware->isVisibleTo(&view), production);
            QVERIFY(!battery->isVisibleTo(&view));
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return view.IsArranged(); }, 8000));
        QVERIFY(battery->isVisibleTo(&view));
        QVERIFY2(TextFit::Cut(&view).isEmpty(), qPrintable(TextFit::Report(&view)));
        sim.stop();
        QTRY_COMPARE_WITH_TIMEOUT(view.BannerText(), notResponding, 10000);
        QVERIFY(battery->isVisibleTo(&view));
        QCOMPARE(firmware->isVisibleTo(&view), production);
        // Nothing on screen may pass for the state of a silent hub.
        QCOMPARE(portLamp(&view, 0, 0), QStringLiteral("gray"));
    }

    void timingCopy_data()
    {
        QTest::addColumn<int>("clone");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("written");
        QTest::newRow("clone: camera 1 to all") << 1 << 2 << QList<int>{1, 2, 3, 4};
        QTest::newRow("clone leaves the base") << 1 << 0 << QList<int>{0};
        QTest::newRow("no clone") << 0 << 2 << QList<int>{2};
    }

    void timingCopy()
    {
        QFETCH(int, clone);
        QFETCH(int, index);
        QFETCH(QList<int>, written);
        HubSim sim;
        const QJsonObject config{{"patch", QJsonObject{{"8", clone ? 0x20 : 0}}}};
        QVERIFY(StartStatic(sim, twelveHub({camera({1, 1, 1, 1}), camera({1, 1, 1, 1}), camera({1, 1, 1, 1})},
                                        {{"config", config}})));
        auto view = open();
        TimingRecord r;
        r.clear();
        r.setPeriod(0, 1234500);
        view->TimingConfiguration(index, &r);
        QVERIFY(sim.waitForRecords(CMD_SET_TIMING, 1));
        const QByteArray sent = sim.records(CMD_SET_TIMING).last().bytes;
        for (int i = 0; i < 5; ++i) {
            TimingRecord got;
            view->Hub().GetTimingRecord(i, &got);
            QCOMPARE(got.period(0) == 1234500, written.contains(i));
            QCOMPARE(WirePeriod(sent, i) == 12345, written.contains(i));
        }
    }

    // The base record carries the gate mode and gate time as values 14 and 15 and writes them
    // back; the battery record is the fourth slot's.
    void records()
    {
        HubSim sim;
        // Gate mode 2, gate time 300 s (big-endian), battery backup mode 1.
        const QJsonObject patch{{"2", 2}, {"3", 0x01}, {"4", 0x2C}, {"64", 0x01}};
        QVERIFY(StartStatic(sim, twelveHub({camera({1, 1, 1, 1})}, {{"config", QJsonObject{{"patch", patch}}}})));
        auto view = open();
        BaseCfg base = DialogRecords::FillTwelveBaseCfg(view->Hub(), nullptr);
        QCOMPARE(base[0], 20);
        QCOMPARE(base[14], 2);
        QCOMPARE(base[15], 300);
        const BatteryCfg battery = DialogRecords::FillBatteryCfg(view->Hub(), 3);
        QCOMPARE(battery[1], 1);

        base[14] = 1;
        base[15] = 0x1234;
        view->BaseConfiguration(&base);
        QVERIFY(sim.waitForRecords(CMD_SET_CONFIG, 1));
        const QByteArray sent = sim.records(CMD_SET_CONFIG).last().bytes.mid(HDR_PAYLOAD);
        QCOMPARE(quint8(sent[ConfigBlock::GATE_MODE]), quint8(1));
        QCOMPARE(quint8(sent[ConfigBlock::GATE_TIME_BE]), quint8(0x12));
        QCOMPARE(quint8(sent[ConfigBlock::GATE_TIME_BE + 1]), quint8(0x34));

        // The base dialog opens on the hub's answer; the cameras and the battery open theirs.
        sim.clearRecords();
        ModalResponder modal;
        for (int i = 0; i < 3; ++i)
            modal.expectDialog(0);
        QTest::mouseClick(Child<QPushButton>(view.get(), "BaseBtn"), Qt::LeftButton);
        QVERIFY(sim.waitForRecords(CMD_GET_BASE_INFO, 1));
        QTRY_COMPARE_WITH_TIMEOUT(modal.seen().size(), 1, 5000);
        QTest::mouseClick(Child<QPushButton>(view.get(), "CameraBtn1"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(view.get(), "BatteryBtn"), Qt::LeftButton);
        QCOMPARE(modal.seen().size(), 3);
        QCOMPARE(modal.seen().at(0).className, QStringLiteral("BaseCfgDialog"));
        QCOMPARE(modal.seen().at(1).className, QStringLiteral("HubCfgDialog"));
        QCOMPARE(modal.seen().at(2).className, QStringLiteral("BatteryCfgDialog"));
    }

    // In production mode the firmware button opens the upload dialog on this view's hub,
    // also while the hub does not answer.
    void firmwareButtonOpensTheUpload()
    {
        hubApp->productionMode = true;
        TwPortWindow view(TestEnv::emulatedHub(20, "127.0.0.2", 31000007, "Crash C"));
        view.show();
        ModalResponder modal;
        modal.expectDialog(0);
        QTest::mouseClick(Child<QPushButton>(&view, "FirmwareBtn"), Qt::LeftButton);
        QCOMPARE(modal.seen().size(), 1);
        QCOMPARE(modal.seen().at(0).className, QStringLiteral("FwUpdDlg"));
        hubApp->productionMode = false;
    }

    // Writes a picture of a twelve-port hub for the documentation when ZOQ_SHOT_DIR names a
    // folder.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("ZOQ_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZOQ_SHOT_DIR to write the picture");
        hubApp->productionMode = true;
        HubSim sim;
        QVERIFY(StartStatic(sim, twelveHub({camera({1, 1, 2, 1}), camera({1, 1, 1, 1}), camera({1, 0, 0, 2})})));
        QVERIFY(UseProgramStyle(true));
        auto view = open();
        QTest::qWait(50);
        const bool saved = view->grab().save(dir + QStringLiteral("/twelve-port-view.png"));
        view.reset();
        UseProgramStyle(false);
        QVERIFY(saved);
    }
};

ZOQ_TEST_MAIN(TestTwelveView)
#include "tst_twelveview.moc"
