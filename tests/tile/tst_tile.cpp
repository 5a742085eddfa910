// Device tile and the two small clickable widgets: texts, icons, edit mode, applying the
// edits and geometry at any scale.
#include "devicelist/QPushButtonNF.h"
#include "devicelist/QPushLabel.h"
#include "devicelist/SendTelnetWidget.h"
#include "devicelist/VXLabel.h"
#include "support/ModalResponder.h"
#include "support/TestMain.h"
#include "support/TextFit.h"

#include <QAbstractTextDocumentLayout>
#include <QHostAddress>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>
#include <cstring>

namespace {

// Builds device tiles from a hand-filled hub record, drives them with simulated clicks, keys and
// direct calls, and checks the texts, signals and geometry that result. A test makes a record,
// constructs the tile from it, finds the tile's inner widgets by object name, and reads the
// outcome from signal spies and the tile's own getters. Edits follow one path: EditInfo() opens
// the editors, the test changes them, and a second EditInfo() applies them. Dialogs raised on the
// way are answered by a responder whose answers must be queued beforehand. The tests share the
// application's scale, which is put back after each one. Two small clickable widgets are checked
// on their own first.
HubInfo makeRecord(quint32 kind = 3, const char *name = "Rig A")
{
    HubInfo r;
    std::memset(&r, 0, sizeof r);
    r.recordSize = 120;
    r.listIndex = 1;
    r.serial = 12345678;
    r.kind = kind;
    r.fwMajor = 1;
    r.fwMinor = 2;
    r.fwBuild = 3;
    // The first octet sits in the highest byte: 0xC0, 0xA8, 0x01, 0x0A read as 192, 168, 1, 10.
    // The masks follow the same order, so 0xFFFFFF00 is 255.255.255.0.
    r.hubAddress = 0xC0A8010Au; // 192.168.1.10
    r.hubMask = 0xFFFFFF00u;
    r.adapterAddress = 0xC0A80101u;
    r.adapterMask = 0xFFFFFF00u;
    // strncpy writes no terminator when the source fills the count. Stopping one byte short keeps
    // the last zero from the memset, so a name of any length ends properly.
    std::strncpy(r.name, name, sizeof r.name - 1);
    return r;
}

// Finds a descendant by object name and type together, so asking for the wrong class fails like a
// missing name. qFatal ends the run, which is why callers use the result without a null check.
template <typename T> T *child(QWidget *tile, const char *name)
{
    T *w = tile->findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("tile has no child %s", name);
    return w;
}

// Types text into an editor one key at a time, as a keyboard or an on-screen keyboard
// would (QTest::keyClicks cannot send characters outside Latin-1).
void type(QWidget *editor, const QString &text)
{
    // The loop goes by UTF-16 unit, so an emoji reaches the editor as two separate key presses,
    // one for each surrogate half.
    for (const QChar c : text) {
        // The key code is left unknown because the editor takes the character from the event's
        // text, which can hold any QChar.
        QTest::sendKeyEvent(QTest::Press, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, which then runs once for each row and reads it with QFETCH.
class TestTile : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test and every data row, also when a check has failed and returned early.
    // Without it a scale of 1.5 would leak into tests that expect unscaled pixels.
    void cleanup() { hubApp->scale = 1.0; }

    void pushLabelReportsLeftClicksOnly()
    {
        QPushLabel label(QStringLiteral("x"));
        label.resize(50, 20);
        QSignalSpy clicked(&label, &QPushLabel::clicked);
        QSignalSpy pressed(&label, &QPushLabel::pressed);
        QTest::mouseClick(&label, Qt::RightButton, {}, QPoint(5, 6));
        QTest::mouseClick(&label, Qt::MiddleButton, {}, QPoint(5, 6));
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(pressed.count(), 0);
        // The point differs from the one used for the other buttons, so the position check below
        // can only be met by this click.
        QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(7, 9));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.first().first().toPoint(), QPoint(7, 9));
    }

    // NoFocus means that neither Tab nor a click moves the keyboard focus to the button. Both ways
    // of constructing it, with and without a text, are checked.
    void buttonNFNeverTakesFocus()
    {
        QPushButtonNF a, b(QStringLiteral("b"));
        QCOMPARE(a.focusPolicy(), Qt::NoFocus);
        QCOMPARE(b.focusPolicy(), Qt::NoFocus);
        QCOMPARE(b.text(), QStringLiteral("b"));
    }

    void identityText_data()
    {
        QTest::addColumn<quint32>("serial");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("build");
        QTest::addColumn<QString>("expected");
        // The serial is written as eight digits in two groups of four: 12345678 becomes 1234-5678.
        QTest::newRow("1.2.3") << 12345678u << 1 << 2 << 3 << "SN: H1-1234-5678 - FW: 1.2.3";
        // A short serial is filled with zeros on the left, so 5 becomes 0000-0005, while the
        // firmware numbers are printed without padding.
        QTest::newRow("small serial") << 5u << 10 << 0 << 255 << "SN: H1-0000-0005 - FW: 10.0.255";
    }
    void identityText()
    {
        QFETCH(quint32, serial);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, build);
        QFETCH(QString, expected);
        HubInfo r = makeRecord();
        r.serial = serial;
        r.fwMajor = quint32(major);
        r.fwMinor = quint32(minor);
        r.fwBuild = quint32(build);
        // The text comes from a static function of the record alone, so no tile is needed here.
        QCOMPARE(VXLabel::IdentityText(r), expected);
    }

    void captionShowsNameIdentityAddress()
    {
        VXLabel tile(makeRecord());
        const QString text = child<QLabel>(&tile, "caption")->text();
        // The whole markup is compared, colours and line breaks included, so a change to the
        // caption's format has to be made here as well.
        QCOMPARE(text, QStringLiteral("<p><font color=#FFAA34><b>Rig A</b></font><br/><font color=white>"
                                      "SN: H1-1234-5678 - FW: 1.2.3<br/>IP: 192.168.1.10 - 255.255.255.0</p>"));
        QCOMPARE(tile.Name(), QStringLiteral("Rig A"));
    }

    // A hub's name comes from the network: markup and placeholders in it stay literal.
    void captionTreatsNameAsText()
    {
        // The name holds a tag, an ampersand and a %2. Chained QString::arg calls would fill that
        // %2 with a later value if the name were put in before it.
        VXLabel tile(makeRecord(3, "<img src=x>%2 & co"));
        const QString text = child<QLabel>(&tile, "caption")->text();
        QVERIFY(text.contains(QStringLiteral("<b>&lt;img src=x&gt;%2 &amp; co</b>")));
        QVERIFY(!text.contains(QStringLiteral("<img")));
        // Escaping belongs to the caption only; the tile hands the name back exactly as the record
        // gave it.
        QCOMPARE(tile.Name(), QStringLiteral("<img src=x>%2 & co"));
    }

    void iconByKind_data()
    {
        QTest::addColumn<quint32>("kind");
        QTest::addColumn<QString>("icon");
        QTest::newRow("0") << 0u << "vx2";
        QTest::newRow("9") << 9u << "vx2";
        // Kind 10 has a picture of its own between its neighbours: 9 still gives vx2 and 11
        // already gives mh2.
        QTest::newRow("10") << 10u << "mh3";
        QTest::newRow("11") << 11u << "mh2";
        QTest::newRow("13") << 13u << "mh2";
        // 14 is the first kind past the mh2 ones; 15, 20 and 25 check that the same picture goes
        // on above it.
        QTest::newRow("14") << 14u << "twp";
        QTest::newRow("15") << 15u << "twp";
        QTest::newRow("20") << 20u << "twp";
        QTest::newRow("25") << 25u << "twp";
    }
    void iconByKind()
    {
        QFETCH(quint32, kind);
        QFETCH(QString, icon);
        VXLabel tile(makeRecord(kind));
        const QString style = child<QPushButton>(&tile, "icon")->styleSheet();
        // The match runs through ".png" directly after the name, so the checked picture, whose
        // name continues with _chk, cannot satisfy it. That one is looked for separately on the
        // next line.
        QVERIFY2(style.startsWith(QStringLiteral("QPushButton { border-image: url(:/res/%1.png);").arg(icon)), qPrintable(style));
        QVERIFY(style.contains(QStringLiteral("url(:/res/%1_chk.png)").arg(icon)));
    }

    void normalModeClicksOpen_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("picture") << "icon";
        QTest::newRow("caption") << "caption";
        QTest::newRow("tile surface") << "";
    }
    void normalModeClicksOpen()
    {
        QFETCH(QString, target);
        VXLabel tile(makeRecord());
        tile.resize(392, 80);
        tile.show();
        QSignalSpy clicked(&tile, &VXLabel::clicked);
        QWidget *w = target.isEmpty() ? &tile : tile.findChild<QWidget *>(target);
        // An empty target stands for the tile itself. At scale 1 the picture and the caption end
        // at y = 4 + 72 = 76, so y = 78 lies on the bare strip below them.
        QTest::mouseClick(w, Qt::LeftButton, {}, target.isEmpty() ? QPoint(200, 78) : QPoint(5, 5));
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!tile.EditMode());
    }

    // Entered from the edit button; left by the edit button, the picture, the cover or a
    // field label, each of which applies and does not open the hub.
    void editModeToggles_data()
    {
        QTest::addColumn<QString>("leaveBy");
        QTest::newRow("edit button") << "edit";
        QTest::newRow("picture") << "icon";
        QTest::newRow("cover") << "cover";
        QTest::newRow("name label") << "nameLabel";
        QTest::newRow("address label") << "addressLabel";
        QTest::newRow("mask label") << "maskLabel";
    }
    void editModeToggles()
    {
        QFETCH(QString, leaveBy);
        ModalResponder modal;
        VXLabel tile(makeRecord());
        tile.resize(392, 80);
        // isVisible() is true only when every parent is shown too, so the visibility checks below
        // need the tile itself on screen.
        tile.show();
        QSignalSpy clicked(&tile, &VXLabel::clicked);
        auto *caption = child<QLabel>(&tile, "caption");
        auto *nameEdit = child<QLineEdit>(&tile, "nameEdit");

        QTest::mouseClick(child<QPushButton>(&tile, "edit"), Qt::LeftButton);
        QVERIFY(tile.EditMode());
        QVERIFY(!caption->isVisible());
        // The cover, the three labels and the three editors must appear together, and the same
        // seven are checked for being hidden after edit mode ends.
        for (const char *name : {"cover", "nameLabel", "nameEdit", "addressLabel", "addressEdit", "maskLabel", "maskEdit"})
            QVERIFY2(tile.findChild<QWidget *>(QLatin1String(name))->isVisible(), name);
        QCOMPARE(nameEdit->text(), QStringLiteral("Rig A"));
        QCOMPARE(child<QLineEdit>(&tile, "addressEdit")->text(), QStringLiteral("192.168.1.10"));
        QCOMPARE(child<QLineEdit>(&tile, "maskEdit")->text(), QStringLiteral("255.255.255.0"));
        QCOMPARE(nameEdit->maxLength(), 63);
        QVERIFY(child<QPushButton>(&tile, "edit")->isChecked());

        // Only the name is changed. The address and mask editors keep the hub's own values, so
        // applying must neither mark an address change nor open a dialog.
        nameEdit->setText(QStringLiteral("Rig B"));
        // One click has to do both things: leave edit mode and apply the new name. The point (3,
        // 3) is inside even the smallest target, a label 18 pixels high.
        QTest::mouseClick(tile.findChild<QWidget *>(leaveBy), Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!tile.EditMode());
        QVERIFY(caption->isVisible());
        for (const char *name : {"cover", "nameLabel", "nameEdit", "addressLabel", "addressEdit", "maskLabel", "maskEdit"})
            QVERIFY2(!tile.findChild<QWidget *>(QLatin1String(name))->isVisible(), name);
        QVERIFY(!child<QPushButton>(&tile, "edit")->isChecked());
        // Neither the click that entered edit mode nor the one that left it may count as a click
        // on the tile.
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(tile.Name(), QStringLiteral("Rig B"));
        QVERIFY(caption->text().contains(QStringLiteral("<b>Rig B</b>")));
        QVERIFY(!tile.AddressChanged());
        QCOMPARE(modal.seen().size(), 0);
    }

    // Unlike the cover and the field labels, the bare surface of the tile does not end edit mode;
    // a click there is still reported as clicked.
    void surfaceClickInEditModeStillOpens()
    {
        VXLabel tile(makeRecord());
        tile.resize(392, 80);
        tile.show();
        QSignalSpy clicked(&tile, &VXLabel::clicked);
        // EditInfo() is a toggle: the first call opens the editors with the current values in
        // them, the next one applies them and closes. Test edits therefore go between the two
        // calls.
        tile.EditInfo();
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(200, 78));
        QCOMPARE(clicked.count(), 1);
        QVERIFY(tile.EditMode());
    }

    // An empty editor means no new name, so applying it leaves the tile with the one it had.
    void emptyNameKeepsOldName()
    {
        VXLabel tile(makeRecord());
        tile.EditInfo();
        child<QLineEdit>(&tile, "nameEdit")->clear();
        tile.EditInfo();
        QCOMPARE(tile.Name(), QStringLiteral("Rig A"));
    }

    // None of these may start an address change or show anything.
    void addressesThatChangeNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mask");
        // In the rows that test a bad address the mask is the hub's own valid one, so the address
        // alone has to stop the change.
        QTest::newRow("three parts") << "192.168.1" << "255.255.255.0";
        QTest::newRow("octet too big") << "192.168.1.256" << "255.255.255.0";
        QTest::newRow("letters") << "a.b.c.d" << "255.255.255.0";
        QTest::newRow("empty") << "" << "255.255.255.0";
        // Four valid octets are not enough: an address or a mask of all zeros counts as no value.
        QTest::newRow("zero address") << "0.0.0.0" << "255.255.255.0";
        // Here the address is valid and new, so a change would start if the mask were not looked
        // at.
        QTest::newRow("zero mask") << "192.168.1.20" << "0.0.0.0";
        QTest::newRow("bad mask") << "192.168.1.20" << "255.255.255";
        QTest::newRow("unchanged") << "192.168.1.10" << "255.255.255.0";
        // A fifth part must not make the hub's own address look like a new one.
        QTest::newRow("unchanged, trailing part") << "192.168.1.10.7" << "255.255.255.0";
    }
    void addressesThatChangeNothing()
    {
        QFETCH(QString, address);
        QFETCH(QString, mask);
        ModalResponder modal;
        VXLabel tile(makeRecord());
        QSignalSpy clicked(&tile, &VXLabel::clicked);
        tile.EditInfo();
        child<QLineEdit>(&tile, "addressEdit")->setText(address);
        child<QLineEdit>(&tile, "maskEdit")->setText(mask);
        tile.EditInfo();
        QVERIFY(!tile.EditMode());
        QVERIFY(!tile.AddressChanged());
        QCOMPARE(clicked.count(), 0);
        // Bad input is dropped without a message; no dialog of any kind may have appeared.
        QCOMPARE(modal.seen().size(), 0);
    }

    void newAddressOrMaskMarksTheTile_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mask");
        QTest::newRow("address") << "192.168.1.20" << "255.255.255.0";
        // The address equals the hub's own, so this row passes only if a different mask is enough
        // to start a change.
        QTest::newRow("mask only") << "192.168.1.10" << "255.255.0.0";
    }
    void newAddressOrMaskMarksTheTile()
    {
        QFETCH(QString, address);
        QFETCH(QString, mask);
        VXLabel tile(makeRecord());
        QSignalSpy finished(&tile, &VXLabel::addressChangeFinished);
        // No adapter here is on 192.168.x: confirm the warning, then the change starts; its
        // console is out of reach, so the change ends without changing anything.
        ModalResponder modal;
        // Answers are used in the order they are queued, one for each dialog: the warning, the
        // notice that the change begins, and the failure message at the end.
        modal.expectDialog(QMessageBox::Yes);
        bool markedWhileRunning = false;
        // The mark is read while the second dialog is open, because the failed change clears it
        // again before the test could look.
        modal.expectDialog([&](QDialog *) {
            markedWhileRunning = tile.AddressChanged();
            return int(QMessageBox::Ok);
        });
        modal.expectDialog(QMessageBox::Ok);
        tile.EditInfo();
        child<QLineEdit>(&tile, "addressEdit")->setText(address);
        child<QLineEdit>(&tile, "maskEdit")->setText(mask);
        tile.EditInfo();
        // Checked directly after the call, with no waiting: the first two dialogs have to be
        // raised and answered inside EditInfo().
        QVERIFY(markedWhileRunning);
        // The change ends later, from the event loop, once the connection attempt has failed,
        // hence the long limit.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
        QCOMPARE(finished.first().at(0).toBool(), false);
        QCOMPARE(modal.seen().last().text, QStringLiteral("Unable to change the device IP address."));
        // A change that did not happen leaves the tile opening its hub as before.
        QVERIFY(!tile.AddressChanged());
        // The tile keeps showing the address it was discovered with.
        QVERIFY(child<QLabel>(&tile, "caption")->text().contains(QStringLiteral("IP: 192.168.1.10 - 255.255.255.0")));
    }

    // The end of a telnet change is the session's to report; the tile passes it on by a
    // signal of its own, never as a click.
    void telnetEndIsReported()
    {
        VXLabel tile(makeRecord());
        QSignalSpy clicked(&tile, &VXLabel::clicked);
        QSignalSpy finished(&tile, &VXLabel::addressChangeFinished);
        // Status changes alone must not report an end. The count of exactly one below covers this
        // too, since it includes anything these two calls might have sent.
        tile.TelnetStatusChange(1);
        tile.TelnetStatusChange(0);
        QCOMPARE(clicked.count(), 0);
        // The session exists as a child of the tile from construction on, so its signal can be
        // raised here without any connection.
        auto *session = tile.findChild<SendTelnetWidget *>();
        QVERIFY(session);
        emit session->telnetFinished(true);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toBool(), true);
        QCOMPARE(clicked.count(), 0);
    }

    // The name editor takes only what the hub keeps and discovery shows back: anything else
    // is refused as it is typed or pasted, never replaced by something else.
    void nameEditorTakesWhatTheHubKeeps_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        // 63 characters is the length limit that the name editor sets.
        const QString max = QString(63, QLatin1Char('n'));
        QTest::newRow("63 characters") << max << QString() << max;
        QTest::newRow("a 64th is refused") << max + QStringLiteral("x") << QString() << max;
        // Only the omega is dropped, not the spaces around it, so two spaces remain side by side.
        QTest::newRow("omega is refused") << QStringLiteral("Rig Ω North") << QString() << QStringLiteral("Rig  North");
        QTest::newRow("emoji is refused") << QStringLiteral("Rig 😀") << QString() << QStringLiteral("Rig ");
        QTest::newRow("Latin-1 accents stay") << QStringLiteral("Olé ÿ§") << QString()
                                              << QStringLiteral("Olé ÿ§");
        // The first position is stricter than the rest: É is refused there although it is in
        // Latin-1, and the t that follows becomes the first character. An é later in the name is
        // accepted, as in the row above.
        QTest::newRow("first character plain ASCII") << QStringLiteral("Étude") << QString() << QStringLiteral("tude");
        // The u and the k would be accepted when typed, but a paste is judged as one piece, so a
        // single bad character refuses all of it.
        QTest::newRow("paste outside Latin-1 refused whole") << QStringLiteral("Rig ") << QStringLiteral("Жuk")
                                                             << QStringLiteral("Rig ");
        // Length is treated differently from bad characters: 4 + 60 makes 64, so one p is cut and
        // 59 are kept, 63 in all.
        QTest::newRow("paste past 63 is cut at 63") << QStringLiteral("Rig ") << QString(60, QLatin1Char('p'))
                                                    << QStringLiteral("Rig ") + QString(59, QLatin1Char('p'));
        QTest::newRow("paste that fits") << QStringLiteral("Rig ") << QStringLiteral("Bær") << QStringLiteral("Rig Bær");
    }
    void nameEditorTakesWhatTheHubKeeps()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        VXLabel tile(makeRecord());
        tile.show();
        tile.EditInfo();
        auto *editor = child<QLineEdit>(&tile, "nameEdit");
        editor->clear();
        type(editor, typed);
        if (!pasted.isEmpty())
            editor->insert(pasted);
        QCOMPARE(editor->text(), kept);
        tile.EditInfo();
        QCOMPARE(tile.Name(), kept);
        QVERIFY(VXLabel::NameAcceptable(kept));
        // toLatin1() replaces what it cannot hold, so an equal string after the round trip proves
        // that no character was lost.
        QCOMPARE(QString::fromLatin1(kept.toLatin1()), kept);
    }

    // A long name stops before the edit button, whatever the tile's width; the whole name
    // is in the tooltip, as text.
    void longNameIsElided_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("elided");
        // Six characters with markup signs and 57 times W make 63, the longest name, in one of the
        // widest letters.
        const QString wide = QStringLiteral("<W&M> ") + QString(57, QLatin1Char('W'));
        QTest::newRow("long, narrow tile") << wide << 392 << true;
        QTest::newRow("long, wide tile") << wide << 500 << true;
        QTest::newRow("short") << QStringLiteral("Rig A") << 392 << false;
    }
    void longNameIsElided()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(bool, elided);
        VXLabel tile(makeRecord(3, name.toLatin1().constData()));
        tile.resize(width, 80);
        tile.show();
        QCOMPARE(tile.Name(), name);
        auto *caption = child<QLabel>(&tile, "caption");
        auto *edit = child<QWidget>(&tile, "edit");

        // Lay the caption's text out as the label does and measure its first line.
        QTextDocument doc;
        doc.setDefaultFont(caption->font());
        // The document gets the label's own font and text, so its line breaks and widths stand for
        // what the label draws.
        doc.setHtml(caption->text());
        doc.documentLayout()->documentSize(); // lays the text out
        // The caption is one paragraph whose lines are parted by br tags, so the first block holds
        // all of it and the name is its first line.
        const QTextLayout *first = doc.begin().layout();
        QVERIFY(first && first->lineCount() >= 1);
        // Rounded up, so that a fraction of a pixel cannot hide an overlap.
        const int nameWidth = int(std::ceil(first->lineAt(0).naturalTextWidth()));
        // The caption is as wide as the tile and runs on under the edit button, so its own edge
        // would not stop the name. At a width of 392 the button starts at 356 and the caption at
        // 80, which leaves less than 276 pixels for the name.
        QVERIFY2(caption->x() + nameWidth < edit->x(), qPrintable(QString::number(nameWidth)));
        const QString firstLine = doc.begin().text().section(QChar::LineSeparator, 0, 0);
        // 0x2026 is the ellipsis character. It must be there exactly when the name was shortened.
        QCOMPARE(firstLine.endsWith(QChar(0x2026)), elided);
        if (elided) {
            // Qt uses this same test to choose between plain and rich tooltips. The name must come
            // back unchanged from the rendered text, which shows that its < and & were escaped.
            QVERIFY(Qt::mightBeRichText(caption->toolTip()));
            QTextDocument tip;
            tip.setHtml(caption->toolTip());
            QCOMPARE(tip.toPlainText(), name);
            // Not cut more than it must be: a little room is left at most.
            QVERIFY(caption->x() + nameWidth > edit->x() - 40);
        } else {
            QVERIFY(caption->toolTip().isEmpty());
        }
    }

    // A console that takes the answers but never closes the connection (a hub restarting
    // its network) must not leave the change, and the device list with it, waiting for ever.
    void consoleThatNeverClosesEndsTheChange()
    {
        QTcpServer console;
        QVERIFY(console.listen(QHostAddress(QStringLiteral("127.0.0.5")), 9999));
        QByteArray received;
        // The sockets are kept and left open until the last line. A closed connection would give
        // the session another way to end than its timeout.
        QList<QTcpSocket *> open;
        connect(&console, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *s = console.nextPendingConnection();
            open << s;
            connect(s, &QTcpSocket::readyRead, this, [&received, s] { received += s->readAll(); });
        });

        HubInfo record = makeRecord();
        record.hubAddress = 0x7F000005u;
        record.hubMask = 0xFF000000u;
        VXLabel tile(record);
        // Shortened so that the wait for the silent console ends well inside the five seconds
        // allowed below.
        tile.findChild<SendTelnetWidget *>()->setAnswerTimeoutMs(300);
        QSignalSpy changing(&tile, &VXLabel::changingAddressChanged);
        QSignalSpy finished(&tile, &VXLabel::addressChangeFinished);
        ModalResponder modal;
        modal.expectDialog(QMessageBox::Ok); // the address is going to be changed
        tile.EditInfo();
        child<QLineEdit>(&tile, "addressEdit")->setText(QStringLiteral("127.0.0.6"));
        tile.EditInfo();
        // The change counts as running as soon as the second EditInfo() returns, before any answer
        // has been sent.
        QVERIFY(tile.ChangingAddress());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        // Compared in full, so the order of the answers and the CR LF that ends each one are
        // fixed, including the empty line sent first.
        QCOMPARE(received, QByteArray("\r\n0\r\n127.0.0.6\r\nN24\r\nNN9\r\n"));
        // Whether the hub moved is not known: the list is refreshed to show where it is.
        QCOMPARE(finished.first().at(0).toBool(), true);
        // Unlike a change that failed to connect, this one keeps its mark, because all the answers
        // were sent and the hub may have moved.
        QVERIFY(tile.AddressChanged());
        QVERIFY(!tile.ChangingAddress());
        // One signal for the start and one for the end, with no repeats, so a listener can pair
        // them.
        QCOMPARE(changing.count(), 2);
        QCOMPARE(changing.at(0).at(0).toBool(), true);
        QCOMPARE(changing.at(1).at(0).toBool(), false);
        QCOMPARE(modal.seen().size(), 1);
        QCOMPARE(modal.unexpected(), 0);
        qDeleteAll(open);
    }

    void geometryAtScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("width");
        QTest::newRow("1.0") << 1.0 << 392;
        QTest::newRow("1.0 wide") << 1.0 << 500;
        // The width is the minimum of 392 at this scale: 392 * 1.5 = 588, and 392 * 1.25 = 490 in
        // the next row.
        QTest::newRow("1.5") << 1.5 << 588;
        QTest::newRow("1.25") << 1.25 << 490;
    }
    void geometryAtScale()
    {
        QFETCH(double, scale);
        QFETCH(int, width);
        // Set before the tile is built, because its minimum size and first layout are checked
        // right after construction.
        hubApp->scale = scale;
        // Rounds half up as the tile has to: at 1.25 a height of 18 gives 22.5 and becomes 23,
        // while 9 gives 11.25 and becomes 11.
        auto s = [scale](int v) { return int(v * scale + 0.5); };
        const int m = s(4);
        VXLabel tile(makeRecord());
        QCOMPARE(tile.minimumSize(), QSize(s(392), s(80)));
        QCOMPARE(child<QWidget>(&tile, "icon")->geometry(), QRect(m, m, s(72), s(72)));
        // Before the first resize the caption has a fixed width of 316; afterwards it takes the
        // full width of the tile, as checked below.
        QCOMPARE(child<QWidget>(&tile, "caption")->geometry(), QRect(s(80), m, s(316), s(72)));

        tile.resize(width, s(80));
        tile.show();
        QCOMPARE(tile.width(), width);
        // The edit button is placed from the right edge, so it moves with the width: x is 356 in a
        // tile 392 wide and 464 in one 500 wide.
        QCOMPARE(child<QWidget>(&tile, "edit")->geometry(), QRect(width - s(32) - m, s(9), s(32), s(32)));
        QCOMPARE(child<QWidget>(&tile, "caption")->geometry(), QRect(s(80), m, width, s(72)));
        QCOMPARE(child<QWidget>(&tile, "cover")->geometry(), QRect(s(80), m, width, s(72)));
        // What is left between the editors' start and the button. At scale 1 and width 392 it is
        // 392 - 152 - 16 - 32 = 192, so the editors end at 344, 12 pixels before the button at
        // 356.
        const int editorWidth = width - s(152) - 4 * m - s(32);
        const struct { const char *label, *editor; int y; } rows[] = {
            {"nameLabel", "nameEdit", 8}, {"addressLabel", "addressEdit", 30}, {"maskLabel", "maskEdit", 52}};
        for (const auto &row : rows) {
            QCOMPARE(child<QWidget>(&tile, row.label)->geometry(), QRect(s(80), s(row.y), s(72), s(18)));
            QCOMPARE(child<QWidget>(&tile, row.editor)->geometry(), QRect(s(152), s(row.y), editorWidth, s(18)));
        }
        // The editors end clear of the edit button.
        QVERIFY(s(152) + editorWidth < child<QWidget>(&tile, "edit")->x());
    }

    // The caption and the editors' labels read whole at the tile's size and scaled by 1.5, in
    // both dialog font sizes the screen may give (10 and 11 pt), with the longest name.
    void textsFit_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("dialogPt");
        QTest::newRow("1.0, 10 pt") << 1.0 << 10;
        QTest::newRow("1.0, 11 pt") << 1.0 << 11;
        QTest::newRow("1.5, 11 pt") << 1.5 << 11;
    }
    void textsFit()
    {
        QFETCH(double, scale);
        QFETCH(int, dialogPt);
        hubApp->scale = scale;
        const int dialogPtBefore = hubApp->dialogFontPt;
        hubApp->dialogFontPt = dialogPt;
        HubInfo record = makeRecord(3, QString(63, QLatin1Char('W')).toLatin1().constData());
        record.serial = 88888888;
        record.fwMajor = record.fwMinor = record.fwBuild = 255;
        record.hubAddress = record.hubMask = record.adapterAddress = 0xFFFFFFFEu;
        QWidget list;
        // The style sheet is set on the parent, from which the tile inherits it, so the texts are
        // measured with the fonts the program uses.
        list.setStyleSheet(hubApp->WindowStyleSheet());
        auto *tile = new VXLabel(record, &list);
        list.resize(hubApp->FrameSize(0).width(), hubApp->Scaled(90));
        tile->resize(hubApp->Scaled(392), hubApp->Scaled(80));
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY2(TextFit::Cut(&list).isEmpty(), qPrintable(TextFit::Report(&list, QStringLiteral("tile"))));
        tile->EditInfo();
        // Makes sure that the second measurement sees the editors and their labels and does not
        // repeat the one above.
        QVERIFY(child<QWidget>(tile, "nameEdit")->isVisible());
        QVERIFY2(TextFit::Cut(&list).isEmpty(), qPrintable(TextFit::Report(&list, QStringLiteral("tile in edit mode"))));
        hubApp->dialogFontPt = dialogPtBefore;
    }

    void texts()
    {
        VXLabel tile(makeRecord());
        QCOMPARE(child<QLabel>(&tile, "nameLabel")->text(), QStringLiteral("Name:"));
        QCOMPARE(child<QLabel>(&tile, "addressLabel")->text(), QStringLiteral("IP address:"));
        QCOMPARE(child<QLabel>(&tile, "maskLabel")->text(), QStringLiteral("SN mask:"));
        QCOMPARE(child<QWidget>(&tile, "edit")->toolTip(), QStringLiteral("Edit device name"));
        // The tile and the cover are labels themselves, but they carry no text of their own; the
        // words are in the child labels.
        QVERIFY(tile.text().isEmpty());
        QVERIFY(child<QLabel>(&tile, "cover")->text().isEmpty());
        // In a style sheet the later of two equal rules wins, so the font size has to come last to
        // take effect.
        QVERIFY(child<QLabel>(&tile, "caption")->styleSheet().endsWith(
            QStringLiteral("QLabel { font-size:%1pt; }").arg(hubApp->dialogFontPt)));
    }
};

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included here,
// after the class.
ZOQ_TEST_MAIN(TestTile)
#include "tst_tile.moc"
