/*
 * Renders each picture once into a table keyed by name, then composes several preview images from
 * that table and saves them as PNG files. Each composing function builds a Canvas, places pictures
 * on it by name and finishes with save(), whose result it returns. The hub previews take their
 * positions from Layout, while the contact sheet and the enlarged sheet work out their own rows. A
 * name that is not in the table yields a null image, which draws nothing, so a misspelt name shows
 * up as a gap and not as a failure.
 */
#include "Preview.h"

#include "Layout.h"
#include "Paint.h"
#include "Picture.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QPainter>

namespace {

// The table is keyed by name, so if two pictures shared a name the later one would replace the
// earlier.
QHash<QString, QImage> renderAll()
{
    QHash<QString, QImage> images;
    for (const Picture &pic : allPictures()) {
        QImage img(pic.size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels; clearing it to transparent lets the parts a
        // picture leaves unpainted show the background below.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        pic.draw(p, pic.size);
        images.insert(pic.name, img);
    }
    return images;
}

// Holds the table by reference, so the table must outlive the canvas. The image is declared before
// the painter, so the painter is destroyed first and never outlives the image it paints on.
class Canvas
{
public:
    Canvas(const QHash<QString, QImage> &images, QSize size) : m_images(images), m_image(size, QImage::Format_ARGB32)
    {
        m_image.fill(Paint::kBackground);
        m_painter.begin(&m_image);
    }
    void put(const QString &name, const QPoint &at) { m_painter.drawImage(at, m_images.value(name)); }
    void lamp(const QString &colour, const QPoint &module, const QPointF &at)
    {
        // The lamp position is relative to its module, so the two are added. Rounding to whole
        // pixels keeps the lamp picture from being resampled.
        put(QStringLiteral("led_") + colour, module + at.toPoint());
    }
    void text(const QRect &r, const QString &t)
    {
        m_painter.setPen(Qt::white);
        QFont f(Paint::face());
        // Sized in pixels, so the text does not grow or shrink with the screen's resolution.
        f.setPixelSize(12);
        f.setBold(true);
        m_painter.setFont(f);
        m_painter.drawText(r, Qt::AlignCenter, t);
    }
    void fill(const QRect &r, const QColor &colour) { m_painter.fillRect(r, colour); }
    void draw(const QImage &image, const QPoint &at) { m_painter.drawImage(at, image); }
    void caption(const QPoint &at, const QString &t)
    {
        Paint::silk(m_painter, at.x(), at.y(), t, Paint::kSilkDim);
    }
    bool save(const QString &file)
    {
        // The painter must let go of the image before it is written. After this call the canvas
        // can't be drawn on any more.
        m_painter.end();
        return m_image.save(file);
    }

private:
    const QHash<QString, QImage> &m_images;
    QImage m_image;
    QPainter m_painter;
};

// Shows one made-up state: camera hub, light controller and battery in the first three slots, the
// last slot empty.
bool rackPreview(const QHash<QString, QImage> &img, const QString &file)
{
    Canvas c(img, QSize(640, 538));
    c.put(QStringLiteral("bkg"), QPoint(0, 0));
    const QPoint base = Layout::rackBase().topLeft();
    c.put(QStringLiteral("bd-base"), base);
    c.lamp(QStringLiteral("green"), base, Layout::kRackBaseStatus);
    c.lamp(QStringLiteral("gray"), base, Layout::kRackBaseSecond);
    const char *modules[] = {"bd-cam-l", "bd-led", "bd-bat", nullptr};
    const char *ports[] = {"green", "red", "gray", "green"};
    for (int i = 0; i < 4; ++i) {
        const QPoint at = Layout::rackSlot(i).topLeft();
        // Nothing is placed in an empty slot, so the bay drawn in the chassis picture stays
        // visible.
        if (!modules[i])
            continue;
        c.put(QString::fromLatin1(modules[i]), at);
        if (i == 0) {
            c.lamp(QStringLiteral("green"), at, Layout::kRackStatus);
            for (int k = 0; k < 4; ++k)
                c.lamp(QString::fromLatin1(ports[k]), at, Layout::rackPort(k));
        } else if (i == 1) {
            c.lamp(QStringLiteral("green"), at, Layout::kLedStatus);
            c.lamp(QStringLiteral("blue"), at, Layout::kLedSecond);
            for (int k = 0; k < 4; ++k)
                c.lamp(k < 2 ? QStringLiteral("green") : QStringLiteral("gray"), at, Layout::ledPort(k));
        } else {
            // Three lamps match the 62% below: the battery front marks its lamps 15, 35, 55, 75
            // and 95%, and 62 passes only the first three.
            for (int g = 0; g < 5; ++g)
                c.lamp(g < 3 ? QStringLiteral("green") : QStringLiteral("gray"), at, Layout::batteryGauge(g));
            c.text(Layout::kBatteryCharge.translated(at), QStringLiteral("62%"));
        }
    }
    for (int p = 0; p < 5; ++p) {
        // Column 0 is the base and columns 1 to 4 are slots 0 to 3, hence p - 1. Column 4 is the
        // empty slot, which reads N/A.
        const int x = p == 0 ? base.x() : Layout::rackSlot(p - 1).x();
        c.text(QRect(x, 514, 94, 24), p == 4 ? QStringLiteral("N/A") : QStringLiteral("OK"));
    }
    return c.save(file);
}

// The variant number completes the picture names: 2 picks bkg-tc2, bd-mcam2 and bd-mbase2. All
// positions are shifted by o, which leaves a 4-pixel margin.
bool miniPreview(const QHash<QString, QImage> &img, const QString &file, int variant, bool batteries)
{
    Canvas c(img, QSize(648, 392));
    const QPoint o(4, 4);
    c.put(QStringLiteral("bkg-tc%1").arg(variant), o);
    c.put(QStringLiteral("bd-mcam%1").arg(variant), o + Layout::kMiniCamera.topLeft());
    c.put(QStringLiteral("bd-mbase%1").arg(variant), o + Layout::kMiniBase.topLeft());
    for (int k = 0; k < 4; ++k)
        c.lamp(k == 2 ? QStringLiteral("red") : QStringLiteral("green"), o + Layout::kMiniCamera.topLeft(),
               Layout::miniCameraPort(k));
    if (batteries) {
        const QPoint top = o + Layout::kMiniTopBattery.topLeft();
        const QPoint bottom = o + Layout::kMiniBottomBattery.topLeft();
        c.put(QStringLiteral("bd-mbat-top"), top);
        c.put(QStringLiteral("bd-mbat-bot"), bottom);
        for (int g = 0; g < 5; ++g) {
            c.lamp(g < 4 ? QStringLiteral("green") : QStringLiteral("gray"), top, Layout::miniTopGauge(g));
            c.lamp(g < 1 ? QStringLiteral("green") : QStringLiteral("gray"), bottom, Layout::miniBottomGauge(g));
        }
        c.text(Layout::kMiniBatteryText.translated(top), QStringLiteral("Enabled - 80%"));
        c.text(Layout::kMiniBatteryText.translated(bottom), QStringLiteral("Disabled - 5%"));
    }
    return c.save(file);
}

bool twelvePortPreview(const QHash<QString, QImage> &img, const QString &file)
{
    Canvas c(img, QSize(648, 238));
    const QPoint o(4, 4);
    c.put(QStringLiteral("bkg-12p"), o);
    c.put(QStringLiteral("bd-tbase"), o + Layout::kTwpBase.topLeft());
    for (int i = 0; i < 3; ++i) {
        const QPoint at = o + Layout::twpCamera(i).topLeft();
        c.put(QStringLiteral("bd-tcam"), at);
        // Moves the red lamps from module to module: ports 0 and 3 on the first, port 2 on the
        // second, port 1 on the third.
        for (int k = 0; k < 4; ++k)
            c.lamp((k + i) % 3 == 0 ? QStringLiteral("red") : QStringLiteral("green"), at, Layout::twpPort(k));
    }
    return c.save(file);
}

// Works in two passes, because a Canvas needs its size up front: the first finds a place for each
// picture and the total height, the second draws.
bool contactSheet(const QHash<QString, QImage> &img, const QString &file)
{
    const int width = 1400;
    int x = 8, y = 8, rowHeight = 0;
    std::vector<std::pair<QString, QPoint>> places;
    for (const Picture &pic : allPictures()) {
        const QSize s = pic.size;
        // Starts a new row when the picture would come closer than 8 pixels to the right edge: 300
        // pixels wide still fits at x = 1092 but wraps at 1093.
        if (x + s.width() + 8 > width) {
            x = 8;
            // The 22 pixels hold the caption, which starts 3 below the picture and is 7 high, and
            // leave 12 before the next row.
            y += rowHeight + 22;
            rowHeight = 0;
        }
        places.emplace_back(pic.name, QPoint(x, y));
        const QString caption = QStringLiteral("%1 %2x%3").arg(pic.name).arg(s.width()).arg(s.height());
        // Advances by the wider of picture and caption, so the caption of a tiny picture does not
        // run into its neighbour.
        x += qMax(s.width(), Paint::silkWidth(caption)) + 14;
        rowHeight = qMax(rowHeight, s.height());
    }
    // The loop adds a row's height only when it wraps, so the last row is added here.
    Canvas c(img, QSize(width, y + rowHeight + 30));
    for (const auto &place : places) {
        c.put(place.first, place.second);
        const QSize size = img.value(place.first).size();
        c.caption(QPoint(place.second.x(), place.second.y() + size.height() + 3),
                  QStringLiteral("%1 %2x%3").arg(place.first).arg(size.width()).arg(size.height()));
    }
    return c.save(file);
}

// Small pictures enlarged pixel for pixel, each on the backgrounds it is shown on.
bool smallPictures(const QHash<QString, QImage> &img, const QString &file)
{
    struct Row {
        QStringList names;
        int zoom;
        QColor under;
    };
    // Despite its name, this is the backdrop behind the logo.
    const QColor caption(0x55, 0x55, 0x55);
    const QList<Row> rows = {
        {{"led_gray", "led_green", "led_red", "led_blue"}, 10, Paint::kPanel},
        {{"logo"}, 6, caption},
        {{"edit", "edit_chk", "vx2", "vx2_chk", "mh2", "mh3", "twp", "twp_chk"}, 3, Paint::kBackground},
        {{"edit_chk", "vx2_chk", "mh2_chk", "mh3_chk", "twp_chk"}, 3, Paint::kBorder},
        {{"arr_prv", "arr_prv_chk", "arr_prv_dsb", "arr_nxt", "arr_nxt_chk", "arr_nxt_dsb", "system", "enum"}, 2,
         Paint::kBackground},
        {{"ico-err", "ico-inf", "ico-wrn"}, 3, Paint::kBackground},
    };
    // This pass must use the same zoom and 12-pixel gap as the drawing loop below, or the last
    // rows would be cut off.
    int height = 8;
    for (const Row &r : rows) {
        int h = 0;
        for (const QString &n : r.names)
            h = qMax(h, img.value(n).height() * r.zoom);
        height += h + 12;
    }
    Canvas c(img, QSize(1400, height));
    int y = 8;
    for (const Row &r : rows) {
        int x = 8, h = 0;
        for (const QString &n : r.names) {
            // Fast transformation repeats pixels without smoothing, so each one stays a sharp
            // square: 11 pixels at zoom 10 become 110.
            const QImage big = img.value(n).scaled(img.value(n).size() * r.zoom, Qt::IgnoreAspectRatio,
                                                   Qt::FastTransformation);
            // The backdrop covers just the picture's own area and goes down first, so it shows
            // through transparent edges.
            c.fill(QRect(QPoint(x, y), big.size()), r.under);
            c.draw(big, QPoint(x, y));
            x += big.width() + 10;
            h = qMax(h, big.height());
        }
        y += h + 12;
    }
    return c.save(file);
}

} // namespace

bool writePreviews(const QString &dir)
{
    QDir().mkpath(dir);
    const QHash<QString, QImage> img = renderAll();
    const QDir d(dir);
    bool ok = rackPreview(img, d.filePath(QStringLiteral("preview-rack.png")));
    // The call stands before && ok, so each preview is written even after an earlier one failed,
    // while a single failure still makes the result false. Variant 3 is drawn without batteries.
    for (int v = 1; v <= 3; ++v)
        ok = miniPreview(img, d.filePath(QStringLiteral("preview-mini%1.png").arg(v)), v, v != 3) && ok;
    ok = twelvePortPreview(img, d.filePath(QStringLiteral("preview-twelve-port.png"))) && ok;
    ok = smallPictures(img, d.filePath(QStringLiteral("preview-small.png"))) && ok;
    ok = contactSheet(img, d.filePath(QStringLiteral("preview-sheet.png"))) && ok;
    return ok;
}
