// Application object: settings, font rules, size tables, FitWidget, dialog placement and the
// command line.
#include "gui/Placement.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QProcess>
#include <QRawFont>
#include <QScreen>
#include <QSettings>

// Tests the application object hubApp and the free function PlaceDialog: translations, stored
// settings, font choice, scaled sizes, fitting of widgets, dialog positions and the production
// option. Functions ending in _data supply the rows for the test of the same name. hubApp is
// shared by all the tests, so init clears the stored settings before each of them, and tests that
// change the scale set it back to 1.0 themselves.
class TestApp : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestEnv::clearSettings(); }

    // A compiled translation for the locale, where the program looks for one, replaces the
    // texts; without one they stay as written.
    void translationForTheLocale()
    {
        // Has to fail before the file exists; otherwise the later success would prove nothing. A
        // compiled file left by an interrupted run shows up here.
        QVERIFY(!hubApp->LoadTranslation(QLocale(QStringLiteral("eo"))));
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
        QVERIFY(QDir().mkpath(folder));
        const QString source = folder + QStringLiteral("/zoq-hub-control_eo.ts");
        QFile ts(source);
        QVERIFY(ts.open(QIODevice::WriteOnly));
        // Context and source text together are the key of the lookup, so both have to match the
        // translate calls below to the letter.
        ts.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE TS><TS version=\"2.1\" language=\"eo\">"
                 "<context><name>MainWindow</name><message><source>ZOQ Hub Control</source>"
                 "<translation>ZOQ Nabokontrolo</translation></message></context></TS>");
        ts.close();
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        const QString qtBin = QLibraryInfo::path(QLibraryInfo::BinariesPath);
#else
        const QString qtBin = QLibraryInfo::location(QLibraryInfo::BinariesPath);
#endif
        const QString lrelease = qtBin + QStringLiteral("/lrelease");
        const QString compiled = folder + QStringLiteral("/zoq-hub-control_eo.qm");
        // execute() gives the tool's exit code, or a negative number when it cannot be started or
        // crashes, so a Qt installation without lrelease fails on this line.
        QCOMPARE(QProcess::execute(lrelease, {QStringLiteral("-silent"), source, QStringLiteral("-qm"), compiled}), 0);

        QVERIFY(hubApp->LoadTranslation(QLocale(QStringLiteral("eo"))));
        QCOMPARE(QCoreApplication::translate("MainWindow", "ZOQ Hub Control"), QStringLiteral("ZOQ Nabokontrolo"));
        // The translation belongs to the whole application, so it is taken out before the files
        // go; the next check shows that the source text is back.
        hubApp->UnloadTranslation();
        QCOMPARE(QCoreApplication::translate("MainWindow", "ZOQ Hub Control"), QStringLiteral("ZOQ Hub Control"));
        QFile::remove(source);
        QFile::remove(compiled);
    }

    void settingsDefaultsWhenEmpty()
    {
        hubApp->LoadSettings();
        QCOMPARE(hubApp->netAdapter, QStringLiteral("*ALL*"));
        QCOMPARE(hubApp->varUnits, 1);
        QCOMPARE(hubApp->localTrace, 0);
        QCOMPARE(hubApp->language, 0);

        hubApp->SaveSettings();
        QSettings s(QStringLiteral("ZOQ"), QStringLiteral("VX"));
        // Exactly four keys: saving adds nothing beyond the four fields checked below.
        QCOMPARE(s.allKeys().size(), 4);
        QCOMPARE(s.value("Settings/NetAdapter").toString(), QStringLiteral("*ALL*"));
        QCOMPARE(s.value("Settings/VarUnits").toInt(), 1);
        QCOMPARE(s.value("Settings/LocalTrace").toInt(), 0);
        QCOMPARE(s.value("Settings/Language").toInt(), 0);
    }

    void settingsRoundTrip()
    {
        hubApp->netAdapter = QStringLiteral("eth7");
        hubApp->varUnits = 0;
        hubApp->localTrace = 1;
        hubApp->language = 3;
        hubApp->SaveSettings();
        // The fields are overwritten with values that are neither the defaults nor the saved ones,
        // so the comparisons can pass only if LoadSettings really fills all four.
        hubApp->netAdapter.clear();
        hubApp->varUnits = hubApp->localTrace = hubApp->language = -1;
        hubApp->LoadSettings();
        QCOMPARE(hubApp->netAdapter, QStringLiteral("eth7"));
        QCOMPARE(hubApp->varUnits, 0);
        QCOMPARE(hubApp->localTrace, 1);
        QCOMPARE(hubApp->language, 3);
    }

    void settingsNotANumberReadsZero()
    {
        {
            // The inner scope ends this object, which writes its values out, before LoadSettings
            // reads them.
            QSettings s(QStringLiteral("ZOQ"), QStringLiteral("VX"));
            s.setValue("Settings/VarUnits", "many");
            s.setValue("Settings/LocalTrace", "on");
            s.setValue("Settings/Language", "");
        }
        // Unreadable text is not the same as a missing key: VarUnits defaults to 1 when absent but
        // reads 0 from "many".
        hubApp->LoadSettings();
        QCOMPARE(hubApp->varUnits, 0);
        QCOMPARE(hubApp->localTrace, 0);
        QCOMPARE(hubApp->language, 0);
    }

    void ftpLoginIsNotTouched()
    {
        {
            QSettings s(QStringLiteral("ZOQ"), QStringLiteral("VX"));
            s.setValue("Settings/FtpUser", "operator");
        }
        // Loading and saving must leave keys of the same group that are not among the four alone,
        // and must not create a password key either.
        hubApp->LoadSettings();
        hubApp->SaveSettings();
        QSettings s(QStringLiteral("ZOQ"), QStringLiteral("VX"));
        QCOMPARE(s.value("Settings/FtpUser").toString(), QStringLiteral("operator"));
        QVERIFY(!s.contains("Settings/FtpPassword"));
    }

    void fontSizes_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("windowPt");
        QTest::addColumn<int>("dialogPt");
        // In these rows the window size follows the resolution alone, while the dialog size also
        // depends on the pixel ratio: at 96 dpi a ratio of 2 raises it from 10 to 11.
        QTest::newRow("120 dpi, ratio 1") << 120.0 << 1.0 << 8 << 9;
        QTest::newRow("120 dpi, ratio 2") << 120.0 << 2.0 << 8 << 9;
        QTest::newRow("96 dpi, ratio 1") << 96.0 << 1.0 << 10 << 10;
        QTest::newRow("96 dpi, ratio 2") << 96.0 << 2.0 << 10 << 11;
        QTest::newRow("72 dpi, ratio 1.5") << 72.0 << 1.5 << 10 << 11;
    }
    void fontSizes()
    {
        QFETCH(double, dpi);
        QFETCH(double, ratio);
        QFETCH(int, windowPt);
        QFETCH(int, dialogPt);
        int w = 0, d = 0;
        // Resolution and ratio are passed in, so the rule can be tested for screens that the test
        // machine does not have.
        QHubApplication::FontSizesFor(dpi, ratio, w, d);
        QCOMPARE(w, windowPt);
        QCOMPARE(d, dialogPt);
    }

    // Every text draws with the font the program carries, in its regular and bold faces,
    // whatever fonts the machine has: the window style, the application's font, a style
    // that still names "Helvetica", and bold text in rich text.
    void interfaceFontIsTheEmbeddedOne_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("file");
        const QString regular = QStringLiteral(":/res/fonts/LiberationSans-Regular.ttf");
        const QString boldFile = QStringLiteral(":/res/fonts/LiberationSans-Bold.ttf");
        // An empty style sheet leaves the label with the application's own font.
        QTest::newRow("application font") << QString() << false << regular;
        QTest::newRow("window style") << hubApp->WindowStyleSheet() << false << regular;
        QTest::newRow("window style, bold") << hubApp->WindowStyleSheet() << true << boldFile;
        QTest::newRow("Helvetica") << QStringLiteral("font: normal 11pt \"Helvetica\";") << false << regular;
        QTest::newRow("size only, bold") << QStringLiteral("QLabel { font-size:11pt; font-weight:bold; }") << true << boldFile;
    }
    void interfaceFontIsTheEmbeddedOne()
    {
        QFETCH(QString, style);
        QFETCH(bool, bold);
        QFETCH(QString, file);
        QCOMPARE(QHubApplication::FontFamily(), QStringLiteral("Liberation Sans"));
        QWidget window;
        window.setStyleSheet(style);
        auto *label = new QLabel(QStringLiteral("Network Connection"), &window);
        // A style sheet reaches the font when the widget is polished, which normally happens on
        // first show. This window is not shown, so the step is forced.
        label->ensurePolished();
        QFont f = label->font();
        f.setBold(bold); // as <b> in rich text does
        QCOMPARE(QFontInfo(f).family(), QHubApplication::FontFamily());
        // the very file in the resources: its header table, dates and checksum included
        QFile embedded(file);
        QVERIFY(embedded.open(QIODevice::ReadOnly));
        const QRawFont ours(embedded.readAll(), 12);
        QVERIFY(ours.isValid());
        // The family name alone could also be met by a Liberation Sans installed on the machine.
        // The raw "head" table tells the two files apart, and as it does not depend on the size,
        // the 12 above is arbitrary.
        const QByteArray head = QRawFont::fromFont(f).fontTable("head");
        QVERIFY(!head.isEmpty());
        QCOMPARE(head, ours.fontTable("head"));
        QCOMPARE(f.hintingPreference(), QFont::PreferVerticalHinting);
    }

    void sizeTables_data()
    {
        QTest::addColumn<bool>("frame");
        QTest::addColumn<int>("n");
        QTest::addColumn<QSize>("size");
        QTest::newRow("frame 0") << true << 0 << QSize(400, 560);
        QTest::newRow("frame 1") << true << 1 << QSize(400, 48);
        // Numbers without an entry, negative ones included, fall back to 400 x 560 for frames; for
        // elements the fallback is an empty size, as for element 9.
        QTest::newRow("frame 10 unlisted") << true << 10 << QSize(400, 560);
        QTest::newRow("frame 11 unlisted") << true << 11 << QSize(400, 560);
        QTest::newRow("frame 12 unlisted") << true << 12 << QSize(400, 560);
        QTest::newRow("frame 15 unlisted") << true << 15 << QSize(400, 560);
        QTest::newRow("frame 21") << true << 21 << QSize(11, 11);
        QTest::newRow("frame 27") << true << 27 << QSize(640, 90);
        QTest::newRow("frame 28") << true << 28 << QSize(640, 90);
        QTest::newRow("frame -1") << true << -1 << QSize(400, 560);
        QTest::newRow("element 8") << false << 8 << QSize(77, 36);
        QTest::newRow("element 9 unlisted") << false << 9 << QSize(0, 0);
        QTest::newRow("element 24") << false << 24 << QSize(406, 132);
        QTest::newRow("element 29") << false << 29 << QSize(24, 16);
    }
    void sizeTables()
    {
        QFETCH(bool, frame);
        QFETCH(int, n);
        QFETCH(QSize, size);
        QCOMPARE(frame ? hubApp->FrameSize(n) : hubApp->ElementSize(n), size);
    }

    void scaledRoundsHalfUp()
    {
        hubApp->scale = 1.5;
        QCOMPARE(hubApp->Scaled(11), 17); // 16.5 rounds up
        QCOMPARE(hubApp->Margin(), 6);
        // Both sides of 11 become 16.5 and round up to 17, the same rule as in Scaled.
        QCOMPARE(hubApp->FrameSize(21), QSize(17, 17));
        QCOMPARE(hubApp->ElementSize(20), QSize(12, 24));
        hubApp->scale = 1.0;
        QCOMPARE(hubApp->Margin(), 4);
    }

    void fitWidgetAtScaleOne()
    {
        QWidget w;
        w.resize(300, 200);
        hubApp->FitWidget(&w);
        // Equal minimum and maximum sizes mean that the widget can no longer be resized.
        QCOMPARE(w.minimumSize(), QSize(300, 200));
        QCOMPARE(w.maximumSize(), QSize(300, 200));
    }

    void fitWidgetScalesChildren()
    {
        hubApp->scale = 1.5;
        QWidget w;
        w.resize(400, 270);
        auto *outer = new QLabel(&w);
        outer->setGeometry(10, 20, 240, 50);
        auto *inner = new QLabel(outer);
        inner->setGeometry(3, 5, 11, 11);
        hubApp->FitWidget(&w);
        // Reset before the comparisons, because a failing QCOMPARE leaves the function at once and
        // the scale would stay behind for later tests.
        hubApp->scale = 1.0;
        QCOMPARE(w.minimumSize(), QSize(600, 405));
        QCOMPARE(w.maximumSize(), QSize(600, 405));
        QCOMPARE(outer->geometry(), QRect(15, 30, 360, 75));
        // Each geometry is relative to its parent and is scaled once, however deep the widget
        // lies: 3, 5 and 11 become 4.5, 7.5 and 16.5, rounded up to 5, 8 and 17.
        QCOMPARE(inner->geometry(), QRect(5, 8, 17, 17));
    }

    void placeDialog_data()
    {
        QTest::addColumn<QRect>("parent");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRect>("placed");
        // The offscreen platform's screen: 800 x 600, all of it available.
        QTest::newRow("fits: centred, 20 px lower")
            << QRect(100, 20, 648, 392) << QSize(430, 360) << 1.0 << QRect(209, 56, 430, 360);
        // x = 76 + (648 - 475) / 2 = 162 and y = 0 + (238 - 460) / 2 + 20 = -91, which is raised
        // to 0. The other rows follow the same sum.
        QTest::newRow("over a twelve-port view at the top: would start at y = -91")
            << QRect(76, 0, 648, 238) << QSize(475, 460) << 1.0 << QRect(162, 0, 475, 460);
        // y starts at 400 - 61 + 20 = 359, so the bottom would be at 719; the dialog moves up to
        // 600 - 360 = 240 while x stays at 209.
        QTest::newRow("past the bottom edge") << QRect(100, 400, 648, 238) << QSize(430, 360) << 1.0
                                              << QRect(209, 240, 430, 360);
        // x starts at 500 + 109 = 609 and moves left to 800 - 430 = 370.
        QTest::newRow("past the right edge") << QRect(500, 100, 648, 392) << QSize(430, 360) << 1.0
                                             << QRect(370, 136, 430, 360);
        // x starts at -300 + 90 = -210 and moves to 0; y = 50 - 35 + 20 = 35 needs no change.
        QTest::newRow("past the left edge") << QRect(-300, 50, 400, 300) << QSize(220, 370) << 1.0
                                            << QRect(0, 35, 220, 370);
        // The 20 px offset would push a dialog of the screen's own size out at the bottom, so it
        // is taken back in full.
        QTest::newRow("just fits the screen") << QRect(0, 0, 800, 600) << QSize(800, 600) << 1.0
                                              << QRect(0, 0, 800, 600);
        // When a dialog cannot fit, its top-left corner wins and the overhang goes to the right
        // and the bottom.
        QTest::newRow("larger than the screen: top-left")
            << QRect(100, 100, 648, 392) << QSize(900, 700) << 1.0 << QRect(0, 0, 900, 700);
        QTest::newRow("taller than the screen only") << QRect(200, 100, 648, 392) << QSize(400, 650) << 1.0
                                                     << QRect(324, 0, 400, 650);
        // The corner is worked out unscaled at (285, 225); scaled, the keypad reaches y = 780.
        QTest::newRow("scaled 1.5 past the bottom") << QRect(100, 200, 590, 380) << QSize(220, 370) << 1.5
                                                    << QRect(285, 45, 330, 555);
    }

    // Every dialog opens centred over its parent and 20 px lower, scaled, then moved the least
    // that keeps it on the parent's screen.
    void placeDialog()
    {
        QFETCH(QRect, parent);
        QFETCH(QSize, dialog);
        QFETCH(double, scale);
        QFETCH(QRect, placed);
        QWidget owner;
        owner.setGeometry(parent);
        // The expected positions hold for an 800 x 600 screen; on another platform plugin this
        // line fails first and names the cause.
        QCOMPARE(owner.screen()->availableGeometry(), QRect(0, 0, 800, 600));
        QDialog d(&owner);
        d.resize(dialog);
        hubApp->scale = scale;
        PlaceDialog(&d, &owner);
        hubApp->scale = 1.0;
        // The size is compared as well, because PlaceDialog also scales the dialog: 220 x 370 at
        // 1.5 becomes 330 x 555.
        QCOMPARE(QRect(d.pos(), d.size()), placed);
    }

    void productionOption_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("production");
        // The list starts with the program's name, as the arguments of a real start do.
        QTest::newRow("none") << QStringList{"zoq-hub-control"} << false;
        QTest::newRow("-p") << QStringList{"zoq-hub-control", "-p"} << true;
    }
    void productionOption()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, production);
        QCOMPARE(QHubApplication::ParseProductionMode(args), production);
    }

};

ZOQ_TEST_MAIN(TestApp)
#include "tst_app.moc"
