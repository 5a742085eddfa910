// Main window: bars, message boxes, the options round trip and closing.
#include "app/CfgDialog.h"
#include "app/MainWindow.h"
#include "app/QBtnToolbar.h"
#include "app/QCaptionToolbar.h"
#include "devicelist/SendTelnetWidget.h"
#include "devicelist/VXLabel.h"
#include "dialogs/TrendWindow.h"
#include "hub/wire/BlockingExchange.h"
#include "hub/wire/HubDiscovery.h"
#include "hub/wire/PacketTrace.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/wire/TimingPolicy.h"
#include "support/ViewProbe.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"
#include "support/TextFit.h"
#include "views/HubWindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

namespace {

// One emulated hub on 127.0.0.<host>; its replies leave after delayMs of the field's time,
// which fixes the order in which a discovery sees the hubs. The suite runs the discovery
// window, the time-outs and the rediscovery delay at a fifth of the field's, and the delay
// shrinks with them, so the order and any lateness hold.
QJsonObject hub(int host, const QString &name, int delayMs, int kind = 0)
{
    QJsonObject o{{"address", QStringLiteral("127.0.0.%1").arg(host)},
                  {"kind", kind},
                  {"serial", 10000000 + host},
                  {"id2", host},
                  {"firmware", "1.2.3"},
                  {"name", name}};
    if (delayMs > 0)
        o.insert("faults", QJsonObject{{"delayMs", qMax(1, int(delayMs * TimingPolicy::Scale()))}});
    return o;
}

QByteArray hubSet(const QList<QJsonObject> &hubs)
{
    QJsonArray a;
    for (const QJsonObject &h : hubs)
        a.append(h);
    return QJsonDocument(QJsonObject{{"hubs", a}}).toJson(QJsonDocument::Compact);
}

QStringList tileNames(const MainWindow &w)
{
    QStringList names;
    for (int i = 0; i < w.Count(); ++i)
        names << w.Tile(i)->Name();
    return names;
}

// Waits for the discovery under way, if any, to end.
bool settle(MainWindow &w)
{
    return QTest::qWaitFor([&w] { return !w.IsEnumerating(); }, 10000);
}

void clickTile(MainWindow &w, int i)
{
    QTest::mouseClick(w.Tile(i)->findChild<QWidget *>(QStringLiteral("icon")), Qt::LeftButton);
}

// Starts a discovery and waits for its list.
bool discover(MainWindow &w)
{
    w.EnumerateDevices();
    return settle(w);
}

// Types a new address into a tile and leaves edit mode, which starts the change.
void changeAddress(VXLabel *tile, const QString &address)
{
    tile->EditInfo();
    tile->findChild<QLineEdit *>(QStringLiteral("addressEdit"))->setText(address);
    tile->EditInfo();
}

// A finger drawn up the screen from a point of the window, as on a touch panel.
void swipeUp(QWidget *window, QPoint from, int distance)
{
    static auto *const finger = QTest::createTouchDevice();
    QTest::touchEvent(window, finger).press(0, from, window);
    const int steps = 12;
    for (int k = 1; k <= steps; ++k) {
        QTest::qWait(10);
        QTest::touchEvent(window, finger).move(0, from - QPoint(0, distance * k / steps), window);
    }
    QTest::touchEvent(window, finger).release(0, from - QPoint(0, distance), window);
}

// The part of a widget that shows through the list's viewport.
QRect shownPart(QWidget *widget, QScrollArea *scroll)
{
    const QRect inViewport(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
    return inViewport.intersected(scroll->viewport()->rect());
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT


private slots:
    void init()
    {
        TimingPolicy::SetScale(TestEnv::kTimingScale);
        TestEnv::clearSettings();
        hubApp->LoadSettings();
        QFile::remove(QDir::homePath() + QStringLiteral("/jw_trace.txt"));
    }
    void cleanup() { TimingPolicy::Reset(); }

    void barsAsBuilt()
    {
        MainWindow w;
        QCOMPARE(w.minimumSize(), QSize(400, 560));
        QCOMPARE(w.maximumWidth(), 400);
        QVERIFY(w.maximumHeight() > 560);
        QCOMPARE(w.styleSheet(), QStringLiteral("font: normal %1pt \"Liberation Sans\"; ").arg(hubApp->windowFontPt));
        w.show();

        auto *caption = w.findChild<QCaptionToolbar *>();
        QCOMPARE(caption->geometry(), QRect(0, 0, 400, 48));
        QCOMPARE(caption->findChild<QLabel *>(QStringLiteral("caption"))->text(),
                 QStringLiteral("<p><font color=#fff>ZOQ</font><font color=#FFAA34> Hub Control</font></p>"));
        auto *logo = caption->findChild<QLabel *>(QStringLiteral("logo"));
        auto *balance = caption->findChild<QLabel *>(QStringLiteral("balance"));
        QCOMPARE(logo->geometry(), QRect(12, 12, 38, 24));
        QCOMPARE(balance->geometry(), QRect(400 - 12 - 38, 12, 38, 24));

        auto *scroll = w.findChild<QScrollArea *>(QStringLiteral("listScroll"));
        QCOMPARE(scroll->geometry(), QRect(0, 48, 400, 448));
        QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
        auto *list = w.findChild<QLabel *>(QStringLiteral("listArea"));
        QCOMPARE(scroll->widget(), list);
        QCOMPARE(list->size(), QSize(400, 448));
        QVERIFY(w.findChild<QLabel *>(QStringLiteral("moreHubs"))->isHidden());

        auto *bar = w.findChild<QBtnToolbar *>();
        QCOMPARE(bar->geometry(), QRect(0, 496, 400, 64));
        auto *options = bar->findChild<QPushButton *>(QStringLiteral("options"));
        auto *enumerate = bar->findChild<QPushButton *>(QStringLiteral("enumerate"));
        // The bar's top border line sits above the margin.
        QCOMPARE(options->geometry(), QRect(4, 5, 56, 56));
        QCOMPARE(enumerate->geometry(), QRect(64, 5, 56, 56));
        QCOMPARE(options->toolTip(), QStringLiteral("General options"));
        QCOMPARE(enumerate->toolTip(), QStringLiteral("Enumerate Devices"));
        QCOMPARE(options->focusPolicy(), Qt::NoFocus);
        QVERIFY(options->styleSheet().startsWith(QStringLiteral("QPushButton { border-image: url(:/res/system.png); }")));
        QVERIFY(enumerate->styleSheet().startsWith(QStringLiteral("QPushButton { border-image: url(:/res/enum.png); }")));

        QSignalSpy optionsSpy(bar, &QBtnToolbar::optionsPressed);
        QSignalSpy enumSpy(bar, &QBtnToolbar::enumPressed);
        bar->disconnect(&w); // the signals alone, without running the dialog or a discovery
        QTest::mouseClick(options, Qt::LeftButton);
        QTest::mouseClick(enumerate, Qt::LeftButton);
        QCOMPARE(optionsSpy.count(), 1);
        QCOMPARE(enumSpy.count(), 1);
    }

    void messageBoxIcons_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("icon");
        QTest::newRow("error") << 0 << ":/res/ico-err.png";
        QTest::newRow("information") << 1 << ":/res/ico-inf.png";
        QTest::newRow("warning") << 2 << ":/res/ico-wrn.png";
        QTest::newRow("3: none") << 3 << "";
        QTest::newRow("-1: none") << -1 << "";
    }
    void messageBoxIcons()
    {
        QFETCH(int, type);
        QFETCH(QString, icon);
        MainWindow w;
        ModalResponder modal;
        QMessageBox *box = nullptr;
        QWidget *parent = nullptr;
        QString title, text, style;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::StandardButtons buttons;
        bool okIsDefault = false;
        QImage shown;
        modal.expectDialog([&](QDialog *d) {
            box = qobject_cast<QMessageBox *>(d);
            if (!box)
                return -1;
            parent = box->parentWidget();
            title = box->windowTitle();
            text = box->text();
            format = box->textFormat();
            style = box->styleSheet();
            buttons = box->standardButtons();
            okIsDefault = box->defaultButton() == box->button(QMessageBox::Ok);
            shown = box->iconPixmap().toImage();
            return int(QMessageBox::Ok);
        });
        QCOMPARE(w.ShowMessageBox(QStringLiteral("Hub <b>A</b> said no"), type), int(QMessageBox::Ok));
        QVERIFY(box);
        QCOMPARE(parent, &w);
        QCOMPARE(title, QStringLiteral("ZOQ Hub Control"));
        QCOMPARE(text, QStringLiteral("Hub <b>A</b> said no"));
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(okIsDefault);
        QCOMPARE(style, QStringLiteral("QPushButton { padding: 2px; min-width: 60px; min-height: 25px; }"));
        if (icon.isEmpty())
            QVERIFY(shown.isNull());
        else
            QCOMPARE(shown, QPixmap(icon).toImage());
        QCOMPARE(modal.seen().size(), 1);
        QCOMPARE(modal.unexpected(), 0);
    }

    // Accepted options reach the application object, the trace and the settings store, and
    // a new discovery runs with them.
    void optionsAcceptedAreAppliedAndSaved()
    {
        CfgDialog::setAdapterSource([](AdapterInfo *table, int capacity) {
            if (capacity < 1)
                return 0;
            table[0].name = QStringLiteral("lo");
            table[0].description = QStringLiteral("Loopback");
            table[0].address = 0x7F000001u;
            table[0].mask = 0xFF000000u;
            return 1;
        });
        MainWindow w;
        w.move(120, 10);
        ModalResponder modal;
        QPoint placed;
        QWidget *parent = nullptr;
        modal.expectDialog([&](QDialog *d) {
            placed = d->pos();
            parent = d->parentWidget();
            for (const char *name : {"NetAdPl", "UnitMi", "TracePl", "Exit"})
                QTest::mouseClick(d->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
            return d->result();
        });
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("options")), Qt::LeftButton);
        QVERIFY(settle(w));
        CfgDialog::setAdapterSource({});
        QCOMPARE(modal.seen().size(), 1);
        QCOMPARE(modal.seen().first().className, QStringLiteral("CfgDialog"));
        // Centred over the window and 20 pixels lower.
        QCOMPARE(parent, &w);
        QCOMPARE(placed, QPoint(120 + (400 - 400) / 2, 10 + (560 - 270) / 2 + 20));

        QCOMPARE(hubApp->netAdapter, QStringLiteral("lo"));
        QCOMPARE(hubApp->varUnits, 0);
        QCOMPARE(hubApp->localTrace, 1);
        QSettings s(QStringLiteral("ZOQ"), QStringLiteral("VX"));
        QCOMPARE(s.value("Settings/NetAdapter").toString(), QStringLiteral("lo"));
        QCOMPARE(s.value("Settings/VarUnits").toInt(), 0);
        QCOMPARE(s.value("Settings/LocalTrace").toInt(), 1);
        QCOMPARE(s.value("Settings/Language").toInt(), 0);

        // The discovery filter and the packet trace follow the new choice: the discovery
        // that followed was traced.
        QCOMPARE(HubDiscovery::AdapterFilter(), 0x7F000001u);
        QVERIFY(PacketTrace::TraceEnabled());
        QFile trace(QDir::homePath() + QStringLiteral("/jw_trace.txt"));
        QVERIFY(trace.open(QIODevice::ReadOnly));
        QVERIFY(trace.readAll().startsWith("ETH  Send 10 bytes"));
        QCOMPARE(w.Count(), 0);

        // Back to every adapter and no trace.
        modal.expectDialog([](QDialog *d) {
            for (const char *name : {"NetAdMi", "TraceMi", "Exit"})
                QTest::mouseClick(d->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
            return d->result();
        });
        w.SystemConfiguration();
        QVERIFY(settle(w));
        QCOMPARE(hubApp->netAdapter, QStringLiteral("*ALL*"));
        QCOMPARE(hubApp->localTrace, 0);
        QCOMPARE(HubDiscovery::AdapterFilter(), 0xFFFFFFFFu);
        QVERIFY(!PacketTrace::TraceEnabled());
        QCOMPARE(QSettings(QStringLiteral("ZOQ"), QStringLiteral("VX")).value("Settings/LocalTrace").toInt(), 0);
    }

    void optionsClosedOtherwiseChangeNothing()
    {
        MainWindow w;
        ModalResponder modal;
        modal.expectDialog([](QDialog *d) {
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("TracePl")), Qt::LeftButton);
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("UnitPl")), Qt::LeftButton);
            d->reject();
            return d->result();
        });
        w.SystemConfiguration();
        QVERIFY(settle(w));
        QCOMPARE(hubApp->localTrace, 0);
        QCOMPARE(hubApp->varUnits, 1);
        QCOMPARE(hubApp->netAdapter, QStringLiteral("*ALL*"));
        QVERIFY(QSettings(QStringLiteral("ZOQ"), QStringLiteral("VX")).allKeys().isEmpty());
        QVERIFY(!PacketTrace::TraceEnabled());
    }

    void closingWritesAllFourSettings()
    {
        MainWindow w;
        w.show();
        QVERIFY(w.close());
        QSettings s(QStringLiteral("ZOQ"), QStringLiteral("VX"));
        QCOMPARE(s.allKeys().size(), 4);
        QCOMPARE(s.value("Settings/NetAdapter").toString(), QStringLiteral("*ALL*"));
        QCOMPARE(s.value("Settings/VarUnits").toInt(), 1);
        QCOMPARE(s.value("Settings/LocalTrace").toInt(), 0);
        QCOMPARE(s.value("Settings/Language").toInt(), 0);
    }

    void noHubGivesEmptyListAndNoMessage()
    {
        MainWindow w;
        ModalResponder modal;
        w.show();
        w.ShowMainWindow();
        QVERIFY(settle(w));
        QCOMPARE(w.windowOpacity(), 1.0);
        QCOMPARE(w.Count(), 0);
        QVERIFY(w.findChildren<VXLabel *>().isEmpty());
        QCOMPARE(modal.seen().size(), 0);
    }

    void discoveryListsHubsInArrivalOrder()
    {
        HubSim sim;
        QVERIFY2(sim.start(hubSet({hub(2, "Slow", 500), hub(3, "First", 0), hub(4, "Middle", 250, 15)})),
                 qPrintable(sim.output()));
        MainWindow w;
        ModalResponder modal;
        w.show();
        w.ShowMainWindow();
        QVERIFY(settle(w));
        QCOMPARE(tileNames(w), QStringList({"First", "Middle", "Slow"}));
        QCOMPARE(w.Record(0).hubAddress, 0x7F000003u);
        QCOMPARE(w.Record(1).listIndex, 2u);
        // Stacked top to bottom in that order, inside the list area.
        QVERIFY(w.Tile(0)->y() < w.Tile(1)->y() && w.Tile(1)->y() < w.Tile(2)->y());
        QCOMPARE(w.Tile(0)->parentWidget(), w.findChild<QLabel *>(QStringLiteral("listArea")));
        QCOMPARE(w.Tile(0)->geometry().topLeft(), QPoint(4, 4));
        QVERIFY(w.Tile(1)->findChild<QPushButton *>(QStringLiteral("icon"))->styleSheet().contains(QStringLiteral(":/res/twp.png")));
        QCOMPARE(modal.seen().size(), 0);

        // A second discovery replaces every tile.
        QPointer<VXLabel> old = w.Tile(0);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("enumerate")), Qt::LeftButton);
        QVERIFY(settle(w));
        QCOMPARE(w.Count(), 3);
        QVERIFY(w.Tile(0) != old);
        QTest::qWait(0);
        QVERIFY(old.isNull());
        QCOMPARE(w.findChildren<VXLabel *>().size(), 3);

        // A second click on the enumerate button, waiting while the list is emptied, leaves
        // one list and not two laid over each other.
        auto *enumerate = w.findChild<QPushButton *>(QStringLiteral("enumerate"));
        const QPoint centre = enumerate->rect().center();
        const QPoint global = enumerate->mapToGlobal(centre);
        QCoreApplication::postEvent(enumerate, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, {}));
        QCoreApplication::postEvent(enumerate, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, {}));
        sim.clearRecords();
        w.EnumerateDevices();
        QTest::qWait(0);
        QVERIFY(settle(w));
        QCOMPARE(sim.records(CMD_DISCOVER).size(), 3); // one broadcast, heard by three hubs
        QCOMPARE(w.Count(), 3);
        QCOMPARE(w.findChildren<VXLabel *>().size(), 3);
    }

    // Eight tiles at most, in the order the replies arrived, and a plain word about the
    // others. However many, the window keeps within the screen with its bars in reach, and a
    // finger brings the last tile into view.
    void manyHubs_data()
    {
        QTest::addColumn<int>("hubs");
        QTest::addColumn<int>("screenHeight"); // 0: the offscreen platform's 800 x 600 screen
        QTest::addColumn<QString>("notice");
        const QString narrow = QStringLiteral("; choose an adapter under General options to narrow the search.");
        QTest::newRow("nine, 600-px screen") << 9 << 0 << QStringLiteral("1 more hub answered") + narrow;
        QTest::newRow("twelve, 600-px screen") << 12 << 0 << QStringLiteral("4 more hubs answered") + narrow;
        QTest::newRow("nine, 480-px panel") << 9 << 480 << QStringLiteral("1 more hub answered") + narrow;
        QTest::newRow("seventeen: the discovery keeps sixteen")
            << 17 << 0 << QStringLiteral("At least 8 more hubs answered") + narrow;
    }
    void manyHubs()
    {
        QFETCH(int, hubs);
        QFETCH(int, screenHeight);
        QFETCH(QString, notice);
        QList<QJsonObject> set;
        for (int k = 0; k < hubs; ++k)
            set << hub(2 + k, QStringLiteral("Hub %1").arg(k), 50 * k);
        HubSim sim;
        QVERIFY2(sim.start(hubSet(set)), qPrintable(sim.output()));
        MainWindow::SetAvailableHeight(screenHeight);
        MainWindow w;
        QCOMPARE(w.screen()->availableGeometry(), QRect(0, 0, 800, 600));
        const QRect screen(0, 0, 800, screenHeight ? screenHeight : 600);
        w.show();
        QVERIFY(discover(w));
        MainWindow::SetAvailableHeight(0);

        QCOMPARE(w.Count(), 8);
        QCOMPARE(tileNames(w), QStringList({"Hub 0", "Hub 1", "Hub 2", "Hub 3", "Hub 4", "Hub 5", "Hub 6", "Hub 7"}));
        QCOMPARE(w.findChildren<VXLabel *>().size(), 8);
        QCOMPARE(w.ExtraHubs(), qMin(hubs, 16) - 8);
        auto *more = w.findChild<QLabel *>(QStringLiteral("moreHubs"));
        QCOMPARE(more->text(), notice);
        QVERIFY(more->isVisible());
        QVERIFY2(TextFit::Cut(&w).isEmpty(), qPrintable(TextFit::Report(&w)));

        // The window, its notice and both buttons lie on the screen.
        QTest::qWait(0);
        QVERIFY2(screen.contains(w.frameGeometry()), qPrintable(QStringLiteral("%1 x %2 at %3")
                                                                  .arg(w.width()).arg(w.height()).arg(w.y())));
        auto *scroll = w.findChild<QScrollArea *>(QStringLiteral("listScroll"));
        auto *enumerate = w.findChild<QPushButton *>(QStringLiteral("enumerate"));
        for (QWidget *part : {static_cast<QWidget *>(more), w.findChild<QWidget *>(QStringLiteral("options")),
                              static_cast<QWidget *>(enumerate)}) {
            const QRect onScreen(part->mapToGlobal(QPoint(0, 0)), part->size());
            QVERIFY2(screen.contains(onScreen), qPrintable(part->objectName()));
            QVERIFY(part->isVisible());
        }
        QVERIFY(more->geometry().top() >= scroll->geometry().bottom());
        QVERIFY(more->geometry().bottom() < w.ButtonBar()->geometry().top());
        // The list shows what it can, top first; the last tile is out of sight.
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        QVERIFY(shownPart(w.Tile(7), scroll).isEmpty());

        // Drawn up by a finger, the list moves on by itself and stops at its end.
        const QPoint start = w.Tile(1)->mapTo(&w, QPoint(200, 40));
        swipeUp(&w, start, scroll->height() / 2);
        QScroller *scroller = QScroller::scroller(scroll->viewport());
        QTRY_COMPARE_WITH_TIMEOUT(scroller->state(), QScroller::Inactive, 5000);
        if (shownPart(w.Tile(7), scroll).height() < w.Tile(7)->height()) {
            swipeUp(&w, start, scroll->height() / 2);
            QTRY_COMPARE_WITH_TIMEOUT(scroller->state(), QScroller::Inactive, 5000);
        }
        QCOMPARE(shownPart(w.Tile(7), scroll).size(), w.Tile(7)->size());
        // A swipe opens nothing; a tap on the last tile opens its hub.
        for (int i = 0; i < 8; ++i)
            QVERIFY(!w.View(i));
        clickTile(w, 7);
        QVERIFY(w.View(7));
        QVERIFY(w.View(7)->windowTitle().startsWith(QStringLiteral("Hub 7 ")));
        QVERIFY(screen.contains(QRect(enumerate->mapToGlobal(QPoint(0, 0)), enumerate->size())));

        // A discovery with few hubs takes the notice away and starts at the top again.
        sim.stop();
        QVERIFY2(sim.start(hubSet({hub(2, "Hub 0", 0)})), qPrintable(sim.output()));
        QVERIFY(discover(w));
        QCOMPARE(w.Count(), 1);
        QCOMPARE(w.ExtraHubs(), 0);
        QVERIFY(more->isHidden());
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    }

    // The picture of the main window with nine hubs on an 800 x 600 screen, for the README.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("ZOQ_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZOQ_SHOT_DIR to write the pictures");
        const char *names[] = {"Stage left",  "Stage right", "Crash sled A", "Crash sled B", "Overhead rig",
                               "Pit camera 1", "Pit camera 2", "Dolly rig on the long track beside the barrier",
                               "Spare hub"};
        const int kinds[] = {0, 0, 20, 20, 12, 3, 3, 15, 0};
        QList<QJsonObject> set;
        for (int k = 0; k < 9; ++k)
            set << hub(2 + k, QLatin1String(names[k]), 50 * k, kinds[k]);
        HubSim sim;
        QVERIFY2(sim.start(hubSet(set)), qPrintable(sim.output()));
        QVERIFY(ViewProbe::UseProgramStyle(true));
        MainWindow w;
        w.show();
        QVERIFY(discover(w));
        QTest::qWait(50);
        bool saved = w.grab().save(dir + QStringLiteral("/main-window-nine-hubs.png"));
        auto *scroll = w.findChild<QScrollArea *>(QStringLiteral("listScroll"));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTest::qWait(50);
        saved = w.grab().save(dir + QStringLiteral("/main-window-nine-hubs-scrolled.png")) && saved;
        ViewProbe::UseProgramStyle(false);
        QVERIFY(saved);
    }

    void openingShowsOneViewPerHubAndSendsAnEditedName()
    {
        HubSim sim;
        QVERIFY2(sim.start(hubSet({hub(2, "Rack A", 0)})), qPrintable(sim.output()));
        MainWindow w;
        w.show();
        w.EnumerateDevices();
        QVERIFY(settle(w));
        QCOMPARE(w.Count(), 1);

        clickTile(w, 0);
        HubWindow *view = w.View(0);
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QVERIFY(sim.records(CMD_SET_NAME).isEmpty());

        // Closing the view hides it; the tile shows the same view again.
        view->close();
        QVERIFY(!view->isVisible());
        clickTile(w, 0);
        QCOMPARE(w.View(0), view);
        QVERIFY(view->isVisible());

        // A name edited in the tile is sent when the tile is opened, once.
        VXLabel *tile = w.Tile(0);
        tile->EditInfo();
        tile->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(QStringLiteral("Rack Z"));
        tile->EditInfo();
        QVERIFY(sim.records(CMD_SET_NAME).isEmpty());
        clickTile(w, 0);
        QVERIFY(sim.waitForRecords(CMD_SET_NAME, 1));
        QVERIFY(sim.records(CMD_SET_NAME).first().bytes.mid(10).startsWith("Rack Z\0"));
        QTRY_COMPARE(view->Hub().Identity().nameText(), QStringLiteral("Rack Z"));
        QCOMPARE(view->windowTitle(), QStringLiteral("Rack Z"));
        clickTile(w, 0);
        QCOMPARE(sim.records(CMD_SET_NAME).size(), 1);
        QCOMPARE(w.View(0), view);
    }

    void unansweredRenameIsTriedAgain()
    {
        QJsonObject silent = hub(2, "Rack A", 0);
        silent.insert("faults", QJsonObject{{"commands", QJsonArray{CMD_SET_NAME}}, {"dropShare", 1}});
        HubSim sim;
        QVERIFY2(sim.start(hubSet({silent})), qPrintable(sim.output()));
        MainWindow w;
        w.show();
        w.EnumerateDevices();
        QVERIFY(settle(w));
        QCOMPARE(w.Count(), 1);
        VXLabel *tile = w.Tile(0);
        tile->EditInfo();
        tile->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(QStringLiteral("Rack Z"));
        tile->EditInfo();
        clickTile(w, 0);
        QVERIFY(w.View(0)->isVisible());
        // The window does not wait for the hub's answer; the same name is not sent twice
        // while it is awaited.
        QSignalSpy renamed(w.View(0), &HubWindow::renamed);
        clickTile(w, 0);
        QVERIFY(renamed.wait(5000));
        QCOMPARE(renamed.last().at(1).toInt(), 1);
        QCOMPARE(sim.records(CMD_SET_NAME).size(), 1);
        QCOMPARE(w.View(0)->Hub().Identity().nameText(), QStringLiteral("Rack A"));
        clickTile(w, 0);
        QVERIFY(sim.waitForRecords(CMD_SET_NAME, 2));
    }

    // What the operator types is what the hub keeps, so a rename goes out once: not again
    // at the next opening, nor after the hub has been listed again with its new name.
    void renameIsSentOnce_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("stored");
        const QString max = QStringLiteral("Rig ") + QString(59, QLatin1Char('x'));
        QTest::newRow("63 characters") << max << max.toLatin1();
        QTest::newRow("a 64th is refused") << max + QStringLiteral("y") << max.toLatin1();
        QTest::newRow("omega is refused") << QStringLiteral("North \u03A9 rig") << QByteArray("North  rig");
        QTest::newRow("Latin-1 stays") << QStringLiteral("Cam\u00E9ra \u00DF") << QByteArray("Cam\xE9ra \xDF");
    }
    void renameIsSentOnce()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, stored);
        HubSim sim;
        QVERIFY2(sim.start(hubSet({hub(2, "Rack A", 0)})), qPrintable(sim.output()));
        MainWindow w;
        w.show();
        QVERIFY(discover(w));
        VXLabel *tile = w.Tile(0);
        tile->EditInfo();
        auto *editor = tile->findChild<QLineEdit *>(QStringLiteral("nameEdit"));
        editor->clear();
        for (const QChar c : typed) // one character at a time, as typed
            editor->insert(QString(c));
        tile->EditInfo();
        const QString name = QString::fromLatin1(stored);
        QCOMPARE(tile->Name(), name);

        clickTile(w, 0);
        QVERIFY(sim.waitForRecords(CMD_SET_NAME, 1));
        QCOMPARE(sim.records(CMD_SET_NAME).first().bytes.mid(SET_NAME_FIELD),
                 stored + QByteArray(SET_NAME_SIZE - stored.size(), '\0'));
        QTRY_COMPARE(w.View(0)->Hub().Identity().nameText(), name);
        clickTile(w, 0);

        // Listed again, the hub shows what it stored, and opening it sends nothing more.
        QVERIFY(discover(w));
        QCOMPARE(w.Tile(0)->Name(), name);
        clickTile(w, 0);
        QTest::qWait(300);
        QCOMPARE(sim.records(CMD_SET_NAME).size(), 1);
    }

    // A hub listed under another name than its open view has: renamed from elsewhere (or
    // while it was away), or shown under a number that follows its place in the answers. The
    // open hub takes the listed name, titled as a view opened from the list, trends included,
    // and opening it sends no name to the hub.
    void rediscoveryBringsTheListedName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("storedLater");
        QTest::addColumn<bool>("behindAnother");  // answers the later discovery second
        QTest::addColumn<QString>("listedBefore");
        QTest::addColumn<QString>("listedAfter");
        QTest::newRow("renamed elsewhere") << "Rack A" << "Rack Q" << false << "Rack A" << "Rack Q";
        const QString hidden = QChar(1) + QStringLiteral("Hidden");  // not printable: listed by number
        QTest::newRow("shown under a number, answering second")
            << hidden << hidden << true << "ZOQ Hub 1" << "ZOQ Hub 2";
    }
    void rediscoveryBringsTheListedName()
    {
        QFETCH(QString, stored);
        QFETCH(QString, storedLater);
        QFETCH(bool, behindAnother);
        QFETCH(QString, listedBefore);
        QFETCH(QString, listedAfter);
        const QByteArray before = behindAnother ? hubSet({hub(2, stored, 0), hub(3, "Rack B", 300)})
                                                : hubSet({hub(2, stored, 0)});
        const QByteArray after = behindAnother ? hubSet({hub(3, "Rack B", 0), hub(2, storedLater, 300)})
                                               : hubSet({hub(2, storedLater, 0)});
        const int tileAfter = behindAnother ? 1 : 0;
        HubSim sim;
        QVERIFY2(sim.start(before), qPrintable(sim.output()));
        MainWindow w;
        w.show();
        QVERIFY(discover(w));
        clickTile(w, 0);
        QPointer<HubWindow> view = w.View(0);
        QVERIFY(view);
        QCOMPARE(view->windowTitle(), listedBefore + QStringLiteral(" - H1-1000-0002"));
        TrendWindow *trends = view->ShowTrends();

        // Listed again under the same name, the view keeps its title.
        QVERIFY(discover(w));
        QCOMPARE(w.View(0), view.data());
        QCOMPARE(view->windowTitle(), listedBefore + QStringLiteral(" - H1-1000-0002"));

        sim.stop();
        QVERIFY2(sim.start(after), qPrintable(sim.output()));
        QVERIFY(discover(w));
        QCOMPARE(w.View(tileAfter), view.data());
        QCOMPARE(w.Tile(tileAfter)->Name(), listedAfter);
        QCOMPARE(view->Hub().Identity().nameText(), listedAfter);
        QCOMPARE(view->windowTitle(), listedAfter + QStringLiteral(" - H1-1000-0002"));
        QCOMPARE(trends->windowTitle(), listedAfter + QStringLiteral(" - H1-1000-0002 \u2013 trends"));
        clickTile(w, tileAfter);
        QTest::qWait(300);
        QVERIFY(sim.records(CMD_SET_NAME).isEmpty());
    }

    // An address change that did not happen leaves the tile opening its hub as before.
    void failedChangeLeavesTheTileOpening_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("cancelled FTP login") << 12;
        QTest::newRow("refused telnet connection") << 0;
    }
    void failedChangeLeavesTheTileOpening()
    {
        QFETCH(int, kind);
        const bool ftp = kind >= 10 && kind <= 19;
        const QByteArray set = hubSet({hub(2, "Rig", 0, kind)});
        HubSim sim;
        QVERIFY2(sim.start(set), qPrintable(sim.output()));
        MainWindow w;
        w.move(30, 0);
        w.show();
        QVERIFY(discover(w));
        VXLabel *tile = w.Tile(0);
        QSignalSpy changing(tile, &VXLabel::changingAddressChanged);

        ModalResponder modal;
        QPoint loginPlaced;
        QSize loginSize;
        if (ftp) {
            modal.expectDialog([&](QDialog *d) {
                loginPlaced = d->pos();
                loginSize = d->size();
                return int(QDialog::Rejected);
            });
        } else {
            // Nothing listens on the hub's console port while it is off.
            sim.stop();
            modal.expectDialog(QMessageBox::Ok); // the address is going to be changed
        }
        modal.expectDialog(QMessageBox::Ok); // unable to change the address
        changeAddress(tile, QStringLiteral("127.0.0.9"));
        QTRY_VERIFY_WITH_TIMEOUT(!tile->ChangingAddress(), 15000);
        QCOMPARE(modal.seen().last().text, QStringLiteral("Unable to change the device IP address."));
        QCOMPARE(modal.unexpected(), 0);
        QVERIFY(!tile->AddressChanged());
        QCOMPARE(changing.count(), 2);
        if (ftp) {
            QCOMPARE(modal.seen().first().className, QStringLiteral("FtpLoginDialog"));
            // Placed like every dialog: centred over the window, 20 pixels lower.
            QCOMPARE(loginPlaced, QPoint(30 + (w.width() - loginSize.width()) / 2,
                                         (w.height() - loginSize.height()) / 2 + 20));
        } else {
            QVERIFY2(sim.start(set), qPrintable(sim.output()));
        }

        sim.clearRecords();
        clickTile(w, 0);
        HubWindow *view = w.View(0);
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QVERIFY(!w.IsEnumerating());
        QVERIFY(QTest::qWaitFor([view] { return view->Session().IsLoaded(); }, 8000));
        QVERIFY(sim.records(CMD_DISCOVER).isEmpty());
    }

    // While a hub changes its address, discovery waits: the enumerate button says why, and
    // the change goes on to report its result; then the list is rebuilt, once.
    void discoveryWaitsForAnAddressChange()
    {
        HubSim sim;
        QVERIFY2(sim.start(hubSet({hub(2, "Rack A", 0), hub(3, "Rack B", 200)})), qPrintable(sim.output()));
        MainWindow w;
        w.show();
        QVERIFY(discover(w));
        QCOMPARE(tileNames(w), QStringList({"Rack A", "Rack B"}));
        QPointer<VXLabel> tile = w.Tile(1);
        auto *enumerate = w.findChild<QPushButton *>(QStringLiteral("enumerate"));
        const QString busy = QStringLiteral("A hub's IP address is being changed; "
                                            "the devices can be enumerated again when the change has ended.");
        QSignalSpy enumerated(&w, &MainWindow::enumerated);
        QSignalSpy finished(tile.data(), &VXLabel::addressChangeFinished);
        sim.clearRecords();

        ModalResponder modal;
        modal.expectDialog([&](QDialog *) {
            // The message box runs while the change is under way: nothing may rebuild the
            // list under it.
            if (enumerate->isEnabled() || enumerate->toolTip() != busy)
                return -1;
            QTest::mouseClick(enumerate, Qt::LeftButton);
            w.EnumerateDevices();
            return w.IsEnumerating() ? -1 : int(QMessageBox::Ok);
        });
        changeAddress(tile, QStringLiteral("127.0.0.9"));
        QCOMPARE(modal.seen().size(), 1);
        QCOMPARE(modal.seen().first().text,
                 QStringLiteral("The IP address is going to be changed and the devices list will be updated."));
        QVERIFY(tile->ChangingAddress());
        QVERIFY(!enumerate->isEnabled());
        w.EnumerateDevices();
        QVERIFY(!w.IsEnumerating());

        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(0).toBool(), true);
        const QList<HubSim::Record> telnet = sim.records();
        QCOMPARE(telnet.size(), 1);
        QCOMPARE(telnet.first().via, QStringLiteral("telnet"));
        QCOMPARE(telnet.first().bytes, QByteArray("\r\n0\r\n127.0.0.9\r\nN24\r\nNN9\r\n"));
        QCOMPARE(telnet.first().json.value("accepted").toBool(), true);
        QVERIFY(enumerate->isEnabled());
        QCOMPARE(enumerate->toolTip(), QStringLiteral("Enumerate Devices"));
        QVERIFY(tile);
        QCOMPARE(w.Count(), 2);

        // The discoveries asked for meanwhile are the one that follows the change.
        QVERIFY(enumerated.wait(10000));
        QVERIFY(settle(w));
        QCOMPARE(tileNames(w), QStringList({"Rack A", "Rack B"}));
        QCOMPARE(w.Record(1).hubAddress, 0x7F000009u);
        QTest::qWait(500);
        QCOMPARE(enumerated.size(), 1);
        QCOMPARE(sim.records(CMD_DISCOVER).size(), 2); // one broadcast, heard by both hubs
        QCOMPARE(modal.unexpected(), 0);
    }

    // A discovery asked for during a change that then fails runs as soon as it has ended.
    void discoveryAskedForDuringAFailedChangeFollowsIt()
    {
        HubSim sim;
        QVERIFY2(sim.start(hubSet({hub(2, "Mini", 0, 12)})), qPrintable(sim.output()));
        MainWindow w;
        w.show();
        QVERIFY(discover(w));
        sim.clearRecords();
        QSignalSpy enumerated(&w, &MainWindow::enumerated);
        ModalResponder modal;
        modal.expectDialog([&](QDialog *) {
            w.EnumerateDevices();
            return int(QDialog::Rejected); // the FTP login is cancelled
        });
        modal.expectDialog(QMessageBox::Ok);
        changeAddress(w.Tile(0), QStringLiteral("127.0.0.9"));
        QVERIFY(enumerated.wait(5000));
        QCOMPARE(sim.records(CMD_DISCOVER).size(), 1);
        QCOMPARE(w.Count(), 1);
        QCOMPARE(modal.unexpected(), 0);
    }

    // A tile whose address was changed starts a new discovery instead of opening the hub;
    // the tile that was clicked goes away safely with the old list.
    void changedAddressRefreshesTheList()
    {
        HubSim sim;
        QVERIFY2(sim.start(hubSet({hub(2, "Rack A", 0), hub(3, "Rack B", 0)})), qPrintable(sim.output()));
        MainWindow w;
        w.show();
        w.EnumerateDevices();
        QVERIFY(settle(w));
        QCOMPARE(w.Count(), 2);
        QPointer<VXLabel> tile = w.Tile(1);
        clickTile(w, 1);
        QPointer<HubWindow> old = w.View(1);
        QVERIFY(old);
        ModalResponder modal;
        modal.expectDialog(QMessageBox::Ok); // the address is going to be changed
        tile->EditInfo();
        tile->findChild<QLineEdit *>(QStringLiteral("addressEdit"))->setText(QStringLiteral("127.0.0.9"));
        tile->EditInfo();
        QVERIFY(tile->AddressChanged());
        // The view of the old address closes with the change: it would only keep asking there.
        QTRY_VERIFY(old.isNull());
        sim.clearRecords();

        QElapsedTimer clock;
        clock.start();
        QSignalSpy enumerated(&w, &MainWindow::enumerated);
        clickTile(w, 1);
        QVERIFY(!w.View(1));
        QVERIFY(enumerated.wait(15000));
        QVERIFY(clock.elapsed() >= TimingPolicy::RediscoverDelayMs());
        QVERIFY(!sim.records(CMD_DISCOVER).isEmpty());
        QVERIFY(!w.View(1));
        QVERIFY(!w.View(0));
        QCOMPARE(w.Count(), 2);
        QVERIFY(w.Tile(1) != tile);
        QTest::qWait(0);
        QVERIFY(tile.isNull());
    }

    // Views belong to hubs: they follow their hub to its new place in the list, wait hidden
    // while it is gone and come back with it.
    void viewsFollowTheirHubs()
    {
        HubSim sim;
        QVERIFY2(sim.start(hubSet({hub(2, "Rack A", 0), hub(3, "Rack B", 300)})), qPrintable(sim.output()));
        MainWindow w;
        w.show();
        w.EnumerateDevices();
        QVERIFY(settle(w));
        QCOMPARE(tileNames(w), QStringList({"Rack A", "Rack B"}));
        clickTile(w, 0);
        clickTile(w, 1);
        QPointer<HubWindow> viewA = w.View(0), viewB = w.View(1);
        QVERIFY(viewA && viewB && viewA != viewB);

        sim.stop();
        QVERIFY2(sim.start(hubSet({hub(2, "Rack A", 300), hub(3, "Rack B", 0)})), qPrintable(sim.output()));
        w.EnumerateDevices();
        QVERIFY(settle(w));
        QCOMPARE(tileNames(w), QStringList({"Rack B", "Rack A"}));
        QCOMPARE(w.View(0), viewB.data());
        QCOMPARE(w.View(1), viewA.data());
        // Opening tile 0 shows B's view and sends no name to anyone.
        viewB->hide();
        clickTile(w, 0);
        QVERIFY(viewB->isVisible());
        QVERIFY(sim.records(CMD_SET_NAME).isEmpty());

        sim.stop();
        QVERIFY2(sim.start(hubSet({hub(3, "Rack B", 0)})), qPrintable(sim.output()));
        w.EnumerateDevices();
        QVERIFY(settle(w));
        QCOMPARE(tileNames(w), QStringList({"Rack B"}));
        QCOMPARE(w.View(0), viewB.data());
        QVERIFY(!w.View(1));
        QVERIFY(viewA);
        // A's view stays on screen and says that its hub does not answer.
        QVERIFY(viewA->isVisible());
        QCOMPARE(viewA->BannerText(), QStringLiteral("Hub not responding \u2013 retrying"));

        sim.stop();
        QVERIFY2(sim.start(hubSet({hub(4, "Rack C", 0), hub(2, "Rack A", 300)})), qPrintable(sim.output()));
        w.EnumerateDevices();
        QVERIFY(settle(w));
        QCOMPARE(tileNames(w), QStringList({"Rack C", "Rack A"}));
        QVERIFY(!w.View(0));
        QCOMPARE(w.View(1), viewA.data());
        clickTile(w, 1);
        QVERIFY(viewA->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(viewA->BannerText(), QString(), 10000);

        // Closing the main window ends every view, the hidden one of B included.
        QVERIFY(w.close());
        QVERIFY(viewA.isNull());
        QVERIFY(viewB.isNull());
    }

    // A silent hub's view never holds up the window: while its status reads wait out their
    // time-outs, the event loop keeps turning and a discovery starts at once.
    void windowAnswersWhileAHubIsSilent()
    {
        // Status time-outs of 1.5 s: a read in the window's thread would show as a stall longer
        // than the second allowed below. A refresh every 200 ms.
        TimingPolicy::SetScale(0.5);
        TimingPolicy::SetRefreshPeriodMs(199);
        HubSim sim;
        QVERIFY2(sim.start(hubSet({hub(2, "Rack A", 0)})), qPrintable(sim.output()));
        MainWindow w;
        w.show();
        w.EnumerateDevices();
        QVERIFY(settle(w));
        clickTile(w, 0);
        HubWindow *view = w.View(0);
        QVERIFY(QTest::qWaitFor([view] { return view->Session().IsLoaded(); }, 8000));

        sim.stop();
        QVERIFY2(sim.start(hubSet({hub(3, "Rack B", 0)})), qPrintable(sim.output()));
        QElapsedTimer clock;
        qint64 last = 0, worst = 0;
        QTimer beat;
        connect(&beat, &QTimer::timeout, this, [&] {
            worst = qMax(worst, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        beat.start(10);
        QTRY_COMPARE_WITH_TIMEOUT(view->BannerText(), QStringLiteral("Hub not responding \u2013 retrying"), 10000);
        sim.clearRecords();
        w.EnumerateDevices();
        QVERIFY(sim.waitForRecords(CMD_DISCOVER, 1, 1000));
        QVERIFY(settle(w));
        beat.stop();
        // A read in this thread would have stopped it for the time-out of each read.
        QVERIFY2(worst < 1000, qPrintable(QString::number(worst)));
        QCOMPARE(tileNames(w), QStringList({"Rack B"}));
    }

    // Each hub kind opens in a view of its own; a mini hub's battery warning reaches the
    // operator as an error box over the main window.
    void eachKindOpensInItsView()
    {
        QJsonObject mini = hub(3, "Mini B", 100, 12);
        mini.insert("living", false);
        mini.insert("modules", QJsonArray{20, 21, QJsonObject{{"type", 22}, {"level", 50}, {"flags", 0x04}}});
        HubSim sim;
        QVERIFY2(sim.start(hubSet({hub(2, "Rack A", 0, 1), mini, hub(4, "Crash C", 200, 20), hub(5, "Odd D", 300, 25)})),
                 qPrintable(sim.output()));
        MainWindow w;
        w.show();
        w.EnumerateDevices();
        QVERIFY(settle(w));
        QCOMPARE(w.Count(), 4);
        ModalResponder modal;
        QString text;
        QImage icon;
        modal.expectDialog([&](QDialog *d) {
            if (auto *box = qobject_cast<QMessageBox *>(d)) {
                text = box->text();
                icon = box->iconPixmap().toImage();
            }
            return int(QMessageBox::Ok);
        });
        const QStringList classes{"VXWindow", "MHWindow", "TwPortWindow", "VXWindow"};
        for (int i = 0; i < 4; ++i) {
            clickTile(w, i);
            QCOMPARE(QString::fromLatin1(w.View(i)->metaObject()->className()), classes[i]);
        }
        QTRY_COMPARE_WITH_TIMEOUT(modal.seen().size(), 1, 15000);
        QCOMPARE(text, QStringLiteral("Charger Halted! Battery temperature out of charging range."));
        QCOMPARE(icon, QPixmap(QStringLiteral(":/res/ico-err.png")).toImage());
        QCOMPARE(modal.unexpected(), 0);
    }

    void closingWithTwoViewsOpenEndsBoth()
    {
        HubSim sim;
        QVERIFY2(sim.start(hubSet({hub(2, "Rack A", 0), hub(3, "Mini B", 100, 12)})), qPrintable(sim.output()));
        MainWindow w;
        w.show();
        w.EnumerateDevices();
        QVERIFY(settle(w));
        QCOMPARE(w.Count(), 2);
        clickTile(w, 0);
        clickTile(w, 1);
        QPointer<HubWindow> a = w.View(0), b = w.View(1);
        QVERIFY(a && b && a->isVisible() && b->isVisible());
        QVERIFY(w.close());
        QVERIFY(a.isNull());
        QVERIFY(b.isNull());
        QVERIFY(!w.View(0) && !w.View(1));
        QSettings s(QStringLiteral("ZOQ"), QStringLiteral("VX"));
        QCOMPARE(s.allKeys().size(), 4);
    }

    // Four hubs that answer discovery and nothing else, one of them with an edit on its way:
    // the close asks about the edit, ends every view, and from then on the hubs hear nothing
    // but one release each.
    void closingWithSilentHubsSendsOnlyReleases()
    {
        const QJsonObject silent{{"dropRequestShare", 1},
                                 {"commands", QJsonArray{CMD_GET_STATUS, CMD_GET_CONFIG, CMD_GET_TIMING,
                                                         CMD_SET_CONFIG, CMD_SET_TIMING, CMD_GET_BASE_INFO}}};
        QList<QJsonObject> set;
        for (int i = 0; i < 4; ++i) {
            QJsonObject h = hub(2 + i, QStringLiteral("Silent %1").arg(i), 0, i == 3 ? 12 : 0);
            h.insert("faults", silent);
            set << h;
        }
        HubSim sim;
        QVERIFY2(sim.start(hubSet(set)), qPrintable(sim.output()));
        ModalResponder modal;
        MainWindow w;
        w.show();
        w.EnumerateDevices();
        QVERIFY(settle(w));
        QCOMPARE(w.Count(), 4);
        for (int i = 0; i < 4; ++i)
            clickTile(w, i);
        // The write first asks for the block it overwrites, which a silent hub never sends.
        const int reads = sim.records(CMD_GET_CONFIG).size();
        w.View(0)->Session().Device().SetGateTime(3);
        w.View(0)->Session().QueueConfig();
        QVERIFY(sim.waitForRecords(CMD_GET_CONFIG, reads + 1, 8000));
        QVERIFY(w.View(0)->Session().HasUnsentEdits());

        // "Wait" keeps everything open; "Close Anyway" closes.
        QString asked;
        modal.expectDialog([&](QDialog *d) {
            asked = static_cast<QMessageBox *>(d)->text();
            return int(QMessageBox::Cancel);
        });
        QVERIFY(!w.close());
        QCOMPARE(asked, QStringLiteral("Changes to Silent 0 have not reached the hub yet."));
        QVERIFY(w.View(0) && w.View(0)->isVisible());
        modal.expectDialog(int(QMessageBox::Discard));
        const QDateTime closedAt = QDateTime::currentDateTimeUtc();
        QVERIFY(w.close());
        QVERIFY(!w.View(0));
        QCOMPARE(modal.unexpected(), 0);

        // Long enough for a write retry and a refresh read, had anything been left running.
        QTest::qWait(3 * TimingPolicy::TimeoutMs(CMD_SET_CONFIG));
        QMap<QString, int> releases;
        for (const HubSim::Record &r : sim.records()) {
            const QDateTime at = QDateTime::fromString(r.json.value("time").toString(), Qt::ISODateWithMs);
            if (at < closedAt)
                continue;
            if (r.command != CMD_RELEASE) {
                // Only a datagram already on its way at the close may be recorded a moment later.
                QVERIFY2(at <= closedAt.addMSecs(50),
                         qPrintable(QStringLiteral("command %1 to %2").arg(r.command).arg(r.address)));
                continue;
            }
            ++releases[r.address];
        }
        QCOMPARE(releases.size(), 4);
        for (int n : releases)
            QCOMPARE(n, 1);
    }
};

ZOQ_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
