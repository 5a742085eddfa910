#pragma once

class QWidget;

namespace DialogPlacement {

// Puts a dialog centred over its parent and 20 pixels lower, worked out on the dialog's
// unscaled size; call it before the application's scaling, which keeps the top-left corner.
// A dialog without a parent stays where it is.
void PlaceOverParent(QWidget *dialog, const QWidget *parent);

} // namespace DialogPlacement
