#pragma once

class QWidget;

namespace DialogPlacement {

// Puts a dialog over its parent, centred across and 20 pixels below the centre, worked out
// on the unscaled size, then applies the application's scaling, which keeps the top-left
// corner where it was put. Every modal dialog of the program opens this way.
void PlaceAndScale(QWidget *dialog, QWidget *parent);

} // namespace DialogPlacement
