#pragma once

#include "hub/protocol/HubBlocks.h"
#include "hub/protocol/HubInfo.h"
#include "support/ViewProbe.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <memory>

class HubSim;
class ModalResponder;
class VXWindow;

// What the module dialog suites share: widgets by object name, hand-made status blocks and
// timing records, keypad answers, a rack hub view on the emulator, and pictures of a dialog.
namespace DialogKit {

using ViewProbe::Child;
using ViewProbe::Refresh;

// A status block of zeros with one slot's type and revision set.
StatusBlock statusWith(int slot, int type, int revision = 0x10);
// Sets one byte or a little-endian 16-bit value of a slot entry.
void setSlotByte(StatusBlock &status, int slot, int offset, int value);
void setSlotWord(StatusBlock &status, int slot, int offset, int value);

// A timing record with every output at the same period, exposure and phase (ns).
TimingRecord timingWith(quint32 periodNs, quint32 exposureNs, quint32 phaseNs, quint32 index = 1);

// The next modal dialog is a keypad: type digits on it and close it with "OK", or with
// Escape when escape is set.
void answerKeypad(ModalResponder &responder, const QString &digits, bool escape = false);

// A rack hub on 127.0.0.2 with these modules (the emulator's JSON), started static.
bool startRack(HubSim &sim, const QJsonArray &modules, const QJsonObject &extra = {});
HubInfo rackInfo();
// A shown rack view that has read its hub's blocks.
std::unique_ptr<VXWindow> openRack();

// Saves the widget, in the program's style sheet, as file under ZOQ_SHOT_DIR. False when
// the variable is unset (the caller skips) or the file could not be written.
bool shotsWanted();
bool saveShot(QWidget *widget, const QString &file);
// A parent with the font a hub view gives the dialogs it opens.
std::unique_ptr<QWidget> viewStyledParent();

// Rows of the tests that every text of a window reads whole: at the window's size in both
// dialog font sizes a screen gives (10 and 11 pt), and scaled by 1.5. Columns "scale" and
// "dialogPt"; Sizing applies a row to the application object for its lifetime.
void textFitRows();
class Sizing
{
public:
    Sizing(double scale, int dialogPt);
    ~Sizing();
    Sizing(const Sizing &) = delete;
    Sizing &operator=(const Sizing &) = delete;

private:
    double scale;
    int dialogPt;
};

} // namespace DialogKit
