// Numeric keypad: the form, where it opens, the typing rules by button and by key, and how
// a caller gets the value back through the modal seam.
#include "dialogs/TouchPad.h"

#include "gui/Modal.h"
#include "support/ModalResponder.h"
#include "support/TestMain.h"
#include "support/TextFit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Looks the display up by its object name, so a comparison sees the text on screen and not the
// number the pad holds.
QString shown(TouchPad &pad)
{
    return pad.findChild<QLineEdit *>(QStringLiteral("LblValue"))->text();
}

// A wrong name ends the whole run through qFatal, with that name in the message. QVERIFY cannot be
// used here, because on failure it returns without a value and this function has to return a
// pointer.
QPushButton *button(TouchPad &pad, const QString &name)
{
    auto *b = pad.findChild<QPushButton *>(name);
    if (!b)
        qFatal("no button %s", qPrintable(name));
    return b;
}

// One token of a typing sequence: a digit, "#d" a digit on the numeric pad, "<-" Backspace
// or the "<-" button, "del" the Delete key, "c"/"C" the C key without/with Shift or the "C"
// button, "." and "±" the two buttons (or the "." and "-" keys) that do nothing.
void clickToken(TouchPad &pad, const QString &token)
{
    // Both delete tokens end on Btn_D and both cases of the C token on Btn_C, since a click has no
    // second variant of either. For digits, right(1) takes the last character, so "7" and "#7"
    // both press Btn_7.
    QString name;
    if (token == QLatin1String("<-") || token == QLatin1String("del"))
        name = QStringLiteral("Btn_D");
    else if (token.compare(QLatin1String("c"), Qt::CaseInsensitive) == 0)
        name = QStringLiteral("Btn_C");
    else if (token == QLatin1String("."))
        name = QStringLiteral("Btn_PT");
    else if (token == QStringLiteral("±"))
        name = QStringLiteral("Btn_PM");
    else
        name = QStringLiteral("Btn_") + token.right(1);
    QTest::mouseClick(button(pad, name), Qt::LeftButton);
}

// Keys are sent to the pad itself, so no child needs the focus. Qt's digit keys have consecutive
// codes, so "#4" becomes Key_0 + 4 with the numeric pad modifier. The "#" test must come before
// the last branch, where toInt() on "#4" would give 0 and press the wrong key.
void keyToken(TouchPad &pad, const QString &token)
{
    if (token == QLatin1String("<-"))
        QTest::keyClick(&pad, Qt::Key_Backspace);
    else if (token == QLatin1String("del"))
        QTest::keyClick(&pad, Qt::Key_Delete);
    else if (token == QLatin1String("c"))
        QTest::keyClick(&pad, Qt::Key_C);
    else if (token == QLatin1String("C"))
        QTest::keyClick(&pad, Qt::Key_C, Qt::ShiftModifier);
    else if (token == QLatin1String("."))
        QTest::keyClick(&pad, Qt::Key_Period);
    else if (token == QStringLiteral("±"))
        QTest::keyClick(&pad, Qt::Key_Minus);
    else if (token.startsWith(QLatin1Char('#')))
        QTest::keyClick(&pad, Qt::Key(Qt::Key_0 + token.mid(1).toInt()), Qt::KeypadModifier);
    else
        QTest::keyClick(&pad, Qt::Key(Qt::Key_0 + token.toInt()));
}

} // namespace

// The first tests drive a pad directly, with no modal run. The next ones go through Modal::exec
// and TouchPad::Ask, where a handler queued on a ModalResponder plays the user. The last one runs
// the real nested loop, so its keys have to come from a timer. The tests share one piece of state,
// hubApp->scale.
class TestKeypad : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and data row, also after a failure, so a scale
    // of 1.5 does not leak into the sizes the next test expects.
    void cleanup() { hubApp->scale = 1.0; }

    void formGridAndFocus()
    {
        TouchPad pad(QStringLiteral("Exposure"), 150, nullptr);
        QCOMPARE(pad.objectName(), QStringLiteral("TouchPad"));
        QCOMPARE(pad.windowTitle(), QStringLiteral("Exposure"));
        QCOMPARE(pad.findChild<QLabel *>(QStringLiteral("LblTitle"))->text(), QStringLiteral("Exposure"));
        QCOMPARE(pad.size(), QSize(220, 370));
        // With equal minimum and maximum sizes the user cannot resize the window.
        QCOMPARE(pad.minimumSize(), pad.maximumSize());

        auto *value = pad.findChild<QLineEdit *>(QStringLiteral("LblValue"));
        QVERIFY(value->isReadOnly());
        QCOMPARE(value->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(value->text(), QStringLiteral("150"));

        // name, text, row, first column, columns spanned
        struct Cell { const char *name; const char *text; int row, col, span; };
        // Row 2 is the first line of buttons; the title and the value sit above it.
        const Cell cells[] = {
            {"Btn_D", "<-", 2, 0, 1}, {"Btn_PM", "\u00b1", 2, 1, 1}, {"Btn_C", "C", 2, 2, 1},
            {"Btn_1", "1", 3, 0, 1},  {"Btn_2", "2", 3, 1, 1},       {"Btn_3", "3", 3, 2, 1},
            {"Btn_4", "4", 4, 0, 1},  {"Btn_5", "5", 4, 1, 1},       {"Btn_6", "6", 4, 2, 1},
            {"Btn_7", "7", 5, 0, 1},  {"Btn_8", "8", 5, 1, 1},       {"Btn_9", "9", 5, 2, 1},
            {"Btn_0", "0", 6, 0, 2},  {"Btn_PT", ".", 6, 2, 1},      {"Btn_Ok", "OK", 7, 0, 3},
        };
        // The top of the first button row is measured from the dialog, so the checks below fix the
        // grid from there down and leave the height of the title and value free.
        const int firstRowTop = button(pad, QStringLiteral("Btn_D"))->y();
        QVERIFY(value->geometry().bottom() < firstRowTop);
        QVERIFY(value->geometry().top() > pad.findChild<QLabel *>(QStringLiteral("LblTitle"))->geometry().top());
        for (const Cell &c : cells) {
            QPushButton *b = button(pad, QLatin1String(c.name));
            // The plus-minus sign takes two bytes in UTF-8, so reading the text as Latin-1 would
            // give two characters.
            QCOMPARE(b->text(), QString::fromUtf8(c.text));
            // Columns are 70 apart (60 wide, 10 between) and rows 50 apart (40 high, 10 between).
            // A wide button also covers the gaps it spans: Btn_0 is 60 * 2 + 10 = 130 wide and
            // Btn_Ok 60 * 3 + 20 = 200, which leaves 10 on either side of the 220 window.
            QCOMPARE(b->geometry(), QRect(10 + 70 * c.col, firstRowTop + 50 * (c.row - 2), 60 * c.span + 10 * (c.span - 1), 40));
            // A button that took the focus would receive the key presses meant for the pad.
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
            // Digit buttons have five-character names ending in a digit, such as Btn_7. Btn_D and
            // Btn_C have the length but not the digit, while Btn_PM, Btn_PT and Btn_Ok are too
            // long.
            const bool digit = QByteArray(c.name).size() == 5 && QChar(QLatin1Char(c.name[4])).isDigit();
            QCOMPARE(b->styleSheet().contains(QLatin1String("font-weight:bold")), digit);
        }
        QVERIFY(button(pad, QStringLiteral("Btn_Ok"))->geometry().bottom() < pad.height());
        QCOMPARE(value->focusPolicy(), Qt::NoFocus);
        // In a QDialog the Enter key presses the default button, so none of them may be one.
        const auto buttons = pad.findChildren<QPushButton *>();
        for (QPushButton *b : buttons)
            QVERIFY2(!b->isDefault(), qPrintable(b->objectName()));
    }

    // The title and every key read whole, with the longest title and value, at the window's
    // size and scaled by 1.5, in a hub view's font.
    void textsFit_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.5") << 1.5;
    }
    void textsFit()
    {
        QFETCH(double, scale);
        // Set before the view and the pads are built, as the sizes are taken from it when a pad is
        // made.
        hubApp->scale = scale;
        QWidget view;
        view.setStyleSheet(hubApp->WindowStyleSheet());
        for (const QString &title : {QStringLiteral("Frequency"), QStringLiteral("Threshold"), QStringLiteral("Gate Time")}) {
            // The largest int has ten digits, one more than can be typed, which makes it the
            // widest positive value a caller can open the pad with.
            TouchPad pad(title, 2147483647, &view);
            pad.show();
            QVERIFY(QTest::qWaitForWindowExposed(&pad));
            QVERIFY2(TextFit::Cut(&pad).isEmpty(), qPrintable(TextFit::Report(&pad, title)));
        }
    }

    void placementBelowParentCentre()
    {
        QWidget parent;
        parent.setGeometry(100, 0, 590, 380);
        // For a window, setGeometry places the area inside the frame and move places the frame's
        // corner, so this states the corner that pos() reports.
        parent.move(100, 0);
        {
            TouchPad pad(QStringLiteral("Phase"), 0, &parent);
            // Centred and then moved 20 down: x is 100 + 185 = 285 and y is 0 + 5 + 20 = 25.
            QCOMPARE(pad.pos(), QPoint(100 + (590 - 220) / 2, 0 + (380 - 370) / 2 + 20));
            QVERIFY(pad.isWindow());
        }
        // Scaling keeps the corner and grows the window and its buttons.
        hubApp->scale = 1.5;
        TouchPad pad(QStringLiteral("Phase"), 0, &parent);
        // The corner still comes from the unscaled 220 by 370. Centring the scaled width of 330
        // would have given 100 + 130 = 230 instead of 285.
        QCOMPARE(pad.pos(), QPoint(285, 25));
        QCOMPARE(pad.size(), QSize(330, 555));
        QCOMPARE(pad.minimumSize(), QSize(330, 555));
        const QRect zero = button(pad, QStringLiteral("Btn_0"))->geometry();
        // The top is replaced by 0 on both sides because it is not under test. The rest is the
        // unscaled 10, 130 and 40 times 1.5.
        QCOMPARE(QRect(zero.x(), 0, zero.width(), zero.height()), QRect(15, 0, 195, 60));
    }

    void typing_data()
    {
        QTest::addColumn<bool>("byKeys");
        QTest::addColumn<int>("initial");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QString>("expected");

        struct Row { const char *name; int initial; QStringList tokens; const char *expected; };
        // The value the pad opens with is replaced by the first digit, but a delete turns it into
        // an edit: 150 becomes 15, and "2" then gives 152. Clearing goes back to replacing, so
        // "C", "0", "8", "1" gives 81. The tenth digit is dropped, which keeps a typed value at
        // 999999999 or less and so inside an int.
        const QList<Row> rows = {
            {"first digit replaces", 150, {"7"}, "7"},
            {"later digits append", 150, {"7", "5"}, "75"},
            {"delete then append", 150, {"<-", "2"}, "152"},
            {"delete key then append", 150, {"del", "2"}, "152"},
            {"zero stays zero", 0, {"0"}, "0"},
            {"leading zero dropped", 0, {"0", "0", "4"}, "4"},
            {"replace with zero", 150, {"0", "0", "7"}, "7"},
            {"numeric pad digits", 150, {"#4", "#0", "2"}, "402"},
            {"nine digits at most", 5, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}, "123456789"},
            {"delete to empty reads 0", 7, {"<-"}, "0"},
            {"delete on one digit of an edit", 150, {"3", "<-", "<-"}, "0"},
            {"clear", 150, {"C"}, "0"},
            {"clear lower case", 150, {"c"}, "0"},
            {"clear keeps replacing", 150, {"C", "0", "8", "1"}, "81"},
            {"plus-minus and point do nothing", 150, {"\u00b1", "."}, "150"},
            {"plus-minus and point mid edit", 150, {"4", "\u00b1", ".", "2"}, "42"},
            {"negative initial replaced", -25, {"6"}, "6"},
        };
        // Each row runs once by mouse and once by keyboard, with a prefix that tells the two apart
        // in the log.
        for (bool keys : {false, true}) {
            for (const Row &r : rows) {
                QTest::addRow("%s: %s", keys ? "keys" : "clicks", r.name)
                    << keys << r.initial << r.tokens << QString::fromLatin1(r.expected);
            }
        }
    }

    void typing()
    {
        QFETCH(bool, byKeys);
        QFETCH(int, initial);
        QFETCH(QStringList, tokens);
        QFETCH(QString, expected);

        TouchPad pad(QStringLiteral("Value"), initial, nullptr);
        for (const QString &t : tokens) {
            if (byKeys)
                keyToken(pad, t);
            else
                clickToken(pad, t);
        }
        QCOMPARE(shown(pad), expected);
        QCOMPARE(pad.Value(), expected.toInt());
    }

    void okAndEscapeBothLeaveTheValue()
    {
        ModalResponder responder;
        // Escape after typing 42: the caller takes 42 even though the run was rejected.
        responder.expectDialog([](QDialog *d) {
            QTest::keyClick(d, Qt::Key_4);
            QTest::keyClick(d, Qt::Key_2);
            // Without this show, the later check that the pad is not visible would pass even if
            // Escape did nothing.
            d->show();
            QTest::keyClick(d, Qt::Key_Escape);
            return d->result();
        });
        TouchPad pad(QStringLiteral("Frequency"), 150, nullptr);
        QCOMPARE(Modal::exec(&pad), int(QDialog::Rejected));
        QVERIFY(!pad.isVisible());
        QCOMPARE(pad.Value(), 42);

        responder.expectDialog([](QDialog *d) {
            auto *p = static_cast<TouchPad *>(d);
            QTest::mouseClick(button(*p, QStringLiteral("Btn_9")), Qt::LeftButton);
            d->show();
            QTest::mouseClick(button(*p, QStringLiteral("Btn_Ok")), Qt::LeftButton);
            return d->result();
        });
        TouchPad second(QStringLiteral("Frequency"), 150, nullptr);
        QCOMPARE(Modal::exec(&second), int(QDialog::Accepted));
        QCOMPARE(second.Value(), 9);
        QCOMPARE(responder.seen().size(), 2);
        QCOMPARE(responder.seen().at(0).className, QStringLiteral("TouchPad"));
        QCOMPARE(responder.seen().at(0).title, QStringLiteral("Frequency"));
        QCOMPARE(responder.unexpected(), 0);
    }

    void askHandsBackOnlyAChange_data()
    {
        QTest::addColumn<int>("initial");
        QTest::addColumn<QString>("keys"); // tokens as for typing, then "ok" or "esc"
        // Since -1 cannot be typed, it is free to mean nothing. A cleared pad is different: it
        // hands back a real 0.
        QTest::addColumn<int>("expected"); // -1: nothing handed back
        QTest::newRow("untouched, escape") << 1 << "esc" << -1;
        QTest::newRow("untouched, OK") << 1 << "ok" << -1;
        QTest::newRow("same value typed") << 150 << "1 5 0 ok" << -1;
        QTest::newRow("edited back to the same") << 150 << "<- 0 ok" << -1;
        QTest::newRow("zero typed over zero") << 0 << "0 ok" << -1;
        QTest::newRow("negative untouched") << -5 << "esc" << -1;
        QTest::newRow("typed, escape") << 150 << "4 2 esc" << 42;
        QTest::newRow("cleared") << 150 << "c ok" << 0;
        QTest::newRow("negative cleared") << -5 << "c esc" << 0;
    }

    // What a caller gets from Ask: the number shown, or nothing when it is the one the
    // keypad opened with, however the keypad was closed.
    void askHandsBackOnlyAChange()
    {
        QFETCH(int, initial);
        QFETCH(QString, keys);
        QFETCH(int, expected);
        ModalResponder responder;
        responder.expectDialog([keys](QDialog *d) {
            auto *pad = static_cast<TouchPad *>(d);
            QStringList tokens = keys.split(QLatin1Char(' '));
            // Taking the closing word off leaves just the typing tokens; for "esc" alone that is
            // an empty list and nothing is typed.
            const QString close = tokens.takeLast();
            for (const QString &t : qAsConst(tokens))
                keyToken(*pad, t);
            d->show();
            if (close == QLatin1String("esc"))
                QTest::keyClick(d, Qt::Key_Escape);
            else
                QTest::mouseClick(button(*pad, QStringLiteral("Btn_Ok")), Qt::LeftButton);
            return d->result();
        });
        const std::optional<int> value = TouchPad::Ask(QStringLiteral("Exposure"), initial, nullptr);
        QCOMPARE(responder.seen().size(), 1);
        QCOMPARE(responder.seen().first().title, QStringLiteral("Exposure"));
        QCOMPARE(value.has_value(), expected >= 0);
        if (value)
            QCOMPARE(*value, expected);
    }

    void realModalRunClosesWithEscape()
    {
        // Keys sent to the running modal keypad: the nested loop must end on Escape.
        QWidget parent;
        parent.setGeometry(50, 50, 590, 380);
        parent.show();
        TouchPad pad(QStringLiteral("Gate"), 3000, &parent);
        // Queued before Modal::exec, which blocks until the pad closes; the timer fires once the
        // nested loop is running.
        QTimer::singleShot(0, [] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Traced from 3000: 1, 12, back to 1, then 15, which Escape leaves in the pad.
            for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_Backspace, Qt::Key_5, Qt::Key_Escape})
                QTest::keyClick(modal, k);
        });
        // If Escape fails to end the loop, this accepts the pad after 20 seconds, so the test
        // fails instead of hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, &pad, &QDialog::accept);
        watchdog.start(20000);
        const int result = Modal::exec(&pad);
        // A timer still active shows that the loop ended by itself and not through the accept
        // above.
        QVERIFY(watchdog.isActive());
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(pad.Value(), 15);
    }
};

ZOQ_TEST_MAIN(TestKeypad)
#include "tst_keypad.moc"
