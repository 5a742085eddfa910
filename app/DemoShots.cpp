/*
 * Drives the program through a timed tour and saves its windows as PNG files. A timer started at
 * launch saves the main window, collects the visible tiles and calls visit for the first; each
 * visit clicks a tile, waits, saves the new windows and calls visit for the next. A shared Tour
 * carries the state between the timer callbacks and lives as long as one of them holds it. When
 * the tiles run out, the program exits.
 */
#include "app/DemoShots.h"

#include "app/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace DemoShots {

namespace {

// Time for a hub view to open and read its hub.
constexpr int VIEW_SETTLE_MS = 1500;

MainWindow *mainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (auto *main = qobject_cast<MainWindow *>(w))
            return main;
    return nullptr;
}

void report(const QString &path)
{
    std::printf("%s\n", qPrintable(path));
    // Flushed at once, so that a reader on a pipe sees each path as soon as its file exists.
    std::fflush(stdout);
}

// The hub tiles of the main window, top to bottom.
QList<QPointer<QWidget>> tiles(MainWindow *main)
{
    QList<QWidget *> found;
    const QList<QWidget *> all = main->findChildren<QWidget *>();
    for (QWidget *w : all)
        if (w->inherits("VXLabel") && w->isVisible())
            found.append(w);
    std::sort(found.begin(), found.end(), [main](QWidget *a, QWidget *b) {
        // Positions are mapped to the main window, because y() alone is relative to each tile's
        // own parent.
        return a->mapTo(main, QPoint()).y() < b->mapTo(main, QPoint()).y();
    });
    // Guarded pointers turn null if a tile is deleted while the tour waits.
    QList<QPointer<QWidget>> out;
    for (QWidget *w : found)
        out.append(w);
    return out;
}

struct Tour
{
    QString dir;
    QList<QPointer<QWidget>> tiles;
    QSet<QWidget *> shot;
    QStringList written;
};

void finish(const std::shared_ptr<Tour> &tour)
{
    QApplication::closeAllWindows();
    // The exit code is 0 if at least one picture was saved, otherwise 1.
    QApplication::exit(tour->written.isEmpty() ? 1 : 0);
}

// Opens tile n, waits for its view, saves every new top-level window, then goes on.
void visit(const std::shared_ptr<Tour> &tour, int n)
{
    // A deleted tile ends the whole tour; it is not skipped.
    if (n >= tour->tiles.size() || !tour->tiles[n]) {
        finish(tour);
        return;
    }
    // Emits the tile's signal by name, which runs the main window's OpenDevice as a real click
    // would.
    QMetaObject::invokeMethod(tour->tiles[n].data(), "clicked");
    QTimer::singleShot(VIEW_SETTLE_MS, qApp, [tour, n] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        int k = 0;
        for (QWidget *w : windows) {
            if (!w->isVisible() || tour->shot.contains(w) || qobject_cast<MainWindow *>(w))
                continue;
            // Marked before saving, so views left open from earlier tiles are not saved again and
            // a failed save is not retried.
            tour->shot.insert(w);
            // For the first tile, the first new window becomes hub-view-1.png and the second
            // hub-view-1-2.png, as k has already been raised to 2.
            const QString name = k++ == 0 ? QStringLiteral("hub-view-%1.png").arg(n + 1)
                                           : QStringLiteral("hub-view-%1-%2.png").arg(n + 1).arg(k);
            const QString path = QDir(tour->dir).absoluteFilePath(name);
            if (w->grab().save(path)) {
                tour->written << path;
                report(path);
            }
        }
        visit(tour, n + 1);
    });
}

} // namespace

QStringList takeAll(const QString &dir)
{
    QStringList written;
    QDir().mkpath(dir);
    MainWindow *main = mainWindow();
    // With no visible main window the result is an empty list, though the folder is still created.
    if (main && main->isVisible()) {
        const QString path = QDir(dir).absoluteFilePath(QStringLiteral("main-window.png"));
        if (main->grab().save(path))
            written << path;
    }
    return written;
}

void armFromEnvironment()
{
    const QString dir = qEnvironmentVariable("ZOQ_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // The main window shows after one second and discovery takes one and a half more.
    QTimer::singleShot(3500, qApp, [dir] {
        auto tour = std::make_shared<Tour>();
        tour->dir = dir;
        tour->written = takeAll(dir);
        // takeAll only returns its paths, so they are printed here.
        for (const QString &p : qAsConst(tour->written))
            report(p);
        if (MainWindow *main = mainWindow()) {
            tour->shot.insert(main);
            tour->tiles = tiles(main);
        }
        // Without a main window or tiles, this finishes at once.
        visit(tour, 0);
    });
}

} // namespace DemoShots
