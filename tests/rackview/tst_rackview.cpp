// The rack hub view against emulated rack hubs: pictures, lamps and texts from the status
// block, refresh only while visible, the relays that write back through the queue, and the
// release when the view goes away.

#include "hub/model/DialogRecords.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/wire/TimingPolicy.h"
#include "support/ViewProbe.h"
#include "support/DialogKit.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"
#include "support/TextFit.h"
#include "dialogs/TrendWindow.h"
#include "views/StatusLamp.h"
#include "views/VXWindow.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <memory>

namespace {

const char *const hubAddress = "127.0.0.2";

QJsonObject rackHub(const QJsonArray &modules, const QJsonObject &extra = {})
{
    QJsonObject hub{{"address", hubAddress}, {"kind", 1},         {"serial", 12345678},
                    {"name", "Rack A"},      {"modules", modules}, {"living", false}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        hub.insert(it.key(), it.value());
    return hub;
}


using DialogKit::rackInfo;

using ViewProbe::Child;

QPushButton *button(QWidget *view, int p) { return Child<QPushButton>(view, QStringLiteral("ModuleBtn%1").arg(p)); }
QString text(QWidget *view, int p) { return Child<QLabel>(view, QStringLiteral("StatusText%1").arg(p))->text(); }

QString colour(QWidget *view, const QString &name) { return Child<StatusLamp>(view, name)->colourName(); }
QString statusLamp(QWidget *view, int p) { return colour(view, QStringLiteral("StatusLamp%1").arg(p)); }
QString secondLamp(QWidget *view, int p) { return colour(view, QStringLiteral("SecondLamp%1").arg(p)); }
QString baseSecondLamp(QWidget *view) { return colour(view, QStringLiteral("BaseSecondLamp")); }
QString portLamp(QWidget *view, int p, int k) { return colour(view, QStringLiteral("PortLamp%1_%2").arg(p).arg(k)); }

using ViewProbe::Refresh;
using ViewProbe::StartStatic;

const QString notResponding = QStringLiteral("Hub not responding \u2013 retrying");

// The picture a module button shows, or "" when the button is hidden.
QString picture(QWidget *view, int p)
{
    QPushButton *b = button(view, p);
    if (!b->isVisibleTo(view))
        return QString();
    const auto m = QRegularExpression(QStringLiteral("url\\(:/res/([\\w-]+)\\.png\\)")).match(b->styleSheet());
    return m.captured(1);
}

// A timing record that no hub or default carries.
TimingRecord markedRecord(quint32 index)
{
    TimingRecord r;
    r.clear();
    r.setIndex(index);
    for (int c = 0; c < 4; ++c) {
        r.setPeriod(c, 1234500);
        r.setExposure(c, 400000);
        r.setPhase(c, 100000);
    }
    return r;
}

quint32 wirePeriod(const QByteArray &setTiming, int record)
{
    const auto *b = reinterpret_cast<const quint8 *>(setTiming.constData());
    return HubBytes::u32(b, HDR_PAYLOAD + TIMING_RECORD_SIZE * record + TimingRecord::channelOffset(0, TimingRecord::CH_PERIOD));
}

// Opens a dialog the way the module dialogs will, without needing one of them.
class DialogHost : public VXWindow
{
public:
    using VXWindow::VXWindow;
    int run(QDialog *dialog, int kind, std::function<void()> update) { return RunDialog(dialog, kind, std::move(update), nullptr); }
};

} // namespace

class TestRackView : public QObject
{
    Q_OBJECT

    // A shown view that has arranged itself from its hub's first answer.
    std::unique_ptr<VXWindow> open()
    {
        auto view = std::make_unique<VXWindow>(rackInfo());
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
    }
    void cleanup() { TimingPolicy::Reset(); }

    void pictures_data()
    {
        QTest::addColumn<QJsonArray>("modules");
        QTest::addColumn<QStringList>("pictures");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("cameras, light controller, battery")
            << QJsonArray{1, 2, 3, QJsonObject{{"type", 6}, {"level", 50}}}
            << QStringList{"bd-cam-l", "bd-cam-v", "bd-led", "bd-bat"} << QStringList{"OK", "OK", "OK", "OK"};
        // Types the rack has no picture for stay hidden, yet their line follows the status.
        QTest::newRow("server, type 5, unknown, empty")
            << QJsonArray{4, 5, QJsonObject{{"type", 9}, {"error", 0x21}}, QJsonValue()}
            << QStringList{"bd-svr", "", "", ""} << QStringList{"OK", "OK", "Error 0x21", "N/A"};
    }

    void pictures()
    {
        QFETCH(QJsonArray, modules);
        QFETCH(QStringList, pictures);
        QFETCH(QStringList, texts);
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub(modules)));
        auto view = open();
        QCOMPARE(picture(view.get(), 0), QStringLiteral("bd-base"));
        for (int s = 0; s < 4; ++s) {
            QCOMPARE(picture(view.get(), s + 1), pictures[s]);
            QCOMPARE(text(view.get(), s + 1), texts[s]);
        }
        QCOMPARE(view->windowTitle(), QStringLiteral("Rack A - H1-1234-5678"));
    }

    // A module without a dialog opens nothing and asks the hub nothing; the base asks for
    // its PTP state and opens its dialog on the answer.
    void clicks()
    {
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub({4, QJsonValue(), QJsonValue(), QJsonValue()})));
        auto view = open();
        ModalResponder responder;
        sim.clearRecords();
        QTest::mouseClick(button(view.get(), 1), Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(sim.records().size(), 0);
        QCOMPARE(responder.seen().size(), 0);

        int kindWhileOpen = 0;
        responder.expectDialog([&](QDialog *) {
            kindWhileOpen = view->OpenDialogKind();
            return 0;
        });
        QTest::mouseClick(button(view.get(), 0), Qt::LeftButton);
        QVERIFY(sim.waitForRecords(CMD_GET_BASE_INFO, 1));
        QTRY_COMPARE(responder.pending(), 0);
        QCOMPARE(responder.seen().first().className, QStringLiteral("BaseCfgDialog"));
        QCOMPARE(kindWhileOpen, 100);
        QCOMPARE(responder.unexpected(), 0);
        QVERIFY(!view->OpenDialog());
        QCOMPARE(view->OpenDialogKind(), 0);
    }

    // While a dialog runs it is the open dialog and every refresh reaches it; afterwards
    // refreshes go nowhere.
    void openDialogGetsRefreshes()
    {
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub({3})));
        DialogHost view(rackInfo());
        view.show();
        QVERIFY(QTest::qWaitFor([&] { return view.IsArranged(); }, 8000));
        QDialog dialog(&view);
        int updates = 0;
        QDialog *seenDialog = nullptr;
        int seenKind = 0;
        ModalResponder responder;
        responder.expectDialog([&](QDialog *) {
            seenDialog = view.OpenDialog();
            seenKind = view.OpenDialogKind();
            Refresh(&view);
            return 1;
        });
        QCOMPARE(view.run(&dialog, 3, [&] { ++updates; }), 1);
        QCOMPARE(seenDialog, &dialog);
        QCOMPARE(seenKind, 3);
        QCOMPARE(updates, 1);
        QVERIFY(!view.OpenDialog());
        QCOMPARE(view.OpenDialogKind(), 0);
        QVERIFY(Refresh(&view));
        QCOMPARE(updates, 1);
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("moduleError");
        QTest::addColumn<int>("baseError");
        QTest::addColumn<QString>("moduleText");
        QTest::addColumn<QString>("moduleLamp");
        QTest::addColumn<QString>("baseText");
        QTest::addColumn<QString>("baseLamp");
        QTest::addColumn<QString>("baseSecond");
        QTest::newRow("all well") << 0 << 0 << "OK" << "green" << "OK" << "green" << "gray";
        QTest::newRow("module error 10") << 10 << 0 << "Error 0x0a" << "gray" << "OK" << "red" << "gray";
        QTest::newRow("no modules") << 0 << 16 << "OK" << "green" << "No modules" << "gray" << "red";
        QTest::newRow("base error 0x21") << 0 << 0x21 << "OK" << "green" << "Error 0x21" << "gray" << "red";
    }

    void statusTexts()
    {
        QFETCH(int, moduleError);
        QFETCH(int, baseError);
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub({QJsonObject{{"type", 1}, {"error", moduleError}}},
                                      {{"base", QJsonObject{{"error", baseError}}}})));
        auto view = open();
        QTEST(text(view.get(), 1), "moduleText");
        QTEST(statusLamp(view.get(), 1), "moduleLamp");
        QTEST(text(view.get(), 0), "baseText");
        QTEST(statusLamp(view.get(), 0), "baseLamp");
        QTEST(baseSecondLamp(view.get()), "baseSecond");
        QVERIFY2(TextFit::Cut(view.get()).isEmpty(), qPrintable(TextFit::Report(view.get())));
    }

    // Generic modules: a port shows 2 green, 1 red, 0 and 3 gray. Light controllers: every
    // non-zero port green, and a blue lamp while none of the four flags is raised.
    void lamps()
    {
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub({QJsonObject{{"type", 1}, {"ports", QJsonArray{0, 1, 2, 3}}},
                                       QJsonObject{{"type", 3}, {"ports", QJsonArray{0, 1, 2, 3}}, {"ledFlags", 0}},
                                       QJsonObject{{"type", 3}, {"ledFlags", 4}},
                                       QJsonObject{{"type", 4}, {"ports", QJsonArray{2, 2, 1, 0}}}})));
        auto view = open();
        const QStringList camera{"gray", "red", "green", "gray"};
        const QStringList light{"gray", "green", "green", "green"};
        const QStringList server{"green", "green", "red", "gray"};
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(portLamp(view.get(), 1, k), camera[k]);
            QCOMPARE(portLamp(view.get(), 2, k), light[k]);
            QCOMPARE(portLamp(view.get(), 4, k), server[k]);
        }
        QCOMPARE(secondLamp(view.get(), 1), QStringLiteral("gray"));
        QCOMPARE(secondLamp(view.get(), 2), QStringLiteral("blue"));
        QCOMPARE(secondLamp(view.get(), 3), QStringLiteral("gray"));
        QVERIFY(Child<StatusLamp>(view.get(), "SecondLamp2")->isVisibleTo(view.get()));
        QVERIFY(!Child<StatusLamp>(view.get(), "SecondLamp1")->isVisibleTo(view.get()));
        for (int p = 1; p <= 4; ++p)
            QCOMPARE(statusLamp(view.get(), p), QStringLiteral("green"));
    }

    void batteryGauge_data()
    {
        QTest::addColumn<QList<int>>("levels");
        QTest::addColumn<QList<int>>("lit");
        QTest::newRow("thresholds") << QList<int>{14, 15, 94, 95} << QList<int>{0, 1, 4, 5};
        QTest::newRow("ends and middle") << QList<int>{0, 35, 100, 255} << QList<int>{0, 2, 5, 5};
    }

    void batteryGauge()
    {
        QFETCH(QList<int>, levels);
        QFETCH(QList<int>, lit);
        QJsonArray modules;
        for (int level : levels)
            modules.append(QJsonObject{{"type", 6}, {"level", level}});
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub(modules)));
        auto view = open();
        for (int s = 0; s < 4; ++s) {
            const int p = s + 1;
            for (int g = 0; g < 5; ++g) {
                const QString lamp = g < 4 ? portLamp(view.get(), p, g) : statusLamp(view.get(), p);
                QCOMPARE(lamp, g < lit[s] ? QStringLiteral("green") : QStringLiteral("gray"));
            }
            QLabel *charge = Child<QLabel>(view.get(), QStringLiteral("ChargeLbl%1").arg(p));
            QCOMPARE(charge->text(), QStringLiteral("%1%").arg(levels[s]));
            QVERIFY(charge->isVisibleTo(view.get()));
            QCOMPARE(text(view.get(), p), QStringLiteral("OK"));
        }
        // A battery's level sits where other modules keep their error code; it never
        // counts as an error of the hub.
        QCOMPARE(statusLamp(view.get(), 0), QStringLiteral("green"));
    }

    void baseLamp_data()
    {
        QTest::addColumn<QJsonArray>("modules");
        QTest::addColumn<int>("baseReady");
        QTest::addColumn<QString>("lamp");
        const QJsonObject battery{{"type", 6}, {"level", 3}};
        QTest::newRow("all ready, low battery") << QJsonArray{1, 3, battery} << 0xFF << "green";
        QTest::newRow("one module in error") << QJsonArray{1, QJsonObject{{"type", 2}, {"error", 1}}, battery} << 0xFF << "red";
        QTest::newRow("one module not ready") << QJsonArray{QJsonObject{{"type", 3}, {"ready", 0xFE}}, 1, battery} << 0xFF << "red";
        QTest::newRow("hidden type in error") << QJsonArray{QJsonObject{{"type", 5}, {"error", 7}}} << 0xFF << "red";
        QTest::newRow("base not ready") << QJsonArray{1, battery} << 0x7F << "red";
    }

    void baseLamp()
    {
        QFETCH(QJsonArray, modules);
        QFETCH(int, baseReady);
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub(modules, {{"base", QJsonObject{{"ready", baseReady}}}})));
        auto view = open();
        QTEST(statusLamp(view.get(), 0), "lamp");
        QCOMPARE(text(view.get(), 0), QStringLiteral("OK"));
    }

    // Pictures come from the first good read only; the lines under the chassis follow
    // every later read.
    void picturesChosenOnce()
    {
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub({QJsonValue(), 1, QJsonObject{{"type", 6}, {"level", 50}}})));
        auto view = open();
        QCOMPARE(picture(view.get(), 1), QString());
        QCOMPARE(picture(view.get(), 2), QStringLiteral("bd-cam-l"));

        QVERIFY(StartStatic(sim, rackHub({QJsonObject{{"type", 2}, {"error", 10}}, 3, QJsonObject{{"type", 6}, {"level", 96}}})));
        QVERIFY(Refresh(view.get()));
        QCOMPARE(picture(view.get(), 1), QString());
        QCOMPARE(text(view.get(), 1), QStringLiteral("Error 0x0a"));
        QCOMPARE(picture(view.get(), 2), QStringLiteral("bd-cam-l"));
        QCOMPARE(text(view.get(), 2), QStringLiteral("OK"));
        QCOMPARE(Child<QLabel>(view.get(), "ChargeLbl3")->text(), QStringLiteral("96%"));
    }

    // A view opened while its hub is silent shows at once that it is connecting, says so
    // plainly after two unanswered reads, keeps asking, and arranges its modules when the hub
    // answers at last.
    void openedWhileSilent()
    {
        TimingPolicy::SetRefreshPeriodMs(199);
        VXWindow view(rackInfo());
        view.show();
        QCOMPARE(view.BannerText(), QStringLiteral("Connecting to the hub\u2026"));
        QCOMPARE(picture(&view, 0), QStringLiteral("bd-base"));
        for (int p = 0; p < 5; ++p) {
            QCOMPARE(text(&view, p), QStringLiteral("N/A"));
            QCOMPARE(statusLamp(&view, p), QStringLiteral("gray"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(view.BannerText(), notResponding, 10000);
        QVERIFY(!view.IsArranged());
        // Clicks do nothing while the hub's blocks are unknown.
        QTest::mouseClick(button(&view, 0), Qt::LeftButton);

        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub({1, 2, 3, 4})));
        QTRY_VERIFY_WITH_TIMEOUT(view.IsArranged(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(view.Session().IsLoaded(), 5000);
        QCOMPARE(view.BannerText(), QString());
        QCOMPARE(picture(&view, 4), QStringLiteral("bd-svr"));
        QCOMPARE(text(&view, 1), QStringLiteral("OK"));
        QCOMPARE(statusLamp(&view, 1), QStringLiteral("green"));
        QVERIFY(sim.records(CMD_GET_BASE_INFO).isEmpty());
        // The opening reads, in the order the view needs them.
        QList<int> order;
        for (const HubSim::Record &r : sim.records())
            if (order.size() < 6)
                order << r.command;
        QCOMPARE(order, QList<int>({CMD_GET_STATUS, CMD_GET_CONFIG, CMD_GET_TIMING, CMD_GET_TIMING, CMD_GET_TIMING,
                                    CMD_GET_TIMING}));
    }

    // A view shown again after its hub fell silent while it was hidden does not pass off the
    // last status it read as the hub's state now.
    void staleStatusOnReshow()
    {
        TimingPolicy::SetRefreshPeriodMs(199);
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub({1, QJsonObject{{"type", 6}, {"level", 80}}})));
        auto view = open();
        QCOMPARE(view->BannerText(), QString());
        view->hide();
        sim.stop();
        QTest::qWait(3 * 199);
        view->show();
        QCOMPARE(view->BannerText(), QStringLiteral("Connecting to the hub\u2026"));
        QTRY_COMPARE_WITH_TIMEOUT(view->BannerText(), notResponding, 10000);
        QVERIFY(StartStatic(sim, rackHub({1, QJsonObject{{"type", 6}, {"level", 80}}})));
        QTRY_COMPARE_WITH_TIMEOUT(view->BannerText(), QString(), 10000);
    }

    // A hub that answers its status but drops every timing read: the view says what is
    // missing, keeps reading the status (one timing read beside each, not five), opens the
    // base dialog, which needs the configuration only, and no camera dialog.
    void hubThatDropsTimingReads()
    {
        TimingPolicy::SetRefreshPeriodMs(199);
        HubSim sim;
        const QJsonObject faults{{"dropRequestShare", 1}, {"commands", QJsonArray{CMD_GET_TIMING}}};
        QVERIFY(StartStatic(sim, rackHub({1, 2}, {{"faults", faults}})));
        VXWindow view(rackInfo());
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(view.BannerText(), QStringLiteral("The hub does not send its timing records \u2013 retrying"),
                                  10000);
        QVERIFY(view.Session().HasConfig());
        QVERIFY(!view.Session().IsLoaded());

        ModalResponder responder;
        QString opened;
        responder.expectDialog([&](QDialog *d) {
            opened = QString::fromLatin1(d->metaObject()->className());
            return 0;
        });
        QTest::mouseClick(button(&view, 0), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(opened, QStringLiteral("BaseCfgDialog"), 10000);
        QTest::mouseClick(button(&view, 1), Qt::LeftButton);
        QTest::qWait(200);
        QCOMPARE(responder.unexpected(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(sim.records(CMD_GET_STATUS).size() >= 6, 15000);
        QVERIFY2(sim.records(CMD_GET_TIMING).size() <= sim.records(CMD_GET_STATUS).size() + 1,
                 qPrintable(QStringLiteral("%1 timing reads beside %2 status reads")
                                .arg(sim.records(CMD_GET_TIMING).size())
                                .arg(sim.records(CMD_GET_STATUS).size())));
        QCOMPARE(view.BannerText(), QStringLiteral("The hub does not send its timing records \u2013 retrying"));
    }

    // A hub that stops answering turns the view gray under a plain banner within two reads;
    // the view comes back by itself when the hub answers again.
    void silentHubAndRecovery()
    {
        TimingPolicy::SetRefreshPeriodMs(199);
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub({1, QJsonObject{{"type", 6}, {"level", 80}}})));
        auto view = open();
        QCOMPARE(view->BannerText(), QString());
        QCOMPARE(statusLamp(view.get(), 0), QStringLiteral("green"));

        sim.stop();
        QSignalSpy reads(&view->Session(), &HubSession::statusRead);
        QTRY_COMPARE_WITH_TIMEOUT(view->BannerText(), notResponding, 10000);
        QCOMPARE(reads.size(), TimingPolicy::kMissesBeforeSilent);
        for (const QString &lamp : {statusLamp(view.get(), 0), statusLamp(view.get(), 1), portLamp(view.get(), 1, 0),
                                    portLamp(view.get(), 2, 3)})
            QCOMPARE(lamp, QStringLiteral("gray"));
        // Nothing shown may pass for the state of a hub that does not answer.
        QCOMPARE(text(view.get(), 1), QStringLiteral("N/A"));
        QCOMPARE(Child<QLabel>(view.get(), "ChargeLbl2")->text(), QString());

        QVERIFY(StartStatic(sim, rackHub({1, QJsonObject{{"type", 6}, {"level", 80}}})));
        QTRY_COMPARE_WITH_TIMEOUT(view->BannerText(), QString(), 10000);
        QCOMPARE(statusLamp(view.get(), 0), QStringLiteral("green"));
        QCOMPARE(text(view.get(), 1), QStringLiteral("OK"));
        QCOMPARE(Child<QLabel>(view.get(), "ChargeLbl2")->text(), QStringLiteral("80%"));
        QCOMPARE(portLamp(view.get(), 2, 3), QStringLiteral("green"));
        // Only status reads: the blocks were read once, at the opening.
        QVERIFY(sim.records(CMD_GET_CONFIG).isEmpty());
    }

    // A rename is answered later; the hub's identity, the title and the trend window follow
    // only a name the hub took, and the same name is not sent twice while its answer is
    // awaited.
    void renameAnswers()
    {
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub({1})));
        auto view = open();
        TrendWindow *trends = view->ShowTrends();
        QSignalSpy renamed(view.get(), &HubWindow::renamed);
        QCOMPARE(view->Rename(QStringLiteral("Lab 3")), 0);
        QCOMPARE(view->Rename(QStringLiteral("Lab 3")), 0);
        QCOMPARE(view->Hub().Identity().nameText(), QStringLiteral("Rack A"));
        QVERIFY(renamed.wait(5000));
        QCOMPARE(renamed.last(), QVariantList({QStringLiteral("Lab 3"), 0}));
        QCOMPARE(view->Hub().Identity().nameText(), QStringLiteral("Lab 3"));
        QCOMPARE(view->windowTitle(), QStringLiteral("Lab 3"));
        QCOMPARE(trends->windowTitle(), QStringLiteral("Lab 3 \u2013 trends"));
        // The emulator notes a request just after it answers it.
        QVERIFY(sim.waitForRecords(CMD_SET_NAME, 1));
        QTest::qWait(100);
        QCOMPARE(sim.records(CMD_SET_NAME).size(), 1);

        sim.stop();
        QCOMPARE(view->Rename(QStringLiteral("Lab 4")), 0);
        QVERIFY(renamed.wait(5000));
        QCOMPARE(renamed.last(), QVariantList({QStringLiteral("Lab 4"), 1}));
        QCOMPARE(view->Hub().Identity().nameText(), QStringLiteral("Lab 3"));
        QCOMPARE(view->windowTitle(), QStringLiteral("Lab 3"));
        QCOMPARE(trends->windowTitle(), QStringLiteral("Lab 3 \u2013 trends"));
    }

    void refreshOnlyWhileVisible()
    {
        TimingPolicy::SetRefreshPeriodMs(199);
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub({1})));
        auto view = open();
        QVERIFY(view->IsRefreshing());
        QVERIFY(sim.waitForRecords(CMD_GET_STATUS, 3, 5000));

        view->hide();
        QTest::qWait(300);
        sim.clearRecords();
        view->Session().RefreshNow();
        QTest::qWait(800);
        QCOMPARE(sim.records(CMD_GET_STATUS).size(), 0);

        view->show();
        QVERIFY(sim.waitForRecords(CMD_GET_STATUS, 1, 5000));
    }

    // Edits made faster than the writer looks reach the hub as the newest state only.
    void writesNewestOnly()
    {
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub({3, 1})));
        auto view = open();
        QVERIFY(!view->IsWriting());
        const int changes = 10;
        for (int i = 1; i <= changes; ++i) {
            LEDCfg r = DialogRecords::FillLEDCfg(view->Hub(), 0);
            r[3] = 100 * i; // gate time
            view->LEDConfiguration(&r);
            TimingRecord t = markedRecord(2);
            t.setPeriod(0, 1000000 + 100 * i);
            view->TimingConfiguration(2, &t);
        }
        QVERIFY(view->IsWriting());

        // The last write of each kind carries the last change.
        auto lastGateTime = [&sim] {
            const auto sent = sim.records(CMD_SET_CONFIG);
            if (sent.isEmpty())
                return -1;
            const auto *c = reinterpret_cast<const quint8 *>(sent.last().bytes.constData()) + HDR_PAYLOAD;
            return ((c[ConfigBlock::sectionOffset(0) + 1] & 0x3F) << 8) | c[ConfigBlock::sectionOffset(0) + 2];
        };
        auto lastPeriod = [&sim] {
            const auto sent = sim.records(CMD_SET_TIMING);
            return sent.isEmpty() ? 0u : wirePeriod(sent.last().bytes, 2);
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastGateTime(), 100 * changes, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(lastPeriod(), quint32((1000000 + 100 * changes) / 100), 10000);
        QTest::qWait(500);
        QVERIFY(sim.records(CMD_SET_CONFIG).size() < changes);
        QVERIFY(sim.records(CMD_SET_TIMING).size() < changes);
        QCOMPARE(lastGateTime(), 100 * changes);
    }

    void timingCopy_data()
    {
        QTest::addColumn<int>("clone");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("written");
        // Slots: shared camera hub, camera hub of revision 2, shared camera hub of the other
        // kind, light controller.
        QTest::newRow("shared goes to shared") << 0 << 1 << QList<int>{1, 3};
        QTest::newRow("unshared stays alone") << 0 << 2 << QList<int>{2};
        QTest::newRow("light controller alone") << 0 << 4 << QList<int>{4};
        QTest::newRow("base alone") << 0 << 0 << QList<int>{0};
        QTest::newRow("clone to every slot") << 1 << 4 << QList<int>{1, 2, 3, 4};
        QTest::newRow("clone leaves the base") << 1 << 0 << QList<int>{0};
    }

    void timingCopy()
    {
        QFETCH(int, clone);
        QFETCH(int, index);
        QFETCH(QList<int>, written);
        HubSim sim;
        const QJsonArray modules{QJsonObject{{"type", 1}, {"revision", 0x13}}, QJsonObject{{"type", 1}, {"revision", 0x21}},
                                 QJsonObject{{"type", 2}, {"revision", 0x10}}, QJsonObject{{"type", 3}, {"revision", 0x11}}};
        const QJsonObject config{{"patch", QJsonObject{{"8", clone ? 0x20 : 0}}}};
        QVERIFY(StartStatic(sim, rackHub(modules, {{"config", config}})));
        auto view = open();

        TimingRecord r = markedRecord(77);
        view->TimingConfiguration(index, &r);
        for (int i = 0; i < 5; ++i) {
            TimingRecord got;
            view->Hub().GetTimingRecord(i, &got);
            QCOMPARE(got.period(0) == 1234500, written.contains(i));
            if (written.contains(i))
                QCOMPARE(got.index(), quint32(i));
        }
        QVERIFY(sim.waitForRecords(CMD_SET_TIMING, 1));
        const QByteArray sent = sim.records(CMD_SET_TIMING).last().bytes;
        for (int i = 0; i < 5; ++i)
            QCOMPARE(wirePeriod(sent, i) == 12345, written.contains(i));
    }

    void baseLightMode_data()
    {
        QTest::addColumn<int>("timingMode");
        QTest::addColumn<int>("syncInput");
        QTest::addColumn<int>("source"); // value 1 handed back, -1: as filled
        QTest::addColumn<int>("lightMode");
        QTest::addColumn<int>("newTimingMode");
        // The light controllers start in mode 1 (dimming).
        QTest::newRow("same internal source") << 0 << 0 << -1 << 1 << 0;
        QTest::newRow("to GPS") << 0 << 0 << 1 << 4 << 1;
        QTest::newRow("to external input 2") << 2 << 0 << 7 << 2 << 5;
        QTest::newRow("external, unchanged") << 5 << 0 << -1 << 1 << 5;
        // Value 1 carries input + 5 whatever the external mode: handed back as filled, it is no
        // change of the source, and the light modes stay as the hub holds them.
        QTest::newRow("external edge low, saved as is") << 6 << 0 << -1 << 1 << 6;
    }

    void baseLightMode()
    {
        QFETCH(int, timingMode);
        QFETCH(int, syncInput);
        QFETCH(int, source);
        QFETCH(int, lightMode);
        QFETCH(int, newTimingMode);
        HubSim sim;
        const QJsonObject patch{{"5", timingMode}, {"1", syncInput << 4}, {"32", 1}, {"48", 1}};
        QVERIFY(StartStatic(sim, rackHub({1, 3, 3, QJsonObject{{"type", 6}, {"level", 50}}},
                                      {{"config", QJsonObject{{"patch", patch}}}})));
        auto view = open();
        HubDevice &hub = view->Hub();
        QCOMPARE(hub.GetLedSyncMode(1), 1);
        const int batteryMode = hub.GetBatteryMode(3);

        BaseCfg r = DialogRecords::FillBaseCfg(hub, 1, nullptr);
        if (source >= 0)
            r[1] = source;
        view->BaseConfiguration(&r);
        QCOMPARE(hub.GetLedSyncMode(1), lightMode);
        QCOMPARE(hub.GetLedSyncMode(2), lightMode);
        QCOMPARE(hub.GetTimingMode(), newTimingMode);
        QCOMPARE(hub.GetBatteryMode(3), batteryMode);

        QVERIFY(sim.waitForRecords(CMD_SET_CONFIG, 1));
        const QByteArray sent = sim.records(CMD_SET_CONFIG).last().bytes;
        QCOMPARE(quint8(sent[HDR_PAYLOAD + ConfigBlock::TIMING_MODE]), quint8(newTimingMode));
    }

    void fillRecords()
    {
        HubSim sim;
        // Timing mode 7 with sync input 2, shock 10/20, PTP from IRIG, boot from flash,
        // clone on, motion trigger on the camera hub; light controller in sync mode with
        // its gate on, gate mode 1 and 1000 s; battery in backup mode 2.
        const QJsonObject patch{{"0", 0x40},  {"1", 0x20},  {"5", 7},  {"6", 10},   {"7", 20},
                                {"8", 0x3F},  {"16", 0x01}, {"32", 0x88}, {"33", 0x43}, {"34", 0xE8},
                                {"64", 0x03}};
        const QJsonObject baseInfo{{"ptpMode", 1}, {"ptpAddress", "10.1.2.3"}, {"ptpSecondAddress", "10.1.2.4"}};
        QVERIFY(StartStatic(sim, rackHub({1, 3, QJsonValue(), QJsonObject{{"type", 6}, {"level", 50}}},
                                      {{"config", QJsonObject{{"patch", patch}}}, {"baseInfo", baseInfo}})));
        auto view = open();
        HubDevice &hub = view->Hub();

        // A click on the base asks for the PTP state, which fills values 11 to 13.
        ModalResponder responder;
        responder.expectDialog(0);
        QSignalSpy answer(&view->Session(), &HubSession::baseInfoRead);
        QTest::mouseClick(button(view.get(), 0), Qt::LeftButton);
        QVERIFY(answer.wait(5000));
        QCOMPARE(answer.last().at(0).toInt(), 0);
        const BaseInfo info = qvariant_cast<BaseInfo>(answer.last().at(1));
        const BaseCfg base = DialogRecords::FillBaseCfg(hub, 1, &info);
        const QList<qint32> expected{1, 7, 2, 0, 1, 10, 20, 1, 1, 1, 1, 0x0A010203, 0x0A010204, 1, 0, 0};
        for (int i = 0; i < BaseCfg::Count; ++i)
            QCOMPARE(base[i], expected[i]);

        const HubCfg camera = DialogRecords::FillHubCfg(hub, 0);
        QCOMPARE(QList<qint32>({camera[0], camera[1], camera[2]}), QList<qint32>({0, 7, 0}));

        const LEDCfg led = DialogRecords::FillLEDCfg(hub, 1);
        QList<qint32> ledValues;
        for (int i = 0; i < LEDCfg::Count; ++i)
            ledValues << led[i];
        QCOMPARE(ledValues, QList<qint32>({1, 1, 1, 1000, 2, 0, 0, 7}));

        const BatteryCfg battery = DialogRecords::FillBatteryCfg(hub, 3);
        QCOMPARE(battery[0], 3);
        QCOMPARE(battery[1], 2);

        // Internal sources: value 1 is the mode itself and the sync output is configurable.
        BaseCfg r = base;
        r[1] = 3;
        view->BaseConfiguration(&r);
        const BaseCfg internal = DialogRecords::FillBaseCfg(hub, 1, nullptr);
        QCOMPARE(internal[1], 3);
        QCOMPARE(internal[2], 0);
        QCOMPARE(hub.GetSyncInput(), 0);
    }

    // The base's PTP values stay 0 when the hub does not answer the question.
    void fillBaseWithoutBaseInfo()
    {
        HubSim sim;
        const QJsonObject faults{{"commands", QJsonArray{CMD_GET_BASE_INFO}}, {"dropShare", 1}};
        QVERIFY(StartStatic(sim, rackHub({1}, {{"faults", faults}, {"baseInfo", QJsonObject{{"ptpMode", 1}, {"ptpAddress", "10.1.2.3"}}}})));
        auto view = open();
        ModalResponder responder;
        responder.expectDialog(0);
        QSignalSpy answer(&view->Session(), &HubSession::baseInfoRead);
        QTest::mouseClick(button(view.get(), 0), Qt::LeftButton);
        QVERIFY(answer.wait(5000));
        QCOMPARE(answer.last().at(0).toInt(), 1);
        const BaseInfo info = qvariant_cast<BaseInfo>(answer.last().at(1));
        QCOMPARE(info.ptpAddress, 0u);
        const BaseCfg base = DialogRecords::FillBaseCfg(view->Hub(), 1, answer.last().at(0).toInt() == 0 ? &info : nullptr);
        QCOMPARE(base[11], 0);
        QCOMPARE(base[12], 0);
        QCOMPARE(base[13], 0);
    }

    void closingReleasesTheHub()
    {
        TimingPolicy::SetRefreshPeriodMs(199);
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub({1, 6})));
        auto view = open();
        BatteryCfg r;
        r[0] = 1;
        r[1] = 1;
        view->BatteryConfiguration(&r);
        QVERIFY(view->IsWriting());
        QVERIFY(sim.waitForRecords(CMD_SET_CONFIG, 1));
        QVERIFY(sim.waitForRecords(CMD_GET_STATUS, 1));

        view.reset();
        QVERIFY(sim.waitForRecords(CMD_RELEASE, 1));
        QTest::qWait(600);
        const auto records = sim.records();
        QCOMPARE(records.last().command, int(CMD_RELEASE));
        QCOMPARE(sim.records(CMD_RELEASE).size(), 1);
    }

    // Writes a picture of a busy rack for the documentation when ZOQ_SHOT_DIR names a folder.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("ZOQ_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZOQ_SHOT_DIR to write the picture");
        HubSim sim;
        QVERIFY(StartStatic(sim, rackHub({QJsonObject{{"type", 1}, {"ports", QJsonArray{2, 2, 2, 1}}},
                                       QJsonObject{{"type", 3}, {"ports", QJsonArray{1, 1, 0, 0}}, {"ledFlags", 0}},
                                       QJsonObject{{"type", 2}, {"error", 0x0a}},
                                       QJsonObject{{"type", 6}, {"level", 68}}})));
        // The program's own dark style, as an operator sees the window.
        QVERIFY(ViewProbe::UseProgramStyle(true));
        auto view = open();
        QTest::qWait(50);
        const bool saved = view->grab().save(dir + QStringLiteral("/rack-view.png"));
        view.reset();
        ViewProbe::UseProgramStyle(false);
        QVERIFY(saved);
    }
};

ZOQ_TEST_MAIN(TestRackView)
#include "tst_rackview.moc"
