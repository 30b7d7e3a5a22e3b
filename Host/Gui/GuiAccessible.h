// Host/Gui/GuiAccessible.h - the window's controls as assistive technology
// sees them: each toolkit window's view exposes one QAccessibleInterface
// per control, bound to the model (its role, name, state and value read
// afresh every time), so that a screen reader over AT-SPI hears
// "Accounting:, combo box, Off" or "User ID, password text".  A concealing
// field never gives its text.  Actions (press, focus, show the menu) go to
// the run, which does what a person's click or key would.
#ifndef HOST_GUI_GUIACCESSIBLE_H
#define HOST_GUI_GUIACCESSIBLE_H

#include <QAccessible>
#include <QString>
#include <QWidget>

#include <functional>

#include "Controls.h"

enum class GuiAccessibleAction { Press, Focus };

// Who carries out what assistive technology asks of a control; NULL
// forgets it.
void guiSetAccessibleActions(std::function<void(ControlRef, GuiAccessibleAction)> handler);

// The view shows window: the view's accessible interface lists the
// window's controls.  Called for every shown window after every change;
// tells assistive technology where the focus went.
void guiAccessibleWindowChanged(QWidget *view, WindowRef window);
// The window's view is going: its controls' interfaces go with it.
void guiAccessibleWindowGone(WindowRef window);

// The static text that labels a field or popup: the one at its left on its
// row, else the one right above it; NULL when none (borrowed).
ControlRef guiLabelOf(ControlRef control);
// The name assistive technology gives a control: a button's or popup's
// title, a field's label, a static text's text; without a trailing colon.
QString guiAccessibleName(ControlRef control);

#endif
