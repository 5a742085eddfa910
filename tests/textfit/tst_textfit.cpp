// The check that every text of a window reads whole (support/TextFit), on hand-made widgets:
// what it must find and what it must let pass.
#include "support/TestMain.h"
#include "support/TextFit.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

// Each case places widgets at fixed positions in a small window, shows it and asks TextFit::Cut
// for the texts that do not read whole; an empty list means that everything fits. The table tries
// one label or button at a time, in pairs that differ in little but size. The second test covers
// clipping by a parent and the widgets that must be left out.
class TestTextFit : public QObject
{
    Q_OBJECT

    // A shown window in the program's window style, holding one widget at a fixed place.
    struct Window
    {
        QWidget top;
        Window()
        {
            // Font and padding decide whether a text fits, so the sizes in the table hold only
            // under this style.
            top.setStyleSheet(hubApp->WindowStyleSheet());
            top.resize(300, 200);
        }
        void show()
        {
            top.show();
            QVERIFY(QTest::qWaitForWindowExposed(&top));
        }
    };

private slots:
    void findsCutTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<bool>("cut");
        const QString sentence = QStringLiteral("Network Connection");
        QTest::newRow("label fits") << "label" << sentence << QRect(10, 10, 200, 30) << false << false;
        QTest::newRow("label too narrow") << "label" << sentence << QRect(10, 10, 60, 30) << false << true;
        QTest::newRow("label too low") << "label" << sentence << QRect(10, 10, 200, 6) << false << true;
        // The tag makes QLabel treat the text as rich text, so it takes two lines without word
        // wrap: 40 pixels hold both, 20 do not.
        QTest::newRow("two lines fit") << "label" << "Network<br/>Connection" << QRect(10, 10, 200, 40) << false << false;
        QTest::newRow("second line cut") << "label" << "Network<br/>Connection" << QRect(10, 10, 200, 20) << false << true;
        QTest::newRow("wrapped fits") << "label" << sentence << QRect(10, 10, 90, 40) << true << false;
        QTest::newRow("wrapped too low") << "label" << sentence << QRect(10, 10, 90, 20) << true << true;
        // Wrapping breaks between words only, so the ample height does not help a word wider than
        // 40 pixels.
        QTest::newRow("word longer than the label") << "label" << QStringLiteral("Synchronisation") << QRect(10, 10, 40, 80) << true << true;
        // The label is wide enough in itself, but it runs from 250 to 450 in a window 300 wide, so
        // only 50 pixels show.
        QTest::newRow("label past the window") << "label" << sentence << QRect(250, 10, 200, 30) << false << true;
        QTest::newRow("button fits") << "button" << QStringLiteral("Export CSV...") << QRect(10, 10, 140, 32) << false << false;
        QTest::newRow("button too narrow") << "button" << QStringLiteral("Export CSV...") << QRect(10, 10, 60, 32) << false << true;
        QTest::newRow("button too low") << "button" << QStringLiteral("Export CSV...") << QRect(10, 10, 140, 12) << false << true;
    }
    void findsCutTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QRect, geometry);
        QFETCH(bool, wrap);
        QFETCH(bool, cut);
        Window w;
        QWidget *widget = nullptr;
        if (kind == QLatin1String("label")) {
            auto *label = new QLabel(text, &w.top);
            label->setWordWrap(wrap);
            widget = label;
        } else {
            widget = new QPushButton(text, &w.top);
        }
        // A finding starts with the object name, which the last check looks for.
        widget->setObjectName(QStringLiteral("Probe"));
        widget->setGeometry(geometry);
        w.show();
        const QStringList found = TextFit::Cut(&w.top);
        // Passes when the list is empty for a text that fits, or filled for one that is cut.
        QVERIFY2(found.isEmpty() != cut, qPrintable(found.join(QLatin1Char('\n'))));
        if (cut)
            QVERIFY2(found.first().startsWith(QStringLiteral("Probe ")), qPrintable(found.first()));
    }

    // A label inside a panel that is cut by the panel, though the window has room; hidden
    // widgets and pictures are not texts to read.
    void parentsAndHiddenWidgets()
    {
        Window w;
        auto *panel = new QFrame(&w.top);
        panel->setGeometry(10, 10, 130, 40);
        auto *inside = new QLabel(QStringLiteral("Diagnostic Trace"), panel);
        // Of the label's 200 pixels the panel shows 80, from 50 to 130. In the window it would end
        // at 10 + 50 + 200 = 260, within the 300, so only the panel cuts it.
        inside->setGeometry(50, 5, 200, 30);
        auto *hidden = new QLabel(QStringLiteral("Diagnostic Trace"), &w.top);
        // Far too small for its text, so it would be reported if hidden widgets were counted.
        hidden->setGeometry(10, 100, 20, 10);
        hidden->hide();
        auto *picture = new QLabel(&w.top);
        // The 16 x 16 picture is cut as well, but holds no text.
        picture->setGeometry(10, 150, 4, 4);
        picture->setPixmap(QPixmap(16, 16));
        w.show();
        const QStringList found = TextFit::Cut(&w.top);
        QCOMPARE(found.size(), 1);
        QVERIFY2(found.first().contains(QStringLiteral("runs outside QFrame")), qPrintable(found.first()));
        // Now it ends at 122 of 130 across and 35 of 40 down. The hidden label and the picture are
        // unchanged, so the empty result covers them too.
        inside->setGeometry(2, 5, 120, 30);
        QVERIFY2(TextFit::Cut(&w.top).isEmpty(), qPrintable(TextFit::Report(&w.top)));
    }
};

ZOQ_TEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
