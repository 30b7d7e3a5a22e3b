// Host/Gui/GuiAccessible.h - the window's controls as assistive technology
// sees them: each toolkit window's view exposes one QAccessibleInterface
// per control, bound to the model (its role, name, state, value and text
// read afresh every time), so that a screen reader over AT-SPI hears
// "Accounting, combo box, Off" or "User ID, password text".  A concealing
// field never gives its text.  Actions (press, focus, show the menu, choose
// an item, select or edit a field's text) go to the run, which does what a
// person's click, key or paste would.  What changed since assistive
// technology was last told is announced after every input.
#ifndef HOST_GUI_GUIACCESSIBLE_H
#define HOST_GUI_GUIACCESSIBLE_H

#include <QAccessible>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "Controls.h"

enum class GuiAccessibleAction {
  Press,   // a click (a popup's menu opens)
  Focus,   // the control takes the keyboard focus
  Choose,  // a popup's item (item, from 1) is chosen
  Select,  // a field's bytes start to end are selected
  Edit     // a field's bytes start to end are replaced by text, as a paste
};
struct GuiAccessibleRequest {
  GuiAccessibleAction action = GuiAccessibleAction::Press;
  SInt32 item = 0;
  SInt32 start = 0, end = 0;
  std::string text;  // UTF-8
};

// Who carries out what assistive technology asks of a control; NULL
// forgets it.
void guiSetAccessibleActions(std::function<void(ControlRef, const GuiAccessibleRequest &)> handler);

// The view shows window: the view's accessible interface lists the
// window's controls.  Called for every shown window after every change;
// tells assistive technology what changed since it was last told: the
// focus, a check box's or radio button's state, a control shown, hidden,
// enabled or disabled, a popup's item, a field's text, insertion point and
// selection, a name.
void guiAccessibleWindowChanged(QWidget *view, WindowRef window);
// The popup's menu is open (expanded) or closed again.
void guiAccessiblePopupExpanded(ControlRef popup, bool expanded);
// The window's view is going: its controls' interfaces go with it.
void guiAccessibleWindowGone(WindowRef window);

// What a window says besides its controls' names: its shown static texts
// that label no control (the prompt's request), one after the other.
QString guiAccessibleDescription(WindowRef window);

// The static text that labels a field or popup: the one at its left on its
// row, else the one right above it, among the shown texts for a shown
// control and first among the hidden ones for a hidden control; NULL when
// none (borrowed).
ControlRef guiLabelOf(ControlRef control);
// The name assistive technology gives a control: a button's or popup's
// title, a field's label, a static text's text; without a trailing colon.
QString guiAccessibleName(ControlRef control);
// Its description: what the host says of it beside its name (a choice of
// the Printer Features that conflicts with another, kHostDescriptionTag);
// empty when none.
QString guiControlDescription(ControlRef control);

#endif
