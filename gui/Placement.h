#pragma once

class QWidget;

// Where every dialog of the program opens: centred over its parent and 20 pixels lower,
// worked out on the dialog's unscaled size, then scaled to the screen (FitWidget). Scaling
// keeps the top-left corner where it is. Last, the dialog is moved the least it takes to lie
// within the available area of the parent's screen, so that no title or button is out of
// reach on a touch panel; one larger than that area starts at its top-left corner. Call it
// once the dialog has its designed size.
void PlaceDialog(QWidget *dialog, QWidget *parent);
