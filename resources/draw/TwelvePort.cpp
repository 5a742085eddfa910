// Twelve-port crash hub: a rugged enclosure with the base at its left end, a cage of three
// four-port camera modules and a name plate; the base and camera panels.
#include "Layout.h"
#include "Paint.h"
#include "Picture.h"

#include <QPainter>

using namespace Paint;

namespace {

// Paints the enclosure, the base panel and one camera panel of the twelve-port hub as three
// separate pictures. Each function works in the coordinates of its own picture, with (0, 0) at the
// top left, and takes its extent from the size passed in. Camera and port positions come from
// Layout, so the cage follows a change there, while most print and connectors sit at fixed
// offsets. Plates and recesses are painted before the print, screws and connectors that lie on
// them.
void drawChassis(QPainter &p, const QSize &s)
{
    const QRectF shell(1, 1, s.width() - 2, s.height() - 2);
    panel(p, shell, kChassis, 8, 70);

    // camera cage
    const QRectF cage = QRectF(Layout::twpCamera(0)).united(QRectF(Layout::twpCamera(2))).adjusted(-4, -4, 4, 4);
    recess(p, cage, 4);
    // Letters A to C mark the camera positions, set in the middle of each slot and 3 units up.
    for (int i = 0; i < 3; ++i) {
        const QRectF cam = Layout::twpCamera(i);
        silk(p, cam.center().x(), cam.center().y() - 3, QString(QChar('A' + i)), QColor(0x50, 0x52, 0x56), Centre, 2);
    }
    // strip under the cage that carries the battery and firmware buttons
    groove(p, QPointF(cage.left(), cage.bottom() + 5), QPointF(cage.right(), cage.bottom() + 5));
    groove(p, QPointF(cage.left(), s.height() - 6), QPointF(s.width() - 12, s.height() - 6));

    // name plate and cooling fins at the right end
    const QRectF plate(cage.right() + 12, 14, s.width() - cage.right() - 26, 62);
    // The plate starts 12 units right of the cage, and the 26 taken off its width leaves 14 units
    // to the right edge of the picture.
    recess(p, plate, 4, QColor(0x17, 0x18, 0x1A));
    silk(p, plate.center().x(), plate.top() + 10, QStringLiteral("ZOQ"), kSilk, Centre, 3);
    silk(p, plate.center().x(), plate.top() + 36, QStringLiteral("12-PORT"), kAccent, Centre);
    silk(p, plate.center().x(), plate.top() + 46, QStringLiteral("CRASH HUB"), kSilkDim, Centre);
    vents(p, QRectF(plate.left(), 90, plate.width(), 90), false, 9, 4);
    screw(p, QPointF(s.width() - 12, 12), 4.2);
    screw(p, QPointF(s.width() - 12, s.height() - 12), 4.2);
    screw(p, QPointF(cage.right() + 6, s.height() - 12), 3.6);
}

void drawBase(QPainter &p, const QSize &s)
{
    // the base is the left end of the enclosure, so its outer corners follow the shell
    const QRectF plate(1, 1, s.width() - 3, s.height() - 2);
    // The width is cut by 3, not 2, so the plate ends 2 units before the right edge but 1 unit
    // from the other sides.
    panel(p, plate, kPanel.darker(108), 8, 71);
    for (const QPointF &c : {QPointF(12, 12), QPointF(s.width() - 13, 12), QPointF(12, s.height() - 12),
                             QPointF(s.width() - 13, s.height() - 12)})
        screw(p, c, 4.0);
    silk(p, s.width() / 2.0, 10, QStringLiteral("BASE"), kAccent, Centre);
    silk(p, s.width() / 2.0, 20, QStringLiteral("12-PORT"), kSilkDim, Centre);
    groove(p, QPointF(24, 32), QPointF(s.width() - 24, 32));

    // Centre lines of the two connector columns, 44 units in from either side; labels and
    // connectors below hang on them.
    const qreal l = 44, r = s.width() - 44;
    silk(p, l, 40, QStringLiteral("SYNC IN"), kSilk, Centre);
    silk(p, r, 40, QStringLiteral("SYNC OUT"), kSilk, Centre);
    bnc(p, QPointF(l, 64), 13);
    bnc(p, QPointF(r, 64), 13);
    silk(p, l, 88, QStringLiteral("TRIGGER"), kSilk, Centre);
    silk(p, r, 88, QStringLiteral("IMPACT"), kSilk, Centre);
    circular(p, QPointF(l, 112), 14, 6);
    circular(p, QPointF(r, 112), 14, 5, QColor(0x24, 0x48, 0x7A));
    silk(p, l, 136, QStringLiteral("LAN"), kSilk, Centre);
    silk(p, r, 136, QStringLiteral("DC IN"), kSilk, Centre);
    // This takes a rectangle and not a centre: 148 plus half of 26 is 161, level with the round
    // power connector beside it.
    rj45(p, QRectF(l - 16, 148, 32, 26));
    circular(p, QPointF(r, 161), 16, 4, QColor(0x7A, 0x22, 0x1E));
    groove(p, QPointF(24, 184), QPointF(s.width() - 24, 184));
    silk(p, s.width() / 2.0 - 14, 199, QStringLiteral("POWER"), kSilk, Right);
    rocker(p, QRectF(s.width() / 2.0 - 6, 192, 16, 26));
}

void drawCamera(QPainter &p, const QSize &s)
{
    const QRectF plate(1, 1, s.width() - 2, s.height() - 2);
    panel(p, plate, kPanel, 3, 72);
    screw(p, QPointF(s.width() - 9, 9), 3.2);
    screw(p, QPointF(s.width() - 9, s.height() - 9), 3.2);
    for (int k = 0; k < 4; ++k) {
        const QPointF l = Layout::twpPort(k);
        lampSocket(p, l);
        silk(p, l.x() + 19, l.y() + 2, QString::number(k + 1), kSilk);
        // Only the height follows Layout::twpPort(); the connector's x is fixed at 54, so moving
        // the lamps sideways there does not move it.
        circular(p, QPointF(54, l.y() + 5.5), 14, 8);
        // A separator is drawn 9 units above each port except the first, three in all.
        if (k > 0)
            groove(p, QPointF(6, l.y() - 9), QPointF(s.width() - 18, l.y() - 9));
    }
    // vertical name along the right edge
    Saved sv(p);
    // The origin moves to the anchor before the turn, so the text can be centred on (0, 0) and
    // reads from bottom to top. Anything added below this point would be drawn in the turned
    // coordinates.
    p.translate(s.width() - 13, s.height() / 2.0);
    p.rotate(-90);
    silk(p, 0, 0, QStringLiteral("CAMERA"), kSilkDim, Centre);
}

} // namespace

std::vector<Picture> twelvePortPictures()
{
    // One camera picture is made, with the size of slot 0.
    return {
        {QStringLiteral("bkg-12p"), Layout::kTwpChassis, drawChassis},
        {QStringLiteral("bd-tbase"), Layout::kTwpBase.size(), drawBase},
        {QStringLiteral("bd-tcam"), Layout::twpCamera(0).size(), drawCamera},
    };
}
