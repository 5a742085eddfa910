// The mini hub view against emulated mini hubs: pictures by kind, the opening reads and the
// timing-mode pulse on the wire, camera port lamps by base revision, the battery bays, the
// battery warnings, a silent hub, and the records the clicks and relays work with.

#include "hub/model/DialogRecords.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/wire/TimingPolicy.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"
#include "support/TextFit.h"
#include "support/ViewProbe.h"
#include "views/MHWindow.h"
#include "views/StatusLamp.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <memory>

using namespace ViewProbe;

namespace {

QJsonObject miniHub(const QJsonArray &modules, const QJsonObject &extra = {}, int kind = 12)
{
    QJsonObject hub{{"address", "127.0.0.2"}, {"kind", kind},          {"serial", 20230042},
                    {"name", "Mini B"},       {"modules", modules}, {"living", false}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        hub.insert(it.key(), it.value());
    return hub;
}

QJsonObject battery(int type, int level, int flags)
{
    return QJsonObject{{"type", type}, {"level", level}, {"flags", flags}};
}

// Camera controller, aux/light controller and the two batteries, with the given flags.
QJsonArray twoBatteries(int topFlags, int bottomFlags)
{
    return QJsonArray{20, 21, battery(22, 80, topFlags), battery(23, 60, bottomFlags)};
}

QString centred(const QString &text)
{
    return QStringLiteral("<p align=center><font color=white><b>%1</b></font></p>").arg(text);
}

const QString notResponding = QStringLiteral("Hub not responding \u2013 retrying");
const QString chargerHalted = QStringLiteral("Charger Halted! Battery temperature out of charging range.");
const QString batteryLow = QStringLiteral("Battery is getting low. Please, connect power supply.");

QByteArray configPayload(const HubSim::Record &r, bool reply)
{
    return (reply ? r.reply : r.bytes).mid(HDR_PAYLOAD, CONFIG_BLOCK_SIZE);
}

} // namespace

class TestMiniView : public QObject
{
    Q_OBJECT

    // A shown view whose hub's blocks are read and whose timing-mode pulse has gone out.
    // watch runs before the view is shown, while nothing has reached it yet.
    std::unique_ptr<MHWindow> open(quint32 kind = 12, const std::function<void(MHWindow *)> &watch = {})
    {
        auto view = std::make_unique<MHWindow>(TestEnv::emulatedHub(kind, "127.0.0.2", 20230042, "Mini B"));
        if (watch)
            watch(view.get());
        view->show();
        if (!QTest::qWaitFor([&] { return view->Configurable(); }, 8000))
            qWarning("the view did not open its hub");
        return view;
    }

private slots:
    void init()
    {
        // Refreshes come only when a test asks, so that each one can be counted; time-outs,
        // pauses and the pulse gap a fifth of the field's.
        TimingPolicy::SetScale(TestEnv::kTimingScale);
        TimingPolicy::SetRefreshPeriodMs(600000);
    }
    void cleanup() { TimingPolicy::Reset(); }

    void pictures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("variant");
        QTest::newRow("11") << 11 << 1;
        QTest::newRow("10") << 10 << 2;
        QTest::newRow("12") << 12 << 3;
        QTest::newRow("19") << 19 << 3;
    }

    // Pictures by kind, placed as the chassis picture has its bays.
    void pictures()
    {
        QFETCH(int, kind);
        QFETCH(int, variant);
        HubSim sim;
        QVERIFY(StartStatic(sim, miniHub(twoBatteries(1, 1), {}, kind)));
        auto view = open(quint32(kind));
        QCOMPARE(view->size(), QSize(648, 392));
        QCOMPARE(view->windowTitle(), QStringLiteral("Mini B - H1-2023-0042"));
        const auto chassis = Child<QLabel>(view.get(), "Chassis");
        const auto base = Child<QPushButton>(view.get(), "BaseBtn");
        const auto camera = Child<QPushButton>(view.get(), "CameraBtn");
        QCOMPARE(PictureOf(chassis), QStringLiteral("bkg-tc%1").arg(variant));
        QCOMPARE(PictureOf(base), QStringLiteral("bd-mbase%1").arg(variant));
        QCOMPARE(PictureOf(camera), QStringLiteral("bd-mcam%1").arg(variant));
        QCOMPARE(PictureOf(Child<QPushButton>(view.get(), "TopBatteryBtn")), QStringLiteral("bd-mbat-top"));
        QCOMPARE(PictureOf(Child<QPushButton>(view.get(), "BottomBatteryBtn")), QStringLiteral("bd-mbat-bot"));

        QCOMPARE(chassis->geometry(), QRect(4, 4, 640, 384));
        QCOMPARE(Child<QPushButton>(view.get(), "TopBatteryBtn")->geometry(), QRect(4, 40, 640, 90));
        QCOMPARE(camera->geometry(), QRect(4, 132, 402, 134));
        QCOMPARE(base->geometry(), QRect(406, 132, 238, 134));
        QCOMPARE(Child<QPushButton>(view.get(), "BottomBatteryBtn")->geometry(), QRect(4, 268, 640, 90));
        for (int k = 0; k < 4; ++k)
            QCOMPARE(Child<StatusLamp>(view.get(), QStringLiteral("PortLamp%1").arg(k))->geometry(),
                     QRect(130 + 76 * k, 42, 11, 11));
        QCOMPARE(Child<QLabel>(view.get(), "TopBatteryText")->geometry(), QRect(0, 33, 640, 24));
        for (int g = 0; g < 5; ++g) {
            QCOMPARE(Child<StatusLamp>(view.get(), QStringLiteral("TopGauge%1").arg(g))->geometry(),
                     QRect(24 + 15 * g, 63, 11, 11));
            QCOMPARE(Child<StatusLamp>(view.get(), QStringLiteral("BottomGauge%1").arg(g))->geometry(),
                     QRect(24 + 15 * g, 16, 11, 11));
        }
    }

    void openingOnTheWire_data()
    {
        QTest::addColumn<QJsonObject>("patch");
        QTest::addColumn<QList<int>>("away"); // bytes 0, 1 and 5 of the first write
        // Timing mode 2 (time source 1) with the sync output on goes to external mode 5.
        QTest::newRow("internal source") << QJsonObject{{"0", 0x10}, {"1", 0x04}, {"5", 2}, {"8", 0x20}}
                                         << QList<int>{0x00, 0x00, 5};
        // External mode 6 from input 2 goes to the base's own clock, mode 0 (time source 2).
        QTest::newRow("external source") << QJsonObject{{"0", 0x40}, {"1", 0x20}, {"5", 6}}
                                         << QList<int>{0x50, 0x08, 0};
    }

    // Status, configuration and the three timing records the hub keeps, then two immediate
    // configuration writes at least 300 ms apart: the mode moved away, then back as read.
    // Only then the next status read, even with refreshes due every 200 ms and a window
    // that takes its time to answer the opening reads.
    void openingOnTheWire()
    {
        QFETCH(QJsonObject, patch);
        QFETCH(QList<int>, away);
        // The field's figures: the pulse lasts longer than a refresh period, so a refresh that
        // slipped in between its writes would show.
        TimingPolicy::SetScale(1.0);
        TimingPolicy::SetRefreshPeriodMs(199);
        HubSim sim;
        QVERIFY(StartStatic(sim, miniHub(twoBatteries(0, 0), {{"config", QJsonObject{{"patch", patch}}}})));
        auto view = std::make_unique<MHWindow>(TestEnv::emulatedHub(12, "127.0.0.2", 20230042, "Mini B"));
        view->show();
        // The window is busy while the opening reads come in.
        QThread::msleep(600);
        QVERIFY(QTest::qWaitFor([&] { return view->Configurable(); }, 8000));
        QVERIFY(sim.waitForRecords(CMD_GET_STATUS, 2));

        const QList<HubSim::Record> all = sim.records();
        QList<int> order;
        for (int i = 0; i < 8; ++i)
            order << all[i].command;
        QCOMPARE(order, QList<int>({CMD_GET_STATUS, CMD_GET_CONFIG, CMD_GET_TIMING, CMD_GET_TIMING, CMD_GET_TIMING,
                                    CMD_SET_CONFIG, CMD_SET_CONFIG, CMD_GET_STATUS}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(quint8(all[2 + i].bytes[GET_TIMING_INDEX]), quint8(i));

        const QByteArray read = configPayload(all[1], true);
        const QByteArray first = configPayload(all[5], false);
        const QByteArray second = configPayload(all[6], false);
        QCOMPARE(quint8(first[ConfigBlock::SYNC_OUT]), quint8(away[0]));
        QCOMPARE(quint8(first[ConfigBlock::SOURCE]), quint8(away[1]));
        QCOMPARE(quint8(first[ConfigBlock::TIMING_MODE]), quint8(away[2]));
        for (int i = 0; i < CONFIG_BLOCK_SIZE; ++i) {
            if (i != ConfigBlock::SYNC_OUT && i != ConfigBlock::SOURCE && i != ConfigBlock::TIMING_MODE)
                QCOMPARE(first[i], read[i]);
        }
        QCOMPARE(second, read);
        QVERIFY(MsBetween(all[5].json, all[6].json) >= TimingPolicy::PulseGapMs());
        // The view keeps what it wrote last.
        const ConfigBlock &kept = view->Hub().GetConfigBlock();
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(kept.bytes), CONFIG_BLOCK_SIZE), second);
    }

    void portLamps_data()
    {
        QTest::addColumn<QString>("revision");
        QTest::addColumn<QStringList>("lamps"); // ports in states 0, 1, 2, 3
        QTest::newRow("revision 0") << "0" << QStringList{"gray", "red", "green", "gray"};
        QTest::newRow("revision 1") << "1" << QStringList{"gray", "red", "green", "gray"};
        QTest::newRow("revision 2") << "2" << QStringList{"gray", "green", "red", "gray"};
        QTest::newRow("revision 2.1") << "2.1" << QStringList{"gray", "green", "red", "gray"};
    }

    void portLamps()
    {
        QFETCH(QString, revision);
        QFETCH(QStringList, lamps);
        bool number = false;
        const int byte = revision.toInt(&number);
        const QJsonValue rev = number ? QJsonValue(byte) : QJsonValue(revision);
        HubSim sim;
        const QJsonObject camera{{"type", 20}, {"ports", QJsonArray{0, 1, 2, 3}}};
        QVERIFY(StartStatic(sim, miniHub({camera, 21}, {{"base", QJsonObject{{"revision", rev}}}})));
        auto view = open();
        for (int k = 0; k < 4; ++k)
            QCOMPARE(LampColour(view.get(), QStringLiteral("PortLamp%1").arg(k)), lamps[k]);
    }

    void batteries_data()
    {
        QTest::addColumn<QJsonArray>("modules");
        QTest::addColumn<QString>("topText");    // "" when the bay stays hidden
        QTest::addColumn<QString>("bottomText");
        QTest::addColumn<int>("topLit");
        QTest::addColumn<int>("bottomLit");
        QTest::newRow("both") << QJsonArray{20, 21, battery(22, 80, 0x03), battery(23, 5, 0)} << "Enabled - 80%"
                              << "Disabled - 5%" << 4 << 0;
        // Any raised flag counts as enabled; a bottom battery may report from slot 2.
        QTest::newRow("bottom only, from slot 2") << QJsonArray{20, 21, battery(23, 95, 0x10), QJsonValue()} << ""
                                                  << "Enabled - 95%" << 0 << 5;
        QTest::newRow("none") << QJsonArray{20, 21} << "" << "" << 0 << 0;
    }

    void batteries()
    {
        QFETCH(QJsonArray, modules);
        QFETCH(QString, topText);
        QFETCH(QString, bottomText);
        QFETCH(int, topLit);
        QFETCH(int, bottomLit);
        HubSim sim;
        QVERIFY(StartStatic(sim, miniHub(modules)));
        auto view = open();
        const struct {
            const char *name;
            QString text;
            int lit;
        } bays[] = {{"Top", topText, topLit}, {"Bottom", bottomText, bottomLit}};
        for (const auto &bay : bays) {
            const QString name = QLatin1String(bay.name);
            QCOMPARE(Child<QPushButton>(view.get(), name + "BatteryBtn")->isVisibleTo(view.get()), !bay.text.isEmpty());
            if (bay.text.isEmpty())
                continue;
            QLabel *text = Child<QLabel>(view.get(), name + "BatteryText");
            QCOMPARE(text->text(), centred(bay.text));
            QCOMPARE(text->alignment(), Qt::AlignCenter);
            for (int g = 0; g < 5; ++g)
                QCOMPARE(LampColour(view.get(), QStringLiteral("%1Gauge%2").arg(name).arg(g)),
                         QLatin1String(g < bay.lit ? "green" : "gray"));
        }
        QVERIFY2(TextFit::Cut(view.get()).isEmpty(), qPrintable(TextFit::Report(view.get())));
    }

    void warningsOncePerView_data()
    {
        QTest::addColumn<int>("bottomFlags");
        QTest::addColumn<QList<QStringList>>("perRefresh");
        QTest::newRow("one battery") << 0
                                     << QList<QStringList>{{chargerHalted}, {batteryLow}, {}, {}, {}};
        // The marks belong to the view: the bottom battery goes on to the next warning.
        QTest::newRow("both batteries") << 0x14 << QList<QStringList>{{chargerHalted, batteryLow}, {}, {}};
    }

    // Flags 0x14: nothing at the opening, the charger message on the first refresh, the
    // low-battery message on the second, and nothing after, however long the flags stay.
    void warningsOncePerView()
    {
        QFETCH(int, bottomFlags);
        QFETCH(QList<QStringList>, perRefresh);
        HubSim sim;
        QVERIFY(StartStatic(sim, miniHub(twoBatteries(0x14, bottomFlags))));
        std::unique_ptr<QSignalSpy> spy;
        auto view = open(12, [&](MHWindow *v) { spy = std::make_unique<QSignalSpy>(v, &HubWindow::showMessage); });
        QCOMPARE(spy->size(), 0);
        for (const QStringList &expected : perRefresh) {
            spy->clear();
            QVERIFY(Refresh(view.get()));
            QStringList got;
            for (const QVariantList &emitted : qAsConst(*spy)) {
                QCOMPARE(emitted.at(1).toInt(), 0);
                got << emitted.at(0).toString();
            }
            QCOMPARE(got, expected);
        }
    }

    // A message box runs a nested event loop: the view keeps refreshing under it, but no
    // second box opens until the first is closed.
    void oneMessageBoxAtATime()
    {
        HubSim sim;
        QVERIFY(StartStatic(sim, miniHub(twoBatteries(0x14, 0))));
        auto view = open();
        int shown = 0;
        int shownInside = -1;
        bool refreshedInside = false;
        connect(view.get(), &HubWindow::showMessage, this, [&] {
            ++shown;
            if (shown == 1) {
                refreshedInside = Refresh(view.get()) && Refresh(view.get());
                shownInside = shown;
            }
        });
        QVERIFY(Refresh(view.get()));
        QVERIFY(refreshedInside);
        QCOMPARE(shownInside, 1);
        QCOMPARE(shown, 1);
        QVERIFY(Refresh(view.get()));
        QCOMPARE(shown, 2);
    }

    // Out of sync is shown on the 20th refresh that sees it without a newer warning; a
    // refresh where one battery is out of sync and the other low starts the count again.
    void outOfSyncCount()
    {
        const QString outOfSync = QStringLiteral(
            "Battery out of sync. Please follow steps below:\n 1. Disconnect Power Supply.\n 2. Disconnect battery.\n "
            "3. Reconnect battery.\n 4. Turn Hub On and fully drain.\n 5. Disconnect battery and wait 30 min.\n 6. "
            "Reconnect battery and fully charge.");
        HubSim sim;
        QVERIFY(StartStatic(sim, miniHub(twoBatteries(0x08, 0))));
        auto view = open();
        QSignalSpy messages(view.get(), &HubWindow::showMessage);
        for (int i = 0; i < 18; ++i)
            QVERIFY(Refresh(view.get()));
        QCOMPARE(messages.size(), 0);

        // The top battery counts the 19th, the bottom one's low warning then resets the count.
        QVERIFY(StartStatic(sim, miniHub(twoBatteries(0x08, 0x10))));
        QVERIFY(Refresh(view.get()));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.last().at(0).toString(), batteryLow);

        QVERIFY(StartStatic(sim, miniHub(twoBatteries(0x08, 0))));
        for (int i = 0; i < 19; ++i)
            QVERIFY(Refresh(view.get()));
        QCOMPARE(messages.size(), 1);
        QVERIFY(Refresh(view.get()));
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.last(), QVariantList({outOfSync, 0}));
    }

    void outOfSyncCountsUnderAMessageBox_data()
    {
        QTest::addColumn<int>("inside");  // refreshes while the first box is open
        QTest::addColumn<int>("after");   // refreshes after it up to the out-of-sync message
        QTest::newRow("18 under the box, the 20th after it") << 18 << 2;
        QTest::newRow("the 20th under the box") << 20 << 1;
        QTest::newRow("25 under the box") << 25 << 1;
    }

    // The top battery is out of sync with its charger halted: the charger's box comes first,
    // and the refreshes under it count towards out of sync. A message due under the box waits
    // for the first refresh after it; no second box opens inside the first.
    void outOfSyncCountsUnderAMessageBox()
    {
        QFETCH(int, inside);
        QFETCH(int, after);
        HubSim sim;
        QVERIFY(StartStatic(sim, miniHub(twoBatteries(0x0C, 0))));
        auto view = open();
        QStringList shown;
        int shownInside = -1;
        bool refreshedInside = true;
        connect(view.get(), &HubWindow::showMessage, this, [&](const QString &text) {
            shown << text;
            if (shown.size() == 1) {
                for (int i = 0; i < inside; ++i)
                    refreshedInside = Refresh(view.get()) && refreshedInside;
                shownInside = shown.size();
            }
        });
        QVERIFY(Refresh(view.get()));
        QVERIFY(refreshedInside);
        QCOMPARE(shownInside, 1);
        QCOMPARE(shown, QStringList({chargerHalted}));
        for (int i = 1; i < after; ++i)
            QVERIFY(Refresh(view.get()));
        QCOMPARE(shown.size(), 1);
        QVERIFY(Refresh(view.get()));
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.last().startsWith(QLatin1String("Battery out of sync.")));
        for (int i = 0; i < 3; ++i)
            QVERIFY(Refresh(view.get()));
        QCOMPARE(shown.size(), 2);
    }

    // The state line lies over the middle of a bay; a click on it opens the battery dialog as a
    // click anywhere else on the bay does. The clicks go to the window, which finds the widget.
    void bayTextOpensTheBatteryDialog_data()
    {
        QTest::addColumn<QString>("bay");
        QTest::addColumn<bool>("onText");
        QTest::newRow("top, on the text") << "Top" << true;
        QTest::newRow("top, beside the text") << "Top" << false;
        QTest::newRow("bottom, on the text") << "Bottom" << true;
    }

    void bayTextOpensTheBatteryDialog()
    {
        QFETCH(QString, bay);
        QFETCH(bool, onText);
        HubSim sim;
        QVERIFY(StartStatic(sim, miniHub(twoBatteries(0x03, 0x03))));
        auto view = open();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QPushButton *button = Child<QPushButton>(view.get(), bay + "BatteryBtn");
        QLabel *text = Child<QLabel>(view.get(), bay + "BatteryText");
        QVERIFY(!text->text().isEmpty());
        const QPoint at = onText ? text->mapTo(view.get(), text->rect().center())
                                 : button->mapTo(view.get(), QPoint(button->width() - 20, text->y() - 8));
        ModalResponder modal;
        modal.expectDialog(0);
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE_WITH_TIMEOUT(modal.seen().size(), 1, 2000);
        QCOMPARE(modal.seen().first().className, QStringLiteral("BatteryCfgDialog"));
        QCOMPARE(modal.unexpected(), 0);
    }

    // A silent hub grays the view under the same banner as the rack view; it comes back by
    // itself when the hub answers again.
    void silentHubAndRecovery()
    {
        TimingPolicy::SetRefreshPeriodMs(199);
        HubSim sim;
        QVERIFY(StartStatic(sim, miniHub(twoBatteries(0x03, 0x03))));
        auto view = open();
        QCOMPARE(view->BannerText(), QString());
        QCOMPARE(LampColour(view.get(), "PortLamp0"), QStringLiteral("green"));
        QCOMPARE(LampColour(view.get(), "TopGauge0"), QStringLiteral("green"));

        sim.stop();
        QTRY_COMPARE_WITH_TIMEOUT(view->BannerText(), notResponding, 10000);
        QCOMPARE(LampColour(view.get(), "PortLamp0"), QStringLiteral("gray"));
        QCOMPARE(LampColour(view.get(), "TopGauge0"), QStringLiteral("gray"));
        QCOMPARE(Child<QLabel>(view.get(), "TopBatteryText")->text(), QString());

        QVERIFY(StartStatic(sim, miniHub(twoBatteries(0x03, 0x03))));
        QTRY_COMPARE_WITH_TIMEOUT(view->BannerText(), QString(), 10000);
        QCOMPARE(LampColour(view.get(), "PortLamp0"), QStringLiteral("green"));
        QCOMPARE(Child<QLabel>(view.get(), "TopBatteryText")->text(), centred("Enabled - 80%"));
        // The pulse belongs to the opening only.
        QVERIFY(sim.records(CMD_SET_CONFIG).isEmpty());
    }

    // The base shows the hub's own address and mask; the camera controller gets the clone
    // mode. A click while the pulse is under way does nothing; afterwards the base click asks
    // for the PTP state first. Dialogs see slots 0 and 1 as the mini hub's fixed modules.
    void records()
    {
        // The field's figures: the click must land while the pulse's slow writes are under way.
        TimingPolicy::SetScale(1.0);
        HubSim sim;
        const QJsonObject config{{"patch", QJsonObject{{"5", 3}, {"8", 0x20}}}};
        const QJsonObject slowWrites{{"commands", QJsonArray{CMD_SET_CONFIG}}, {"delayMs", 300}};
        // The hub leaves its camera and aux/light slots empty; the view knows them all the same.
        const QJsonArray modules{QJsonValue(), QJsonValue(), battery(22, 50, 1), battery(23, 50, 1)};
        QVERIFY(StartStatic(sim, miniHub(modules, {{"config", config}, {"faults", slowWrites}})));
        MHWindow view(TestEnv::emulatedHub(12, "127.0.0.2", 20230042, "Mini B"));
        view.show();
        QVERIFY(QTest::qWaitFor([&] { return view.Session().IsLoaded(); }, 8000));
        QVERIFY(!view.Configurable());
        QTest::mouseClick(Child<QPushButton>(&view, "BaseBtn"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return view.Configurable(); }, 8000));
        QTest::qWait(100);
        QVERIFY(sim.records(CMD_GET_BASE_INFO).isEmpty());
        // The base dialog opens on the hub's answer; the camera and battery bays open theirs.
        ModalResponder modal;
        modal.expectDialog(0);
        modal.expectDialog(0);
        modal.expectDialog(0);
        QTest::mouseClick(Child<QPushButton>(&view, "BaseBtn"), Qt::LeftButton);
        QVERIFY(sim.waitForRecords(CMD_GET_BASE_INFO, 1));
        QTRY_COMPARE_WITH_TIMEOUT(modal.seen().size(), 1, 5000);
        QTest::mouseClick(Child<QPushButton>(&view, "CameraBtn"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(&view, "TopBatteryBtn"), Qt::LeftButton);
        QCOMPARE(modal.seen().size(), 3);
        QCOMPARE(modal.seen().at(0).className, QStringLiteral("BaseCfgDialog"));
        QCOMPARE(modal.seen().at(1).className, QStringLiteral("HubCfgDialog"));
        QCOMPARE(modal.seen().at(2).className, QStringLiteral("BatteryCfgDialog"));
        QCOMPARE(view.Hub().GetModuleType(0), int(MODULE_MINI_CAMERA));
        QCOMPARE(view.Hub().GetModuleType(1), int(MODULE_MINI_AUX_LIGHT));
        QCOMPARE(int(view.Hub().GetStatusBlock().bytes[0]), 100);

        const BaseInfo ptp{1, 0x0A010203, 0x0A010204};
        const BaseCfg base = DialogRecords::FillMiniBaseCfg(view.Hub(), &ptp);
        QCOMPARE(base[0], 12);
        QCOMPARE(base[1], 3);
        QCOMPARE(base[10], 1);
        QCOMPARE(base[11], 0x7F000002);
        QCOMPARE(base[12], qint32(0xFF000000));
        QCOMPARE(base[13], 1);
        const HubCfg camera = DialogRecords::FillMiniHubCfg(view.Hub());
        QCOMPARE(QList<qint32>({camera[0], camera[1], camera[2]}), QList<qint32>({0, 3, 1}));
    }

    void timingCopy_data()
    {
        QTest::addColumn<int>("clone");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("written");
        QTest::newRow("clone: camera to aux") << 1 << 1 << QList<int>{1, 2};
        QTest::newRow("clone: aux to camera") << 1 << 2 << QList<int>{1, 2};
        QTest::newRow("clone leaves the base") << 1 << 0 << QList<int>{0};
        QTest::newRow("no clone") << 0 << 1 << QList<int>{1};
    }

    // In clone mode a mini hub's camera and aux/light records move together; records 3 and 4
    // never change.
    void timingCopy()
    {
        QFETCH(int, clone);
        QFETCH(int, index);
        QFETCH(QList<int>, written);
        HubSim sim;
        QVERIFY(StartStatic(sim, miniHub(twoBatteries(0, 0), {{"config", QJsonObject{{"patch", QJsonObject{{"8", clone ? 0x20 : 0}}}}}})));
        auto view = open();
        TimingRecord r;
        r.clear();
        r.setPeriod(0, 1234500);
        view->TimingConfiguration(index, &r);
        for (int i = 0; i < 5; ++i) {
            TimingRecord got;
            view->Hub().GetTimingRecord(i, &got);
            QCOMPARE(got.period(0) == 1234500, written.contains(i));
        }
        QVERIFY(sim.waitForRecords(CMD_SET_TIMING, 1));
        const QByteArray sent = sim.records(CMD_SET_TIMING).last().bytes;
        for (int i = 0; i < 5; ++i)
            QCOMPARE(WirePeriod(sent, i) == 12345, written.contains(i));
    }

    // Writes a picture of a mini hub with both batteries for the documentation when
    // ZOQ_SHOT_DIR names a folder.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("ZOQ_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZOQ_SHOT_DIR to write the picture");
        HubSim sim;
        const QJsonObject camera{{"type", 20}, {"ports", QJsonArray{1, 1, 2, 0}}};
        QVERIFY(StartStatic(sim, miniHub({camera, 21, battery(22, 80, 0x03), battery(23, 28, 0x01)},
                                      {{"base", QJsonObject{{"revision", "2.1"}}}})));
        QVERIFY(UseProgramStyle(true));
        auto view = open();
        QTest::qWait(50);
        const bool saved = view->grab().save(dir + QStringLiteral("/mini-view.png"));
        view.reset();
        UseProgramStyle(false);
        QVERIFY(saved);
    }
};

ZOQ_TEST_MAIN(TestMiniView)
#include "tst_miniview.moc"
