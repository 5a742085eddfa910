#pragma once

#include <QString>

// Renders the pictures the way the hub views put them together (chassis, module pictures
// and lit lamps at their places) plus a contact sheet of every picture, into dir. A tool for
// whoever edits the drawings; the build does not run it.
bool writePreviews(const QString &dir);
