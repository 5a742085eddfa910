#include "app/DemoShots.h"

#include "app/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace DemoShots {

QStringList takeAll(const QString &dir)
{
    QStringList written;
    QDir().mkpath(dir);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        auto *main = qobject_cast<MainWindow *>(w);
        if (!main || !main->isVisible())
            continue;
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
        const QStringList paths = takeAll(dir);
        for (const QString &p : paths)
            std::printf("%s\n", qPrintable(p));
        std::fflush(stdout);
        QApplication::closeAllWindows();
        QApplication::exit(paths.isEmpty() ? 1 : 0);
    });
}

} // namespace DemoShots
