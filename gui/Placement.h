#pragma once

class QWidget;

// Where every dialog of the program opens: centred over its parent and 20 pixels lower,
// worked out on the dialog's unscaled size, then scaled to the screen (FitWidget). Scaling
// keeps the top-left corner where it is. Call it once the dialog has its designed size.
void PlaceDialog(QWidget *dialog, QWidget *parent);
