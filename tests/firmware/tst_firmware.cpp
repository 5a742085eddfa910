// The firmware upload and reboot dialogs against an emulated twelve-port hub: what reaches the
// hub, block by block and in order; the image it assembles; aborts, closes and failures; the
// files refused before anything is sent; and the reboot request.

#include "firmware/FwRebootDlg.h"
#include "firmware/FwUpdDlg.h"
#include "gui/QHubApplication.h"
#include "hub/protocol/HubBlocks.h"
#include "hub/session/HubSession.h"
#include "support/ViewProbe.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"
#include "support/DialogKit.h"
#include "support/TextFit.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

namespace {

// Both texts are compared with the status label character by character, so they have to follow any
// change to the dialog's wording.
const QString uploaded = QStringLiteral("The firmware has been successfully uploaded.");
const QString aborted = QStringLiteral("The process has been aborted.");

// The default hub with the caller's keys laid over it. The merge is one level deep: a key in extra
// replaces the default of that name whole, and a new key such as "faults" or "firmwareUpload" is
// added.
QJsonObject crashHub(const QJsonObject &extra)
{
    // Kind, address, serial and name are repeated in Rig::start, where the session opens this hub;
    // change them in both places.
    QJsonObject hub{{"address", "127.0.0.2"}, {"kind", 20},       {"serial", 20240001},
                    {"name", "Crash 12"},     {"living", false}, {"rebootMs", 0}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        hub.insert(it.key(), it.value());
    return hub;
}

// Wraps the fault settings under the one key "faults", so the result can go straight to crashHub
// as its extra keys.
QJsonObject faults(const QJsonObject &f) { return QJsonObject{{"faults", f}}; }

// Replies to firmware blocks come late, so that a test can act while a block is under way.
QJsonObject slowBlocks(int ms) { return faults({{"delayMs", ms}, {"commands", QJsonArray{CMD_FW_DATA}}}); }

// Bytes that differ from block to block and are never zero, so that a shifted, short or
// repeated block shows.
QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    // Since 7 and 255 share no factor, the values run through all of 1 to 255 before repeating.
    // The term i / 256 shifts the run a little more in each block: block 0 starts with 1, block 1
    // with 1 + (1792 + 1) % 255 = 9, block 2 with 17.
    for (int i = 0; i < size; ++i)
        b[i] = char(1 + (i * 7 + i / 256) % 255);
    return b;
}

// Reads the index a data block carries in its own bytes, which is what shows a skipped or repeated
// block. Only a pointer is passed on, without a length, so the record has to be a CMD_FW_DATA one.
quint32 blockIndex(const HubSim::Record &r)
{
    return HubBytes::u32(reinterpret_cast<const quint8 *>(r.bytes.constData()), FW_DATA_INDEX);
}

using ViewProbe::Child;

// The emulator with one twelve-port hub, a live hub opened on it (no status reads: the view
// is not shown) and the upload dialog over a plain parent.
struct Rig
{
    // The order of the members matters, because they are destroyed from the last to the first. The
    // dialog has to go before parent, which would otherwise delete its child and leave the
    // unique_ptr to delete it a second time, and before the session it was given.
    HubSim sim;
    QTemporaryDir files;
    QTemporaryDir dump;
    HubSession live;
    QWidget parent;
    std::unique_ptr<FwUpdDlg> dialog;
    ModalResponder modal;

    // Has to succeed before any other helper is used: on failure it returns before the dialog is
    // created, and the helpers would work on a null pointer. Callers therefore wrap it in QVERIFY.
    bool start(const QJsonObject &extra = {})
    {
        if (!ViewProbe::StartStatic(sim, crashHub(extra), {QStringLiteral("--fw-dump"), dump.path()}))
            return false;
        live.Open(TestEnv::emulatedHub(20, "127.0.0.2", 20240001, "Crash 12"), 3200);
        dialog = std::make_unique<FwUpdDlg>(live, &parent);
        dialog->show();
        // Whatever opening the session and showing the dialog sent is dropped here, so the records
        // a test reads begin with its own actions.
        sim.clearRecords();
        return true;
    }

    // Writes or overwrites a file in the temporary folder and returns its full path. It returns a
    // value and so cannot use QVERIFY; a failed write ends the whole run through qFatal instead.
    // The file is closed when f goes out of scope, before the caller uses the path.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    QPushButton *button(const char *name) { return Child<QPushButton>(dialog.get(), name); }
    QString status() { return Child<QLabel>(dialog.get(), "firmwareStatusLabel")->text(); }
    QProgressBar *progress() { return Child<QProgressBar>(dialog.get(), "firmwareProgress"); }
    QComboBox *list() { return Child<QComboBox>(dialog.get(), "fwloadList"); }
    void click(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }

    // The answer is registered first because the click itself opens the chooser and returns only
    // after it has been answered.
    void choose(const QString &path)
    {
        modal.expectFile(path);
        click("btnSelectFile");
    }
    // Starts an upload and returns without waiting for it. The entry follows the image list: 0 is
    // CFM0, 1 is CFM1, 2 is UFM0 and 3 is UFM1.
    void program(const QString &path, int entry = 0)
    {
        choose(path);
        list()->setCurrentIndex(entry);
        click("btnProgram");
    }
    // A whole upload of image, waited for.
    bool upload(const QByteArray &image)
    {
        // True means only that the dialog is idle again in time. A refused or failed upload also
        // gives true, so callers check the status text for the outcome.
        program(writeFile(QStringLiteral("hub.rpd"), image));
        return waitIdle();
    }
    // Keeps the event loop running while it polls, so replies and repaints go on. After an abort
    // the dialog stays busy until the block under way is answered, so this waits for that reply
    // too. The dialog must still exist, since each poll asks it.
    bool waitIdle(int ms = 15000)
    {
        return QTest::qWaitFor([&] { return !dialog->IsBusy(); }, ms);
    }
    // Enabled state of Program, image list, Reboot, Abort and Select File, in that order.
    QString buttons()
    {
        // For example, "00011" is an upload under way, with only Abort and Select File enabled,
        // and "10001" is the state after an abort, with only Program and Select File enabled.
        QString s;
        for (QWidget *w : {static_cast<QWidget *>(button("btnProgram")), static_cast<QWidget *>(list()),
                           static_cast<QWidget *>(button("btnReboot")), static_cast<QWidget *>(button("btnAbort")),
                           static_cast<QWidget *>(button("btnSelectFile"))})
            s += w->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
    // The begin, data and reboot commands in the order they reached the hub. Other commands are
    // left out, so traffic that has nothing to do with the firmware cannot upset a comparison of
    // the whole list.
    QList<int> firmwareCommands()
    {
        QList<int> out;
        for (const HubSim::Record &r : sim.records())
            if (r.command == CMD_FW_BEGIN || r.command == CMD_FW_DATA || r.command == CMD_REBOOT)
                out << r.command;
        return out;
    }
};

// Program, list and Reboot enabled; Abort disabled; Select File enabled.
const QString ended = QStringLiteral("11101");

} // namespace

// Tests that need a hub build their own Rig, and so start a fresh emulator for each data row;
// forms and chooseFile make do with a session that is never opened. A failed QVERIFY or QCOMPARE
// returns from the test at once, so cleaning up is mostly left to destructors.
class TestFirmware : public QObject
{
    Q_OBJECT

private slots:
    void forms()
    {
        HubSession live;
        QWidget parent;
        FwUpdDlg dialog(live, &parent);
        QCOMPARE(dialog.objectName(), QStringLiteral("FwUpdDlg"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("12Port Crash Hub Firmware update"));
        QCOMPARE(dialog.size(), QSize(hubApp->Scaled(450), hubApp->Scaled(220)));
        // Pairs of object name and expected text, hence the step of 2 in the loop. Reading the
        // "text" property lets labels and buttons share one check.
        const QStringList texts{"label", "Firmware file:", "btnSelectFile", "Select File...",
                                "firmwareStatusLabel", "Ready", "btnProgram", "Update Firmware",
                                "btnReboot", "Reboot...", "btnAbort", "Abort", "exitButton", "Exit"};
        for (int i = 0; i < texts.size(); i += 2) {
            QWidget *w = dialog.findChild<QWidget *>(texts[i]);
            QVERIFY2(w, qPrintable(texts[i]));
            QCOMPARE(w->property("text").toString(), texts[i + 1]);
        }
        auto *list = Child<QComboBox>(&dialog, "fwloadList");
        QCOMPARE(list->count(), 4);
        const QStringList areas{"CFM0", "CFM1", "UFM0", "UFM1"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(list->itemText(i), QStringLiteral("Upload firmware to ") + areas[i]);
        QCOMPARE(list->currentIndex(), 0);
        QVERIFY(Child<QLineEdit>(&dialog, "filePath")->isReadOnly());
        QVERIFY(!Child<QProgressBar>(&dialog, "firmwareProgress")->isTextVisible());
        // With no file chosen there is nothing to program, and Reboot stays disabled as well until
        // an upload has been tried; the reboot test uploads first for that reason.
        for (const char *name : {"btnProgram", "btnReboot", "btnAbort"})
            QVERIFY2(!Child<QPushButton>(&dialog, name)->isEnabled(), name);

        FwRebootDlg reboot(&dialog);
        QCOMPARE(reboot.objectName(), QStringLiteral("FwRebootDlg"));
        QCOMPARE(reboot.windowTitle(), QStringLiteral("Dialog"));
        QCOMPARE(reboot.size(), QSize(hubApp->Scaled(270), hubApp->Scaled(77)));
        auto *images = Child<QComboBox>(&reboot, "rebootList");
        QCOMPARE(images->count(), 2);
        QCOMPARE(images->itemText(0), QStringLiteral("Reboot firmware from CFM0"));
        QCOMPARE(images->itemText(1), QStringLiteral("Reboot firmware from CFM1"));
        QCOMPARE(reboot.SelectedImage(), 0);
        QCOMPARE(Child<QPushButton>(&reboot, "btnOK")->text(), QStringLiteral("Reboot"));
        QCOMPARE(Child<QPushButton>(&reboot, "btnCancel")->text(), QStringLiteral("Cancel"));
    }

    // Every text of the upload and reboot dialogs reads whole, at the window's size and scaled
    // by 1.5, in the twelve-port view's font, with the longest status the upload shows.
    void textsFit_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.5") << 1.5;
    }
    void textsFit()
    {
        QFETCH(double, scale);
        // Set up before the Rig, so that the scale is in force when the dialogs are built and
        // outlives them.
        DialogKit::Sizing sizing(scale, hubApp->dialogFontPt);
        Rig rig;
        // the font the twelve-port view gives its children
        rig.parent.setStyleSheet(hubApp->WindowStyleSheet());
        // The style sheet has to be on the parent before this call, which creates the dialog as
        // its child and lays it out in the inherited font.
        QVERIFY(rig.start());
        FwUpdDlg &dialog = *rig.dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY2(TextFit::Cut(&dialog).isEmpty(), qPrintable(TextFit::Report(&dialog)));
        // Packet numbers count from 1 and a file has at most 65535 blocks, so #65535 is the widest
        // number the error text can show.
        for (const char *status : {"Uploading firmware. please wait!", "Error sending packet #65535.",
                                   "Reboot command sent. Please restart the software."}) {
            Child<QLabel>(&dialog, "firmwareStatusLabel")->setText(FwUpdDlg::tr(status));
            QVERIFY2(TextFit::Cut(&dialog).isEmpty(), qPrintable(TextFit::Report(&dialog)));
        }
        FwRebootDlg reboot(&dialog);
        reboot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reboot));
        QVERIFY2(TextFit::Cut(&reboot).isEmpty(), qPrintable(TextFit::Report(&reboot)));
    }

    // The chooser asks for one existing .rpd file; cancelling leaves everything as it was.
    void chooseFile()
    {
        HubSession live;
        FwUpdDlg dialog(live);
        QStringList asked;
        QString answer;
        // Puts the earlier responder back even when a check fails and the test returns early. It
        // is declared after asked and answer and so destroyed before them, which means the
        // lambda's references to them never dangle while it is installed.
        struct Restore {
            Modal::Responder previous;
            ~Restore() { Modal::setResponder(previous); }
        } restore{Modal::setResponder([&](const Modal::Request &r) {
            asked << r.caption << r.directory << r.filter;
            // The variable answer is captured by reference: still empty at the first click, it
            // stands for a cancelled chooser, and the path assigned further down is what the
            // second click gets.
            return Modal::Answer{0, answer};
        })};
        auto *select = Child<QPushButton>(&dialog, "btnSelectFile");
        QTest::mouseClick(select, Qt::LeftButton);
        QCOMPARE(asked, (QStringList{QString(), QString(), "Firmware files (*.rpd);;All files (*.*)"}));
        QVERIFY(Child<QLineEdit>(&dialog, "filePath")->text().isEmpty());
        QVERIFY(!Child<QPushButton>(&dialog, "btnProgram")->isEnabled());
        answer = QStringLiteral("/images/hub.rpd");
        QTest::mouseClick(select, Qt::LeftButton);
        QCOMPARE(Child<QLineEdit>(&dialog, "filePath")->text(), answer);
        QVERIFY(Child<QPushButton>(&dialog, "btnProgram")->isEnabled());
    }

    void upload_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QByteArray>("begin");
        QTest::addColumn<QList<int>>("lengths");
        // After a fixed start, the begin request ends in three 16-bit values, low byte first: the
        // number of blocks, the list entry and 0. 1000 bytes need 4 blocks, written 0400, and the
        // last holds 1000 - 3 * 256 = 232 bytes.
        QTest::newRow("1000 bytes to CFM0") << 1000 << 0 << QByteArray::fromHex("245a4f51100032000000" "0400" "0000" "0000")
                                            << QList<int>{256, 256, 256, 232};
        // An exact multiple of 256 must not bring an extra empty block: 512 bytes are announced
        // and sent as 2. Entry 2 appears as 0200 in the second value.
        QTest::newRow("512 bytes to UFM0") << 512 << 2 << QByteArray::fromHex("245a4f51100032000000" "0200" "0200" "0000")
                                           << QList<int>{256, 256};
        // One byte past a full block makes a second block with a single byte of the file in it.
        QTest::newRow("257 bytes to CFM1") << 257 << 1 << QByteArray::fromHex("245a4f51100032000000" "0200" "0100" "0000")
                                           << QList<int>{256, 1};
    }

    void upload()
    {
        QFETCH(int, size);
        QFETCH(int, entry);
        QFETCH(QByteArray, begin);
        QFETCH(QList<int>, lengths);
        Rig rig;
        QVERIFY(rig.start());
        const QByteArray image = pattern(size);
        rig.program(rig.writeFile(QStringLiteral("hub.rpd"), image), entry);
        // Checked straight after the click, without running the event loop in between: the dialog
        // must count as busy before the first reply arrives.
        QVERIFY(rig.dialog->IsBusy());
        QCOMPARE(rig.buttons(), QStringLiteral("00011"));
        QVERIFY(rig.waitIdle());
        QCOMPARE(rig.status(), uploaded);

        QList<int> expected{CMD_FW_BEGIN};
        for (int i = 0; i < lengths.size(); ++i)
            expected << CMD_FW_DATA;
        QCOMPARE(rig.firmwareCommands(), expected);
        QCOMPARE(rig.sim.records(CMD_FW_BEGIN).first().bytes, begin);
        const QList<HubSim::Record> blocks = rig.sim.records(CMD_FW_DATA);
        int offset = 0;
        for (int i = 0; i < lengths.size(); ++i) {
            const QByteArray &sent = blocks[i].bytes;
            // Each data request has the same full size, even when the file fills only part of its
            // block.
            QCOMPARE(sent.size(), REQ_FW_DATA);
            QCOMPARE(blockIndex(blocks[i]), quint32(i));
            QCOMPARE(sent.mid(FW_DATA_BYTES, lengths[i]), image.mid(offset, lengths[i]));
            // The rest of a short block must be zeros, 24 of them after the last 232 bytes of a
            // 1000-byte file. For a full block both sides are empty.
            QCOMPARE(sent.mid(FW_DATA_BYTES + lengths[i]), QByteArray(FW_BLOCK_SIZE - lengths[i], '\0'));
            offset += lengths[i];
        }
        QFile assembled(rig.dump.filePath(QStringLiteral("hub0-image%1.bin").arg(entry)));
        QVERIFY(assembled.open(QIODevice::ReadOnly));
        // The hub stores whole blocks, so its image is the file plus the padding: 1000 bytes
        // become 1024.
        QCOMPARE(assembled.readAll(), image + QByteArray(lengths.size() * FW_BLOCK_SIZE - size, '\0'));

        QCOMPARE(rig.progress()->maximum(), lengths.size());
        // The bar shows the index of the last acknowledged block, counted from 0, against the
        // number of blocks. Four blocks therefore end at 3 of 4, and a finished upload does not
        // reach the maximum.
        QCOMPARE(rig.progress()->value(), lengths.size() - 1);
        QCOMPARE(rig.buttons(), ended);
    }

    // Abort answers while block 5 waits for its reply; the upload stops after that block.
    void abortDuringBlock()
    {
        Rig rig;
        QVERIFY(rig.start(slowBlocks(500)));
        rig.program(rig.writeFile(QStringLiteral("hub.rpd"), pattern(20 * FW_BLOCK_SIZE)));
        // Six records mean that blocks 0 to 4 have been answered and block 5 has just arrived. Its
        // reply is 500 ms away, and the abort below has to fall within that time.
        QVERIFY(rig.sim.waitForRecords(CMD_FW_DATA, 6));
        // The bar follows the blocks acknowledged so far.
        QTRY_COMPARE_WITH_TIMEOUT(rig.progress()->value(), 4, 200);
        rig.click("btnAbort");
        QVERIFY(rig.dialog->IsBusy());
        QCOMPARE(rig.status(), aborted);
        QCOMPARE(rig.progress()->value(), 0);
        // Program again, the list stays disabled until an upload ends normally.
        QCOMPARE(rig.buttons(), QStringLiteral("10001"));
        QVERIFY(rig.waitIdle());
        // Leaves time for a block sent by mistake after the abort to reach the hub and show up in
        // the records.
        QTest::qWait(400);
        const QList<HubSim::Record> blocks = rig.sim.records(CMD_FW_DATA);
        QCOMPARE(blocks.size(), 6);
        QCOMPARE(blockIndex(blocks.last()), 5u);
        QCOMPARE(rig.status(), aborted);
        QCOMPARE(rig.progress()->value(), 0);
        QCOMPARE(rig.buttons(), QStringLiteral("10001"));
    }

    // An upload started while the aborted one still waits for its last reply goes to the hub
    // after it, from a new begin and block 0, and only its own outcome shows.
    void programRightAfterAbort()
    {
        Rig rig;
        QVERIFY(rig.start(slowBlocks(500)));
        rig.program(rig.writeFile(QStringLiteral("old.rpd"), pattern(20 * FW_BLOCK_SIZE)));
        QVERIFY(rig.sim.waitForRecords(CMD_FW_DATA, 2));
        rig.click("btnAbort");
        const QByteArray image = pattern(300);
        // Select File stays enabled after an abort, so another file can be chosen while the old
        // upload still waits. The image list is disabled and keeps entry 0, which is why the
        // result is read from image0 below.
        rig.choose(rig.writeFile(QStringLiteral("new.rpd"), image));
        rig.click("btnProgram");
        QVERIFY(rig.waitIdle());
        QCOMPARE(rig.status(), uploaded);
        QCOMPARE(rig.buttons(), ended);
        // The first three commands belong to the old upload, whose block 1 was under way at the
        // abort. The other three are the new one: 300 bytes in two blocks, found at positions 2
        // and 3 of the data records.
        QCOMPARE(rig.firmwareCommands(),
                 (QList<int>{CMD_FW_BEGIN, CMD_FW_DATA, CMD_FW_DATA, CMD_FW_BEGIN, CMD_FW_DATA, CMD_FW_DATA}));
        const QList<HubSim::Record> blocks = rig.sim.records(CMD_FW_DATA);
        QCOMPARE(blockIndex(blocks[2]), 0u);
        QCOMPARE(blockIndex(blocks[3]), 1u);
        QFile assembled(rig.dump.filePath(QStringLiteral("hub0-image0.bin")));
        QVERIFY(assembled.open(QIODevice::ReadOnly));
        // Nothing of the old file may be left in the image: 300 new bytes are followed by 212
        // zeros.
        QCOMPARE(assembled.readAll(), image + QByteArray(2 * FW_BLOCK_SIZE - image.size(), '\0'));
        QCOMPARE(rig.progress()->maximum(), 2);
        QCOMPARE(rig.progress()->value(), 1);
    }

    void failures_data()
    {
        QTest::addColumn<QJsonObject>("hub");
        QTest::addColumn<int>("blocksSent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("progress");  // the last block acknowledged, 0 for none
        const QJsonArray begin{CMD_FW_BEGIN};
        // The upload is 1000 bytes, so 4 blocks. The hub's settings count blocks from 0 and the
        // message counts packets from 1: refusing block 2 means 3 blocks sent, "packet #3", and a
        // bar left at 1, the last block acknowledged.
        QTest::newRow("first block refused") << faults({{"fwFailAtBlock", 0}}) << 1 << "Error sending packet #1." << 0;
        QTest::newRow("third block refused") << faults({{"fwFailAtBlock", 2}}) << 3 << "Error sending packet #3." << 1;
        QTest::newRow("fourth block refused") << faults({{"fwFailAtBlock", 3}}) << 4 << "Error sending packet #4." << 2;
        QTest::newRow("second block echoes 2") << faults({{"fwWrongIndexAt", 1}}) << 2 << "Error sending packet #2." << 0;
        // The dialog sends block 0 even though the begin was refused, hence one block here. Only
        // when that block fails too, with none taken before it, does the text blame the hub's
        // refusal.
        QTest::newRow("hub refuses the upload") << QJsonObject{{"firmwareUpload", false}} << 1
                                                << "The hub refused the upload." << 0;
        // A begin answered with a refusal that the hub went on with all the same: the blocks
        // it took show that the failure is the block's own.
        QTest::newRow("begin refused, third block refused")
            << faults({{"refuseStatus", 3}, {"commands", begin}, {"fwFailAtBlock", 2}}) << 3
            << "Error sending packet #3." << 1;
        QTest::newRow("begin refused, every block taken")
            << faults({{"refuseStatus", 3}, {"commands", begin}}) << 4 << uploaded << 3;
        // A begin that got no answer is no refusal: the hub never began, and says so at block 0.
        QTest::newRow("begin unanswered, first block refused")
            << faults({{"dropRequestShare", 1}, {"commands", begin}}) << 1 << "Error sending packet #1." << 0;
    }

    // No retries: the first block not acknowledged with its own index ends the upload, and the
    // bar stays on the last block the hub acknowledged.
    void failures()
    {
        QFETCH(QJsonObject, hub);
        QFETCH(int, blocksSent);
        QFETCH(QString, text);
        QFETCH(int, progress);
        Rig rig;
        QVERIFY(rig.start(hub));
        QVERIFY(rig.upload(pattern(1000)));
        // Time for a retry or a further block to arrive, so that the exact counts below really
        // show that none was sent.
        QTest::qWait(200);
        QCOMPARE(rig.status(), text);
        QCOMPARE(rig.sim.records(CMD_FW_BEGIN).size(), 1);
        const QList<HubSim::Record> blocks = rig.sim.records(CMD_FW_DATA);
        QCOMPARE(blocks.size(), blocksSent);
        QCOMPARE(blockIndex(blocks.last()), quint32(blocksSent - 1));
        QCOMPARE(rig.progress()->maximum(), 4);
        QCOMPARE(rig.progress()->value(), progress);
        QCOMPARE(rig.buttons(), ended);
    }

    void refusals_data()
    {
        // QTest requires the type of each value to match its column exactly, so the sizes are
        // written as qint64 and not as plain int.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << qint64(0) << false << "The firmware file is empty: nothing was sent.";
        // The limit is 65535 * 256 = 16776960 bytes; one byte more would need a 65536th block,
        // which a 16-bit count cannot hold.
        QTest::newRow("65536 blocks") << FwUpdDlg::kMaxFileSize + 1 << false
                                      << "The firmware file is too large: at most 65535 blocks of 256 bytes.";
        QTest::newRow("cannot be opened") << qint64(1000) << true << "Unable to open the firmware file.";
    }

    // Files that cannot be uploaded whole are refused before the hub hears anything.
    void refusals()
    {
        QFETCH(qint64, size);
        QFETCH(bool, removed);
        QFETCH(QString, text);
        Rig rig;
        QVERIFY(rig.start());
        const QString path = rig.writeFile(QStringLiteral("hub.rpd"), QByteArray());
        // Resizing gives the file its length without building up to 16 MB of content in memory.
        QVERIFY(QFile::resize(path, size));
        rig.choose(path);
        // The file is removed between choosing and programming, so it is the opening at the start
        // of the upload that fails.
        if (removed)
            QVERIFY(QFile::remove(path));
        rig.click("btnProgram");
        // The refusal is decided within the click itself, so there is nothing to wait for.
        QVERIFY(!rig.dialog->IsBusy());
        QCOMPARE(rig.status(), text);
        QCOMPARE(rig.buttons(), ended);
        QTest::qWait(300);
        QCOMPARE(rig.firmwareCommands(), QList<int>());
    }

    // The largest file that fits the 16-bit block count is announced as 65535 blocks.
    void largestFile()
    {
        Rig rig;
        QVERIFY(rig.start());
        const QString path = rig.writeFile(QStringLiteral("hub.rpd"), QByteArray());
        QVERIFY(QFile::resize(path, FwUpdDlg::kMaxFileSize));
        rig.program(path);
        QVERIFY(rig.sim.waitForRecords(CMD_FW_BEGIN, 1));
        // The begin request is all this test needs; sending all 65535 blocks would take far too
        // long.
        rig.click("btnAbort");
        QVERIFY(rig.waitIdle());
        QCOMPARE(rig.sim.records(CMD_FW_BEGIN).first().bytes,
                 QByteArray::fromHex("245a4f51100032000000" "ffff" "0000" "0000"));
        // An abort sets the bar's value back to 0 but leaves its maximum, so the block count can
        // still be read here.
        QCOMPARE(rig.progress()->maximum(), 65535);
    }

    void closeDuringUpload_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Exit") << "exit";
        QTest::newRow("close box") << "close";
        QTest::newRow("dialog destroyed") << "destroy";
    }

    // Closing during an upload aborts it: the dialog goes once the block under way has been
    // answered, and nothing is sent after it, whichever way it went.
    void closeDuringUpload()
    {
        QFETCH(QString, how);
        Rig rig;
        QVERIFY(rig.start(slowBlocks(500)));
        rig.program(rig.writeFile(QStringLiteral("hub.rpd"), pattern(20 * FW_BLOCK_SIZE)));
        QVERIFY(rig.sim.waitForRecords(CMD_FW_DATA, 3));
        // Connected before the dialog is closed, so the signal cannot be missed.
        QSignalSpy finished(rig.dialog.get(), &QDialog::finished);
        if (how == QLatin1String("destroy")) {
            rig.dialog.reset();
            // There is no dialog left to ask whether it is idle, so a fixed wait is used. It is
            // twice the 500 ms reply delay, long enough for a further block to show if one were
            // sent.
            QTest::qWait(1000);
        } else {
            if (how == QLatin1String("exit"))
                rig.click("exitButton");
            else
                rig.dialog->close();
            // The close request must not hide the dialog yet, as block 2 is still unanswered.
            // Unlike a plain abort, which leaves Program and Select File enabled, closing disables
            // all five controls, so no new upload can start meanwhile.
            QVERIFY(rig.dialog->isVisible());
            QCOMPARE(rig.status(), aborted);
            QCOMPARE(rig.buttons(), QStringLiteral("00000"));
            QVERIFY(finished.wait(5000));
            QCOMPARE(finished.first().at(0).toInt(),
                     how == QLatin1String("exit") ? int(QDialog::Accepted) : int(QDialog::Rejected));
            QVERIFY(!rig.dialog->isVisible());
            QVERIFY(!rig.dialog->IsBusy());
            QTest::qWait(400);
        }
        const QList<HubSim::Record> blocks = rig.sim.records(CMD_FW_DATA);
        QCOMPARE(blocks.size(), 3);
        QCOMPARE(blockIndex(blocks.last()), 2u);
    }

    void reboot_data()
    {
        QTest::addColumn<QJsonObject>("hub");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("rebootsSent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("buttonsAfter");
        // After an accepted reboot only the image list is still enabled ("01000"). A cancelled or
        // refused one leaves the buttons as the upload left them, so a reboot can be asked for
        // again.
        QTest::newRow("CFM1 chosen") << QJsonObject() << true << 1
                                     << "Reboot command sent. Please restart the software." << "01000";
        QTest::newRow("cancelled") << QJsonObject() << false << 0 << uploaded << ended;
        QTest::newRow("refused") << faults({{"refuseStatus", 3}, {"commands", QJsonArray{CMD_REBOOT}}}) << true << 1
                                 << "Unable to send reboot command." << ended;
    }

    void reboot()
    {
        QFETCH(QJsonObject, hub);
        QFETCH(bool, accept);
        QFETCH(int, rebootsSent);
        QFETCH(QString, text);
        QFETCH(QString, buttonsAfter);
        Rig rig;
        QVERIFY(rig.start(hub));
        QVERIFY(rig.upload(pattern(512)));
        QCOMPARE(rig.status(), uploaded);

        QWidget *rebootParent = nullptr;
        // Runs while the reboot dialog is open: it notes the parent, selects CFM1, and returns the
        // result the dialog is to end with. It is registered before the click, which does not
        // return until the dialog has closed.
        auto answer = [&](QDialog *d) {
            rebootParent = d->parentWidget();
            Child<QComboBox>(d, "rebootList")->setCurrentIndex(1);
            return int(accept ? QDialog::Accepted : QDialog::Rejected);
        };
        rig.modal.expectDialog(answer);
        rig.click("btnReboot");
        QCOMPARE(rig.modal.seen().last().className, QStringLiteral("FwRebootDlg"));
        QCOMPARE(rebootParent, rig.dialog.get());
        QVERIFY(rig.waitIdle());
        QTest::qWait(300);
        QCOMPARE(rig.status(), text);
        QCOMPARE(rig.buttons(), buttonsAfter);
        const QList<HubSim::Record> sent = rig.sim.records(CMD_REBOOT);
        QCOMPARE(sent.size(), rebootsSent);
        // The second of the three closing values is the image selected in the dialog, 1 for CFM1,
        // low byte first.
        if (rebootsSent > 0)
            QCOMPARE(sent.first().bytes, QByteArray::fromHex("245a4f51100034000000" "0000" "0100" "0000"));

        // A refused reboot may be asked for again.
        if (text == QLatin1String("Unable to send reboot command.")) {
            rig.modal.expectDialog(answer);
            rig.click("btnReboot");
            QVERIFY(rig.waitIdle());
            QCOMPARE(rig.sim.records(CMD_REBOOT).size(), 2);
        }
        // No dialog may have appeared beyond those the test announced, such as a message box about
        // the refusal.
        QCOMPARE(rig.modal.unexpected(), 0);
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("ZOQ_SHOT_DIR");
        if (dir.isEmpty())
            QSKIP("set ZOQ_SHOT_DIR to write the pictures");
        QVERIFY(ViewProbe::UseProgramStyle(true));
        Rig rig;
        // The font the twelve-port view gives its children.
        rig.parent.setStyleSheet(hubApp->WindowStyleSheet());
        // With 40 ms a block, the 40 blocks take at least 1.6 seconds, enough to catch the bar on
        // its way.
        QVERIFY(rig.start(slowBlocks(40)));
        rig.program(rig.writeFile(QStringLiteral("crash-hub-2.4.rpd"), pattern(40 * FW_BLOCK_SIZE)), 2);
        QVERIFY(QTest::qWaitFor([&] { return rig.progress()->value() >= 16; }, 10000));
        bool saved = rig.dialog->grab().save(dir + QStringLiteral("/fw-upload-running.png"));
        QVERIFY(rig.waitIdle());
        QTest::qWait(50);
        // The grab stands on the left of && so that this picture is written even if an earlier one
        // failed.
        saved = rig.dialog->grab().save(dir + QStringLiteral("/fw-upload-done.png")) && saved;
        FwRebootDlg reboot(rig.dialog.get());
        reboot.show();
        QTest::qWait(50);
        saved = reboot.grab().save(dir + QStringLiteral("/fw-reboot.png")) && saved;
        // The style is put back before saved is checked, because a failing QVERIFY would return
        // and leave it in place.
        ViewProbe::UseProgramStyle(false);
        QVERIFY(saved);
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// class.
ZOQ_TEST_MAIN(TestFirmware)
#include "tst_firmware.moc"
