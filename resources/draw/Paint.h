#pragma once

// Drawing helpers shared by every picture family: the palette, anodised panels, recesses,
// screws, connectors, lamp sockets, vents and the silkscreen lettering of the hardware.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <qnamespace.h>

class QPainter;

namespace Paint {

// Palette
const QColor kAccent(0xFF, 0xAA, 0x34);     // the program's orange
const QColor kBackground(0x20, 0x1F, 0x1F); // window background
const QColor kBorder(0x3A, 0x39, 0x39);
const QColor kSilk(0xD4, 0xD6, 0xD8);       // white silkscreen print
const QColor kSilkDim(0x8A, 0x8D, 0x90);    // secondary print
const QColor kPanel(0x2B, 0x2D, 0x31);      // anodised module front
const QColor kChassis(0x34, 0x35, 0x38);    // enclosure metal
const QColor kCavity(0x0C, 0x0C, 0x0D);     // empty bays
const QColor kSteel(0xB8, 0xBC, 0xC0);

// Lamp colours, lit and unlit
const QColor kLampGray(0x5A, 0x5D, 0x61);
const QColor kLampGreen(0x2E, 0xE0, 0x4C);
const QColor kLampRed(0xFF, 0x3B, 0x2F);
const QColor kLampBlue(0x34, 0x8A, 0xFF);

// A painter state guard: save() now, restore() when it goes out of scope.
class Saved
{
public:
    explicit Saved(QPainter &p);
    ~Saved();
    Saved(const Saved &) = delete;
    Saved &operator=(const Saved &) = delete;

private:
    QPainter &m_p;
};

// Surfaces
// Fine straight grain of brushed metal inside r; vertical grain runs top to bottom.
void brushed(QPainter &p, const QRectF &r, bool vertical, int seed, int strength = 10);
// Anodised front panel with chamfered edges: lit from the top left.
void panel(QPainter &p, const QRectF &r, const QColor &base, qreal radius = 2.0, int seed = 1);
// A pocket milled into the surface: dark, with the shadow of its upper edge.
void recess(QPainter &p, const QRectF &r, qreal radius = 2.0, const QColor &floor = kCavity);
// A thin engraved line (dark groove with a lit lower lip).
void groove(QPainter &p, const QPointF &a, const QPointF &b);
// A row of milled vent slots filling r; slots run along the longer side of each cell.
void vents(QPainter &p, const QRectF &r, bool verticalSlots, qreal pitch, qreal slotWidth);

// Hardware
// Socket-head screw seen from the front.
void screw(QPainter &p, const QPointF &c, qreal r);
// Push-pull circular connector with a coloured collar and a red alignment dot.
void circular(QPainter &p, const QPointF &c, qreal r, int pins, const QColor &collar = QColor(0x50, 0x53, 0x57));
// Bayonet coaxial connector on a hex nut.
void bnc(QPainter &p, const QPointF &c, qreal r);
// Trapezoid multi-pin connector with two jack screws; r is its outer rectangle.
void dsub(QPainter &p, const QRectF &r, int pins);
// Ethernet jack with its two link lights; r is the jack body.
void rj45(QPainter &p, const QRectF &r);
// USB-A receptacle; r is the shell.
void usb(QPainter &p, const QRectF &r);
// Memory card slot with its push lip.
void cardSlot(QPainter &p, const QRectF &r);
// Rocker power switch.
void rocker(QPainter &p, const QRectF &r);
// Polished pull-handle bar with rounded ends.
void handleBar(QPainter &p, const QRectF &bar, qreal radius);
// Dark bezel that holds an 11 x 11 lamp whose top left corner is at lamp.
void lampSocket(QPainter &p, const QPointF &lamp);
// A lamp drawn in a rect (used by the lamp pictures and by the small icons).
void lamp(QPainter &p, const QRectF &r, const QColor &colour, bool lit);

// Silkscreen lettering: a crisp 5 x 7 pixel face (capitals, digits and a few signs) that
// stays legible at the tiny sizes of panel print. Returns the width in pixels at this scale.
int silkWidth(const QString &text, int scale = 1);
enum Align { Left, Centre, Right };
// Draws text with its top edge at y; x is the left edge, centre or right edge by align.
void silk(QPainter &p, qreal x, qreal y, const QString &text, const QColor &colour = kSilk, Align align = Left,
          int scale = 1);
// The proportional face of larger print: the program's interface font, which zoq-draw loads
// from the files it is given ("Liberation Sans" unless it is given one).
void setFace(const QString &family);
QString face();
// Larger print in the proportional face (bold when asked), centred in r.
void print(QPainter &p, const QRectF &r, const QString &text, int pixelSize, const QColor &colour, bool bold,
           int flags = Qt::AlignCenter, qreal letterSpacing = 0);

} // namespace Paint
