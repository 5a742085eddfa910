#pragma once

#include <QString>
#include <QStringList>

// Unattended demo: when ZOQ_SCREENSHOT_DIR is set, the program saves pictures of its
// windows into that folder once start-up and the first discovery are over: the main window,
// then each listed hub's view, opened one after the other as if its tile were clicked. It
// prints each file's path and quits. Used by the run command on machines without a display.
namespace DemoShots {
void armFromEnvironment();
// Saves the main window now; returns the written paths.
QStringList takeAll(const QString &dir);
}
