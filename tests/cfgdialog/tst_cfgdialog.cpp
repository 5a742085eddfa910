// General options dialog: rows, arrows, cycling and the result it hands back.
#include "app/CfgDialog.h"
#include "support/TestMain.h"
#include "support/TextFit.h"
#include "support/ViewProbe.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Builds one table entry for the fake adapter source. The address holds its first octet in the top
// byte: 0xC0A80105 is C0.A8.01.05, which the dialog must show as 192.168.1.5.
AdapterInfo adapter(const char *name, const char *description, quint32 address)
{
    AdapterInfo a;
    a.name = QLatin1String(name);
    a.description = QLatin1String(description);
    a.address = address;
    a.mask = 0xFFFFFF00u;
    return a;
}

// The list order is the order in which the next arrow steps through the adapters, and
// storedAdapterIsSelected() picks entries 0 and 2 by position. The angle brackets in the second
// description show whether the dialog escapes text it puts into HTML.
const QList<AdapterInfo> threeAdapters = {
    adapter("eth0", "Onboard Ethernet", 0xC0A80105u),
    adapter("eth1", "USB <Ethernet>", 0x0A000002u),
    adapter("wlan0", "Wireless", 0xAC100001u),
};

// Gives the complete rich text of a value panel, so a comparison also covers colours and markup.
// Neither argument is escaped here: a caller passes text such as "&lt;" or "<br/>" exactly as the
// label must hold it.
QString panel(const QString &heading, const QString &value)
{
    return QStringLiteral("<p align=center><font color=#fff><b>%1</b></font><br/><font color=#FFAA34><b>%2</b></font></p>")
        .arg(heading, value);
}

} // namespace

// Each test builds its own dialog and reads it back through object names. The adapter source and
// hubApp->scale outlive a dialog, so init() and cleanup() set them again around every test
// function and data row.
class TestCfgDialog : public QObject
{
    Q_OBJECT

    void useAdapters(const QList<AdapterInfo> &list)
    {
        // The source fills a table the dialog owns and returns how many entries it wrote. The list
        // is captured by value because callers pass temporaries, and the source is called after
        // useAdapters() has returned.
        CfgDialog::setAdapterSource([list](AdapterInfo *table, int capacity) {
            int n = 0;
            // Stops at capacity as well as at the end of the list, so a long list is cut short
            // instead of being written past the table.
            for (; n < list.size() && n < capacity; ++n)
                table[n] = list[n];
            return n;
        });
    }
    // Returns the label's text with its markup, ready to compare with panel(). The label must
    // exist, because the pointer is used unchecked; formAsBuilt() verifies all three panel names.
    static QString value(CfgDialog &d, const char *panelName)
    {
        return d.findChild<QLabel *>(QLatin1String(panelName))->text();
    }
    // Press and release are delivered before this returns, so the next line can read the new
    // value. The dialog need not be shown for it.
    static void click(CfgDialog &d, const char *button)
    {
        QTest::mouseClick(d.findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
    }

private slots:
    void init() { useAdapters(threeAdapters); }
    // QtTest runs this after a failed test too, so a scale of 1.5 or a special adapter list cannot
    // leak into the next one.
    void cleanup()
    {
        CfgDialog::setAdapterSource({});
        hubApp->scale = 1.0;
    }

    void formAsBuilt()
    {
        // The first argument is the trace (0 off, 1 on), the second the units (0 degrees, 1
        // microseconds), the third the stored adapter name, with "*ALL*" standing for Broadcast.
        CfgDialog d(0, 1, QStringLiteral("*ALL*"));
        QCOMPARE(d.objectName(), QStringLiteral("CfgDialog"));
        QCOMPARE(d.windowTitle(), QStringLiteral("General Options"));
        QCOMPARE(d.minimumSize(), QSize(400, 270));
        QCOMPARE(d.maximumSize(), QSize(400, 270));
        QCOMPARE(value(d, "NetAdVal"), panel("Network Connection", "Broadcast"));
        QCOMPARE(value(d, "UnitVal"), panel("Units", "Microseconds"));
        QCOMPARE(value(d, "TraceVal"), panel("Diagnostic Trace", "Off"));
        auto *exit = d.findChild<QPushButton *>(QStringLiteral("Exit"));
        QCOMPARE(exit->text(), QStringLiteral("Exit"));
        QCOMPARE(exit->size(), QSize(110, 40));
        // QRect::right() and bottom() give the last pixel inside the rectangle, hence the extra 1:
        // a 20 pixel margin puts them at 379 and 249.
        QCOMPARE(exit->geometry().right(), 400 - 20 - 1);
        QCOMPARE(exit->geometry().bottom(), 270 - 20 - 1);

        const char *rows[][3] = {{"NetAdMi", "NetAdVal", "NetAdPl"}, {"UnitMi", "UnitVal", "UnitPl"}, {"TraceMi", "TraceVal", "TracePl"}};
        // No row has been seen yet at -1, so the first one only records its position. Each later
        // row must lie 60 lower, that is a 50 pixel panel and a gap of 10.
        int y = -1;
        for (auto &row : rows) {
            auto *mi = d.findChild<QPushButton *>(QLatin1String(row[0]));
            auto *val = d.findChild<QLabel *>(QLatin1String(row[1]));
            auto *pl = d.findChild<QPushButton *>(QLatin1String(row[2]));
            QVERIFY(mi && val && pl);
            QCOMPARE(mi->size(), QSize(50, 50));
            QCOMPARE(pl->size(), QSize(50, 50));
            QCOMPARE(val->size(), QSize(240, 50));
            // Since right() is still inside the widget, strictly less means no shared pixel
            // column, while panels that touch would pass.
            QVERIFY(mi->geometry().right() < val->x() && val->geometry().right() < pl->x());
            QCOMPARE(mi->y(), val->y());
            QCOMPARE(pl->y(), val->y());
            if (y >= 0)
                QCOMPARE(val->y() - y, 60);
            y = val->y();
            QVERIFY(mi->styleSheet().contains(QStringLiteral("url(:/res/arr_prv.png)")));
            QVERIFY(mi->styleSheet().contains(QStringLiteral("url(:/res/arr_prv_dsb.png)")));
            QVERIFY(pl->styleSheet().contains(QStringLiteral("url(:/res/arr_nxt.png)")));
            QCOMPARE(val->styleSheet(), QStringLiteral("QLabel {color:#eee; background: transparent; background-color:rgba(64,64,64,128); }"));
        }

        // Tab walks the arrows row by row and ends on Exit.
        const QStringList order = {"NetAdMi", "NetAdPl", "UnitMi", "UnitPl", "TraceMi", "TracePl", "Exit"};
        QWidget *w = d.findChild<QWidget *>(order.first());
        for (int k = 1; k < order.size(); ++k) {
            // The focus chain also runs through widgets that take no focus, such as the labels,
            // and these are skipped. Stepping before testing keeps the loop from stopping on the
            // arrow it started from.
            do
                w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus);
            QCOMPARE(w->objectName(), order[k]);
        }
    }

    void networkArrowsCycle()
    {
        CfgDialog d(0, 1, QStringLiteral("*ALL*"));
        // Index 0 is Broadcast and the adapters follow in source order. The address stands on a
        // line of its own in brackets, and the brackets of "<Ethernet>" arrive as entities.
        const QString expected[] = {"Broadcast", "Onboard Ethernet<br/>[192.168.1.5]",
                                    "USB &lt;Ethernet&gt;<br/>[10.0.0.2]", "Wireless<br/>[172.16.0.1]"};
        // Four positions, so k = 4 gives index 0 again: the fourth click must wrap from the last
        // adapter to Broadcast.
        for (int k = 1; k <= 4; ++k) {
            click(d, "NetAdPl");
            QCOMPARE(value(d, "NetAdVal"), panel("Network Connection", expected[k % 4]));
        }
        // Going back from Broadcast wraps to the last adapter, index 3; three more steps pass 2
        // and 1 and end on 0.
        click(d, "NetAdMi");
        QCOMPARE(value(d, "NetAdVal"), panel("Network Connection", expected[3]));
        click(d, "NetAdMi");
        click(d, "NetAdMi");
        click(d, "NetAdMi");
        QCOMPARE(value(d, "NetAdVal"), panel("Network Connection", expected[0]));
        // The other rows are untouched.
        QCOMPARE(value(d, "UnitVal"), panel("Units", "Microseconds"));
        QCOMPARE(value(d, "TraceVal"), panel("Diagnostic Trace", "Off"));
    }

    void togglesBothWays_data()
    {
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<QString>("panelName");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // With only two values both arrows do the same. "first" is the value after one click and
        // "second" the one after two, which is the starting value again.
        QTest::newRow("units next") << "UnitPl" << "UnitVal" << "Units" << "Degrees" << "Microseconds";
        QTest::newRow("units previous") << "UnitMi" << "UnitVal" << "Units" << "Degrees" << "Microseconds";
        QTest::newRow("trace next") << "TracePl" << "TraceVal" << "Diagnostic Trace" << "On" << "Off";
        QTest::newRow("trace previous") << "TraceMi" << "TraceVal" << "Diagnostic Trace" << "On" << "Off";
    }
    void togglesBothWays()
    {
        QFETCH(QString, arrow);
        QFETCH(QString, panelName);
        QFETCH(QString, heading);
        QFETCH(QString, first);
        QFETCH(QString, second);
        CfgDialog d(0, 1, QStringLiteral("*ALL*"));
        click(d, qPrintable(arrow));
        QCOMPARE(value(d, qPrintable(panelName)), panel(heading, first));
        click(d, qPrintable(arrow));
        QCOMPARE(value(d, qPrintable(panelName)), panel(heading, second));
    }

    void exitReturnsTheChoice()
    {
        // Starts from trace on and degrees, the opposite of the other tests, so the returned 1 and
        // 0 can only come from the clicks and not from values passed through.
        CfgDialog d(1, 0, QStringLiteral("*ALL*"));
        click(d, "NetAdPl");
        click(d, "NetAdPl");
        click(d, "UnitMi");
        click(d, "TracePl");
        click(d, "Exit");
        // 1 is QDialog::Accepted. The accessors are read after the dialog has closed, and the
        // adapter comes back by its name, "eth1", not by the description shown.
        QCOMPARE(d.result(), 1);
        QCOMPARE(d.AdapterText(), QStringLiteral("eth1"));
        QCOMPARE(d.Units(), 1);
        QCOMPARE(d.Trace(), 0);
    }

    void storedAdapterIsSelected()
    {
        // Names compare exactly; the last of equal names wins.
        useAdapters({threeAdapters[0], threeAdapters[2], adapter("eth0", "Second port", 0x0A000009u)});
        CfgDialog d(0, 1, QStringLiteral("eth0"));
        // Both entries are named "eth0"; only the description and the address 0x0A000009 tell
        // which of them was chosen.
        QCOMPARE(value(d, "NetAdVal"), panel("Network Connection", "Second port<br/>[10.0.0.9]"));
        CfgDialog other(0, 1, QStringLiteral("ETH0"));
        QCOMPARE(value(other, "NetAdVal"), panel("Network Connection", "Broadcast"));
    }

    void vanishedAdapterFallsBackToBroadcast()
    {
        CfgDialog d(0, 1, QStringLiteral("eth9"));
        QCOMPARE(value(d, "NetAdVal"), panel("Network Connection", "Broadcast"));
        click(d, "Exit");
        // The name that matched nothing is not handed back: a caller storing the result replaces
        // "eth9" by "*ALL*".
        QCOMPARE(d.AdapterText(), QStringLiteral("*ALL*"));
    }

    void noAdaptersStaysOnBroadcast()
    {
        // The source now returns 0 entries, so Broadcast is the only position and both arrows must
        // wrap onto it.
        useAdapters({});
        CfgDialog d(0, 1, QStringLiteral("eth0"));
        click(d, "NetAdPl");
        QCOMPARE(value(d, "NetAdVal"), panel("Network Connection", "Broadcast"));
        click(d, "NetAdMi");
        QCOMPARE(value(d, "NetAdVal"), panel("Network Connection", "Broadcast"));
        click(d, "Exit");
        QCOMPARE(d.AdapterText(), QStringLiteral("*ALL*"));
    }

    void escapeIsNotAccepted()
    {
        CfgDialog d(0, 1, QStringLiteral("eth0"));
        // The dialog has to be visible first, otherwise the final check that Escape hid it would
        // prove nothing.
        d.show();
        click(d, "TracePl");
        QTest::keyClick(&d, Qt::Key_Escape);
        QCOMPARE(d.result(), 0);
        QVERIFY(!d.isVisible());
    }

    // Like every dialog of the program: centred over its parent, 20 pixels lower, then scaled
    // with its top-left corner kept.
    void placedBelowParentCentre_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1.0") << 1.0 << QSize(400, 270);
        QTest::newRow("1.5") << 1.5 << QSize(600, 405);
    }
    void placedBelowParentCentre()
    {
        QFETCH(double, scale);
        QFETCH(QSize, size);
        // Must be set before the dialog is built, as position and size are read straight after the
        // constructor, without show().
        hubApp->scale = scale;
        QWidget parent;
        parent.setGeometry(60, 20, 400, 560);
        CfgDialog d(0, 1, QStringLiteral("*ALL*"), &parent);
        // Works out to (60, 185) at both scales: 20 + (560 - 270) / 2 + 20. The unscaled size is
        // used for centring, so the 1.5 dialog grows to the right and downwards from the same
        // corner.
        QCOMPARE(d.pos(), QPoint(60 + (400 - 400) / 2, 20 + (560 - 270) / 2 + 20));
        QCOMPARE(d.size(), size);
        QCOMPARE(d.minimumSize(), size);
    }

    // A long adapter description keeps to one line, so that the address stays inside the
    // panel; the whole description is in the tooltip.
    void longDescriptionStaysInThePanel_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("shortened");
        // The name is too wide for a 240 pixel panel and contains <, > and &, so shortening and
        // escaping are tested on one text.
        const QString longName = QStringLiteral("Intel(R) Ethernet Connection <I219-LM> & Wireless-AC 9560 160MHz Adapter");
        QTest::newRow("long") << longName << 1.0 << true;
        QTest::newRow("long, scaled") << longName << 1.5 << true;
        QTest::newRow("short") << QStringLiteral("USB <Ethernet>") << 1.0 << false;
    }
    void longDescriptionStaysInThePanel()
    {
        QFETCH(QString, description);
        QFETCH(double, scale);
        QFETCH(bool, shortened);
        hubApp->scale = scale;
        AdapterInfo a = adapter("eth7", "", 0xC0A8640Bu);
        a.description = description;
        useAdapters({a});
        // In the font the main window hands down to its dialogs.
        QWidget window;
        window.setStyleSheet(hubApp->WindowStyleSheet());
        CfgDialog d(0, 1, QStringLiteral("eth7"), &window);
        auto *panelLabel = d.findChild<QLabel *>(QStringLiteral("NetAdVal"));
        // Applies the inherited style sheet without showing the window; until then the label could
        // still measure and report another font.
        panelLabel->ensurePolished();
        QVERIFY2(panelLabel->heightForWidth(panelLabel->width()) <= panelLabel->height(),
                 qPrintable(QString::number(panelLabel->heightForWidth(panelLabel->width()))));

        // A second document lays out the same HTML with the label's font and width, which makes
        // the line breaks countable; the label itself does not expose them.
        QTextDocument doc;
        doc.setDefaultFont(panelLabel->font());
        doc.setHtml(panelLabel->text());
        doc.setTextWidth(panelLabel->width());
        doc.documentLayout()->documentSize(); // lays the text out
        QCOMPARE(doc.begin().layout()->lineCount(), 3); // heading, description, [address]
        // A <br/> stays inside the block as a line separator character, so splitting there gives
        // the lines as written, whereas lineCount() above also counts lines made by wrapping.
        const QStringList lines = doc.begin().text().split(QChar::LineSeparator);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(2), QStringLiteral("[192.168.100.11]"));
        // 0x2026 is the ellipsis: it must end the description exactly when the text was shortened.
        QCOMPARE(lines.at(1).endsWith(QChar(0x2026)), shortened);
        if (shortened) {
            // Without its ellipsis the line must be a plain beginning of the description. The
            // document has already turned the entities back into characters, so a cut through an
            // entity would show here.
            QVERIFY(description.startsWith(lines.at(1).chopped(1)));
            // Not cut more than it must be: a little room is left at most.
            QVERIFY(doc.begin().layout()->lineAt(1).naturalTextWidth() > panelLabel->width() - 40);
            // The tooltip is read as HTML as well, which proves that the brackets and the
            // ampersand in it were escaped.
            QTextDocument tip;
            tip.setHtml(panelLabel->toolTip());
            QCOMPARE(tip.toPlainText(), description);
        } else {
            QCOMPARE(lines.at(1), description);
            QVERIFY(panelLabel->toolTip().isEmpty());
        }
    }

    // Every heading and value reads whole in its panel, in both values of each row, at the
    // window's size and scaled by 1.5.
    void textsFit_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.5") << 1.5;
    }
    void textsFit()
    {
        QFETCH(double, scale);
        hubApp->scale = scale;
        AdapterInfo a = adapter("eth7", "", 0xC0A8640Bu);
        a.description = QStringLiteral("Intel(R) Ethernet Connection <I219-LM> & Wireless-AC 9560 160MHz Adapter");
        useAdapters({a});
        QWidget window;
        window.setStyleSheet(hubApp->WindowStyleSheet());
        CfgDialog d(0, 0, QStringLiteral("*ALL*"), &window);
        d.show();
        // Measuring waits until the window is on screen, when style, fonts and layout are in
        // place.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Broadcast, degrees, off; then the adapter, microseconds, on
        QVERIFY2(TextFit::Cut(&d).isEmpty(), qPrintable(TextFit::Report(&d, QStringLiteral("first values"))));
        click(d, "NetAdPl");
        click(d, "UnitPl");
        click(d, "TracePl");
        // Makes sure that the clicks took effect, for otherwise the second measurement would
        // repeat the first texts.
        QVERIFY(value(d, "TraceVal").contains(QStringLiteral("On")));
        QVERIFY2(TextFit::Cut(&d).isEmpty(), qPrintable(TextFit::Report(&d, QStringLiteral("second values"))));
    }

    // The dialog as the operator sees it, with a long adapter description.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("ZOQ_SHOT_DIR");
        // Writing the picture is optional: a normal run without the variable reports this test as
        // skipped.
        if (dir.isEmpty())
            QSKIP("set ZOQ_SHOT_DIR to write the picture");
        AdapterInfo a = adapter("eth7", "", 0xC0A8640Bu);
        a.description = QStringLiteral("Intel(R) Ethernet Connection I219-LM & Wireless-AC 9560 Adapter");
        useAdapters({a});
        QVERIFY(ViewProbe::UseProgramStyle(true));
        QWidget window;
        window.setStyleSheet(hubApp->WindowStyleSheet());
        CfgDialog d(0, 1, QStringLiteral("eth7"), &window);
        d.show();
        QTest::qWait(20);
        // The outcome is kept and checked only after the program style is switched off again,
        // because a failing QVERIFY leaves the function at once.
        const bool saved = d.grab().save(dir + QStringLiteral("/options-dialog.png"));
        ViewProbe::UseProgramStyle(false);
        QVERIFY(saved);
    }

    // The one test on the real adapter list. init() has already installed the three fake adapters,
    // so the source is emptied first, and the loopback name "lo" must lead to an entry with
    // 127.0.0.1.
    void systemAdaptersAreListed()
    {
        // Inside the test's private namespace the system list holds at least loopback.
        CfgDialog::setAdapterSource({});
        CfgDialog d(0, 1, QStringLiteral("lo"));
        QVERIFY2(value(d, "NetAdVal").contains(QStringLiteral("[127.0.0.1]")), qPrintable(value(d, "NetAdVal")));
    }
};

ZOQ_TEST_MAIN(TestCfgDialog)
#include "tst_cfgdialog.moc"
