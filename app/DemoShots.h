#pragma once

#include <QString>

// Unattended demo: when ZOQ_SCREENSHOT_DIR is set, the program saves pictures of its
// windows into that folder once start-up and the first discovery are over, prints each
// file's path and quits. Used by the run command on machines without a display.
namespace DemoShots {
void armFromEnvironment();
// Saves the main window (and whatever else is on screen) now; returns the written paths.
QStringList takeAll(const QString &dir);
}
