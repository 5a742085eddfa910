/*
 * Sets up what hub dialog and view tests need: raw status and timing blocks, a simulated rack with
 * a window opened on it, scripted keypad answers, and display sizes and pictures. A test that
 * wants a live view starts the simulator with startRack and then calls openRack, which waits until
 * the session has loaded. Both halves describe the same hub, so the address, serial and name in
 * startRack and rackInfo have to change together. Sizing and saveShot alter application-wide state
 * and put it back afterwards.
 */
#include "support/DialogKit.h"
#include "support/ViewProbe.h"

#include "support/TestEnv.h"

#include "dialogs/TouchPad.h"
#include "gui/QHubApplication.h"
#include "hub/session/HubSession.h"
#include "support/HubSim.h"
#include "support/ModalResponder.h"
#include "views/VXWindow.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstring>

namespace DialogKit {

StatusBlock statusWith(int slot, int type, int revision)
{
    StatusBlock status;
    status.clear();
    setSlotByte(status, slot, StatusBlock::SLOT_TYPE, type);
    setSlotByte(status, slot, StatusBlock::SLOT_REVISION, revision);
    return status;
}

void setSlotByte(StatusBlock &status, int slot, int offset, int value)
{
    // The cast keeps the low eight bits, so a value of 300 is stored as 44.
    status.bytes[StatusBlock::slotOffset(slot) + offset] = quint8(value);
}

void setSlotWord(StatusBlock &status, int slot, int offset, int value)
{
    HubBytes::setU16(status.bytes, StatusBlock::slotOffset(slot) + offset, quint16(value));
}

TimingRecord timingWith(quint32 periodNs, quint32 exposureNs, quint32 phaseNs, quint32 index)
{
    TimingRecord r;
    r.clear();
    r.setIndex(index);
    for (int c = 0; c < TimingRecord::CHANNEL_COUNT; ++c) {
        r.setPeriod(c, periodNs);
        r.setExposure(c, exposureNs);
        r.setPhase(c, phaseNs);
    }
    // Bytes the dialogs carry back untouched.
    for (int i = TimingRecord::UNUSED; i < TIMING_RECORD_SIZE; ++i)
        r.bytes[i] = quint8(i);
    return r;
}

void answerKeypad(ModalResponder &responder, const QString &digits, bool escape)
{
    // The digits are captured by value, so the answer doesn't depend on the caller's string still
    // existing when the dialog opens.
    responder.expectDialog([digits, escape](QDialog *dialog) {
        auto *pad = qobject_cast<TouchPad *>(dialog);
        if (!pad)
            qFatal("expected the keypad, got %s", dialog->metaObject()->className());
        QTest::keyClicks(pad, digits);
        if (escape)
            QTest::keyClick(pad, Qt::Key_Escape);
        else
            QTest::mouseClick(Child<QPushButton>(pad, QStringLiteral("Btn_Ok")), Qt::LeftButton);
        return pad->result();
    });
}

bool startRack(HubSim &sim, const QJsonArray &modules, const QJsonObject &extra)
{
    QJsonObject hub{{"address", "127.0.0.2"}, {"kind", 1},         {"serial", 12345678},
                    {"name", "Rack A"},       {"modules", modules}, {"living", false}};
    // Inserting an existing key replaces its value, so extra can override a default, for example
    // "living" with true, as well as add new keys.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        hub.insert(it.key(), it.value());
    return ViewProbe::StartStatic(sim, hub);
}

HubInfo rackInfo()
{
    return TestEnv::emulatedHub(1, "127.0.0.2", 12345678, "Rack A");
}

std::unique_ptr<VXWindow> openRack()
{
    auto view = std::make_unique<VXWindow>(rackInfo());
    view->show();
    // On a timeout qFail records the failure but doesn't leave the function, so the caller still
    // receives the window.
    if (!QTest::qWaitFor([&] { return view->Session().IsLoaded() && view->IsArranged(); }, 8000))
        QTest::qFail("the view did not load its hub (no configuration and timing read)", __FILE__, __LINE__);
    return view;
}

bool shotsWanted()
{
    return !qEnvironmentVariableIsEmpty("ZOQ_SHOT_DIR");
}

std::unique_ptr<QWidget> viewStyledParent()
{
    auto parent = std::make_unique<QWidget>();
    parent->setStyleSheet(hubApp->WindowStyleSheet());
    parent->resize(640, 538);
    return parent;
}

void textFitRows()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("dialogPt");
    QTest::newRow("1.0, 10 pt") << 1.0 << 10;
    QTest::newRow("1.0, 11 pt") << 1.0 << 11;
    QTest::newRow("1.5, 11 pt") << 1.5 << 11;
}

// The old values are saved in the initializer list, before the body overwrites them; nested
// objects must therefore be destroyed in reverse order.
Sizing::Sizing(double s, int pt) : scale(hubApp->scale), dialogPt(hubApp->dialogFontPt)
{
    hubApp->scale = s;
    hubApp->dialogFontPt = pt;
}

Sizing::~Sizing()
{
    hubApp->scale = scale;
    hubApp->dialogFontPt = dialogPt;
}

bool saveShot(QWidget *widget, const QString &file)
{
    const QString dir = qEnvironmentVariable("ZOQ_SHOT_DIR");
    if (dir.isEmpty())
        return false;
    if (!ViewProbe::UseProgramStyle(true))
        return false;
    widget->show();
    QTest::qWait(50);
    // The result is kept rather than returned at once, so that the widget is hidden and the style
    // switched back even when saving fails.
    const bool saved = widget->grab().save(dir + QLatin1Char('/') + file);
    widget->hide();
    ViewProbe::UseProgramStyle(false);
    return saved;
}

} // namespace DialogKit
