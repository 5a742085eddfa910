// Main window: bars, message boxes, the options round trip and closing.
#include "app/CfgDialog.h"
#include "app/MainWindow.h"
#include "app/QBtnToolbar.h"
#include "app/QCaptionToolbar.h"
#include "devicelist/VXLabel.h"
#include "hub/NetworkCmd.h"
#include "support/ModalResponder.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

class TestMainWindow : public QObject
{
    Q_OBJECT


private slots:
    void init()
    {
        TestEnv::clearSettings();
        hubApp->LoadSettings();
        QFile::remove(QDir::homePath() + QStringLiteral("/jw_trace.txt"));
    }

    void barsAsBuilt()
    {
        MainWindow w;
        QCOMPARE(w.minimumSize(), QSize(400, 560));
        QCOMPARE(w.maximumWidth(), 400);
        QVERIFY(w.maximumHeight() > 560);
        QCOMPARE(w.styleSheet(), QStringLiteral("font: normal %1pt \"Helvetica\"; ").arg(hubApp->windowFontPt));
        w.show();

        auto *caption = w.findChild<QCaptionToolbar *>();
        QCOMPARE(caption->geometry(), QRect(0, 0, 400, 48));
        QCOMPARE(caption->findChild<QLabel *>(QStringLiteral("caption"))->text(),
                 QStringLiteral("<p><font color=#fff>ZOQ</font><font color=#FFAA34> Hub Control</font></p>"));
        auto *logo = caption->findChild<QLabel *>(QStringLiteral("logo"));
        auto *balance = caption->findChild<QLabel *>(QStringLiteral("balance"));
        QCOMPARE(logo->geometry(), QRect(12, 12, 38, 24));
        QCOMPARE(balance->geometry(), QRect(400 - 12 - 38, 12, 38, 24));

        auto *list = w.findChild<QLabel *>(QStringLiteral("listArea"));
        QCOMPARE(list->geometry(), QRect(0, 48, 400, 448));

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
        ModalResponder modal;
        modal.expectDialog([](QDialog *d) {
            for (const char *name : {"NetAdPl", "UnitMi", "TracePl", "Exit"})
                QTest::mouseClick(d->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
            return d->result();
        });
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("options")), Qt::LeftButton);
        CfgDialog::setAdapterSource({});
        QCOMPARE(modal.seen().size(), 1);
        QCOMPARE(modal.seen().first().className, QStringLiteral("CfgDialog"));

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
        QCOMPARE(NetworkCmd::AdapterFilter(), 0x7F000001u);
        QVERIFY(NetworkCmd::TraceEnabled());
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
        QCOMPARE(hubApp->netAdapter, QStringLiteral("*ALL*"));
        QCOMPARE(hubApp->localTrace, 0);
        QCOMPARE(NetworkCmd::AdapterFilter(), 0xFFFFFFFFu);
        QVERIFY(!NetworkCmd::TraceEnabled());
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
        QCOMPARE(hubApp->localTrace, 0);
        QCOMPARE(hubApp->varUnits, 1);
        QCOMPARE(hubApp->netAdapter, QStringLiteral("*ALL*"));
        QVERIFY(QSettings(QStringLiteral("ZOQ"), QStringLiteral("VX")).allKeys().isEmpty());
        QVERIFY(!NetworkCmd::TraceEnabled());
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
        QCOMPARE(w.windowOpacity(), 1.0);
        QCOMPARE(w.Count(), 0);
        QVERIFY(w.findChildren<VXLabel *>().isEmpty());
        QCOMPARE(modal.seen().size(), 0);
    }
};

ZOQ_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
